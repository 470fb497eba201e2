/*
 * Tests a collection view that reuses its cells from two sides: the layout arithmetic alone, and a
 * live view in a window under synthetic clicks, keys, scrolling and accessibility calls. Layout
 * tests call prepare with a size and a count, then compare frames with numbers worked out by hand.
 * View tests change a string data source and then tell the view through reloadData or
 * performBatchUpdates, while a delegate records what the view reports. Posted work is run by
 * settle between an action and its checks, and animations are waited for with the QTRY macros. The
 * tests share two static values, the animation duration and the count of cells made, which init
 * resets before each test.
 */
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/collection/CollectionViewItem.h"
#include "gui/views/collection/CollectionViewLayout.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/collection/ListDiff.h"
#include "gui/views/collection/OverlayScrollBar.h"
#include "gui/views/collection/ScrollStackViewController.h"
#include "gui/views/common/ViewController.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// A cell showing one string in a label that covers it, so clicks on a row land on a child widget first.
class TextItem final : public CollectionViewItem {
    Q_OBJECT

public:
    // Counts constructions, not living cells: nothing here lowers it when a cell is destroyed. It
    // is shared by all windows of a test, so a test that builds two ListWindows cannot read it as
    // the count of one.
    static inline int created = 0;

    TextItem() { ++created; }
    // The static cast holds only as long as makeView returns a QLabel; change the two together.
    QLabel* label() { return static_cast<QLabel*>(view()); }

protected:
    QWidget* makeView() override { return new QLabel; }
};

// Serves cells and accessible texts straight from one string list. Changing models does not notify
// the view, so a test must follow the change with reloadData or make it inside
// performBatchUpdates; until then the view works from the old count.
class StringDataSource final : public CollectionViewDataSource {
public:
    QStringList models;

    int numberOfItems(CollectionView&) override { return static_cast<int>(models.size()); }
    CollectionViewItem* item(CollectionView& collectionView, int index) override {
        // The cell may be one that showed another row before, so everything that depends on the
        // row has to be written again here. The identifier must match the one given to
        // registerItemClass.
        auto* item = qobject_cast<TextItem*>(collectionView.makeItem(u"TextItem"_s));
        item->label()->setText(models.at(index));
        // Texts of up to 12 characters get an empty tooltip rather than none being set, since a
        // reused cell would otherwise keep the tooltip of its former row. "short" has 5 characters
        // and gets none; "a name that is much too long" gets its full text.
        item->setToolTip(models.at(index).size() > 12 ? models.at(index) : QString());
        return item;
    }
    // Answers from the strings and not from a cell, so a row that has no widget still has a name.
    // An index outside the list gives an empty string, where item above requires a valid one.
    QString accessibleName(CollectionView&, int index) override { return models.value(index); }
    QString accessibleDescription(CollectionView&, int index) override { return u"#%1"_s.arg(index); }
};

// Logs the view's calls in the order they arrive, so tests can compare whole sequences and notice
// an extra or missing call as well as a wrong one.
class RecordingDelegate final : public CollectionViewDelegate {
public:
    QList<int> displayed;
    // Runs parallel to displayed: the entry at position i is the cell announced for the index at
    // position i. Clear both together or the pairing is lost.
    QList<CollectionViewItem*> displayedItems;
    QStringList events;

    void willDisplayItem(CollectionView&, CollectionViewItem& item, int index) override {
        displayed.append(index);
        displayedItems.append(&item);
    }
    void didSelectItems(CollectionView&, const QList<int>& indexes) override {
        // Notes just the first index of the set, which is enough for the single selections made
        // here. An empty set would be logged as 0, because value falls back to a default int.
        events.append(u"select %1"_s.arg(indexes.value(0)));
    }
    void didDeselectItems(CollectionView&, const QList<int>& indexes) override {
        events.append(u"deselect %1"_s.arg(indexes.value(0)));
    }
};

QStringList rows(int count) {
    QStringList models;
    for (int i = 0; i < count; ++i)
        models.append(u"row %1"_s.arg(i));
    return models;
}

// Runs the event loop three times, so that work posted while one round is handled, such as a
// relayout after a resize, gets its turn in a later one. It does not wait for time to pass, so a
// 150 ms animation is not over when it returns.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// A window of the list pane's width with one collection view of the list layout filling it.
class ListWindow {
public:
    explicit ListWindow(int rowCount, QSize size = QSize(225, 400)) {
        m_dataSource.models = rows(rowCount);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the view to the window's layout gives it a Qt parent, which owns it from then on;
        // m_view is a plain pointer to it.
        m_view = new CollectionView;
        layout->addWidget(m_view);
        m_view->setCollectionViewLayout(m_layout.get());
        // The cell class and the delegate are set before the data source, so both are in place
        // when rows first exist. The test of willDisplayItem relies on the first rows being in the
        // record.
        m_view->registerItemClass<TextItem>(u"TextItem"_s);
        m_view->setDelegate(&m_delegate);
        m_view->setDataSource(&m_dataSource);
        m_window.resize(size);
        m_window.show();
        // Showing the window posts its layout work; after this the view has its real size and its
        // first cells, which the tests take for granted.
        settle();
    }

