/*
 * Runs the application list pane inside a real main window and checks its rows, search, sort
 * order, selection, scrolling, icons, colours, keyboard use and accessibility. A test installs
 * applications on a SyncFixture computer, or generates some without files, and hands them to
 * reload(); results are read back from the row models, the collection view and a recorder that
 * takes the detail pane's place. Icon work waits in a queue until the fixture runs it, and layout
 * or palette changes may need settle() before they can be checked. The palette and the animation
 * duration belong to the whole process, so they are set again before each test.
 */
#include "core/controllers/IconController.h"
#include "core/models/Settings.h"
#include "core/platform/NotificationCenter.h"
#include "gui/features/list/ApplicationListItem.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListFeatureViewController.h"
#include "gui/features/list/ListFeatureViewControllerDelegate.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/BackgroundView.h"
#include "gui/views/common/DecorationView.h"
#include "gui/views/common/LayeredView.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/SegmentedControl.h"
#include "gui/views/common/SpacerView.h"
#include "gui/views/common/TextField.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/style/ViewAlpha.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitView.h"
#include "gui/views/window/SplitViewController.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"
#include "support/SyncFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitterHandle>
#include <QStyle>
#include <QTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Name first, identifier second. Computer::install takes them the other way round, which install()
// below sorts out.
struct Listed {
    QString name;
    QString identifier;
};

// What the detail pane would hear: the names of the selected applications, one list per report.
class SelectionRecorder final : public QObject, public ListFeatureViewControllerDelegate {
public:
    // Grows until forgetReports() empties it. An empty inner list is a report too: it says that
    // nothing is selected.
    QList<QStringList> reports;

    void didSelectApplications(const QList<Application>& applications) override {
        QStringList names;
        for (const Application& application : applications)
            names.append(application.propertyList().bundleName());
        reports.append(names);
    }
    // std::nullopt means that nothing was reported, while an empty list means that an empty
    // selection was reported. Tests that expect the latter fail if no report came.
    std::optional<QStringList> last() const {
        return reports.isEmpty() ? std::nullopt : std::optional(reports.last());
    }
};

// Asks the style and not the application, whose palette the tests replace.
QPalette lightPalette() {
    return QApplication::style()->standardPalette();
}

// Built on the light palette. Only the Active and Inactive groups are changed, so disabled colours
// stay those of the light one.
QPalette darkPalette() {
    QPalette palette = lightPalette();
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor text(0xee, 0xee, 0xee);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        palette.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
    }
    return palette;
}

// The lightest and the darkest pixel of a part of a picture, by lightness.
std::pair<qreal, qreal> lightnessRange(const QImage& image, const QRect& area) {
    // Both start at the opposite end, so the first pixel sets them. An empty area gives {0, 1},
    // which is no real range.
    qreal lightest = 0;
    qreal darkest = 1;
    const qreal ratio = image.devicePixelRatio();
    // The area is in logical pixels and the image in device pixels. At a ratio of 2, a 30 by 10
    // area at (5, 4) is read as 60 by 20 at (10, 8). It has to lie inside the image.
    const QRect pixels(area.topLeft() * ratio, area.size() * ratio);
    // QRect::bottom() and right() name the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const qreal lightness = image.pixelColor(x, y).lightnessF();
            lightest = std::max(lightest, lightness);
            darkest = std::min(darkest, lightness);
        }
    }
    return {lightest, darkest};
}

// The main window as the program builds it, with the list pane on one computer's real controllers and a plain
// pane beside it.
class ListWindow final {
public:
    // Hands each controller on to the next: the list, search and sort controllers to the
    // container, the container to the feature, and the feature to a split view item. The raw
    // pointers kept here are for access, and this class deletes none of them.
    explicit ListWindow(SyncFixture::Computer& computer, QSize size = QSize(800, 600)) {
        auto list = std::make_unique<ApplicationListItemViewController>(
            std::nullopt, CollectionViewLayoutFactory().listLayout(), computer.icons());
        auto container = std::make_unique<ListContainerViewController>(
            std::move(list), std::make_unique<ListSearchViewController>(),
            std::make_unique<ListSortViewController>(computer.defaults()));
        m_feature = new ListFeatureViewController(
            std::move(container),
            {computer.icons(), computer.engine(), computer.defaults(), computer.notificationCenter()});
        // Set before any reload, so that the selection made by the first catalogue is recorded as
        // well.
        m_feature->setDelegate(&m_recorder);

        auto* window = new MainWindow(computer.notificationCenter(), computer.defaults());
        window->configure();
        auto* listItem = new SplitViewItem(m_feature);
        listItem->setHoldingPriority(225);
        // Equal limits fix the pane at 225 points, so a wider window gives the extra room to the
        // detail pane.
        listItem->setMinimumThickness(225);
        listItem->setMaximumThickness(225);
        listItem->setCanCollapse(true);
        m_detail = new ViewController;
        auto* detailItem = new SplitViewItem(m_detail);
        detailItem->setMinimumThickness(320);
        m_controller =
            std::make_unique<WindowController>(window, QList<SplitViewItem*>{listItem, detailItem});
        window->resize(size);
        window->show();
        // Geometry, visible rows and grabbed pictures mean little before the window is exposed.
        // qFatal ends the whole run instead of letting every check after it fail.
        if (!QTest::qWaitForWindowExposed(window))
            qFatal("the window did not show");
    }

