/*
 * Keeps the window's geometry as text in the user defaults and posts notifications on activation,
 * deactivation and close. A stored frame goes from frameFromString() through validatedFrame() and
 * placedOnScreen() to setGeometry(). In the other direction, moves and resizes restart a
 * single-shot timer whose timeout runs saveFrame(). Nothing is stored until setFrameAutosaveName()
 * has been given a non-empty name.
 */
#include "gui/views/window/MainWindow.h"

#include "core/platform/Log.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/UserDefaults.h"
#include "gui/views/accessibility/ViewAccessibility.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int frameSaveDelayMilliseconds = 300;

} // namespace

MainWindow::MainWindow(NotificationCenter& notificationCenter, UserDefaults& userDefaults, QWidget* parent)
    : QMainWindow(parent), m_notificationCenter(notificationCenter), m_userDefaults(userDefaults) {
    ViewAccessibility::install();
    m_frameSaveTimer.setSingleShot(true);
    m_frameSaveTimer.setInterval(frameSaveDelayMilliseconds);
    connect(&m_frameSaveTimer, &QTimer::timeout, this, &MainWindow::saveFrame);
}

MainWindow::~MainWindow() = default;

void MainWindow::configure() {
    // Decide on the frame before the minimum size would quietly widen it.
    const QRect current = geometry();
    setMinimumSize(minimumFrameSize);
    // The strip draws no title, but window lists and screen readers name the window by it.
    setWindowTitle(u"Quillory"_s);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // Unless a maximum has been set, maximumWidth() is Qt's own widget limit, so in practice the
    // lower bound decides.
    const QRect validated = validatedFrame(current, maximumWidth());
    if (validated != current)
        setGeometry(validated);
}

// Height plays no part: 700 by 600 becomes the default 800 by 280, while 900 by 100 passes and its
// height is left to the widget's minimum size.
QRect MainWindow::validatedFrame(const QRect& frame, int maximumWidth) {
    if (frame.width() < minimumFrameSize.width() || frame.width() > maximumWidth)
        return defaultFrame;
    return frame;
}

QRect MainWindow::placedOnScreen(const QRect& frame, const QList<QRect>& availableAreas) {
    if (availableAreas.isEmpty())
        return frame;
    const auto overlap = [&frame](const QRect& area) {
        const QRect shared = area.intersected(frame);
        // Disjoint rectangles intersect to an empty one, 0 by 0, so they count as no overlap.
        // Widening before the multiplication keeps large areas from overflowing int.
        return qint64(shared.width()) * shared.height();
    };
    // The gap between two rectangles, 0 when they touch or overlap.
    const auto distance = [&frame](const QRect& area) {
        const qint64 dx = std::max({0, area.left() - frame.right(), frame.left() - area.right()});
        const qint64 dy = std::max({0, area.top() - frame.bottom(), frame.top() - area.bottom()});
        // The squared length orders the areas as the length would, so no root is needed.
        return dx * dx + dy * dy;
    };
    const QRect* best = nullptr;
    for (const QRect& area : availableAreas) {
        if (area.contains(frame))
            return frame;
        // Distance settles equal overlaps, chiefly a frame that touches no area. With areas
        // spanning x 0 to 1919 and 1920 to 3839 and a frame at x 4000, both overlaps are 0 and the
        // gaps are 2081 and 161, so the second wins. On a full tie the earlier area stays.
        if (!best || overlap(area) > overlap(*best) ||
            (overlap(area) == overlap(*best) && distance(area) < distance(*best)))
            best = &area;
    }
    // The minimum is applied last and so wins: a frame 1200 wide becomes 1000 on an area 1000
    // wide, but 800 on one 700 wide.
    QSize size = frame.size().boundedTo(best->size()).expandedTo(minimumFrameSize);
    QRect placed(frame.topLeft(), size);
    // QRect::right() is left + width - 1, hence the + 1: in an area from 0 to 1919, a frame 800
    // wide can start at 1120 at most. The inner max keeps the upper bound from dropping below the
    // lower one, which std::clamp does not allow, when the frame is larger than the area.
    placed.moveLeft(
        std::clamp(placed.left(), best->left(), std::max(best->left(), best->right() - size.width() + 1)));
    placed.moveTop(
        std::clamp(placed.top(), best->top(), std::max(best->top(), best->bottom() - size.height() + 1)));
    return placed;
}

QList<QRect> MainWindow::availableScreenAreas() {
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QString MainWindow::frameDefaultsKey(const QString& autosaveName) {
    return u"NSWindow Frame "_s + autosaveName;
}

QString MainWindow::frameString(const QRect& frame) {
    return u"%1 %2 %3 %4"_s.arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> MainWindow::frameFromString(const QString& text) {
    const QStringList parts = text.split(u' ', Qt::SkipEmptyParts);
    // Parts after the fourth are ignored, so "10 20 900 600 0 0" gives the frame 10, 20, 900, 600.
    if (parts.size() < 4)
        return std::nullopt;
    int values[4]{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

void MainWindow::setFrameAutosaveName(const QString& name) {
    m_frameAutosaveName = name;
    if (name.isEmpty())
        return;
    const auto stored = m_userDefaults.string(frameDefaultsKey(name));
    const auto frame = stored ? frameFromString(*stored) : std::nullopt;
    if (frame) {
        // setGeometry() can send move and resize events at once; the flag keeps them from starting
        // the timer, as the save below covers them.
        m_restoringFrame = true;
        setGeometry(placedOnScreen(validatedFrame(*frame, maximumWidth()), availableScreenAreas()));
        m_restoringFrame = false;
    }
    // Runs without a stored frame too, so the name gets an entry at once, and a frame corrected on
    // the way in replaces the stored one.
    saveFrame();
}

void MainWindow::saveFrame() {
    // A direct call makes a pending delayed save redundant.
    m_frameSaveTimer.stop();
    if (m_frameAutosaveName.isEmpty())
        return;
    const QString key = frameDefaultsKey(m_frameAutosaveName);
    const QString value = frameString(geometry());
    if (m_userDefaults.string(key) == value)
        return;
    // The frame is a convenience: a failed save costs only the position at the next start, so it is logged.
    if (auto saved = m_userDefaults.setString(key, value); !saved)
        Log::write(Log::window(), saved.error().description);
}

void MainWindow::scheduleFrameSave() {
    // Starting a running timer restarts it, so the delay counts from the last event of a burst.
    if (!m_frameAutosaveName.isEmpty() && !m_restoringFrame)
        m_frameSaveTimer.start();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        // Nothing on this desktop corresponds to switching the activation policy; announcing it is all.
        m_notificationCenter.post(NotificationCenter::becomeKey);
        break;
    case QEvent::WindowDeactivate:
        m_notificationCenter.post(NotificationCenter::didResign);
        break;
    default:
        break;
    }
    return handled;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    // An ignored close leaves the window open, so observers must not hear of it.
    if (!event->isAccepted())
        return;
    // Saved directly, since the timer may get no chance to fire once the program is quitting.
    saveFrame();
    m_notificationCenter.post(NotificationCenter::didClose);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    scheduleFrameSave();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    scheduleFrameSave();
}

} // namespace quillory
