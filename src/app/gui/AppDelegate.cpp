#include "app/gui/AppDelegate.h"

#include "app/gui/ApplicationDelegateController.h"
#include "app/gui/MainMenuController.h"
#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "gui/features/firstlaunch/WelcomeWindow.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/views/style/NamedImage.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/WindowController.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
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
    m_didCloseObservation = m_services.notificationCenter.addObserver(NotificationCenter::didClose, [this] {
        if (m_applicationDelegateController)
            m_applicationDelegateController->mainWindowDidClose();
    });
    m_mainMenuController->setReferences(nullptr, this, nullptr, nullptr, nullptr);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::start() {
    m_applicationDelegateController = std::make_unique<ApplicationDelegateController>(m_services);
    m_applicationDelegateController->setDelegate(this);
    const auto launched = m_applicationDelegateController->launch();
    if (!launched)
        QMessageBox::warning(nullptr, u"Quillory"_s, launched.error().description);
    // The window that launch() built is not shown here.
    installStatusItem();
}

QIcon AppDelegate::statusItemIcon() {
    // The status bar's own colour is not known here: the quill is drawn in the palette's text colour with an
    // outline in its window colour, in the sizes status bars ask for.
    const QPalette palette = QApplication::palette();
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(QPixmap::fromImage(
            NamedImage::outlinedTemplateImage(u"StatusMenu"_s, palette.color(QPalette::WindowText),
                                              palette.color(QPalette::Window), {side, side})));
    return icon;
}

void AppDelegate::installStatusItem() {
    m_statusItem = std::make_unique<QSystemTrayIcon>(statusItemIcon());
    // A theme switched while the program runs recolours the item.
    qApp->installEventFilter(this);
    m_statusItem->setToolTip(m_statusNotice.isEmpty() ? u"Quillory"_s : u"Quillory\n"_s + m_statusNotice);
    m_statusItem->setContextMenu(m_mainMenuController->statusMenu());
    // A click opens the menu on some desktops and only activates on others; there, it opens the window.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    openWindow();
            });
    m_statusBarPoll.setInterval(std::min(statusBarPollInterval, m_statusBarWait));
    connect(&m_statusBarPoll, &QTimer::timeout, this, &AppDelegate::showStatusItemOrWindow);
    showStatusItemOrWindow();
}

void AppDelegate::showStatusItemOrWindow() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_statusBarPoll.stop();
        m_statusItem->show();
        return;
    }
    if (!m_statusBarPoll.isActive()) {
        m_waited = 0ms;
        m_statusBarPoll.start();
        return;
    }
    m_waited += std::chrono::milliseconds(m_statusBarPoll.interval());
    if (m_waited < m_statusBarWait)
        return;
    m_statusBarPoll.stop();
    // Said once. The item is shown all the same: Qt places it when a status bar starts later.
    m_fellBackToWindow = true;
    Log::write(noStatusBarMessage);
    m_statusItem->show();
    openWindow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_statusItem)
        m_statusItem->setIcon(statusItemIcon());
    return QObject::eventFilter(watched, event);
}

void AppDelegate::setStatusNotice(const QString& notice) {
    m_statusNotice = notice;
    if (m_statusItem)
        m_statusItem->setToolTip(notice.isEmpty() ? u"Quillory"_s : u"Quillory\n"_s + notice);
}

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
    if (launched && *launched) {
        (*launched)->showWindow();
        if (MainWindow* window = (*launched)->window()) {
            window->raise();
            window->activateWindow();
        }
    }
}

} // namespace quillory
