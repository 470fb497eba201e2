/*
 * Checks the rows and header of the application list by driving real widgets: models go into a
 * view controller, and the tests read back the labels, geometry, palette, selection and delegate
 * calls that result. ListPane builds the controller with its icon dependencies, puts its view into
 * a shown window and passes events after a reload, so that assertions see a laid out list.
 * DisplayRecorder tells which rows were announced as new and WidgetTouches whether a kept row was
 * disturbed. Tests that compare two reloads clear or attach these between the two. The expected
 * models come from helpers that build equal values from equal names.
 */
#include "core/controllers/IconController.h"
#include "gui/features/list/ApplicationListItem.h"
#include "gui/features/list/ApplicationListItemModel.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/collection/CollectionViewHeader.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/common/OpaqueView.h"
#include "gui/views/common/TextField.h"
#include "gui/views/style/SystemColor.h"
#include "support/FakeSystemFolders.h"
#include "support/FakeWorkspace.h"
#include "support/ManualDispatch.h"
#include "support/TemporaryTree.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// The identifier and both file paths are derived from the name, so equal arguments give equal
// applications: "Notes" becomes com.example.notes with /Applications/Notes.app. The paths are
// plain values; nothing is created on disk.
Application makeApplication(const QString& name, const QString& version = u"1.0"_s) {
    const QString identifier = u"com.example."_s + name.toLower();
    return Application(
        QUrl::fromLocalFile(u"/Applications/%1.app"_s.arg(name)),
        ApplicationPropertyList(u"100"_s, identifier, name, std::nullopt,
                                u"/Applications/%1.app/Contents/Info.plist"_s.arg(name), version),
        Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                    QUrl::fromLocalFile(u"/home/Library/Preferences/%1.plist"_s.arg(identifier))),
        false);
}

// The subtitle goes into the model alone, and the application keeps its default version 1.0. A
// test can therefore change one field of the model while the others stay equal.
ApplicationListItemModel makeModel(const QString& name, bool synced = false,
                                   const QString& subtitle = u"1.0"_s) {
    return ApplicationListItemModel(name, subtitle, synced, makeApplication(name));
}

QList<ApplicationListItemModel> makeModels(const QStringList& names) {
    QList<ApplicationListItemModel> models;
    for (const QString& name : names)
        models.append(makeModel(name));
    return models;
}

