/*
 * Keeps the program reachable through a status item, or through its window where no status bar
 * turns up. start() builds the launch coordinator, launches, then installs the item; two timers
 * follow, one waiting for a status bar and one looking for the colour to draw the quill in. The
 * coordinator calls back into didCreateMainWindow() during each launch that builds a window, which
 * is when the menus get that window's panes. A palette change starts the colour search over.
 */
#include "app/gui/AppDelegate.h"

#include "app/gui/ApplicationDelegateController.h"
#include "app/gui/MainMenuController.h"
#include "app/gui/StatusItemAppearance.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/WindowController.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quillory {

AppDelegate::AppDelegate(const PlatformServices& services, std::chrono::milliseconds waitForStatusBar,
                         QObject* parent)
    : QObject(parent), m_services(services), m_mainMenuController(std::make_unique<MainMenuController>(
                                                 services.defaults, services.notificationCenter)),
      m_statusBarWait(waitForStatusBar) {
    connect(m_mainMenuController.get(), &MainMenuController::quitRequested, qApp, &QApplication::quit);
    // The coordinator exists only from start() on, so a close posted earlier is ignored.
    m_didCloseObservation = m_services.notificationCenter.addObserver(NotificationCenter::didClose, [this] {
        if (m_applicationDelegateController)
            m_applicationDelegateController->mainWindowDidClose();
    });
    // There are no panes before the first window; didCreateMainWindow() fills these in.
    m_mainMenuController->setReferences(nullptr, this, nullptr, nullptr, nullptr);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::start() {
    m_applicationDelegateController = std::make_unique<ApplicationDelegateController>(m_services);
    // Has to come before launch(), which calls didCreateMainWindow() before it returns. A failed
    // launch is shown, yet the status item is still installed, so openWindow() can try again.
    m_applicationDelegateController->setDelegate(this);
    const auto launched = m_applicationDelegateController->launch();
    if (!launched)
        QMessageBox::warning(nullptr, u"Quillory"_s, launched.error().description);
    // The window that launch() built is not shown here.
    installStatusItem();
}

QIcon AppDelegate::statusItemIcon() {
    return StatusItemAppearance::outlinedIcon(QApplication::palette());
}

// Called on each tick of m_statusBarLook; true ends the ticking, false asks for another look.
bool AppDelegate::lookAtStatusBar() {
    if (!m_statusItem || !m_statusItem->isVisible())
        return false;
    // Only a status bar that embeds the item as a window of its own (XEmbed) gives it a place on screen.
    const QRect place = m_statusItem->geometry();
    QScreen* screen = place.isEmpty() ? nullptr : QGuiApplication::screenAt(place.center());
    if (!screen)
        return false;
    // The status bar's own word on its icons' colour comes first; its pixels only where it says nothing.
    const std::optional<QColor> foreground = m_statusBarForeground ? m_statusBarForeground() : std::nullopt;
    std::optional<QColor> color;
    if (foreground) {
        color = StatusItemAppearance::colorForForeground(*foreground);
    } else {
        // The item's place is in desktop coordinates, while grabWindow() counts from the screen's
        // own corner: on a screen starting at x 1920, an item at x 3000 is grabbed at x 1080.
        const QRect onScreen = place.translated(-screen->geometry().topLeft());
        color = StatusItemAppearance::colorForBackground(
            screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height()).toImage());
    }
    // No colour could be derived, so the icon stays as it is and a later look may succeed.
    if (!color)
        return false;
    const bool light = *color == StatusItemAppearance::lightQuill;
    // Logged only when the colour differs from the last one seen, so repeated looks stay quiet.
    if (color != m_statusBarQuillColor)
        Log::debug(Log::window(),
                   foreground ? (light ? u"The status bar draws its icons light: the quill is drawn light."_s
                                       : u"The status bar draws its icons dark: the quill is drawn dark."_s)
                              : (light ? u"The status bar is dark: the quill is drawn light."_s
                                       : u"The status bar is light: the quill is drawn dark."_s));
    m_statusBarQuillColor = color;
    m_statusItem->setIcon(StatusItemAppearance::icon(*color));
    return true;
}

void AppDelegate::setStatusBarForeground(std::function<std::optional<QColor>()> read) {
    m_statusBarForeground = std::move(read);
}

