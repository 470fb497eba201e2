#pragma once

#include "core/models/Application.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/ViewController.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

class QGridLayout;
class QMessageBox;

namespace quillory {

class BackupController;
class GeneralActionsViewControllerDelegate;
class MachineController;
class SyncController;

// What can be done with the shown application: a Backup button with the date of this computer's last backup,
// and a Sync or Unsync button with the date the preferences file last changed. The buttons' colours tell the
// state: green filled, this computer has a backup; blue filled, the application is synced. An application
// whose preferences Quillory may not read gets only a "Grant access" row that explains why.
class GeneralActionsViewController final : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GeneralActionsViewController)

public:
    static constexpr int buttonWidth = 120;
    static inline const QString dateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    static inline const QString grantAccessExplanation =
        QStringLiteral("Quillory cannot read this application's preferences file. To back it up or sync it, "
                       "give your user read access to the file.");
    static inline const QString alertMessage = QStringLiteral("Additional privileges needed");
    static inline const QString alertInformativeText = QStringLiteral(
        "Quillory reads preferences files with your own permissions, and this file does not let your user "
        "read it. Give your user read access to it (for example with \"chmod u+r\" and the file's path), "
        "then select the application again.\n");
    static inline const QString alertOpenButton = QStringLiteral("Open the Preferences Folder");
    static inline const QString alertOkButton = QStringLiteral("OK");

    explicit GeneralActionsViewController(QObject* parent = nullptr);
    ~GeneralActionsViewController() override;

    GeneralActionsViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(GeneralActionsViewControllerDelegate* delegate) { m_delegate = delegate; }
    const std::optional<Application>& application() const { return m_application; }

    // Rebuilds the rows for the application from what is on disk now. Without a destination there is no
    // backup date.
    void configure(const Application& application, const BackupController& backupController,
                   const SyncController& syncController, const MachineController& machineController,
                   const std::optional<QUrl>& destination);

    // The three buttons' actions: the delegate is asked, with the shown application.
    void performBackup();
    void sync();
    void unsync();
    // Explains the missing permission; its first button opens what gives Quillory access on this desktop.
    void fullDiskAccess();
    std::unique_ptr<QMessageBox> makeFullDiskAccessAlert() const;
    // The folder holding the preferences file: its permissions are what keeps Quillory out.
    static QUrl accessSettingsUrl(const Application& application);
    // Who owns the file, what its mode allows, and the command that would let this user read it; empty when
    // the file cannot be looked at.
    static QString accessDetails(const QString& path);
    static inline const QString damagedKey = QStringLiteral("Preferences file:");
    static inline const QString damagedText =
        QStringLiteral("damaged: it opens, but it is not a property list that Quillory can read");

    // "yyyy-MM-dd HH:mm:ss" in local time.
    static QString formattedDate(const QDateTime& date);

    QWidget* gridView();
    QGridLayout* gridLayout();
    // The buttons of the current rows; null when the rows have none of that kind.
    Button* backupButton() const { return m_backupButton; }
    Button* syncButton() const { return m_syncButton; }
    Button* grantAccessButton() const { return m_grantAccessButton; }
    // The buttons of the current rows in the order Tab visits them.
    QList<QWidget*> focusChain() const;

protected:
    void viewDidLoad() override;

private:
    void removeRows();
    void addGrantAccessRow();
    void addActionRows(const std::optional<QDateTime>& backupDate, bool synced,
                       const std::optional<QDateTime>& modificationDate);
    void addDateCells(int row, const QString& key, const std::optional<QDateTime>& date);

    GeneralActionsViewControllerDelegate* m_delegate = nullptr;
    std::optional<Application> m_application;
    QPointer<QWidget> m_gridView;
    QGridLayout* m_gridLayout = nullptr;
    QPointer<Button> m_backupButton;
    QPointer<Button> m_syncButton;
    QPointer<Button> m_grantAccessButton;
};

} // namespace quillory
