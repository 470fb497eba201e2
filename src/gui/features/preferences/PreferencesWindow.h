#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace quillory {

class PreferencesWindowDelegate;
class UserDefaults;

// The program's settings in one window: the backup destination (shown, opened in the file manager, changed),
// backing up when idle, and starting at login. Every control is named for assistive technology and reachable
// by Tab and by its mnemonic. What it shows is read from the settings each time the window is shown or
// becomes active again, so a change made elsewhere (the menu, the command line) shows at once.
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

protected:
    bool event(QEvent* event) override;

private:
    void openDestination();
    void setBackupWhenIdle(bool backs);

    UserDefaults& m_defaults;
    PreferencesWindowDelegate& m_delegate;
    QPointer<QLabel> m_destinationLabel;
    QPointer<QPushButton> m_openDestinationButton;
    QPointer<QPushButton> m_changeDestinationButton;
    QPointer<QCheckBox> m_backupWhenIdleBox;
    QPointer<QCheckBox> m_startAtLoginBox;
};

} // namespace quillory
