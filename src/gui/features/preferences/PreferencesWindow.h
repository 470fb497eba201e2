#pragma once

#include "core/models/Application.h"
#include "core/platform/ObservationToken.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

namespace quillory {

class PreferencesWindowDelegate;
class UserDefaults;

// The program's settings in one window: the backup destination (shown, opened in the file manager, changed),
// backing up when idle, starting at login, and each application's excluded keys (the keys that keep this
// computer's value: the user's, which can be added and taken off, and those its kind always excludes). Every
// control is named for assistive technology and reachable by Tab and by its mnemonic. What it shows is read
// again whenever the settings change (the menu, the command line, another process), and once each time the
// window comes back into view: shown again, or active again after the user was elsewhere. A control keeps
// its content, selection and scrolling while what it shows is the same.
class PreferencesWindow final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesWindow)

public:
    static inline const QString title = QStringLiteral("Quillory Preferences");
    static inline const QString noDestinationText = QStringLiteral("No destination chosen");

    PreferencesWindow(UserDefaults& defaults, PreferencesWindowDelegate& delegate, QWidget* parent = nullptr);
    ~PreferencesWindow() override;

    // Reads the settings again.
    void refresh();

    QLabel* destinationLabel() const { return m_destinationLabel; }
    QPushButton* openDestinationButton() const { return m_openDestinationButton; }
    QPushButton* changeDestinationButton() const { return m_changeDestinationButton; }
    QCheckBox* backupWhenIdleBox() const { return m_backupWhenIdleBox; }
    QCheckBox* startAtLoginBox() const { return m_startAtLoginBox; }
    QComboBox* excludedApplicationBox() const { return m_excludedApplicationBox; }
    // The user's names first, as they were added, then the defaults, which cannot be selected.
    QListWidget* excludedKeysList() const { return m_excludedKeysList; }
    QLineEdit* excludedKeyField() const { return m_excludedKeyField; }
    QPushButton* addExcludedKeyButton() const { return m_addExcludedKeyButton; }
    QPushButton* removeExcludedKeyButton() const { return m_removeExcludedKeyButton; }
    // What the last change of the excluded keys did, or why it could not be made.
    QLabel* excludedKeysNote() const { return m_excludedKeysNote; }

protected:
    bool event(QEvent* event) override;

private:
    void openDestination();
    void setBackupWhenIdle(bool backs);
    // The applications offered, keeping the one chosen where the catalogue still holds it.
    void refreshApplications();
    void refreshExcludedKeys();
    void addExcludedKey();
    void removeExcludedKey();
    std::optional<Application> chosenApplication() const;
    // The user's name on the list's current row; none on a default's row or without one.
    std::optional<QString> removableKey() const;
    void say(const QString& note);

    UserDefaults& m_defaults;
    PreferencesWindowDelegate& m_delegate;
    QPointer<QLabel> m_destinationLabel;
    QPointer<QPushButton> m_openDestinationButton;
    QPointer<QPushButton> m_changeDestinationButton;
    QPointer<QCheckBox> m_backupWhenIdleBox;
    QPointer<QCheckBox> m_startAtLoginBox;
    QPointer<QComboBox> m_excludedApplicationBox;
    QPointer<QListWidget> m_excludedKeysList;
    QPointer<QLineEdit> m_excludedKeyField;
    QPointer<QPushButton> m_addExcludedKeyButton;
    QPointer<QPushButton> m_removeExcludedKeyButton;
    QPointer<QLabel> m_excludedKeysNote;
    QList<Application> m_applications;
    std::unique_ptr<ObservationToken> m_settingsObservation;
    // Read since the window last came into view: the activation that follows a show reads nothing again.
    bool m_readSinceShown = false;
};

} // namespace quillory
