/*
 * Leads the user through three pages in one direction, from welcome to destination to permission.
 * Each page reports its presses here; a press that moves on starts the page's exit, and the exit's
 * completion swaps in the next page through embed(). m_page and m_leaving together decide whether
 * such a press still counts. Choosing a folder takes a detour: the press goes to the backup
 * controller, and the result arrives separately in didSelectDestination(), which fills in the path
 * and reveals "Next". The end of the flow is left to the delegate.
 */
#include "gui/features/firstlaunch/FirstLaunchViewController.h"

#include "core/controllers/BackupController.h"
#include "gui/features/firstlaunch/DestinationViewController.h"
#include "gui/features/firstlaunch/PathLabel.h"
#include "gui/features/firstlaunch/PermissionViewController.h"
#include "gui/features/firstlaunch/WelcomeViewController.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/GradientView.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/SystemColor.h"

#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace quillory {

// The backup controller is kept by reference and must outlive the flow.
FirstLaunchViewController::FirstLaunchViewController(BackupController& backupController, QObject* parent)
    : ViewController(parent), m_backupController(backupController) {}

// The help box is a child of the window, not of this controller, so it could otherwise stay open
// after the flow has gone. Once closed it is already deleted and the pointer is null.
FirstLaunchViewController::~FirstLaunchViewController() {
    delete m_permissionHelp.data();
}

GradientView* FirstLaunchViewController::gradientView() {
    if (!m_gradientView) {
        m_gradientView = new GradientView;
        m_gradientView->setAccessibleName(u"Welcome to Quillory"_s);
    }
    return m_gradientView;
}

// The page gets no QObject parent, since the unique_ptr owns it. The delegate is set on creation,
// so no page can be handed out that reports to nobody.
DestinationViewController* FirstLaunchViewController::destinationViewController() {
    if (!m_destinationViewController) {
        m_destinationViewController = std::make_unique<DestinationViewController>();
        m_destinationViewController->setDelegate(this);
    }
    return m_destinationViewController.get();
}

WelcomeViewController* FirstLaunchViewController::welcomeViewController() {
    if (!m_welcomeViewController) {
        m_welcomeViewController = std::make_unique<WelcomeViewController>();
        m_welcomeViewController->setDelegate(this);
    }
    return m_welcomeViewController.get();
}

PermissionViewController* FirstLaunchViewController::permissionViewController() {
    if (!m_permissionViewController) {
        m_permissionViewController = std::make_unique<PermissionViewController>();
        m_permissionViewController->setDelegate(this);
    }
    return m_permissionViewController.get();
}

QList<QColor> FirstLaunchViewController::welcomeColors() {
    return {QColor::fromRgbF(1.0f, 0.82f, 0.75f, 1.0f), QColor::fromRgbF(1.0f, 0.92f, 0.88f, 1.0f)};
}

// Worked out on each call, so the page gets the window background as it is when showDestination()
// runs.
QList<QColor> FirstLaunchViewController::destinationColors() {
    const QColor background = SystemColor::windowBackground();
    return {SystemColor::pressed(background), background};
}

QList<QColor> FirstLaunchViewController::permissionColors() {
    const QColor cornSilk = NamedColor::color(u"Corn Silk"_s);
    return {SystemColor::pressed(cornSilk), cornSilk};
}

QString FirstLaunchViewController::permissionHelpTitle() {
    return u"Full Disk Access"_s;
}

QString FirstLaunchViewController::permissionHelpText() {
    return u"On Linux, no list of applications grants Full Disk Access: Quillory reads preferences files "
           u"with "
           u"your own permissions."_s;
}

QString FirstLaunchViewController::permissionHelpDetails() {
    return u"When a preferences file cannot be read, give your user read access to it (for example with "
           u"\"chmod u+r\" and the file's path). Quillory can then back it up and sync it."_s;
}

void FirstLaunchViewController::loadView() {
    setView(gradientView());
}

void FirstLaunchViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    gradientView()->setColors(welcomeColors());
    // All three controllers are made up front, but only the welcome page is embedded here; the
    // other two follow from the exit completions.
    destinationViewController();
    welcomeViewController();
    permissionViewController();
    embed(*welcomeViewController());
    gradientView()->resize(viewSize);
}

