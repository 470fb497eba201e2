/*
 * Checks where a stack of child view controllers places its panes in the column when one is
 * hidden, shown or extended to the bottom. Each test adds panes 50 pixels high, sizes and shows
 * the stack's view, lets the event loop settle, then measures a pane's top edge or grabs the
 * column's pixels. A change of visibility or palette needs another settling before its effect is
 * measured.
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

// Runs several passes, since handling one event can post further ones, such as a layout request
// after a hide or show.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Maps the pane's own origin into the column, so the result counts the margins above it as well as
// the panes before it.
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
        // QMargins takes left, top, right, bottom: the first pane has 15 below it, the second 15
        // above.
        stack.addChildren({{&first, QMargins(30, 0, 30, 15)}, {&second, QMargins(30, 15, 30, 0)}});
        stack.view()->resize(400, 300);
        stack.view()->show();
        settle();
        QCOMPARE(topOf(stack, second), 50 + 15 + 15);

        // Hiding the first pane must take away its height and its bottom margin: 80 becomes 15,
        // the second pane's own top margin.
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
        // Hidden before the stack knows the pane, so the stack has to read the state on adding; no
        // later hide would tell it.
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

    // A last child extended to the bottom keeps its own height and place; its colour fills the spare height
    // below it, follows its palette, and gives the spare height back while the child hides.
    void anExtendedChildFillsTheSpareHeightBelowItInItsColour() {
        ScrollStackViewController stack;
        FixedPane first;
        FixedPane last;
        stack.addChildren({{&first, QMargins()}, {&last, QMargins()}});
        // Changes only the Window colour of a copy of the pane's palette and sets it back.
        const auto paint = [&last](const QColor& color) {
            QPalette palette = last.view()->palette();
            palette.setColor(QPalette::Window, color);
            last.view()->setPalette(palette);
        };
        paint(Qt::red);
        stack.extendToBottom(&last);
        stack.view()->resize(400, 300);
        stack.view()->show();
        settle();
        const auto pixel = [&stack](int y) {
            return stack.columnView()->grab().toImage().pixelColor(200, y);
        };
        QCOMPARE(topOf(stack, last), 50);
        QCOMPARE(last.view()->height(), 50);
        // The pane covers 50 to 100, so a red pixel at 290 comes from the fill, not the pane.
        QCOMPARE(pixel(290), QColor(Qt::red));
        // 25 lies inside the first pane, which the fill must not reach.
        QVERIFY(pixel(25) != QColor(Qt::red));

        paint(Qt::blue);
        settle();
        QCOMPARE(pixel(290), QColor(Qt::blue));

        last.view()->hide();
        settle();
        QCOMPARE(topOf(stack, first), 0);
        QVERIFY(pixel(290) != QColor(Qt::blue));
        last.view()->show();
        settle();
        QCOMPARE(pixel(290), QColor(Qt::blue));
    }
};

QTEST_MAIN(tst_ScrollStackViewController)
#include "tst_ScrollStackViewController.moc"