    CollectionView& view() { return *m_view; }
    StringDataSource& dataSource() { return m_dataSource; }
    RecordingDelegate& delegate() { return m_delegate; }
    CollectionViewLayout& layout() { return *m_layout; }
    // Collects the cells under the viewport at any depth, hidden ones included, so a cell kept for
    // reuse counts as well. The set holds pointers, which lets a test ask whether the same widgets
    // are still there.
    QSet<QWidget*> itemWidgets() const {
        const auto items = m_view->viewport()->findChildren<CollectionViewItem*>();
        return QSet<QWidget*>(items.cbegin(), items.cend());
    }
    // Turns a frame in content coordinates into a point in the viewport by taking off the scroll
    // offsets. Unscrolled, row 1 has the frame (0, 46, 225 x 40), so its centre (112.5, 66)
    // becomes the point (113, 66).
    QPoint centreOf(int index) const {
        const QRectF frame = m_view->frameForItem(index).translated(-m_view->horizontalScrollBar()->value(),
                                                                    -m_view->verticalScrollBar()->value());
        return frame.center().toPoint();
    }
    // Every shown item sits at its layout frame and shows its model.
    bool itemsMatchModels() const {
        // With no visible rows the loop does not run and the answer is true, so a caller that must
        // rule out a blank view also checks indexesForVisibleItems.
        for (const int index : m_view->indexesForVisibleItems()) {
            auto* item = qobject_cast<TextItem*>(m_view->itemAt(index));
            if (!item || item->label()->text() != m_dataSource.models.at(index))
                return false;
            const QRectF frame =
                m_view->frameForItem(index).translated(0, -m_view->verticalScrollBar()->value());
            // Widgets sit on whole pixels while frames are in fractions, hence the rounding before
            // the comparison. Just the vertical offset is taken off, which fits a list that
            // scrolls downwards. During an animation cells are away from their frames, so call
            // this once it has completed.
            if (item->geometry() != frame.toRect())
                return false;
        }
        return true;
    }

private:
    QWidget m_window;
    // Owned here; the view is handed the bare pointer. Each window makes its own layout, so
    // changing the animator in one test does not reach another window.
    std::unique_ptr<CollectionViewLayout> m_layout = CollectionViewLayoutFactory().listLayout();
    StringDataSource m_dataSource;
    RecordingDelegate m_delegate;
    CollectionView* m_view = nullptr;
};

// Lets data rows name a layout by text, since a layout object cannot be put in a table that is
// built before the test runs. A name that matches nothing falls through to the plain computers
// layout, so a misspelt name fails by its numbers and not by a message.
std::unique_ptr<CollectionViewLayout> namedLayout(const QString& name) {
    const CollectionViewLayoutFactory factory;
    if (name == u"list")
        return factory.listLayout();
    if (name == u"applicationDetail")
        return factory.applicationDetailLayout();
    auto layout = factory.computersLayout();
    if (name == u"computers 2.25")
        layout->setItemsPerRow(2.25);
    if (name == u"computers with header")
        layout->setHeaderReferenceSize(QSizeF(0, 40));
    return layout;
}

// Compares each edge and size within 0.01, because widths such as 440 / 2.25 = 195.555... have no
// exact binary form and the layout may add the parts in another order than the test does.
bool sameRect(const QRectF& a, const QRectF& b) {
    const auto close = [](qreal x, qreal y) { return std::abs(x - y) < 0.01; };
    return close(a.x(), b.x()) && close(a.y(), b.y()) && close(a.width(), b.width()) &&
           close(a.height(), b.height());
}

QString describe(const QRectF& rect) {
    return u"(%1, %2, %3 x %4)"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// A pane whose view is a collection view, as the item controllers make them.
class CollectionPane final : public ViewController {
public:
    // Made along with the controller, before loadView runs, so a test can give it a layout, a cell
    // class and a data source before the pane's view is asked for.
    CollectionView* collectionView = new CollectionView;

protected:
    void loadView() override { setView(collectionView); }
    void viewDidLoad() override {}
};

// A pane of a known height, 50, to stand above the list in the scrolling column and show that the
// column places panes of different kinds together.
class FixedPane final : public ViewController {
protected:
    void viewDidLoad() override { view()->setFixedHeight(50); }
};

} // namespace

