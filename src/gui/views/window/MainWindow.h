#pragma once

#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QTimer>
#include <optional>

namespace quillory {

class NotificationCenter;
class UserDefaults;

// The program's main window. It keeps its frame in the user defaults under its autosave name, refuses a frame
// narrower than 800 points or wider than it may be, and tells the rest of the program when it becomes the
// active window, stops being it, and closes ("becomeKey", "didResign", "didClose").
class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr QSize minimumFrameSize{800, 280};
    static inline const QRect defaultFrame{QPoint(0, 0), minimumFrameSize};

    MainWindow(NotificationCenter& notificationCenter, UserDefaults& userDefaults, QWidget* parent = nullptr);
    ~MainWindow() override;

    NotificationCenter& notificationCenter() const { return m_notificationCenter; }

    // Size limits for a new window; a current frame that breaks the width rule becomes the default frame.
    void configure();

    // Restores the frame stored under the name (if any, through the width rule and onto a screen that is
    // there now) and keeps it stored from then on.
    QString frameAutosaveName() const { return m_frameAutosaveName; }
    void setFrameAutosaveName(const QString& name);
    void saveFrame();

    // The width rule: a frame narrower than the minimum or wider than `maximumWidth` becomes the default
    // frame.
    static QRect validatedFrame(const QRect& frame, int maximumWidth);
    // The screen rule: a frame that does not lie wholly on one of the available areas (the screens less their
    // panels) moves onto the one it overlaps most, or else the nearest one, keeping its size where it fits
    // and shrinking to the area (not below the minimum size) where it does not. No areas: the frame as it is.
    static QRect placedOnScreen(const QRect& frame, const QList<QRect>& availableAreas);
    static QString frameDefaultsKey(const QString& autosaveName);
    // "x y w h".
    static QString frameString(const QRect& frame);
    static std::optional<QRect> frameFromString(const QString& text);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static QList<QRect> availableScreenAreas();
    void scheduleFrameSave();

    NotificationCenter& m_notificationCenter;
    UserDefaults& m_userDefaults;
    QString m_frameAutosaveName;
    // Moves and resizes come in bursts; the frame is written once the burst is over.
    QTimer m_frameSaveTimer;
    bool m_restoringFrame = false;
};

} // namespace quillory