void AppDelegate::installStatusItem() {
    m_statusItem = std::make_unique<QSystemTrayIcon>(statusItemIcon());
    m_statusBarLook.setInterval(statusBarPollInterval);
    connect(&m_statusBarLook, &QTimer::timeout, this, [this] {
        // Twenty looks at 500 ms apart give the status bar about ten seconds to place the item;
        // after that the outlined icon stays.
        constexpr int looks = 20;
        if (lookAtStatusBar() || ++m_statusBarLooks >= looks)
            m_statusBarLook.stop();
    });
    // A theme switched while the program runs recolours the item.
    qApp->installEventFilter(this);
    // A notice set before the item existed was kept in m_statusNotice and appears here.
    m_statusItem->setToolTip(m_statusNotice.isEmpty() ? u"Quillory"_s : u"Quillory\n"_s + m_statusNotice);
    m_statusItem->setContextMenu(m_mainMenuController->statusMenu());
    // A click opens the menu on some desktops and only activates on others; there, it opens the window.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    openWindow();
            });
    // A wait shorter than the usual interval becomes the interval itself, so a 50 ms wait ends at
    // the first tick rather than after 500 ms.
    m_statusBarPoll.setInterval(std::min(statusBarPollInterval, m_statusBarWait));
    connect(&m_statusBarPoll, &QTimer::timeout, this, &AppDelegate::showStatusItemOrWindow);
    showStatusItemOrWindow();
}

// Runs once directly and then on each poll tick; whether the poll timer is active tells the two
// apart.
void AppDelegate::showStatusItemOrWindow() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_statusBarPoll.stop();
        m_statusItem->show();
        m_statusBarLooks = 0;
        m_statusBarLook.start();
        return;
    }
    if (!m_statusBarPoll.isActive()) {
        m_waited = 0ms;
        m_statusBarPoll.start();
        return;
    }
    // With the default wait of 10000 ms and ticks of 500 ms, the twentieth tick reaches the limit
    // and falls back. The sum counts ticks, not clock time.
    m_waited += std::chrono::milliseconds(m_statusBarPoll.interval());
    if (m_waited < m_statusBarWait)
        return;
    m_statusBarPoll.stop();
    // Said once. The item is shown all the same: Qt places it when a status bar starts later.
    m_fellBackToWindow = true;
    Log::write(noStatusBarMessage);
    m_statusItem->show();
    m_statusBarLooks = 0;
    m_statusBarLook.start();
    openWindow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // A theme switched while the program runs may have recoloured the status bar too: it is read again.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_statusItem) {
        // Forgetting the colour brings back the outlined icon until a new look succeeds, and lets
        // that look be logged again even if the colour is the same.
        m_statusBarQuillColor.reset();
        m_statusItem->setIcon(statusItemIcon());
        if (m_statusItem->isVisible()) {
            m_statusBarLooks = 0;
            m_statusBarLook.start();
        }
    }
    // The event is only observed; the base class lets it travel on to the application.
    return QObject::eventFilter(watched, event);
}

void AppDelegate::setStatusNotice(const QString& notice) {
    m_statusNotice = notice;
    if (m_statusItem)
        m_statusItem->setToolTip(notice.isEmpty() ? u"Quillory"_s : u"Quillory\n"_s + notice);
}

// Runs inside launch(), once the coordinator holds the new window and its panes. The previous
// window's panes are replaced here, since each launch builds new ones.
void AppDelegate::didCreateMainWindow() {
    ApplicationDelegateController& coordinator = *m_applicationDelegateController;
    WindowController* windowController = coordinator.windowController();
    if (!windowController)
        return;
    ListFeatureViewController* list = coordinator.listFeatureViewController();
    m_mainMenuController->setReferences(windowController->splitViewController(), this,
                                        coordinator.dependencyContainer(), list,
                                        coordinator.detailFeatureViewController());
    if (MainWindow* window = windowController->window())
        m_mainMenuController->installMenuBar(*window);
}

void AppDelegate::applicationWillTerminate() {
    if (m_applicationDelegateController)
        m_applicationDelegateController->applicationWillTerminate();
}

// With a destination set, launch() closes any main window and builds a new one, so this replaces
// an open window rather than raising it.
void AppDelegate::openWindow() {
    if (!m_applicationDelegateController)
        return;
    // A welcome flow already showing is brought forward rather than started again.
    if (WelcomeWindow* welcome = m_applicationDelegateController->welcomeWindow();
        welcome && welcome->isVisible()) {
        welcome->raise();
        welcome->activateWindow();
        return;
    }
    // Failures are silent here; launch() at start showed them.
    const auto launched = m_applicationDelegateController->launch();
    // Success with a null pointer means a first launch: the welcome window is already on screen
    // and there is no main window to show.
    if (launched && *launched) {
        (*launched)->showWindow();
        if (MainWindow* window = (*launched)->window()) {
            window->raise();
            window->activateWindow();
        }
    }
}

} // namespace quillory