    ListFeatureViewController& feature() const { return *m_feature; }
    MainWindow& window() const { return *m_controller->window(); }
    SplitViewController& split() const { return *m_controller->splitViewController(); }
    CollectionView& list() const { return *m_feature->collectionView(); }
    SearchField& searchField() const {
        return *m_feature->containerViewController().searchViewController().searchField();
    }
    SegmentedControl& sortControl() const {
        return *m_feature->containerViewController().sortViewController().segmentedControl();
    }
    QScrollArea& column() const { return *m_feature->containerViewController().scrollArea(); }
    const SelectionRecorder& recorder() const { return m_recorder; }
    void forgetReports() { m_recorder.reports.clear(); }

    // Read from the data source and not from the painted rows, so rows scrolled out of view are
    // included.
    const QList<ApplicationListItemModel>& models() const {
        return m_feature->containerViewController().listViewController().dataSource().models();
    }
    QStringList rows() const {
        QStringList titles;
        for (const ApplicationListItemModel& model : models())
            titles.append(model.title());
        return titles;
    }
    // An empty string means no selection. The index comes from the view and is looked up in the
    // models, so the two must be in step; an index past the models is out of range for at().
    QString selected() const {
        const QList<int> indexes = list().selectionIndexes();
        return indexes.isEmpty() ? QString() : models().at(indexes.first()).title();
    }
    // Null when the list has no ApplicationListItem at that index.
    ApplicationListItem* row(int index) const {
        return qobject_cast<ApplicationListItem*>(list().itemAt(index));
    }

    // The row's frame in the column's viewport.
    QRect rowInColumn(int index) const {
        // The frame is in the list's own coordinates. Mapping it to the viewport takes the scroll
        // position into account: a top of 0 is the upper edge of the visible part, and a negative
        // top lies above it.
        const QRectF frame = list().frameForItem(index);
        return QRect(list().mapTo(column().viewport(), frame.topLeft().toPoint()), frame.size().toSize());
    }

private:
    // Declared before m_controller and so destroyed after it; a selection reported while the
    // window comes down still finds its recorder.
    SelectionRecorder m_recorder;
    ListFeatureViewController* m_feature = nullptr;
    ViewController* m_detail = nullptr;
    std::unique_ptr<WindowController> m_controller;
};

// Handling one event can post the next, as a layout change does with a repaint, so the queue is
// worked through a few times.
void settle() {
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Keeps the order of the given list, so the sorting seen in the rows is the pane's own work.
QList<Application> install(SyncFixture::Computer& computer, const QList<Listed>& applications) {
    QList<Application> installed;
    for (const Listed& application : applications)
        installed.append(computer.install(application.identifier, application.name));
    return installed;
}

// Many applications with names in order, so that row n is the n-th; no files behind them.
QList<Application> generated(int count, const QString& prefix = u"App"_s) {
    QList<Application> applications;
    for (int index = 0; index < count; ++index) {
        // Padded to four digits so that alphabetical order is numerical order: index 42 gives "App
        // 0042", while without padding "App 10" would come before "App 2".
        const QString name = u"%1 %2"_s.arg(prefix).arg(index, 4, 10, QChar(u'0'));
        // Lower case and without padding, so index 42 becomes com.example.app42.
        const QString identifier = u"com.example.%1%2"_s.arg(prefix.toLower()).arg(index);
        applications.append(Application(
            QUrl::fromLocalFile(u"/Applications/"_s + name + u".app"_s),
            ApplicationPropertyList(u"1"_s, identifier, name, std::nullopt,
                                    u"/Applications/"_s + name + u".app/Contents/Info.plist"_s, u"1.0"_s),
            Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                        QUrl::fromLocalFile(u"/prefs/"_s + identifier + u".plist"_s)),
            false));
    }
    return applications;
}

// Out of name order on purpose of the sorting checks, and full of overlaps the searches count on:
// Safari and Notes share com.apple, Mail and Maps share example.ma, and Safari and Safety Net
// share "saf". A changed entry changes the expected rows of many tests.
const QList<Listed> catalogue{{u"Safari"_s, u"com.apple.Safari"_s},
                              {u"Notes"_s, u"com.apple.Notes"_s},
                              {u"Mail"_s, u"org.example.mail"_s},
                              {u"Maps"_s, u"org.example.maps"_s},
                              {u"Safety Net"_s, u"net.safety"_s}};

// Searches depth first and returns the first node whose role and name both match exactly, or null.
// Unlike walkAccessible() it goes into lists as well, so it can find a row.
QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                     const QString& name) {
    if (!root)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int index = 0; index < root->childCount(); ++index) {
        if (QAccessibleInterface* found = findAccessible(root->child(index), role, name))
            return found;
    }
    return nullptr;
}

// Visits a node before its children. A list is itself visited, but its rows are not.
void walkAccessible(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit) {
    if (!root)
        return;
    visit(root);
    // The list's items have no children of their own; a long list need not be walked item by item.
    if (root->role() == QAccessible::List)
        return;
    for (int index = 0; index < root->childCount(); ++index)
        walkAccessible(root->child(index), visit);
}

} // namespace

