/*
 * Joins a window to a split view of panes and passes a few calls on to the window. The split view
 * controller is built on demand from the window's notification center, so without a window it
 * stays null, and the forwarding methods do nothing or return an empty string.
 */
#include "gui/views/window/WindowController.h"

#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewController.h"
#include "gui/views/window/SplitViewItem.h"

namespace quillory {

WindowController::WindowController(MainWindow* window, const QList<SplitViewItem*>& items, QObject* parent)
    : QObject(parent), m_window(window) {
    if (!m_window) {
        // Nothing to show the panes in, and nobody to announce focus changes to them.
        qDeleteAll(items);
        return;
    }
    for (SplitViewItem* item : items)
        splitViewController()->addSplitViewItem(item);
    m_window->setCentralWidget(splitViewController()->view());
}

WindowController::~WindowController() {
    // The controller was built with the window's notification center and its view sits in the
    // window, so it has to go first.
    m_splitViewController.reset();
    m_window.reset();
}

SplitViewController* WindowController::splitViewController() {
    if (!m_splitViewController && m_window)
        m_splitViewController = std::make_unique<SplitViewController>(m_window->notificationCenter());
    return m_splitViewController.get();
}

void WindowController::setFrameAutosaveName(const QString& name) {
    if (m_window)
        m_window->setFrameAutosaveName(name);
}

QString WindowController::frameAutosaveName() const {
    return m_window ? m_window->frameAutosaveName() : QString();
}

void WindowController::showWindow() {
    if (!m_window)
        return;
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace quillory
