#pragma once

#include "core/controllers/BackupControllerDelegate.h"
#include "gui/features/firstlaunch/DestinationViewControllerDelegate.h"
#include "gui/features/firstlaunch/FirstLaunchViewControllerDelegate.h"
#include "gui/features/firstlaunch/PermissionViewControllerDelegate.h"
#include "gui/features/firstlaunch/WelcomeViewControllerDelegate.h"
#include "gui/views/common/ViewController.h"

#include <QColor>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <memory>

namespace quillory {

class BackupController;
class DestinationViewController;
class FirstLaunchPageViewController;
class GradientView;
class PermissionViewController;
class WelcomeViewController;

// The welcome flow: the welcome, destination and permission pages, one after the other, each on a gradient of
// its own. A page goes only once its exit animation has ended. The folder chooser belongs to the backup
// controller; its delegate (the launch coordinator) stores the chosen folder and passes the choice on here
// through didSelectDestination().
class FirstLaunchViewController final : public ViewController,
                                        public WelcomeViewControllerDelegate,
                                        public DestinationViewControllerDelegate,
                                        public PermissionViewControllerDelegate,
                                        public BackupControllerDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstLaunchViewController)

public:
    enum class Page { welcome, destination, permission };
    static constexpr QSize viewSize{800, 480};

    explicit FirstLaunchViewController(BackupController& backupController, QObject* parent = nullptr);
    ~FirstLaunchViewController() override;

    FirstLaunchViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(FirstLaunchViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Created on first use.
    GradientView* gradientView();
    DestinationViewController* destinationViewController();
    WelcomeViewController* welcomeViewController();
    PermissionViewController* permissionViewController();

    // The page on screen.
    Page page() const { return m_page; }

    // The background of each page, from the top-right corner on.
    static QList<QColor> welcomeColors();
    static QList<QColor> destinationColors();
    static QList<QColor> permissionColors();

    // Linux keeps no list of programs allowed to read every file, so "System preferences" explains what
    // stands in for it: the file permissions of the preferences files. The text opens beside the window, as
    // often as it is asked for, and leaves the flow where it is.
    static QString permissionHelpTitle();
    static QString permissionHelpText();
    static QString permissionHelpDetails();
    // While it is open.
    QMessageBox* permissionHelp() const { return m_permissionHelp; }

    void didTapGetStarted(WelcomeViewController& page, QPushButton& button) override;
    void didTapDirectoryButton(DestinationViewController& page, QPushButton& button) override;
    void didTapNextButton(DestinationViewController& page, QPushButton& button) override;
    void didTapPermissions(PermissionViewController& page, QPushButton& button) override;
    void didTapDoneButton(PermissionViewController& page, QPushButton& button) override;
    // Shows the folder's path; a folder with a path makes "Next" appear. Choosing again only changes the
    // path.
    void didSelectDestination(BackupController& controller, const QUrl& url) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void showDestination();
    void showPermission();
    // Pins the page's view to every edge of the flow's view, in place of the page before.
    void embed(FirstLaunchPageViewController& page);
    void showPermissionHelp();

    FirstLaunchViewControllerDelegate* m_delegate = nullptr;
    QPointer<GradientView> m_gradientView;
    std::unique_ptr<DestinationViewController> m_destinationViewController;
    std::unique_ptr<WelcomeViewController> m_welcomeViewController;
    std::unique_ptr<PermissionViewController> m_permissionViewController;
    BackupController& m_backupController;
    Page m_page = Page::welcome;
    // The page on screen is running its exit: its buttons are not listened to any more.
    bool m_leaving = false;
    QPointer<QMessageBox> m_permissionHelp;
};

} // namespace quillory