// The class has no members of its own; what could leak from one test into the next is
// application-wide state, which init() puts back.
class tst_ListFeatureViewController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest calls this before each test function and again before each row of its data.
    void init() {
        // A duration of zero makes changes in the list take effect without a transition, so rows
        // and positions can be checked right after the call that causes them.
        CollectionView::setAnimationDuration(0);
        // Needed even though the palette test switches back itself: a check failing halfway
        // through it would leave the dark palette set.
        QApplication::setPalette(lightPalette());
    }

    void rowsShowNameVersionAndSyncedMark() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        QList<Application> applications = install(a, catalogue);
        // Synced before the window exists, so the first reload has one mark to find.
        QVERIFY(a.sync(u"com.apple.Notes"_s).has_value());
        // A link in place of a mark marks nothing.
        QVERIFY(QFile::link(a.preferencesPath(u"org.example.mail"_s),
                            a.syncFolder() + u"/Backup/org.example.mail.plist"_s));
        ListWindow window(a);
        window.feature().reload(applications);

        QCOMPARE(window.rows(),
                 (QStringList{u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s}));
        QStringList synced;
        for (const ApplicationListItemModel& model : window.models()) {
            if (model.synced())
                synced.append(model.title());
        }
        QCOMPARE(synced, QStringList{u"Notes"_s});
        // Version 1.0, build 1.
        QCOMPARE(window.models().first().subtitle(), u"1.0 (1)"_s);
        // Nobody has selected anything yet. A reload without an earlier selection takes the first
        // row and reports it.
        QCOMPARE(window.selected(), u"Mail"_s);
        QCOMPARE(window.recorder().last(), QStringList{u"Mail"_s});

        // The mark is read again at every reload, for the same catalogue too; a search shows the marks of the
        // last reload without reading the Backup folder again.
        const auto syncedRows = [&window] {
            QStringList names;
            for (const ApplicationListItemModel& model : window.models()) {
                if (model.synced())
                    names.append(model.title());
            }
            return names;
        };
        QVERIFY(a.sync(u"com.apple.Safari"_s).has_value());
        window.feature().reload(applications);
        QCOMPARE(syncedRows(), (QStringList{u"Notes"_s, u"Safari"_s}));
        // From here the stored state and the shown marks differ: Notes is no longer synced, but
        // its mark stays until the next reload, as the searches below show.
        QVERIFY(a.engine().unsync(a.application(u"com.apple.Notes"_s)).has_value());
        window.searchField().setText(u"note"_s);
        QCOMPARE(syncedRows(), QStringList{u"Notes"_s});
        window.searchField().setText(u"a"_s);
        QCOMPARE(syncedRows(), (QStringList{u"Notes"_s, u"Safari"_s}));
        // A model made on request uses the marks of the last reload too, and so agrees with the
        // rows.
        QCOMPARE(window.feature().makeModel(a.application(u"com.apple.Safari"_s)).synced(), true);
        QCOMPARE(window.feature().makeModel(a.application(u"com.apple.Notes"_s)).synced(), false);
        // Now the change is picked up, and only Safari keeps its mark.
        window.feature().reload(applications);
        QCOMPARE(syncedRows(), QStringList{u"Safari"_s});
        window.searchField().setText(u"note"_s);
        // The Notes row still matches the query; what is empty is the list of marked rows, not the
        // list of rows.
        QVERIFY(syncedRows().isEmpty());
    }

    // A query matches anywhere in the name or the identifier, whatever the case. "a" finds Notes
    // only through com.apple.Notes, and "EXAMPLE.MA" finds Mail and Maps only through their
    // identifiers. The expected rows are in name order.
    void searchMatchesNameAndIdentifier_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("rows");

        QTest::addRow("name, other case") << u"SAFARI"_s << QStringList{u"Safari"_s};
        QTest::addRow("identifier prefix") << u"com.apple"_s << QStringList{u"Notes"_s, u"Safari"_s};
        QTest::addRow("identifier, other case") << u"EXAMPLE.MA"_s << QStringList{u"Mail"_s, u"Maps"_s};
        QTest::addRow("part of two names") << u"saf"_s << QStringList{u"Safari"_s, u"Safety Net"_s};
        QTest::addRow("inside a name") << u"ety n"_s << QStringList{u"Safety Net"_s};
        QTest::addRow("in every name or identifier")
            << u"a"_s << QStringList{u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s};
        QTest::addRow("nothing") << u"zzz"_s << QStringList{};
    }

    void searchMatchesNameAndIdentifier() {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);

        SyncFixture fixture;
        ListWindow window(fixture.a());
        window.feature().reload(install(fixture.a(), catalogue));
        // The reload has already reported its first row. Without this, a search that reports
        // nothing could pass on that old report.
        window.forgetReports();
        window.searchField().setFocus();
        // Typed key by key, so the list is filtered after each character; the checks look at the
        // state after the last one.
        QTest::keyClicks(&window.searchField(), query);

        QCOMPARE(window.rows(), rows);
        // The first result is selected and the detail pane told; no result means no selection, said so.
        QCOMPARE(window.selected(), rows.isEmpty() ? QString() : rows.first());
        // For "zzz" this asks for a report with an empty list. No report at all would be
        // std::nullopt and fail.
        QCOMPARE(window.recorder().last(), rows.isEmpty() ? QStringList() : QStringList{rows.first()});
        // The stored catalogue stays whole and in order.
        QCOMPARE(window.feature().applications().size(), catalogue.size());
    }

    void clearingTheSearchShowsEveryRowWithTheFirstSelected_data() {
        QTest::addColumn<bool>("escape");
        QTest::addRow("escape") << true;
        QTest::addRow("deleting the text") << false;
    }

    // A change of the search text selects the first row of the new result, unlike a new sort order
    // or catalogue, which keep the selected application where they can. Maps is selected first to
    // show the difference, as it would still be listed after the search is cleared.
    void clearingTheSearchShowsEveryRowWithTheFirstSelected() {
        QFETCH(bool, escape);

        SyncFixture fixture;
        ListWindow window(fixture.a());
        window.feature().reload(install(fixture.a(), catalogue));
        window.searchField().setFocus();
        QTest::keyClicks(&window.searchField(), u"ma"_s);
        QCOMPARE(window.rows(), (QStringList{u"Mail"_s, u"Maps"_s}));
        // Moves from Mail, selected by the search, to Maps.
        QTest::keyClick(&window.list(), Qt::Key_Down);
        QCOMPARE(window.recorder().last(), QStringList{u"Maps"_s});

        window.searchField().setFocus();
        if (escape) {
            // Escape empties the field in one step, while the other branch passes through the rows
            // for "m" on its way.
            QTest::keyClick(&window.searchField(), Qt::Key_Escape);
        } else {
            QTest::keyClick(&window.searchField(), Qt::Key_Backspace);
            // "m" is in com.apple as well.
            QCOMPARE(window.rows(), (QStringList{u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s}));
            QTest::keyClick(&window.searchField(), Qt::Key_Backspace);
        }
        QVERIFY(window.searchField().text().isEmpty());
        QCOMPARE(window.rows(),
                 (QStringList{u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s}));
        QCOMPARE(window.selected(), u"Mail"_s);
        QCOMPARE(window.recorder().last(), QStringList{u"Mail"_s});
    }

    void sortOrders() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        // Case-insensitive and stable: Notes came before notes, and stays before it.
        const QList<Application> applications = install(a, {{u"gamma"_s, u"com.example.gamma"_s},
                                                            {u"Notes"_s, u"com.example.Notes"_s},
                                                            {u"Beta"_s, u"com.example.beta"_s},
                                                            {u"notes"_s, u"com.example.notes"_s},
                                                            {u"alpha"_s, u"com.example.alpha"_s}});
        // Two synced applications, one on either side of the unsynced ones in name order, so that
        // putting the synced ones first really moves rows.
        QVERIFY(a.sync(u"com.example.gamma"_s).has_value());
        QVERIFY(a.sync(u"com.example.Notes"_s).has_value());
        ListWindow window(a);
        window.feature().reload(applications);
        QCOMPARE(window.rows(), (QStringList{u"alpha"_s, u"Beta"_s, u"gamma"_s, u"Notes"_s, u"notes"_s}));

        // Marked rows come first and each group keeps its name order: gamma and Notes, then alpha,
        // Beta and notes.
        window.feature().sortBySynced();
        QCOMPARE(window.rows(), (QStringList{u"gamma"_s, u"Notes"_s, u"alpha"_s, u"Beta"_s, u"notes"_s}));
        QCOMPARE(window.feature().sort(), ListSort::synced);
        // The selection stays with its application when only the order changes.
        QCOMPARE(window.selected(), u"alpha"_s);
        QCOMPARE(window.recorder().last(), QStringList{u"alpha"_s});
    }

    void theChosenSortIsStoredAndRestored_data() {
        // Optional, so that a missing setting can be told from a stored text.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<int>("segment");

        QTest::addRow("nothing stored") << std::optional<QString>() << 0;
        QTest::addRow("Name") << std::optional<QString>(u"Name"_s) << 0;
        QTest::addRow("Synced") << std::optional<QString>(u"Synced"_s) << 1;
        // The stored word has to match in case as well; "synced" counts as unknown and falls back
        // to the name order, segment 0.
        QTest::addRow("another case") << std::optional<QString>(u"synced"_s) << 0;
        QTest::addRow("anything else") << std::optional<QString>(u"Date"_s) << 0;
    }

    void theChosenSortIsStoredAndRestored() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(int, segment);

        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        const QList<Application> applications = install(a, catalogue);
        QVERIFY(a.sync(u"com.apple.Safari"_s).has_value());
        // Written before the window is built, because the starting order is taken from this
        // setting.
        if (stored)
            QVERIFY(a.defaults().setString(Settings::listSortKey, *stored));
        const QStringList byName{u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s};
        const QStringList syncedFirst{u"Safari"_s, u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safety Net"_s};
        {
            // Lives in its own block so that it is gone before the second window is built. The
            // order can then only have come through the stored setting.
            ListWindow window(a);
            window.feature().reload(applications);
            QCOMPARE(window.sortControl().selectedSegment(), segment);
            QCOMPARE(window.rows(), segment == 1 ? syncedFirst : byName);
            // An unreadable value is left as it is until the user picks an order.
            QCOMPARE(a.defaults().string(Settings::listSortKey), stored);

            // The user clicks the other segment.
            const int other = 1 - segment;
            // Clicks the segment that is not selected, so 0 leads to 1 and 1 to 0. With "Synced"
            // stored the click picks segment 0, writes "Name" and shows the rows by name.
            QTest::mouseClick(&window.sortControl(), Qt::LeftButton, {},
                              window.sortControl().segmentRect(other).center());
            QCOMPARE(window.sortControl().selectedSegment(), other);
            QCOMPARE(a.defaults().string(Settings::listSortKey),
                     std::optional<QString>(other == 1 ? u"Synced"_s : u"Name"_s));
            QCOMPARE(window.rows(), other == 1 ? syncedFirst : byName);
        }
        // The next launch starts on the order the user picked.
        ListWindow restarted(a);
        restarted.feature().reload(applications);
        QCOMPARE(restarted.sortControl().selectedSegment(), 1 - segment);
        // The condition is turned round because segment is the one before the click: starting on
        // 0, the click chose the synced order, and that is what the restart has to show.
        QCOMPARE(restarted.rows(), segment == 0 ? syncedFirst : byName);
    }

    void aNewCatalogueKeepsTheSelection_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("select");
        // What the new catalogue does to the selected application.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("selected");

        // Holds Books although the catalogue does not, because each case adds it to the second
        // catalogue. It sorts first, so "the selected row was lost" shows as Books and cannot be
        // mistaken for a kept selection.
        const QStringList all{u"Books"_s, u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s};
        QTest::addRow("still listed") << QString() << u"Notes"_s << u"none"_s << all << u"Notes"_s;
        QTest::addRow("removed") << QString() << u"Notes"_s << u"removed"_s
                                 << QStringList{u"Books"_s, u"Mail"_s, u"Maps"_s, u"Safari"_s,
                                                u"Safety Net"_s}
                                 << u"Books"_s;
        // Another read of it is another application: its version changed.
        QTest::addRow("read anew") << QString() << u"Notes"_s << u"updated"_s << all << u"Books"_s;
        // The rows are the query's results over the new catalogue.
        QTest::addRow("searching, still a result")
            << u"s"_s << u"Notes"_s << u"none"_s
            << QStringList{u"Books"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s} << u"Notes"_s;
        // Mail is missing from the rows for "s": neither its name nor org.example.mail has that
        // letter.
        QTest::addRow("searching, removed")
            << u"s"_s << u"Notes"_s << u"removed"_s
            << QStringList{u"Books"_s, u"Maps"_s, u"Safari"_s, u"Safety Net"_s} << u"Books"_s;
        QTest::addRow("searching, no result left")
            << u"notes"_s << u"Notes"_s << u"removed"_s << QStringList{} << QString();
    }

    // Selects an application, perhaps within a search, then reloads a changed catalogue. The
    // selection follows an application that is equal to the old one; if there is none, the first
    // row takes over, and with no rows the selection is empty.
    void aNewCatalogueKeepsTheSelection() {
        QFETCH(QString, query);
        QFETCH(QString, select);
        QFETCH(QString, change);
        QFETCH(QStringList, rows);
        QFETCH(QString, selected);

        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        QList<Application> applications = install(a, catalogue);
        ListWindow window(a);
        window.feature().reload(applications);
        if (!query.isEmpty())
            window.searchField().setText(query);
        window.list().setFocus();
        // Typing into the list selects the row whose name starts with the text, which leaves the
        // search field as it is.
        QTest::keyClicks(&window.list(), select);
        QCOMPARE(window.selected(), select);
        window.forgetReports();

        // Appended at the end, but shown first, since the rows are sorted.
        applications.append(a.install(u"com.example.books"_s, u"Books"_s));
        // Looked up after the append, which may move the list's storage and would leave an earlier
        // iterator dangling. The catalogue always contains Notes, so the result can be used
        // without a check for the end.
        const auto notes = std::ranges::find_if(applications, [](const Application& application) {
            return application.propertyList().bundleName() == u"Notes"_s;
        });
        if (change == u"removed"_s) {
            applications.erase(notes);
        } else if (change == u"updated"_s) {
            // Refers into the element that is about to be replaced. This works because the new
            // Application is complete before it is assigned. Only the version changes, to 2.0; the
            // identifier stays, which shows that the identifier alone does not keep a selection.
            const ApplicationPropertyList& old = notes->propertyList();
            *notes = Application(notes->url(),
                                 ApplicationPropertyList(old.buildVersion(), old.bundleIdentifier(),
                                                         old.bundleName(), old.defaultsDomain(), old.path(),
                                                         u"2.0"_s),
                                 notes->preferences(), notes->needsFullDiskAccess());
        }
        window.feature().reload(applications);

        QCOMPARE(window.rows(), rows);
        QCOMPARE(window.selected(), selected);
        // The detail pane hears of the selection as it now is, once.
        QCOMPARE(window.recorder().reports,
                 QList<QStringList>{selected.isEmpty() ? QStringList() : QStringList{selected}});
    }

    // A selected position that the rows no longer hold (the view and its models out of step) is skipped: the
    // new catalogue is shown all the same, its first row selected.
    void aSelectionBeyondTheRowsDoesNotStopANewCatalogue() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        QList<Application> applications = install(a, catalogue);
        ListWindow window(a);
        window.feature().reload(applications);
        window.list().setFocus();
        QTest::keyClicks(&window.list(), u"Safety Net"_s);
        QCOMPARE(window.selected(), u"Safety Net"_s);
        // Empties the models behind the view's back. The view still has position 4 selected,
        // Safety Net being the last of five rows, while there is no model left at that position.
        window.feature().containerViewController().listViewController().dataSource().setModels({});

        applications.append(a.install(u"com.example.books"_s, u"Books"_s));
        window.feature().reload(applications);

        QCOMPARE(window.rows(),
                 (QStringList{u"Books"_s, u"Mail"_s, u"Maps"_s, u"Notes"_s, u"Safari"_s, u"Safety Net"_s}));
        // Safety Net is in the new catalogue too, but with the models gone nothing tells which
        // application position 4 stood for, so the first row is taken.
        QCOMPARE(window.selected(), u"Books"_s);
    }

    void reselectionScrollsToTheNearerEdge() {
        SyncFixture fixture;
        // A low window, so that a hundred rows do not fit and row 60 can be scrolled out of view
        // in both directions.
        ListWindow window(fixture.a(), QSize(800, 400));
        QList<Application> applications = generated(100);
        window.feature().reload(applications);
        QScrollBar* scroll = window.column().verticalScrollBar();
        window.list().setFocus();
        QTest::keyClicks(&window.list(), u"App 0060"_s);
        QCOMPARE(window.selected(), u"App 0060"_s);
        const int viewport = window.column().viewport()->height();

        // Selected row below the visible part: it comes in at the bottom.
        scroll->setValue(0);
        settle();
        // Zebra, like Yak and Xerus further down, sorts after every App, so the catalogue changes
        // but the selected application stays at row 60.
        applications.append(generated(1, u"Zebra"_s));
        window.feature().reload(applications);
        QCOMPARE(window.selected(), u"App 0060"_s);
        // QRect::bottom() is the last line inside the row, so a row flush with the lower edge ends
        // at the viewport's height minus one.
        QCOMPARE(window.rowInColumn(60).bottom(), viewport - 1);

        // Above it: it comes in at the top.
        scroll->setValue(scroll->maximum());
        settle();
        applications.append(generated(1, u"Yak"_s));
        window.feature().reload(applications);
        QCOMPARE(window.rowInColumn(60).top(), 0);

        // Partly in view: nothing moves.
        scroll->setValue(scroll->value() + 20);
        settle();
        // The row's top was at 0, so after scrolling 20 further it starts at -20 and is cut off at
        // the top. A row that still shows in part must not be pulled fully into view.
        const int before = scroll->value();
        applications.append(generated(1, u"Xerus"_s));
        window.feature().reload(applications);
        QCOMPARE(scroll->value(), before);
        QVERIFY(window.rowInColumn(60).intersects(window.column().viewport()->rect()));
    }

    void iconsLoadOnlyForRowsAboutToShow() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        ListWindow window(a, QSize(800, 500));
        // Runs what building the window has queued, so that the runs below deal with the rows.
        fixture.run();
        const QString cache = a.folders().userCachesDirectory() + u"/com.quillory.Quillory/IconCache"_s;
        // Reads the cache folder anew at each call. Without their last four characters the file
        // names are bundle identifiers and can be compared with shown().
        const auto cached = [&cache] {
            QStringList names = QDir(cache).entryList(QDir::Files, QDir::Name);
            for (QString& name : names)
                name.chop(4);
            return QSet<QString>(names.cbegin(), names.cend());
        };
        // The identifiers of the rows in view at the moment of the call, so its result changes
        // with the scroll position; that is why the first set is kept in a variable.
        const auto shown = [&window] {
            QSet<QString> identifiers;
            for (const int index : window.list().indexesForVisibleItems())
                identifiers.insert(window.models().at(index).application().propertyList().bundleIdentifier());
            return identifiers;
        };

        window.feature().reload(generated(300));
        settle();
        const QSet<QString> first = shown();
        // Makes sure the test means something: a few rows in view, but far from all 300.
        QVERIFY(first.size() > 5 && first.size() < 20);
        // Nothing is loaded on the main thread: every load waits for the icon queue.
        QVERIFY(cached().isEmpty());
        QVERIFY(window.row(0)->icon().isNull());
        // Lets the queued loads happen. Afterwards the cache has to hold the visible rows and no
        // others.
        fixture.run();
        QCOMPARE(cached(), first);
        for (const int index : window.list().indexesForVisibleItems())
            QVERIFY(!window.row(index)->icon().isNull());

        // Jumps to the end in one step. The rows passed over were never in view for long enough to
        // be drawn, and must not have their icons loaded.
        window.column().verticalScrollBar()->setValue(window.column().verticalScrollBar()->maximum());
        settle();
        fixture.run();
        QCOMPARE(cached(), first + shown());
        // The two screens have no row in common, so the sum above really counts new icons.
        QVERIFY(!shown().intersects(first));
        QVERIFY(cached().size() < 60);
    }

    void theListDimsWhileTheWindowIsNotKey() {
        SyncFixture fixture;
        ListWindow window(fixture.a());
        window.feature().reload(install(fixture.a(), catalogue));
        QCOMPARE(ViewAlpha::of(&window.list()), 1.0);
        // Posted by hand instead of taking the focus from a real window, so the result does not
        // depend on the window system.
        fixture.a().notificationCenter().post(NotificationCenter::didResign);
        QCOMPARE(ViewAlpha::of(&window.list()), ListFeatureViewController::inactiveAlpha);
        QCOMPARE(ListFeatureViewController::inactiveAlpha, 0.8);
        // Only the rows dim; the search field and the sort control stay as they are.
        QCOMPARE(ViewAlpha::of(&window.searchField()), 1.0);
        fixture.a().notificationCenter().post(NotificationCenter::becomeKey);
        QCOMPARE(ViewAlpha::of(&window.list()), 1.0);
    }

    void aPaletteSwitchRecoloursTheList() {
        SyncFixture fixture;
        ListWindow window(fixture.a());
        window.feature().reload(install(fixture.a(), catalogue));
        settle();
        const auto paneBackground = [&window] {
            // A pane can have several backgrounds among the decorations. The one wanted belongs to
            // the list pane's view and is taller than the title bar. If there is none, the invalid
            // colour returned fails the comparisons.
            for (QWidget* decoration : window.split().decorationViews()) {
                auto* background = qobject_cast<BackgroundView*>(decoration);
                if (background && background->belongsToView() == window.feature().view() &&
                    background->geometry().height() > SplitViewController::titlebarHeight)
                    return background->color();
            }
            return QColor();
        };
        // Row 1 is not selected; its name's pixels against the pane.
        const auto titlePixels = [&window] {
            // Row 1 is Maps in name order. The grabbed part is as wide as that word and not as the
            // label, so it holds little besides the text and the pane behind it.
            ApplicationListItem* row = window.row(1);
            const QImage shot = window.window().grab().toImage();
            const QRect title(row->titleLabel()->mapTo(&window.window(), QPoint(0, 0)),
                              QSize(row->titleLabel()->fontMetrics().horizontalAdvance(u"Maps"_s),
                                    row->titleLabel()->height()));
            return lightnessRange(shot, title);
        };
        QCOMPARE(window.feature().view()->palette().color(QPalette::Window), QColor(Qt::white));
        QCOMPARE(paneBackground(), QColor(Qt::white));
        // The second value is the darkest pixel: dark text on the white pane.
        QVERIFY(titlePixels().second < 0.3);

        QApplication::setPalette(darkPalette());
        // The new palette reaches the widgets through events, so the colours are read only after
        // those have been handled.
        settle();
        QCOMPARE(window.feature().view()->palette().color(QPalette::Window), QColor(0x2b, 0x2b, 0x2b));
        QCOMPARE(paneBackground(), QColor(0x2b, 0x2b, 0x2b));
        // Light text on the dark pane: no black left, the lightest pixel near the text colour.
        const auto [lightest, darkest] = titlePixels();
        // The text colour 0xee is 238 of 255, a lightness of about 0.93. The limit leaves room for
        // smoothed edges.
        QVERIFY2(lightest > 0.8, qPrintable(QString::number(lightest)));
        // The pane's 0x2b is 43 of 255, about 0.17, and passes. Text still painted black would
        // bring the minimum close to 0 and fail.
        QVERIFY2(darkest > 0.1, qPrintable(QString::number(darkest)));
        QCOMPARE(window.row(1)->subtitleLabel()->palette().color(QPalette::Text).rgb(),
                 QColor(0xee, 0xee, 0xee).rgb());

        // Switching back shows that no colour of the dark palette was kept.
        QApplication::setPalette(lightPalette());
        settle();
        QCOMPARE(paneBackground(), QColor(Qt::white));
        QVERIFY(titlePixels().second < 0.3);
    }

    void thePaneIsExactlyTwoHundredTwentyFiveWide() {
        SyncFixture fixture;
        ListWindow window(fixture.a());
        window.feature().reload(install(fixture.a(), catalogue));
        QCOMPARE(window.feature().view()->width(), 225);
        // The detail pane begins exactly where the list ends, so the splitter handle takes no
        // width between them.
        QCOMPARE(window.split().splitView()->widget(1)->x(), 225);
        QCOMPARE(window.feature().titlebarView()->geometry(), QRect(0, 0, 225, 38));
        // Search field and sort control inset 10 points on either side.
        QCOMPARE(window.searchField().width(), 205);
        // 225 less 10 on either side leaves 205. The list itself has no inset and keeps the full
        // width.
        QCOMPARE(window.sortControl().width(), 205);
        QCOMPARE(window.list().width(), 225);
    }

    void keyboard() {
        SyncFixture fixture;
        ListWindow window(fixture.a(), QSize(800, 400));
        // Names run from App 0000 to App 0059, which is where Home and End have to land.
        window.feature().reload(generated(60));
        window.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window.window()));

        // Tab goes search field, sort control, list.
        window.feature().focusSearchField();
        QVERIFY(window.searchField().hasFocus());
        // Sent to whichever widget has the focus, because Tab has to start from there; a fixed
        // target would hide a wrong tab order.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &window.sortControl());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &window.list());
        QVERIFY(window.list().showsFocusRing());

        // The list of reports is compared as a whole below, so it has to start empty here.
        window.forgetReports();
        QTest::keyClick(&window.list(), Qt::Key_End);
        QCOMPARE(window.selected(), u"App 0059"_s);
        QTest::keyClick(&window.list(), Qt::Key_Home);
        QCOMPARE(window.selected(), u"App 0000"_s);
        QTest::keyClick(&window.list(), Qt::Key_PageDown);
        // How far Page Down goes depends on the row height, so the position is read back and used
        // in the expected reports instead of a fixed number.
        const int page = window.list().selectionIndexes().first();
        QVERIFY(page > 3);
        QTest::keyClick(&window.list(), Qt::Key_PageUp);
        QCOMPARE(window.selected(), u"App 0000"_s);
        // The letter "a" moves on from App 0000 to the next match, App 0001. The characters up to
        // "app 00" still fit that row and report nothing. "app 004" leads to App 0040 and the
        // final 2 to App 0042, which gives the last three reports expected below.
        QTest::keyClicks(&window.list(), u"app 0042"_s);
        QCOMPARE(window.selected(), u"App 0042"_s);
        QCOMPARE(window.recorder().reports, (QList<QStringList>{{u"App 0059"_s},
                                                                {u"App 0000"_s},
                                                                {window.models().at(page).title()},
                                                                {u"App 0000"_s},
                                                                {u"App 0001"_s},
                                                                {u"App 0040"_s},
                                                                {u"App 0042"_s}}));
        // The selected row was brought into view.
        QVERIFY(window.rowInColumn(42).intersects(window.column().viewport()->rect()));

        // The sort control takes the arrow keys; the menus' way in focuses the search field.
        window.sortControl().setFocus(Qt::TabFocusReason);
        // Right and Left switch the order at once, without a further key to confirm.
        QTest::keyClick(&window.sortControl(), Qt::Key_Right);
        QCOMPARE(window.feature().sort(), ListSort::synced);
        QTest::keyClick(&window.sortControl(), Qt::Key_Left);
        QCOMPARE(window.feature().sort(), ListSort::name);
        window.feature().focusSearchField();
        QVERIFY(window.searchField().hasFocus());
    }

    void assistiveTechnologyFindsAndSelectsARow() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        const QList<Application> applications = install(a, catalogue);
        ListWindow window(a, QSize(800, 400));
        // Five installed and forty generated applications make 45 rows. The App rows come first,
        // so Notes is at row 42, out of view until it is selected.
        window.feature().reload(applications + generated(40));
        window.forgetReports();
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window.window());
        QVERIFY(root);

        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&window.list());
        QCOMPARE(list->role(), QAccessible::List);
        // Every row, shown or not.
        QCOMPARE(list->childCount(), 45);
        QAccessibleInterface* notes = findAccessible(root, QAccessible::ListItem, u"Notes"_s);
        QVERIFY(notes);
        QCOMPARE(notes->text(QAccessible::Description), u"1.0 (1)"_s);
        QCOMPARE(notes->parent(), list);
        QVERIFY(notes->state().selectable);
        // The reload selected the first row, App 0000, so Notes starts unselected.
        QVERIFY(!notes->state().selected);
        QAccessibleActionInterface* actions = notes->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Does what a screen reader does: it has no mouse or key event to offer, only the action
        // of the row.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(window.selected(), u"Notes"_s);
        QVERIFY(notes->state().selected);
        QCOMPARE(window.recorder().last(), QStringList{u"Notes"_s});

        // Selecting it brought it into view; a row far above is there too, and selecting it does the same.
        QVERIFY(!notes->state().offscreen);
        QAccessibleInterface* far = list->child(0);
        QCOMPARE(far->text(QAccessible::Name), u"App 0000"_s);
        // Selecting Notes scrolled the list down, which took the first row out of view.
        QVERIFY(far->state().offscreen);
        // Giving a row the focus selects it as well, so both states have to be set afterwards.
        far->actionInterface()->doAction(QAccessibleActionInterface::setFocusAction());
        QVERIFY(far->state().selected);
        QVERIFY(far->state().focused);
        QVERIFY(!far->state().offscreen);
        QCOMPARE(list->focusChild(), far);

        // The controls are named; decorations stay out of the tree.
        QVERIFY(findAccessible(root, QAccessible::Grouping, u"Sort by"_s));
        QVERIFY(findAccessible(root, QAccessible::RadioButton, u"Name"_s));
        QVERIFY(findAccessible(root, QAccessible::RadioButton, u"Synced"_s));
        // Counts what a screen reader should not meet: layered views, spacers, splitter handles
        // and static texts without a name.
        int decorations = 0;
        walkAccessible(root, [&decorations](QAccessibleInterface* node) {
            // Null for a node without a widget of its own. The casts below then give null as well,
            // and only the test for a nameless text can still count the node.
            auto* widget = qobject_cast<QWidget*>(node->object());
            if (qobject_cast<LayeredView*>(widget) || qobject_cast<SpacerView*>(widget) ||
                qobject_cast<QSplitterHandle*>(widget) ||
                (node->role() == QAccessible::StaticText && node->text(QAccessible::Name).isEmpty()))
                ++decorations;
        });
        QCOMPARE(decorations, 0);
    }

    void aDelegateThatIsGoneIsNotCalled() {
        SyncFixture fixture;
        ListWindow window(fixture.a());
        auto* recorder = new SelectionRecorder;
        // Takes the place of the window's own recorder, which hears nothing more from here on.
        window.feature().setDelegate(recorder);
        // Deleted without telling the feature. The reload below selects a row and would report it,
        // so a delegate pointer that did not notice the deletion would be used after its object is
        // gone.
        delete recorder;
        window.feature().reload(install(fixture.a(), catalogue));
        QCOMPARE(window.selected(), u"Mail"_s);
    }
};

// Supplies main() with a QApplication, which the widgets, palettes and styles used above need.
QTEST_MAIN(tst_ListFeatureViewController)
#include "tst_ListFeatureViewController.moc"
