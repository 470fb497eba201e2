#pragma once

#include "gui/views/common/ViewController.h"

#include <QList>
#include <QMargins>
#include <QPointer>

class QScrollArea;
class QVBoxLayout;

namespace quillory {

// Stacks its children's views top to bottom in one vertically scrolling column, each child inset by its own
// margins and as wide as the column; the scroll bar lies over the column's edge. A collection view among them
// grows to its content, so the column scrolls it together with its neighbours. The children are not owned
// (give them this controller as QObject parent to make them so); a child whose controller goes away takes its
// view out of the column.
class ScrollStackViewController : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollStackViewController)

public:
    struct Child {
        ViewController* controller;
        QMargins insets;
    };

    explicit ScrollStackViewController(QObject* parent = nullptr);
    ~ScrollStackViewController() override;

    // Appends the children in one batch: the column lays out once, after the last one. A child whose view is
    // hidden leaves the column together with its margins.
    void addChildren(const QList<Child>& children);
    QList<ViewController*> stackedViewControllers() const;
    // The margins a child was added with.
    QMargins insets(const ViewController* controller) const;
    // While it shows, the child's row takes the column's spare height below it, filled with the child's
    // background, so that a last child of its own colour reaches the bottom instead of ending in a band.
    void extendToBottom(const ViewController* controller);

    // The view; created on first use like the view.
    QScrollArea* scrollArea();
    // The scroll area's document view: the column.
    QWidget* columnView();

protected:
    void loadView() override;
    // Keeps the scroll area's own children: the base would remove them.
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<ViewController> controller;
        QPointer<QWidget> wrapper;
        QMargins insets;
        bool extendsToBottom = false;
    };

    // The wrapper of an extended child takes on the colour the child's view is filled with.
    static void fillLikeChild(QWidget* wrapper, const QWidget* childView);

    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QList<Entry> m_entries;
};

} // namespace quillory