void FirstLaunchViewController::embed(FirstLaunchPageViewController& page) {
    // A widget can hold only one layout, so the one registered for the page before has to go
    // before a new one is installed on the gradient. The caller has already detached the old
    // page's view.
    clearLayoutConstraints();
    QWidget* pageView = page.view();
    auto* layout = new QVBoxLayout(gradientView());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pageView);
    addLayoutConstraint(layout);
    activateLayoutConstraints();
    // Shown now, not when the layout gets round to it: its entrance starts as it appears.
    pageView->show();
}

void FirstLaunchViewController::showDestination() {
    m_page = Page::destination;
    m_leaving = false;
    // Detaching hides the old view and takes it out of the gradient, but destroys neither it nor
    // its controller. That matters because this runs from the completion of that page's own exit
    // animation.
    welcomeViewController()->view()->setParent(nullptr);
    embed(*destinationViewController());
    gradientView()->setColors(destinationColors());
    // The page before took its focused button with it: the new page's first control has the focus.
    destinationViewController()->directoryButton()->setFocus(Qt::OtherFocusReason);
}

void FirstLaunchViewController::showPermission() {
    m_page = Page::permission;
    m_leaving = false;
    destinationViewController()->view()->setParent(nullptr);
    embed(*permissionViewController());
    gradientView()->setColors(permissionColors());
    // The focus goes to the help button, not to "All done!", so a key press carried over from
    // "Next" does not end the flow.
    permissionViewController()->permissionsButton()->setFocus(Qt::OtherFocusReason);
}

void FirstLaunchViewController::didTapGetStarted(WelcomeViewController& page, QPushButton&) {
    // A second press while the page leaves would swap the pages twice.
    if (m_page != Page::welcome || m_leaving)
        return;
    // Set before the exit starts, because showDestination() clears it again in the completion; set
    // afterwards, it could stay true and block "Next" on the following page.
    m_leaving = true;
    page.animateOut([this] { showDestination(); });
}

void FirstLaunchViewController::didTapDirectoryButton(DestinationViewController&, QPushButton&) {
    m_backupController.chooseDestination();
}

void FirstLaunchViewController::didTapNextButton(DestinationViewController& page, QPushButton&) {
    if (m_page != Page::destination || m_leaving)
        return;
    m_leaving = true;
    page.animateOut([this] { showPermission(); });
}

void FirstLaunchViewController::didTapPermissions(PermissionViewController&, QPushButton&) {
    showPermissionHelp();
}

// The flow changes no state of its own here: the permission page stays on screen until the
// delegate acts.
void FirstLaunchViewController::didTapDoneButton(PermissionViewController&, QPushButton&) {
    if (m_delegate)
        m_delegate->didFinishFirstLaunch();
}

void FirstLaunchViewController::didSelectDestination(BackupController&, const QUrl& url) {
    // Both branches give a decoded path: a folder written as My%20Files in the URL is shown as My
    // Files. An empty URL gives an empty path, which blanks the label but leaves "Next" as it was,
    // even if already revealed.
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    DestinationViewController* page = destinationViewController();
    page->directoryLabel()->setText(path);
    if (!path.isEmpty()) {
        // Revealing has to come before focusing, since Qt gives no focus to a disabled widget.
        page->revealNextButton();
        // What comes next, once a folder is chosen.
        page->nextButton()->setFocus(Qt::OtherFocusReason);
    }
}

void FirstLaunchViewController::showPermissionHelp() {
    // The pointer is set only while a box exists, so a second press brings that one forward.
    // Closing deletes the box and clears the pointer, and the next press builds a new one.
    if (m_permissionHelp) {
        m_permissionHelp->raise();
        m_permissionHelp->activateWindow();
        return;
    }
    auto* help = new QMessageBox(QMessageBox::Information, permissionHelpTitle(), permissionHelpText(),
                                 QMessageBox::Ok, view()->window());
    help->setInformativeText(permissionHelpDetails());
    help->setAttribute(Qt::WA_DeleteOnClose);
    // Beside the flow, not in its way: the user may read it and carry on.
    help->setWindowModality(Qt::NonModal);
    m_permissionHelp = help;
    // show() returns at once, unlike exec(), so the button's click handler finishes while the box
    // is open.
    help->show();
}

} // namespace quillory
