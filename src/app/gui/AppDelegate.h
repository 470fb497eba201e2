#pragma once

#include "app/composition/PlatformServices.h"
#include "app/gui/ApplicationDelegateControllerDelegate.h"

#include <QColor>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class QIcon;
class QSystemTrayIcon;

namespace quillory {

class ApplicationDelegateController;
class MainMenuController;
class ObservationToken;

// The program's delegate: it starts the launch coordinator, shows the status item with the status menu,
// hands the menus the panes of every new main window, and marks this computer turned off when the program
// ends. Where the desktop has no status bar, the window opens instead, so the program is never unreachable.
class AppDelegate final : public QObject, public ApplicationDelegateControllerDelegate {
    Q_OBJECT

public:
    // How long a desktop may take to offer its status bar after the program started.
    static constexpr std::chrono::milliseconds statusBarWait{10000};
    static constexpr std::chrono::milliseconds statusBarPollInterval{500};
    static inline const QString noStatusBarMessage = QStringLiteral(
        "This desktop shows no status bar items, so Quillory opens its window instead; closing it leaves "
        "Quillory running, and starting Quillory again opens it.");

    // `waitForStatusBar` other than statusBarWait only in tests, which cannot wait ten seconds.
    explicit AppDelegate(const PlatformServices& services,
                         std::chrono::milliseconds waitForStatusBar = statusBarWait,
                         QObject* parent = nullptr);
    ~AppDelegate() override;
    Q_DISABLE_COPY_MOVE(AppDelegate)

    // Launches, and shows the status item.
    void start();
    void installStatusItem();
    void didCreateMainWindow() override;
    // The program ends.
    void applicationWillTerminate();
    // The menus' and a second start's way to the window: the main window, or the welcome window on a first
    // start.
    void openWindow();

    ApplicationDelegateController* applicationDelegateController() const {
        return m_applicationDelegateController.get();
    }
    MainMenuController& mainMenuController() const { return *m_mainMenuController; }
    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    // A line the status item's tooltip adds under "Quillory", such as how pushes work on this desktop.
    void setStatusNotice(const QString& notice);
    // Whether the status bar never came and the window opened instead.
    bool fellBackToWindow() const { return m_fellBackToWindow; }
    // The "StatusMenu" quill for the current palette, outlined, for a status bar whose colour is not known.
    static QIcon statusItemIcon();
    // The quill's colour read from the status bar behind the item; none until it was seen.
    const std::optional<QColor>& statusBarQuillColor() const { return m_statusBarQuillColor; }
    // Reads the status bar behind the item, where the item has a place on screen, and colours the quill for
    // it. False while the item has no place (yet), or no status bar says where it is.
    bool lookAtStatusBar();
    // How to ask the status bar which colour it draws its own icons in; where it answers nothing, the pixels
    // behind the item decide.
    void setStatusBarForeground(std::function<std::optional<QColor>()> read);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showStatusItemOrWindow();

    PlatformServices m_services;
    std::unique_ptr<MainMenuController> m_mainMenuController;
    std::unique_ptr<ApplicationDelegateController> m_applicationDelegateController;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<ObservationToken> m_didCloseObservation;
    std::chrono::milliseconds m_statusBarWait;
    QTimer m_statusBarPoll;
    // Until the status bar has placed the item, a few looks for its colour.
    QTimer m_statusBarLook;
    int m_statusBarLooks = 0;
    std::optional<QColor> m_statusBarQuillColor;
    std::function<std::optional<QColor>()> m_statusBarForeground;
    std::chrono::milliseconds m_waited{0};
    bool m_fellBackToWindow = false;
    QString m_statusNotice;
};

} // namespace quillory
