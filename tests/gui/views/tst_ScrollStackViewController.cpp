/*
 * Checks that hiding a child takes its height and margins out of the stack's column, and that
 * showing it brings them back. Each test adds fixed-height panes, shows the stack, lets pending
 * events run and compares the second pane's top with a sum worked out by hand.
 */
#include "gui/views/collection/ScrollStackViewController.h"

#include <QApplication>
#include <QTest>

using namespace quillory;

namespace {

class FixedPane final : public ViewController {
protected:
    void viewDidLoad() override { view()->setFixedHeight(50); }
};

void settle() {
    // Handling a layout event can post further ones, so a single pass may leave positions stale.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

int topOf(ScrollStackViewController& stack, FixedPane& pane) {
    return pane.view()->mapTo(stack.columnView(), QPoint(0, 0)).y();
}

} // namespace

class tst_ScrollStackViewController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aHiddenChildLeavesTheColumnWithItsMargins() {
        ScrollStackViewController stack;
        FixedPane first;
        FixedPane second;
        stack.addChildren({{&first, QMargins(30, 0, 30, 15)}, {&second, QMargins(30, 15, 30, 0)}});
        stack.view()->resize(400, 300);
        stack.view()->show();
        settle();
        // Adjoining margins add up instead of collapsing: 50 + 15 + 15 = 80.
        QCOMPARE(topOf(stack, second), 50 + 15 + 15);

        first.view()->hide();
        settle();
        QCOMPARE(topOf(stack, second), 15);
        first.view()->show();
        settle();
        QCOMPARE(topOf(stack, second), 50 + 15 + 15);
    }

    void aChildHiddenBeforeItWasAddedIsOutOfTheColumnFromTheStart() {
        ScrollStackViewController stack;
        FixedPane hidden;
        FixedPane shown;
        // Hidden before the stack knows the pane, so no later hide event can tell it.
        hidden.view()->hide();
        stack.addChildren({{&hidden, QMargins(0, 10, 0, 10)}, {&shown, QMargins()}});
        stack.view()->resize(400, 300);
        stack.view()->show();
        settle();
        QCOMPARE(topOf(stack, shown), 0);
        hidden.view()->show();
        settle();
        QCOMPARE(topOf(stack, shown), 10 + 50 + 10);
    }
};

QTEST_MAIN(tst_ScrollStackViewController)
#include "tst_ScrollStackViewController.moc"
