#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace quillory {

class MainWindow;
class SplitViewController;
class SplitViewItem;

// Owns the main window and the split view controller that fills it with the panes.
class WindowController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowController)

public:
    // Takes ownership of the window and the items; the items' panes appear in the given order. Without a
    // window the items are deleted and there is no split view controller.
    WindowController(MainWindow* window, const QList<SplitViewItem*>& items, QObject* parent = nullptr);
    ~WindowController() override;

    MainWindow* window() const { return m_window.get(); }
    // Created on first use; null only without a window.
    SplitViewController* splitViewController();

    void setFrameAutosaveName(const QString& name);
    QString frameAutosaveName() const;

    void showWindow();

private:
    // Declared first, destroyed last: the split view controller takes its panes out of the window before it
    // goes.
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<SplitViewController> m_splitViewController;
};

} // namespace quillory