// Handling an event can post further ones, such as a layout request that leads to a resize and
// then a paint. Three passes let such a chain finish, and the fixed number keeps the loop from
// running on if events keep coming.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Blending in floating point and painting in 8 bits can round differently, so each channel, alpha
// included, may be off by 2 out of 255.
bool sameColor(const QColor& a, const QColor& b, int tolerance = 2) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// Blends a translucent colour onto an opaque one, channel by channel. With alpha 0.3, a channel of
// 1.0 over 0.5 gives 0.3 + 0.35 = 0.65. The alpha of the bottom colour is ignored and the result
// is opaque, as a pixel read from a grabbed window is.
QColor over(const QColor& top, const QColor& bottom) {
    const qreal a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Counts what a reload could do to a widget: move, resize, show, hide, repaint its text.
class WidgetTouches final : public QObject {
public:
    // The search for children is recursive, so labels nested inside stacks are watched as well.
    // Widgets added later are not covered, which is why this is called after the rows exist.
    void watch(QWidget* widget) {
        widget->installEventFilter(this);
        for (QWidget* child : widget->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    // A single show or hide can arrive as two event types and so count twice. Zero is the value to
    // test for; a larger number is not a number of changes.
    int count = 0;

protected:
    // The event is passed on to the base class, which does not consume it, so the watched widget
    // behaves as it would without the filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::ParentChange:
        case QEvent::PaletteChange:
            ++count;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Keeps the indexes in the order the calls came, so a test can check which rows were announced and
// also in what sequence.
class DisplayRecorder final : public CollectionViewDelegate {
public:
    QList<int> displayed;
    QList<int> selected;
    void willDisplayItem(CollectionView&, CollectionViewItem&, int index) override {
        displayed.append(index);
    }
    // Successive reports are joined into one flat list. A single selection of row 2 reads as {2},
    // and a second report of it would read as {2, 2}.
    void didSelectItems(CollectionView&, const QList<int>& indexes) override { selected.append(indexes); }
};

// The application list as the list pane holds it, in a window of the pane's width.
class ListPane {
public:
    // The delegate is set before anything is loaded, so the rows of the very first reload are
    // recorded too. The window is shown here because isVisible() on a child is false as long as
    // its window is hidden.
    explicit ListPane(std::optional<QString> title = std::nullopt, int width = 225)
        : m_controller(title, CollectionViewLayoutFactory().listLayout(), m_icons) {
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_controller.view());
        view().setDelegate(&m_delegate);
        m_window.resize(width, 400);
        m_window.show();
        settle();
    }

    // The flag is written from the completion callback, so the variable behind the pointer has to
    // live until that call. Tests that don't pass one get a callback that does nothing.
    void reload(const QList<ApplicationListItemModel>& models, bool* completed = nullptr) {
        m_controller.reload(models, [completed] {
            if (completed)
                *completed = true;
        });
        settle();
    }

    ApplicationListItemViewController& controller() { return m_controller; }
    CollectionView& view() { return *m_controller.collectionView(); }
    ApplicationListItem* row(int index) { return qobject_cast<ApplicationListItem*>(view().itemAt(index)); }
    QList<int> displayed() const { return m_delegate.displayed; }
    QList<int> selected() const { return m_delegate.selected; }
    void forgetDisplayed() { m_delegate.displayed.clear(); }
    QWidget& window() { return m_window; }

private:
    // The order of these members matters. The folders take a path from the tree, the icon
    // controller takes references to the three members before it, and the list controller takes
    // the icon controller. Destruction runs backwards, so the list controller goes first, while
    // the window, the delegate and the icons still exist.
    TemporaryTree m_tree;
    FakeSystemFolders m_folders{m_tree.path(u"home"_s)};
    FakeWorkspace m_workspace;
    ManualDispatch m_dispatch;
    IconController m_icons{m_folders, m_workspace, m_dispatch};
    DisplayRecorder m_delegate;
    QWidget m_window;
    ApplicationListItemViewController m_controller;
};

} // namespace

// Qt Test runs every private slot as a test, except init(), which it calls before each of them,
// and the slots ending in _data, which supply the rows for the test of the same name.
class tst_ApplicationListItem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The duration is a static setting of the class. With zero, frames and visibility have their
    // final values once the events have been handled, and no test has to wait for an animation.
    void init() { CollectionView::setAnimationDuration(0); }

    void modelsCompareAndHashOverEveryField_data() {
        QTest::addColumn<ApplicationListItemModel>("other");
        QTest::addColumn<bool>("equal");
        QTest::addRow("same values") << makeModel(u"Notes"_s) << true;
        QTest::addRow("title") << ApplicationListItemModel(u"Notes 2"_s, u"1.0"_s, false,
                                                           makeApplication(u"Notes"_s))
                               << false;
        QTest::addRow("subtitle") << makeModel(u"Notes"_s, false, u"1.1"_s) << false;
        QTest::addRow("synced") << makeModel(u"Notes"_s, true) << false;
        // Title, subtitle and mark are the same here; the difference lies inside the application,
        // whose version is 1.0.1. The comparison has to reach into the property list to notice it.
        QTest::addRow("application") << ApplicationListItemModel(u"Notes"_s, u"1.0"_s, false,
                                                                 makeApplication(u"Notes"_s, u"1.0.1"_s))
                                     << false;
    }

    void modelsCompareAndHashOverEveryField() {
        QFETCH(ApplicationListItemModel, other);
        QFETCH(bool, equal);
        const ApplicationListItemModel model = makeModel(u"Notes"_s);
        QCOMPARE(model == other, equal);
        // Both sides use the same seed, since hashes made with different seeds can't be compared.
        // Unequal models are expected to hash differently as well, which holds for a field left
        // out of the hash only by failing the row that varies it.
        QCOMPARE(qHash(model, 7) == qHash(other, 7), equal);
    }

    void identifiersComeFromTheItemClass() {
        // The header's identifier is the item's class name with "Header" added, so the two kinds
        // of view can't be mixed up under one identifier.
        QCOMPARE(CollectionItemIdentifier<ApplicationListItem>::item(), u"ApplicationListItem"_s);
        QCOMPARE(CollectionItemIdentifier<ApplicationListItem>::header(), u"ApplicationListItemHeader"_s);
    }

    void rowsShowTheirModels() {
        ListPane pane;
        // The two models differ in every visible part, so a row showing its neighbour's values
        // would be noticed.
        pane.reload({makeModel(u"Alpha"_s, true, u"2.1 (450)"_s), makeModel(u"Beta"_s, false, u"3.0"_s)});
        QCOMPARE(pane.row(0)->titleLabel()->text(), u"Alpha"_s);
        QCOMPARE(pane.row(0)->subtitleLabel()->text(), u"2.1 (450)"_s);
        QVERIFY(pane.row(0)->syncView()->isVisible());
        QVERIFY(!pane.row(0)->syncView()->image().isNull());
        QCOMPARE(pane.row(1)->titleLabel()->text(), u"Beta"_s);
        QVERIFY(!pane.row(1)->syncView()->isVisible());
        QCOMPARE(pane.row(0)->iconView()->size(), QSize(32, 32));
        QCOMPARE(pane.row(0)->syncView()->size(), QSize(28, 28));
        // Each row is announced once, from the top down. A row prepared twice would show up here
        // as a repeated index.
        QCOMPARE(pane.displayed(), (QList<int>{0, 1}));
        // Icons come later, from the list feature.
        QVERIFY(pane.row(0)->icon().isNull());
    }

    // The labels are line edits, which take clicks; the row still gets them.
    void clickOnTheTextSelectsTheRow() {
        ListPane pane;
        pane.reload(makeModels({u"Alpha"_s, u"Beta"_s, u"Gamma"_s}));
        TextField* title = pane.row(2)->titleLabel();
        // The centre of the label is converted to window coordinates, because the next step looks
        // for the widget from the window down.
        const QPoint onText = title->mapTo(&pane.window(), title->rect().center());
        // childAt() finds the innermost widget under the point, which is where a real click would
        // go first. Sending the click to the row itself would skip the label and prove nothing
        // about it.
        QTest::mouseClick(pane.window().childAt(onText), Qt::LeftButton, {},
                          pane.window().childAt(onText)->mapFrom(&pane.window(), onText));
        QCOMPARE(pane.view().selectionIndexes(), QList<int>{2});
        // The delegate hears of the click once, although the event passes through more than one
        // widget on its way to the list.
        QCOMPARE(pane.selected(), QList<int>{2});
        QVERIFY(pane.row(2)->isSelected());
    }

    void identicalReloadChangesNothing() {
        ListPane pane;
        pane.reload(makeModels({u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}));
        // A selection is in place before the second reload, so the test also covers that the
        // reload leaves it alone.
        pane.view().selectItems({2}, CollectionView::ScrollPosition::none);
        settle();
        QList<CollectionViewItem*> before;
        QList<QRect> geometries;
        WidgetTouches touches;
        for (int i = 0; i < 4; ++i) {
            before.append(pane.view().itemAt(i));
            geometries.append(pane.view().itemAt(i)->geometry());
            // Attached after the first reload and after settle(), so none of the events of
            // building the rows are counted.
            touches.watch(pane.view().itemAt(i));
        }
        pane.forgetDisplayed();
        bool completed = false;

        // These are new objects with equal values, not the ones used before. The list has to
        // compare by value to find that nothing changed.
        pane.reload(makeModels({u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}), &completed);

        QVERIFY(completed);
        // Keeping the same widgets is not enough: a reload that moved, hid or recoloured one and
        // then put it back would end with the same picture but raise this count.
        QCOMPARE(touches.count, 0);
        QVERIFY(pane.displayed().isEmpty());
        for (int i = 0; i < 4; ++i) {
            // Pointers are compared, so a row replaced by an identical looking one fails.
            QCOMPARE(pane.view().itemAt(i), before.at(i));
            QCOMPARE(pane.view().itemAt(i)->geometry(), geometries.at(i));
        }
        QCOMPARE(pane.view().selectionIndexes(), QList<int>{2});
    }

    void reorderMovesRows() {
        ListPane pane;
        const QStringList names{u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s, u"Epsilon"_s};
        pane.reload(makeModels(names));
        QHash<QString, CollectionViewItem*> widgetOf;
        for (int i = 0; i < names.size(); ++i)
            widgetOf.insert(names.at(i), pane.view().itemAt(i));
        // The icon is not part of the model, so a row built anew from its model would come without
        // one. Setting it here makes it a mark of the widget that has to travel along.
        pane.row(3)->setIcon(QImage(32, 32, QImage::Format_ARGB32));
        pane.view().selectItems({3}, CollectionView::ScrollPosition::none);
        pane.forgetDisplayed();

        QStringList reversed = names;
        // Delta sits at index 3 of five rows. Reversed it is at 4 - 3 = 1, which is where its
        // selection and icon are looked for below.
        std::reverse(reversed.begin(), reversed.end());
        pane.reload(makeModels(reversed));

        for (int i = 0; i < reversed.size(); ++i) {
            QCOMPARE(pane.view().itemAt(i), widgetOf.value(reversed.at(i)));
            QCOMPARE(pane.row(i)->titleLabel()->text(), reversed.at(i));
            // The layout works in fractions while widgets have whole coordinates, hence the
            // rounding before the comparison.
            QCOMPARE(pane.row(i)->geometry().top(), qRound(pane.view().frameForItem(i).top()));
        }
        // Moving a row is not showing a new one, so the delegate must not be told. A call here
        // would mean that rows were taken out and put in again.
        QVERIFY(pane.displayed().isEmpty());
        // The moved row keeps its icon and its selection.
        QCOMPARE(pane.view().selectionIndexes(), QList<int>{1});
        QVERIFY(pane.row(1)->isSelected());
        QVERIFY(!pane.row(1)->icon().isNull());
    }

    void changedModelReplacesOneRow() {
        ListPane pane;
        pane.reload(makeModels({u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s}));
        QList<CollectionViewItem*> before;
        for (int i = 0; i < 4; ++i)
            before.append(pane.view().itemAt(i));
        QVERIFY(!pane.row(1)->syncView()->isVisible());
        pane.forgetDisplayed();

        QList<ApplicationListItemModel> models = makeModels({u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"Delta"_s});
        // Title, subtitle and application stay the same and the mark alone differs, the smallest
        // change that still makes the model unequal.
        models[1] = makeModel(u"Beta"_s, true);
        pane.reload(models);

        // One call for index 1 means that the other three rows were neither rebuilt nor announced
        // again.
        QCOMPARE(pane.displayed(), QList<int>{1});
        for (const int unchanged : {0, 2, 3})
            QCOMPARE(pane.view().itemAt(unchanged), before.at(unchanged));
        QVERIFY(pane.row(1)->syncView()->isVisible());
        QCOMPARE(pane.row(1)->titleLabel()->text(), u"Beta"_s);
        for (const int unchanged : {0, 2, 3})
            QVERIFY(!pane.row(unchanged)->syncView()->isVisible());
        QCOMPARE(pane.controller().dataSource().models(), models);
    }

    void headerRule_data() {
        QTest::addColumn<std::optional<QString>>("title");
        // The counts are successive reloads of the same pane, and the height is the one expected
        // after the last of them. {3, 0} loads three rows and then empties the list.
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<qreal>("height");
        QTest::addRow("no title, rows") << std::optional<QString>() << QList<int>{3} << 0.0;
        QTest::addRow("no title, rows then none") << std::optional<QString>() << QList<int>{3, 0} << 0.0;
        QTest::addRow("title, no rows") << std::optional<QString>(u"Computers"_s) << QList<int>{0} << 0.0;
        QTest::addRow("title, rows") << std::optional<QString>(u"Computers"_s) << QList<int>{3} << 40.0;
        QTest::addRow("title, rows then none")
            << std::optional<QString>(u"Computers"_s) << QList<int>{3, 0} << 0.0;
        // The header has to appear on a later reload too, not just when the list starts out with
        // rows.
        QTest::addRow("title, none then rows")
            << std::optional<QString>(u"Computers"_s) << QList<int>{0, 2} << 40.0;
    }

    void headerRule() {
        QFETCH(std::optional<QString>, title);
        QFETCH(QList<int>, counts);
        QFETCH(qreal, height);
        ListPane pane(title);
        for (const int count : counts) {
            QStringList names;
            for (int i = 0; i < count; ++i)
                names.append(u"App %1"_s.arg(i));
            pane.reload(makeModels(names));
        }

        // A header takes up space if there is both a title and at least one row; in the other
        // cases the layout reserves nothing for it.
        QCOMPARE(pane.controller().layout().headerReferenceSize().height(), height);
        auto* header = qobject_cast<CollectionViewHeader*>(
            pane.view().supplementaryView(CollectionViewSupplementaryKind::header));
        // The view exists exactly when it has a height. A header left over from an earlier reload
        // would fail the rows that end with none.
        QCOMPARE(header != nullptr, height > 0);
        if (!header)
            return;
        QCOMPARE(header->geometry(), QRect(0, 0, pane.view().viewport()->width(), 40));
        QLabel* text = header->customTextField();
        QCOMPARE(text->text(), *title);
        QCOMPARE(text->x(), 10);
        // QRect::bottom() is top + height - 1, so adding 1 gives the true lower edge. The text
        // ends flush with the 40 points of the header.
        QCOMPARE(text->geometry().bottom() + 1, 40);
        QCOMPARE(text->font().pixelSize(), 18);
        // The first row starts 5 points below the header's 40.
        QCOMPARE(pane.row(0)->geometry().top(), 45);
    }

    void selectionLook_data() {
        QTest::addColumn<bool>("dark");
        QTest::addRow("light palette") << false;
        QTest::addRow("dark palette") << true;
    }

    void selectionLook() {
        QFETCH(bool, dark);
        ListPane pane;
        if (dark) {
            // The palette is set on the window before the rows are loaded, and child widgets
            // inherit it from there. Roles not listed below keep their values.
            QPalette palette = pane.window().palette();
            palette.setColor(QPalette::Window, QColor(40, 40, 40));
            palette.setColor(QPalette::Base, QColor(30, 30, 30));
            palette.setColor(QPalette::Text, QColor(230, 230, 230));
            palette.setColor(QPalette::Highlight, QColor(10, 100, 220));
            palette.setColor(QPalette::HighlightedText, Qt::white);
            pane.window().setPalette(palette);
        }
        pane.reload(makeModels({u"Alpha"_s, u"Beta"_s, u"Gamma"_s}));
        ApplicationListItem* row = pane.row(1);
        const QColor accent = SystemColor::accent(row->palette());
        // What shows through the row: the collection view's own background.
        QWidget* viewport = pane.view().viewport();
        const QColor base = viewport->palette().color(viewport->backgroundRole());
        // The colour a selected row should show: the accent at 30 percent laid over the list's
        // background. It is computed here because a grabbed picture holds just the finished mix.
        const QColor tinted = over(SystemColor::withAlpha(accent, 0.3), base);
        // Grabs the window anew at each call, so it reads the state of the moment. The point lies
        // 3 pixels in from the row's top right corner, where the background is to be seen and not
        // the text.
        const auto pixel = [&] {
            const QPoint inWindow = row->mapTo(&pane.window(), QPoint(row->width() - 3, 3));
            return pane.window().grab().toImage().pixelColor(inWindow);
        };
        // Contrast ratio as the web accessibility guidelines define it: the channels are made
        // linear, weighted into a luminance and divided, the lighter colour on top. White on black
        // gives 1.05 / 0.05 = 21, equal colours give 1, and the order of the arguments makes no
        // difference.
        const auto contrast = [](const QColor& a, const QColor& b) {
            const auto luminance = [](const QColor& c) {
                const auto linear = [](qreal v) {
                    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
                };
                return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
            };
            const qreal l1 = luminance(a), l2 = luminance(b);
            return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
        };

        pane.view().selectItems({1}, CollectionView::ScrollPosition::none);
        QVERIFY(row->isSelected());
        QVERIFY(sameColor(pixel(), tinted));
        const QColor selectedText = row->titleLabel()->palette().color(QPalette::Text);
        // 4.5 is the guidelines' minimum for text of normal size. It is measured against the
        // tinted background, since that is what the text is seen on.
        QVERIFY2(contrast(selectedText, tinted) >= 4.5, qPrintable(selectedText.name()));
        if (dark)
            QVERIFY(sameColor(selectedText, SystemColor::selectedText(row->palette())));
        // The second line follows the first line's colour at 40 percent, so it has to change along
        // with it when the row is selected.
        QVERIFY(sameColor(row->subtitleLabel()->palette().color(QPalette::Text),
                          SystemColor::withAlpha(selectedText, 0.4)));
        QVERIFY(sameColor(row->syncView()->tintColor(), accent));

        // The same things are checked in reverse: a row that has been selected once must return to
        // its plain look.
        pane.view().deselectAll();
        QVERIFY(!row->isSelected());
        QVERIFY(sameColor(pixel(), base));
        // The active group is named outright, so the expected colour does not depend on whether
        // the test window happens to be active.
        const QColor text = row->palette().color(QPalette::Active, QPalette::Text);
        QVERIFY(sameColor(row->titleLabel()->palette().color(QPalette::Text), text));
        QVERIFY(sameColor(row->subtitleLabel()->palette().color(QPalette::Text),
                          SystemColor::withAlpha(text, 0.4)));
        QVERIFY(sameColor(row->syncView()->tintColor(), accent));
    }

    void subtitleTruncatesAtTheTail_data() {
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("truncated");
        QTest::addRow("fits") << u"2.1 (450)"_s << false;
        QTest::addRow("too long") << u"12.4.1 (2024.10.17-nightly-x86_64-with-debug-symbols-and-more)"_s
                                  << true;
    }

    void subtitleTruncatesAtTheTail() {
        QFETCH(QString, subtitle);
        QFETCH(bool, truncated);
        ListPane pane;
        pane.reload({makeModel(u"Alpha"_s, true, subtitle)});
        TextField* label = pane.row(0)->subtitleLabel();
        const QString shown = label->text();

        // The row keeps the whole text while the label holds the cut one. Without that it could
        // not be shown in full again when the row gets wider.
        QCOMPARE(pane.row(0)->subtitle(), subtitle);
        QCOMPARE(shown.endsWith(u'…'), truncated);
        // Dropping the last character removes the ellipsis, and what is left has to be the start
        // of the subtitle. Text cut in the middle or at the front would fail here.
        QVERIFY(subtitle.startsWith(truncated ? shown.chopped(1) : shown));
        QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->width());
        // A line edit scrolls to keep its cursor in view. With the cursor at 0 the beginning of
        // the text is shown and not its end.
        QCOMPARE(label->cursorPosition(), 0);
        // The row's tip holds the whole of what it cut.
        QCOMPARE(pane.row(0)->toolTip(), truncated ? u"Alpha\n"_s + subtitle : QString());
        if (!truncated)
            return;
        // Wide enough again, the whole text comes back.
        pane.window().resize(1200, 400);
        // The resize reaches the label through layout events, so they have to be handled before
        // its text is read.
        settle();
        QCOMPARE(label->text(), subtitle);
        QVERIFY(pane.row(0)->toolTip().isEmpty());
    }

    void theTwoLinesCentreOnTheIcon() {
        ListPane pane;
        pane.reload({makeModel(u"Alpha"_s, true, u"2.1 (450)"_s)});
        ApplicationListItem* row = pane.row(0);
        // The parts are nested in other widgets, so their own positions can't be compared. Mapping
        // them all into the row gives them one origin.
        const QRect icon(row->iconView()->mapTo(row, QPoint(0, 0)), row->iconView()->size());
        const QRect title(row->titleLabel()->mapTo(row, QPoint(0, 0)), row->titleLabel()->size());
        const QRect subtitle(row->subtitleLabel()->mapTo(row, QPoint(0, 0)), row->subtitleLabel()->size());
        QCOMPARE(subtitle.top(), title.bottom() + 1);
        // The block of text from the name's top to the version's bottom, against the icon: within half a
        // point.
        const double textCentre = (title.top() + subtitle.bottom() + 1) / 2.0;
        // One is added because QRect::bottom() names the last pixel inside. An icon 32 high at 9
        // has its bottom at 40, and (9 + 40 + 1) / 2 = 25, which is 9 + 16.
        const double iconCentre = (icon.top() + icon.bottom() + 1) / 2.0;
        // Widgets sit on whole points, so two blocks whose heights differ by an odd number can't
        // share a centre exactly. Half a point is what remains then.
        QVERIFY2(std::abs(textCentre - iconCentre) <= 0.5,
                 qPrintable(u"text %1, icon %2"_s.arg(textCentre).arg(iconCentre)));
        QCOMPARE(iconCentre, row->height() / 2.0);
    }

    void assistiveTechnologyKnowsRowsByName() {
        ListPane pane;
        pane.reload({makeModel(u"Alpha"_s, true, u"2.1 (450)"_s), makeModel(u"Beta"_s)});
        ApplicationListItemDataSource& source = pane.controller().dataSource();
        QCOMPARE(source.accessibleName(pane.view(), 0), u"Alpha"_s);
        QCOMPARE(source.accessibleDescription(pane.view(), 0), u"2.1 (450)"_s);
        QCOMPARE(source.accessibleName(pane.view(), 1), u"Beta"_s);
        // An index just past the last row gives an empty name, so a question about a row that has
        // gone is answered without reading beyond the models.
        QCOMPARE(source.accessibleName(pane.view(), 2), QString());
    }
};

// The macro makes a QApplication, which widgets need, and runs the class with it. The include
// after it is needed because the class with Q_OBJECT is declared in a source file, whose generated
// code must be compiled together with it.
QTEST_MAIN(tst_ApplicationListItem)
#include "tst_ApplicationListItem.moc"