class tst_CollectionView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest runs this before each test function and before each row of its data. Without it a test
    // that sets a duration of 150 would make the later ones animate, and the cell counts would add
    // up from test to test.
    void init() {
        CollectionView::setAnimationDuration(0);
        TextItem::created = 0;
    }

    void layoutFrames_data() {
        QTest::addColumn<QString>("layoutName");
        QTest::addColumn<QSizeF>("visibleSize");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("index");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QSizeF>("contentSize");

        // The list has insets of 5 above and below, rows of 40 and gaps of 1, so row i starts at 5
        // + 41 * i: row 9 at 374. Ten rows need 5 + 400 + 9 + 5 = 419.
        const QSizeF pane(225, 400);
        QTest::addRow("list, first row")
            << u"list"_s << pane << 10 << 0 << QRectF(0, 5, 225, 40) << QSizeF(225, 419);
        QTest::addRow("list, second row")
            << u"list"_s << pane << 10 << 1 << QRectF(0, 46, 225, 40) << QSizeF(225, 419);
        QTest::addRow("list, last row")
            << u"list"_s << pane << 10 << 9 << QRectF(0, 374, 225, 40) << QSizeF(225, 419);
        // Without items there is no content height at all, not even the 5 + 5 of the insets, and
        // index 0 has a null frame.
        QTest::addRow("list, empty") << u"list"_s << pane << 0 << 0 << QRectF() << QSizeF(225, 0);
        const QSizeF detail(400, 300);
        // Four tiles share what the insets of 5 and the three gaps of 15 leave: 345 / 4 = 86.25.
        // With the 25 above and 30 between lines, the second line starts at 25 + 96 + 30 = 151,
        // and item 5 is its second tile.
        const qreal tile = (400.0 - 10 - 3 * 15) / 4;
        QTest::addRow("grid, first") << u"applicationDetail"_s << detail << 6 << 0 << QRectF(5, 25, tile, 96)
                                     << QSizeF(400, 25 + 96 + 30 + 96 + 5);
        QTest::addRow("grid, end of first row")
            << u"applicationDetail"_s << detail << 6 << 3 << QRectF(5 + 3 * (tile + 15), 25, tile, 96)
            << QSizeF(400, 252);
        QTest::addRow("grid, second row") << u"applicationDetail"_s << detail << 6 << 5
                                          << QRectF(5 + tile + 15, 151, tile, 96) << QSizeF(400, 252);
        const QSizeF row(500, 260);
        // The cards run in one line: insets of 20, gaps of 10, so card i starts at 20 + 235 * i
        // and the third at 490. The content is as wide as all three cards, 735, and so wider than
        // the 500 visible.
        QTest::addRow("computers, first") << u"computers"_s << row << 3 << 0 << QRectF(20, 0, 225, 212)
                                          << QSizeF(20 + 3 * 225 + 2 * 10 + 20, 217);
        QTest::addRow("computers, third")
            << u"computers"_s << row << 3 << 2 << QRectF(490, 0, 225, 212) << QSizeF(735, 217);
        // A row of 2.25 cards has two gaps in it, so the cards share 500 - 40 - 20 = 440 and are
        // about 195.56 wide. The third starts at about 431.11.
        const qreal card = (500.0 - 40 - 2 * 10) / 2.25;
        QTest::addRow("computers 2.25, third")
            << u"computers 2.25"_s << row << 3 << 2 << QRectF(20 + 2 * (card + 10), 0, card, 212)
            << QSizeF(20 + 3 * card + 20 + 20, 217);
        // The header's 40 points move the cards down and add to the content height, 217 + 40 =
        // 257, while the horizontal positions stay as they were.
        QTest::addRow("computers under a header")
            << u"computers with header"_s << row << 3 << 1 << QRectF(255, 40, 225, 212) << QSizeF(735, 257);
    }

    void layoutFrames() {
        QFETCH(QString, layoutName);
        QFETCH(QSizeF, visibleSize);
        QFETCH(int, count);
        QFETCH(int, index);
        QFETCH(QRectF, frame);
        QFETCH(QSizeF, contentSize);
        const auto layout = namedLayout(layoutName);
        // prepare must come first: the frames and the content size depend on the visible size and
        // the item count given here.
        layout->prepare(visibleSize, count);
        QVERIFY2(sameRect(layout->frameForItem(index), frame),
                 qPrintable(describe(layout->frameForItem(index))));
        // Both sizes are put into rectangles at the origin just to reuse the tolerant comparison
        // and the printed form.
        QVERIFY2(sameRect(QRectF(QPointF(), layout->contentSize()), QRectF(QPointF(), contentSize)),
                 qPrintable(describe(QRectF(QPointF(), layout->contentSize()))));
    }

    // 2.25 cards per row show two whole cards and a quarter of the third; the fourth is out of view.
    void fractionalRowShowsPartOfTheNextItem() {
        const auto layout = namedLayout(u"computers 2.25"_s);
        layout->prepare(QSizeF(500, 260), 6);
        const QRectF visible(0, 0, 500, 260);
        QCOMPARE(layout->indexesOfItems(visible), (QList<int>{0, 1, 2}));
        const QRectF third = layout->frameForItem(2);
        // The third card spans about 431 to 627 across the edge at 500. Up to the right inset at
        // 480 it shows 48.9 points, a quarter of its 195.56. The fourth starts at about 637.
        QVERIFY(third.left() < visible.right() && third.right() > visible.right());
        QVERIFY(layout->frameForItem(3).left() > visible.right());
    }

    // The lines crossed by a rectangle give exactly the items a scan of every frame would find.
    void itemsInRectMatchAFullScan_data() {
        QTest::addColumn<QString>("layoutName");
        QTest::addColumn<QSizeF>("visibleSize");
        QTest::addColumn<int>("count");
        QTest::addColumn<QRectF>("rect");

        QTest::addRow("list top") << u"list"_s << QSizeF(225, 400) << 10000 << QRectF(0, 0, 225, 400);
        QTest::addRow("list middle") << u"list"_s << QSizeF(225, 400) << 10000 << QRectF(0, 4100, 225, 300);
        // Row 0 ends at 45 and row 1 begins at 46, so this strip touches both and overlaps
        // neither. QRectF::intersects does not count a shared edge, and the layout has to agree
        // and return nothing.
        QTest::addRow("list gap between rows")
            << u"list"_s << QSizeF(225, 400) << 10000 << QRectF(0, 45, 225, 1);
        QTest::addRow("list past the end")
            << u"list"_s << QSizeF(225, 400) << 100 << QRectF(0, 1e6, 225, 100);
        // The rectangle runs from 4000 to 4400, but row 99 ends at 4104. Row 97 spans 3982 to
        // 4022, so the answer is 97 to 99 and must not run on to indexes that do not exist.
        QTest::addRow("list across the end")
            << u"list"_s << QSizeF(225, 400) << 100 << QRectF(0, 4000, 225, 400);
        QTest::addRow("grid, part of the columns")
            << u"applicationDetail"_s << QSizeF(400, 300) << 103 << QRectF(100, 140, 120, 500);
        QTest::addRow("grid, in the inset")
            << u"applicationDetail"_s << QSizeF(400, 300) << 103 << QRectF(0, 0, 4, 3000);
        QTest::addRow("computers, scrolled")
            << u"computers 2.25"_s << QSizeF(500, 260) << 40 << QRectF(1000, 0, 500, 260);
    }

    void itemsInRectMatchAFullScan() {
        QFETCH(QString, layoutName);
        QFETCH(QSizeF, visibleSize);
        QFETCH(int, count);
        QFETCH(QRectF, rect);
        const auto layout = namedLayout(layoutName);
        layout->prepare(visibleSize, count);
        // The slow scan is the reference: it uses the layout's own frames, so this test finds a
        // disagreement between the two methods, while layoutFrames checks that the frames
        // themselves are right. The order counts too, as the lists are compared element by
        // element.
        QList<int> scanned;
        for (int i = 0; i < count; ++i) {
            if (layout->frameForItem(i).intersects(rect))
                scanned.append(i);
        }
        QCOMPARE(layout->indexesOfItems(rect), scanned);
    }

    // One or two cards in a row wider than they need sit in its middle, and are found there.
    void aCentringRowPutsFewItemsInTheMiddle() {
        CollectionViewLayout layout(CollectionViewLayout::Direction::horizontal);
        layout.setItemsPerRow(4);
        layout.setItemsPerColumn(1);
        layout.setItemHeight(100);
        layout.setSectionInset(QMarginsF(20, 0, 20, 0));
        layout.setCentersItems(true);
        layout.prepare(QSizeF(840, 100), 2);
        // Four to a row of 800: each 200 wide; two take 400 and leave 200 on either side.
        const QRectF both = layout.frameForItem(0).united(layout.frameForItem(1));
        QVERIFY2(qAbs(both.center().x() - 420) < 1, qPrintable(describe(both)));
        // The two cards take 220 to 620. A lookup that ignored the shift would place card 0 at 20
        // and report it for this rectangle, and would miss it for the one at 221 below.
        QCOMPARE(layout.indexesOfItems(QRectF(0, 0, 200, 100)), QList<int>());
        QCOMPARE(layout.indexesOfItems(QRectF(both.left() + 1, 0, 2, 100)), QList<int>{0});
        // A full row is not moved.
        layout.prepare(QSizeF(840, 100), 8);
        QCOMPARE(layout.frameForItem(0).left(), 20.0);
    }

    void headerPlacement_data() {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("sticky");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QRectF>("header");

        QTest::addRow("vertical, scrolls away")
            << false << false << QRectF(0, 500, 300, 200) << QRectF(0, 0, 300, 40);
        // The header stays at the top of the visible part, at 500, although its own place is at 0.
        QTest::addRow("vertical, sticky")
            << false << true << QRectF(0, 500, 300, 200) << QRectF(0, 500, 300, 40);
        // 20 rows of 50 under a 40-point header: the section ends at 1040.
        QTest::addRow("vertical, sticky at the end")
            << false << true << QRectF(0, 1020, 300, 200) << QRectF(0, 1000, 300, 40);
        // A sideways section keeps its header in view by moving it along x instead, to 700, and
        // the header is as wide as the visible part.
        QTest::addRow("horizontal, sticky")
            << true << true << QRectF(700, 0, 300, 260) << QRectF(700, 0, 300, 40);
    }

    void headerPlacement() {
        QFETCH(bool, horizontal);
        QFETCH(bool, sticky);
        QFETCH(QRectF, visible);
        QFETCH(QRectF, header);
        CollectionViewLayout layout(horizontal ? CollectionViewLayout::Direction::horizontal
                                               : CollectionViewLayout::Direction::vertical);
        layout.setItemHeight(50);
        layout.setHeaderReferenceSize(QSizeF(0, 40));
        layout.setStickyHeaders(sticky);
        layout.prepare(visible.size(), 20);
        QVERIFY2(sameRect(layout.headerFrame(visible), header),
                 qPrintable(describe(layout.headerFrame(visible))));
    }

    void onlyVisibleItemsExist() {
        ListWindow few(20);
        ListWindow many(10000);
        // 400 / 41 is 9.76, so 10 rows at least partly fill the height. The check below allows two
        // more for rows cut off at the edges.
        const int visibleRows = static_cast<int>(std::ceil(400.0 / 41));
        // The number of cells must depend on the window's height and not on the data: 10000 rows
        // get no more widgets than 20, both lists being longer than the window.
        QCOMPARE(many.itemWidgets().size(), few.itemWidgets().size());
        QVERIFY2(many.itemWidgets().size() <= visibleRows + 2,
                 qPrintable(QString::number(many.itemWidgets().size())));
        QVERIFY(many.view().indexesForVisibleItems().contains(0));
        QVERIFY(many.itemsMatchModels());
    }

    void scrollingReusesWidgets() {
        ListWindow list(10000);
        const QSet<QWidget*> before = list.itemWidgets();
        qsizetype mostShown = list.view().indexesForVisibleItems().size();
        // The jumps cover a far leap, a short step where most rows stay in view (5000 to 5003), a
        // place near the end, the start again and another leap.
        for (const int row : {5000, 5003, 9990, 12, 0, 7000}) {
            // Row r starts at 41 * r + 5, so this offset cuts 12 points off its top and leaves row
            // r + 1 wholly in view, 29 points down. An offset within a row can show one more row
            // than the start does: 11 instead of 10.
            list.view().verticalScrollBar()->setValue(row * 41 + 17);
            settle();
            QVERIFY(list.view().indexesForVisibleItems().contains(std::min(row + 1, 9999)));
            QVERIFY(list.itemsMatchModels());
            mostShown = std::max(mostShown, list.view().indexesForVisibleItems().size());
        }
        // A new widget only when more rows show at once than ever before; the first ones all serve again.
        QVERIFY2(TextItem::created <= mostShown,
                 qPrintable(u"%1 > %2"_s.arg(TextItem::created).arg(mostShown)));
        // Asks whether the whole first set is contained in the present one, hidden cells included,
        // so a cell destroyed and replaced on the way makes it fail.
        QVERIFY(list.itemWidgets().contains(before));
    }

    void willDisplayItemFiresForNewlyVisibleItems() {
        ListWindow list(1000);
        // Each first row is announced once and in order, since the whole lists are compared.
        QCOMPARE(list.delegate().displayed, list.view().indexesForVisibleItems());
        const QList<int> before = list.view().indexesForVisibleItems();
        list.delegate().displayed.clear();
        list.delegate().displayedItems.clear();

        // An offset of 133 shows rows 3 to 12 where 0 to 9 were shown, so 10, 11 and 12 are new.
        // Rows 3 to 9 stay in view and must not be announced a second time.
        list.view().verticalScrollBar()->setValue(3 * 41 + 10);
        settle();

        QList<int> appeared;
        for (const int index : list.view().indexesForVisibleItems()) {
            if (!before.contains(index))
                appeared.append(index);
        }
        QVERIFY(!appeared.isEmpty());
        QCOMPARE(list.delegate().displayed, appeared);
        for (int i = 0; i < appeared.size(); ++i)
            QCOMPARE(list.delegate().displayedItems.at(i), list.view().itemAt(appeared.at(i)));
    }

    void clickingEmptySpace_data() {
        QTest::addColumn<bool>("allowsEmptySelection");
        QTest::addColumn<QList<int>>("selectionAfter");
        QTest::addColumn<QStringList>("events");
        QTest::addRow("keeps the selection") << false << QList<int>{1} << QStringList{u"select 1"_s};
        QTest::addRow("empties it when allowed")
            << true << QList<int>{} << QStringList{u"select 1"_s, u"deselect 1"_s};
    }

    void clickingEmptySpace() {
        QFETCH(bool, allowsEmptySelection);
        QFETCH(QList<int>, selectionAfter);
        QFETCH(QStringList, events);
        ListWindow list(3);
        list.view().setAllowsEmptySelection(allowsEmptySelection);

        QTest::mouseClick(list.view().viewport(), Qt::LeftButton, {}, list.centreOf(1));
        QCOMPARE(list.view().selectionIndexes(), QList<int>{1});
        QVERIFY(list.view().itemAt(1)->isSelected());
        // Three rows end at 5 + 2 * 41 + 40 = 127, so a point at 300 lies below them all.
        QTest::mouseClick(list.view().viewport(), Qt::LeftButton, {}, QPoint(100, 300));
        QCOMPARE(list.view().selectionIndexes(), selectionAfter);
        QCOMPARE(list.view().itemAt(1)->isSelected(), !selectionAfter.isEmpty());
        QCOMPARE(list.delegate().events, events);
    }

    void clickingAnotherRowMovesTheSelection() {
        ListWindow list(3);
        QTest::mouseClick(list.view().viewport(), Qt::LeftButton, {}, list.centreOf(0));
        // The second click on the selected row must add no event. The click on row 2 then reports
        // the deselection before the new selection.
        QTest::mouseClick(list.view().viewport(), Qt::LeftButton, {}, list.centreOf(0));
        QTest::mouseClick(list.view().viewport(), Qt::LeftButton, {}, list.centreOf(2));
        QCOMPARE(list.view().selectionIndexes(), QList<int>{2});
        QVERIFY(!list.view().itemAt(0)->isSelected());
        QCOMPARE(list.delegate().events, (QStringList{u"select 0"_s, u"deselect 0"_s, u"select 2"_s}));
    }

    void selectionByCodeScrollsToTheNearestEdge() {
        ListWindow list(10000);
        CollectionView& view = list.view();

        view.selectItems({500}, CollectionView::ScrollPosition::nearestEdge);
        settle();
        QCOMPARE(view.selectionIndexes(), QList<int>{500});
        // Row 500 lies below the visible part, so the nearest edge is the bottom one. The slack of
        // 1 allows for scroll bar values being whole numbers.
        QVERIFY(std::abs(view.frameForItem(500).bottom() - view.visibleRect().bottom()) <= 1);
        QVERIFY(view.itemAt(500) && view.itemAt(500)->isSelected());

        view.selectItems({480}, CollectionView::ScrollPosition::nearestEdge);
        settle();
        // Now the visible part is 20145 to 20545 and row 480 starts at 19685, above it, so the
        // view scrolls back until the row touches the top.
        QVERIFY(std::abs(view.frameForItem(480).top() - view.visibleRect().top()) <= 1);
        // Row 500 is out of view by now, so it may have no cell. If it has one, the cell must have
        // lost its selected look.
        QVERIFY(!view.itemAt(500) || !view.itemAt(500)->isSelected());

        // Already in view: no scrolling.
        const int offset = view.verticalScrollBar()->value();
        // The visible part starts at 19685, and row 483 spans 19808 to 19848, well inside it.
        view.selectItems({483}, CollectionView::ScrollPosition::nearestEdge);
        QCOMPARE(view.verticalScrollBar()->value(), offset);
        view.selectItems({9000}, CollectionView::ScrollPosition::none);
        QCOMPARE(view.verticalScrollBar()->value(), offset);
        QCOMPARE(view.selectionIndexes(), QList<int>{9000});
        // Code tells nobody.
        QVERIFY(list.delegate().events.isEmpty());
    }

    void arrowKeysMoveTheSelection() {
        ListWindow list(100);
        list.view().setFocus();
        // With nothing selected, Down starts at the first row instead of the second.
        QTest::keyClick(&list.view(), Qt::Key_Down);
        QCOMPARE(list.view().selectionIndexes(), QList<int>{0});
        QTest::keyClick(&list.view(), Qt::Key_Up);
        QCOMPARE(list.view().selectionIndexes(), QList<int>{0});
        for (int i = 0; i < 15; ++i)
            QTest::keyClick(&list.view(), Qt::Key_Down);
        settle();
        QCOMPARE(list.view().selectionIndexes(), QList<int>{15});
        QVERIFY(list.view().visibleRect().contains(list.view().frameForItem(15)));
        // The first Down gives a single select, Up at the top gives nothing, and each of the 15
        // later moves gives a deselect and a select: 31 events.
        QCOMPARE(list.delegate().events.size(), 1 + 15 * 2);
        QCOMPARE(list.delegate().events.last(), u"select 15"_s);
    }

    void keysMoveTheSelection_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");

        // 400 points of 41-point rows (40 and a 1-point gap) after a 5-point inset: 9 whole rows a page.
        QTest::addRow("home") << 50 << int(Qt::Key_Home) << 0;
        QTest::addRow("end") << 50 << int(Qt::Key_End) << 99;
        QTest::addRow("page down") << 50 << int(Qt::Key_PageDown) << 59;
        QTest::addRow("page up") << 50 << int(Qt::Key_PageUp) << 41;
        // 95 + 9 would be 104, which is held at the last row, 99; in the next case 4 - 9 is held
        // at 0.
        QTest::addRow("page down at the end") << 95 << int(Qt::Key_PageDown) << 99;
        QTest::addRow("page up at the start") << 4 << int(Qt::Key_PageUp) << 0;
        QTest::addRow("end with nothing selected") << -1 << int(Qt::Key_End) << 99;
        // Without a selection, Page Down selects the first row as Down does, rather than going a
        // page beyond it.
        QTest::addRow("page down with nothing selected") << -1 << int(Qt::Key_PageDown) << 0;
    }

    void keysMoveTheSelection() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);

        ListWindow list(100);
        CollectionView& view = list.view();
        if (from >= 0)
            view.selectItems({from}, CollectionView::ScrollPosition::nearestEdge);
        view.setFocus();
        QTest::keyClick(&view, Qt::Key(key));
        settle();
        QCOMPARE(view.selectionIndexes(), QList<int>{to});
        QVERIFY(view.visibleRect().contains(view.frameForItem(to)));
        // Selecting by code above logs nothing, so the last event must come from the key press.
        QCOMPARE(list.delegate().events.last(), u"select %1"_s.arg(to));
    }

    void typingSelectsByName() {
        ListWindow list(0);
        list.dataSource().models = {u"Mail"_s,   u"Maps"_s,        u"Music"_s, u"Notes"_s,
                                    u"notify"_s, u"Photo Booth"_s, u"Photos"_s};
        list.view().reloadData();
        CollectionView& view = list.view();
        view.setFocus();
        // No selection gives index -1, for which value returns an empty string, so a comparison
        // fails cleanly instead of reading outside the list.
        const auto selected = [&view, &list] {
            return list.dataSource().models.value(view.selectionIndexes().value(0, -1));
        };

        QTest::keyClicks(&view, u"no"_s);
        // The first letter already picks Notes; the second still fits it, so the selection must
        // stay instead of moving on to the next name with an n.
        QCOMPARE(selected(), u"Notes"_s);
        // More letters refine the match; case does not count.
        QTest::keyClicks(&view, u"TI"_s);
        QCOMPARE(selected(), u"notify"_s);
        // A letter typed again and again steps through the names starting with it, and wraps.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(&view, u"m"_s);
        QCOMPARE(selected(), u"Mail"_s);
        QTest::keyClicks(&view, u"mm"_s);
        // The two letters step from Mail to Maps and then to Music, the last name with an m, so
        // one more m comes round to Mail.
        QCOMPARE(selected(), u"Music"_s);
        QTest::keyClicks(&view, u"m"_s);
        QCOMPARE(selected(), u"Mail"_s);
        // A space belongs to the name being typed; no name starting with the text leaves the selection.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(&view, u"photo b"_s);
        QCOMPARE(selected(), u"Photo Booth"_s);
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(&view, u"x"_s);
        QCOMPARE(selected(), u"Photo Booth"_s);
        // The failed search for x must leave no event either, so the last one still belongs to
        // Photo Booth at index 5.
        QCOMPARE(list.delegate().events.last(), u"select 5"_s);
    }

    void theFocusRingFollowsTheKeyboard() {
        ListWindow list(30);
        CollectionView& view = list.view();
        view.window()->activateWindow();
        // A widget has the keyboard focus only while its window is active, and activation comes
        // from the window system some time later, hence the wait.
        QVERIFY(QTest::qWaitForWindowActive(view.window()));
        // Finds the ring without knowing its class: it is the visible direct child of the viewport
        // that is not a cell. Any other helper widget placed there would be mistaken for it.
        const auto ring = [&view]() -> QWidget* {
            for (QWidget* child : view.viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (!qobject_cast<CollectionViewItem*>(child) && child->isVisible())
                    return child;
            }
            return nullptr;
        };

        // A click selects without a ring.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, list.centreOf(2));
        QVERIFY(view.hasFocus());
        QVERIFY(!view.showsFocusRing());
        QVERIFY(!ring());

        // The keyboard brings it, around the selected item, above it, and it moves with the selection.
        QTest::keyClick(&view, Qt::Key_Down);
        QVERIFY(view.showsFocusRing());
        QVERIFY(ring());
        QCOMPARE(ring()->geometry(), view.itemAt(3)->geometry());
        // Qt paints siblings in the order of their parent's children, so a later place in the list
        // means the ring is drawn above the cell.
        QVERIFY(view.viewport()->children().indexOf(ring()) >
                view.viewport()->children().indexOf(view.itemAt(3)));
        // The ring covers the cell, so it has to let mouse events pass or it would swallow clicks
        // on the selected row.
        QVERIFY(ring()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Leaving the view takes it away; tabbing back brings it.
        QWidget other(view.window());
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        other.setFocus(Qt::TabFocusReason);
        QVERIFY(!ring());
        view.setFocus(Qt::TabFocusReason);
        QVERIFY(ring());
    }

    void anItemsToolTipShowsOverIt() {
        ListWindow list(0);
        list.dataSource().models = {u"short"_s, u"a name that is much too long"_s};
        list.view().reloadData();
        settle();
        CollectionView& view = list.view();
        // The event carries the position twice, in the viewport and on the screen. It goes to the
        // viewport, so the view itself has to find the cell below the point and show its text.
        QHelpEvent over(QEvent::ToolTip, list.centreOf(1), view.viewport()->mapToGlobal(list.centreOf(1)));
        QApplication::sendEvent(view.viewport(), &over);
        QTRY_COMPARE(QToolTip::text(), u"a name that is much too long"_s);
        QHelpEvent none(QEvent::ToolTip, list.centreOf(0), view.viewport()->mapToGlobal(list.centreOf(0)));
        QApplication::sendEvent(view.viewport(), &none);
        // The tooltip disappears after a short delay, so this waits for it instead of asking once.
        QTRY_VERIFY(!QToolTip::isVisible());
    }

    void assistiveTechnologySeesAListOfEveryItem() {
        ListWindow list(200);
        CollectionView& view = list.view();
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
        QCOMPARE(accessible->role(), QAccessible::List);
        QCOMPARE(accessible->childCount(), 200);
        // Row 150 is far below the visible part and has no cell on display. Its role, name and
        // description must therefore come through the data source, not from a widget.
        QAccessibleInterface* item = accessible->child(150);
        QCOMPARE(item->role(), QAccessible::ListItem);
        QCOMPARE(item->text(QAccessible::Name), u"row 150"_s);
        QCOMPARE(item->text(QAccessible::Description), u"#150"_s);
        QCOMPARE(accessible->indexOfChild(item), 150);
        QCOMPARE(item->parent(), accessible);
        QVERIFY(item->state().offscreen);
        QVERIFY(!item->state().selected);

        // Pressing it selects it as a click would, tells the delegate and brings it into view.
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        settle();
        QVERIFY(item->state().selected);
        QVERIFY(!item->state().offscreen);
        QCOMPARE(list.delegate().events.last(), u"select 150"_s);
        // Accessibility rectangles are in screen coordinates, so the cell's place in the viewport
        // is mapped before comparing; childAt takes a screen point as well.
        QCOMPARE(item->rect(),
                 QRect(view.viewport()->mapToGlobal(view.itemAt(150)->pos()), view.itemAt(150)->size()));
        QCOMPARE(accessible->childAt(item->rect().center().x(), item->rect().center().y()), item);

        // Fewer items: the interfaces beyond the end are no longer valid.
        list.dataSource().models = rows(100);
        view.reloadData();
        QCOMPARE(accessible->childCount(), 100);
        // The pointer fetched before the reload is still held by this test, so it must remain
        // usable enough to say that it is no longer valid.
        QVERIFY(!item->isValid());
        QVERIFY(!accessible->child(150));
        // The view's own parts stay out: no scroll bars, no focus ring, no item widgets.
        for (int index = 0; index < accessible->childCount(); ++index)
            QCOMPARE(accessible->child(index)->role(), QAccessible::ListItem);
    }

    // Each layout brings its own animator; one with a duration of its own animates even when the views'
    // default is to apply updates at once.
    void layoutAnimatorDecidesTheAnimation() {
        CollectionView::setAnimationDuration(0);
        ListWindow list(3);
        const auto other = CollectionViewLayoutFactory().listLayout();
        // Were the animator shared, the duration set below would change every list layout and not
        // just this one.
        QVERIFY(&other->animator() != &list.layout().animator());
        // The flag outlives the call: an animated update completes long after it returned.
        const auto update = [&](const QStringList& models) {
            auto completed = std::make_shared<bool>(false);
            list.view().performBatchUpdates(
                ListDiff<QString>::between(list.dataSource().models, models),
                [&] { list.dataSource().models = models; }, [completed] { *completed = true; });
            return completed;
        };
        // With a duration of 0 the completion runs before performBatchUpdates returns.
        QVERIFY(*update({u"a"_s, u"row 0"_s, u"row 1"_s, u"row 2"_s})); // applied at once

        list.layout().animator().setDuration(150);
        list.layout().animator().setEasingCurve(QEasingCurve::Linear);
        const std::shared_ptr<bool> animated = update({u"row 0"_s, u"row 1"_s, u"row 2"_s});
        // The cells are on the move at this point, which is why itemsMatchModels is asked only
        // after the completion has come.
        QVERIFY(!*animated);
        QVERIFY(list.view().isAnimating());
        QTRY_VERIFY(*animated);
        QVERIFY(!list.view().isAnimating());
        QVERIFY(list.itemsMatchModels());
    }

    void batchUpdateAnimates() {
        CollectionView::setAnimationDuration(150);
        ListWindow list(5);
        const QStringList newModels{u"new"_s, u"row 0"_s, u"row 1"_s, u"row 2"_s, u"row 3"_s};
        // A row is inserted at 0 and the old row 4 is deleted, while rows 0 to 3 stay but move
        // down one place. One update thus shows all three effects.
        const ListDiffResult changes = ListDiff<QString>::between(list.dataSource().models, newModels);
        CollectionViewItem* first = list.view().itemAt(0);
        CollectionViewItem* last = list.view().itemAt(4);
        const QRect firstBefore = first->geometry();
        bool updated = false;
        bool completed = false;

        list.view().performBatchUpdates(
            changes,
            [&] {
                list.dataSource().models = newModels;
                updated = true;
            },
            [&] { completed = true; });

        // The strings are swapped during the call, but the completion waits for the animation. No
        // events have been handled yet, so the checks that follow see its very first frame.
        QVERIFY(updated);
        QVERIFY(!completed);
        QVERIFY(list.view().isAnimating());
        // The kept row slides from where it was; the new one fades in; the deleted one fades out.
        QCOMPARE(list.view().itemAt(1), first);
        QCOMPARE(first->geometry(), firstBefore);
        auto* fadingIn = qobject_cast<QGraphicsOpacityEffect*>(list.view().itemAt(0)->graphicsEffect());
        QVERIFY(fadingIn && fadingIn->opacity() < 0.01);
        auto* fadingOut = qobject_cast<QGraphicsOpacityEffect*>(last->graphicsEffect());
        QVERIFY(fadingOut && fadingOut->opacity() > 0.99);

        QTRY_VERIFY(completed);
        QVERIFY(!list.view().isAnimating());
        // The deleted row's cell is hidden and not destroyed, so the pointer taken before the
        // update can still be used here.
        QVERIFY(last->isHidden());
        // The opacity effects must be gone at the end, from moved and inserted cells alike; a cell
        // left with one would carry its opacity along when it is reused.
        QVERIFY(!first->graphicsEffect());
        QVERIFY(!list.view().itemAt(0)->graphicsEffect());
        QVERIFY(list.itemsMatchModels());
    }

    void sizesToContentInsideAScrollStack() {
        ScrollStackViewController stack;
        FixedPane top;
        CollectionPane pane;
        StringDataSource dataSource;
        dataSource.models = rows(1000);
        const auto layout = CollectionViewLayoutFactory().listLayout();
        pane.collectionView->setCollectionViewLayout(layout.get());
        pane.collectionView->registerItemClass<TextItem>(u"TextItem"_s);
        pane.collectionView->setDataSource(&dataSource);
        stack.addChildren({{&top, QMargins(10, 10, 10, 0)}, {&pane, QMargins()}});
        QWidget* window = stack.view();
        window->resize(225, 400);
        window->show();
        settle();

        CollectionView& view = *pane.collectionView;
        QVERIFY(view.sizesToContent());
        // The view takes its full content height, 5 + 40000 + 999 + 5 = 41009, so the column
        // around it does the scrolling.
        QCOMPARE(view.height(), 5 + 1000 * 40 + 999 + 5);
        QCOMPARE(top.view()->geometry().x(), 10);
        // The pane's left and right margins of 10 each come off the column's width.
        QCOMPARE(top.view()->width(), stack.columnView()->width() - 20);
        QCOMPARE(stack.stackedViewControllers(), (QList<ViewController*>{&top, &pane}));
        // A view 41009 points high must still make cells just for the part the column shows. Going
        // by its own height it would make all 1000.
        QVERIFY2(TextItem::created <= 12, qPrintable(QString::number(TextItem::created)));

        QScrollBar* column = stack.scrollArea()->verticalScrollBar();
        column->setValue(20000);
        settle();
        const QList<int> shown = view.indexesForVisibleItems();
        QVERIFY(!shown.isEmpty());
        // The two checks show that there is no blank strip: the first cell reaches the visible top
        // or beyond, and the last reaches the visible bottom.
        QVERIFY(view.frameForItem(shown.first()).top() <= view.visibleRect().top());
        QVERIFY(view.frameForItem(shown.last()).bottom() >= view.visibleRect().bottom());
        QVERIFY(shown.size() <= 12);

        // Selecting a row out of view scrolls the column, not the list.
        view.selectItems({900}, CollectionView::ScrollPosition::nearestEdge);
        settle();
        QVERIFY(view.visibleRect().contains(view.frameForItem(900)));
        QVERIFY(view.itemAt(900));
        // The list is as tall as its content, so it has nothing to scroll of its own. A value
        // other than 0 would mean that both bars had moved.
        QCOMPARE(view.verticalScrollBar()->value(), 0);
    }

    void theColumnsScrollBarLiesOverItsEdge() {
        ScrollStackViewController stack;
        CollectionPane pane;
        StringDataSource dataSource;
        dataSource.models = rows(3);
        const auto layout = CollectionViewLayoutFactory().listLayout();
        pane.collectionView->setCollectionViewLayout(layout.get());
        pane.collectionView->registerItemClass<TextItem>(u"TextItem"_s);
        pane.collectionView->setDataSource(&dataSource);
        stack.addChildren({{&pane, QMargins()}});
        QScrollArea* area = stack.scrollArea();
        area->resize(225, 400);
        area->show();
        settle();
        auto* overlay = area->findChild<OverlayScrollBar*>();
        QVERIFY(overlay);
        // Nothing to scroll: no bar; the rows have the whole width either way.
        QVERIFY(!overlay->isVisible());
        QCOMPARE(pane.collectionView->width(), 225);

        dataSource.models = rows(100);
        pane.collectionView->reloadData();
        settle();
        QScrollBar* own = area->verticalScrollBar();
        QVERIFY(!own->isVisible());
        QVERIFY(overlay->isVisible());
        // A bar that took room would narrow the rows once 100 of them need 4109 points. The width
        // stays at 225 because the bar lies on top.
        QCOMPARE(pane.collectionView->width(), 225);
        QCOMPARE(overlay->geometry(),
                 QRect(225 - OverlayScrollBar::thickness, 0, OverlayScrollBar::thickness, 400));
        QCOMPARE(overlay->maximum(), own->maximum());

        // Dragging the thumb to the bottom scrolls the column to its end; the wheel moves the thumb.
        const QRect thumb = overlay->thumbRect();
        QTest::mousePress(overlay, Qt::LeftButton, {}, thumb.center());
        // The pointer goes well past the end of the track, so this also checks that the thumb
        // stops there.
        QTest::mouseMove(overlay, QPoint(thumb.center().x(), 400 + thumb.height()));
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, QPoint(thumb.center().x(), 400 + thumb.height()));
        QCOMPARE(own->value(), own->maximum());
        // QRect::bottom is the last row of pixels inside, so in a track of 400 the lowest thumb
        // ends at 399.
        QCOMPARE(overlay->thumbRect().bottom(), 399);
        own->setValue(0);
        QCOMPARE(overlay->value(), 0);
        QCOMPARE(overlay->thumbRect().top(), 0);
        // A click on the track pages.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 390));
        QCOMPARE(own->value(), own->pageStep());
    }

    // A row that scrolls sideways: the thumb lies over the bottom edge, on no track and in no room of its
    // own, and drives the row's own bar, which stays hidden.
    void aSidewaysRowsScrollBarLiesOverItsBottomEdge() {
        ScrollStackViewController stack;
        CollectionPane pane;
        StringDataSource dataSource;
        dataSource.models = rows(2);
        const auto layout = CollectionViewLayoutFactory().computersLayout();
        CollectionView* row = pane.collectionView;
        row->setCollectionViewLayout(layout.get());
        row->registerItemClass<TextItem>(u"TextItem"_s);
        row->setDataSource(&dataSource);
        stack.addChildren({{&pane, QMargins()}});
        // Taken before the overlay is attached, while the row still keeps room for its own scroll
        // bar. The height must be smaller once the overlay has taken over.
        const int heightWithTrack = row->sizeHint().height();
        auto* overlay = new OverlayScrollBar(row, Qt::Horizontal);
        QScrollArea* area = stack.scrollArea();
        area->resize(600, 400);
        area->show();
        settle();
        QCOMPARE(overlay->orientation(), Qt::Horizontal);
        QVERIFY(!overlay->isVisible());
        QVERIFY(row->sizeHint().height() < heightWithTrack);

        dataSource.models = rows(5);
        // The layout is changed while the view is using it, and reloadData makes the view take up
        // both this and the new strings. At 600 wide the cards are (600 - 60) / 2.25 = 240, and
        // five need 20 + 1200 + 40 + 20 = 1280, so the row overflows.
        layout->setItemsPerRow(2.25);
        row->reloadData();
        settle();
        QScrollBar* own = row->horizontalScrollBar();
        QVERIFY(own->maximum() > 0);
        QVERIFY(!own->isVisible());
        QVERIFY(overlay->isVisible());
        const QRect viewport = row->viewport()->geometry();
        // QRect::bottom is one less than top plus height, so the 1 is added to make the bar end
        // exactly at the viewport's lower edge.
        QCOMPARE(overlay->geometry(),
                 QRect(viewport.left(), viewport.bottom() + 1 - OverlayScrollBar::thickness, viewport.width(),
                       OverlayScrollBar::thickness));
        QCOMPARE(overlay->maximum(), own->maximum());

        // Dragging the thumb to the right end scrolls to the last card; a click on the track pages back.
        const QRect thumb = overlay->thumbRect();
        QCOMPARE(thumb.left(), 0);
        QVERIFY(thumb.width() < viewport.width());
        const QPoint end(viewport.width() + thumb.width(), thumb.center().y());
        QTest::mousePress(overlay, Qt::LeftButton, {}, thumb.center());
        QTest::mouseMove(overlay, end);
        QTest::mouseRelease(overlay, Qt::LeftButton, {}, end);
        QCOMPARE(own->value(), own->maximum());
        QCOMPARE(overlay->thumbRect().right(), viewport.width() - 1);
        // The thumb is at the right end, so this point is on the track to its left and pages back.
        // The maximum with 0 covers a range shorter than one page, where the bar stops at its
        // start.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(2, 5));
        QCOMPARE(own->value(), std::max(0, own->maximum() - own->pageStep()));
    }
};

// Creates the application object and runs the test slots. The moc file is included after it
// because classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(tst_CollectionView)
#include "tst_CollectionView.moc"
