/*
 * Shows a catalogue of applications as a list that can be searched and sorted, and tells a
 * delegate what is selected. reload() sorts a catalogue into m_order and m_rows, filters it by the
 * query and passes the rows to show(), which fills the collection view, selects and reports. A
 * search filters the rows as already sorted; a change of sort runs reload() on the same catalogue.
 * Two kinds of number must be kept apart: a position counts in sorted order, an index in the
 * catalogue, and m_order[position] gives the index.
 */
#include "gui/features/list/ListFeatureViewController.h"

#include "core/controllers/IconController.h"
#include "core/controllers/SyncController.h"
#include "core/models/ApplicationOrdering.h"
#include "core/models/Settings.h"
#include "core/platform/NotificationCenter.h"
#include "gui/features/list/ApplicationListItem.h"
#include "gui/features/list/ApplicationListItemViewController.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListFeatureViewControllerDelegate.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/SmallLabel.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/ViewAlpha.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QScrollArea>
#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace quillory {

// What is worked out once for an application and kept from one catalogue to the next: its sort
// key, its lower-cased search texts and its list models. Held by shared pointer, so carriedRows()
// can hand the same row on while the old catalogue is still in place.
struct ListFeatureViewController::Row {
    QByteArray nameKey;
    QString searchName;
    QString searchIdentifier;
    // Not synced, synced: made when first shown that way.
    std::optional<ApplicationListItemModel> models[2];
};

ListFeatureViewController::ListFeatureViewController(
    std::unique_ptr<ListContainerViewController> containerViewController, const Dependencies& dependencies,
    QObject* parent)
    : ViewController(parent), m_containerViewController(std::move(containerViewController)),
      m_iconController(dependencies.iconController), m_syncController(dependencies.syncController),
      m_userDefaults(dependencies.userDefaults), m_notificationCenter(dependencies.notificationCenter) {
    // Whatever is stored, other than synced, counts as by name.
    m_sort = Settings(m_userDefaults).listSort() == ListSort::synced ? ListSort::synced : ListSort::name;
    m_titlebarView = new QWidget;
}

ListFeatureViewController::~ListFeatureViewController() {
    // The observers capture this and reach the collection view through the container controller,
    // so they are dropped before it goes.
    m_observations.clear();
    // The strip lives in the window's root view, which must not delete it after us.
    delete m_titlebarView.data();
    // Taken down here, while the members that its delegate calls would reach still exist.
    m_containerViewController.reset();
}

// The plain interface pointer cannot show that the delegate was deleted. For a delegate that is
// also a QObject, m_delegateObject can, and m_delegateIsObject lets reportSelection() tell a
// deleted object from a delegate that was no QObject to begin with.
void ListFeatureViewController::setDelegate(ListFeatureViewControllerDelegate* delegate) {
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

QWidget* ListFeatureViewController::titlebarView() {
    return m_titlebarView;
}

// Made on first use without a parent; viewDidLoad() adds it to the strip's layout, which makes the
// strip its parent.
SmallLabel* ListFeatureViewController::titleLabel() {
    if (!m_titleLabel)
        m_titleLabel = new SmallLabel;
    return m_titleLabel;
}

CollectionView* ListFeatureViewController::collectionView() const {
    return m_containerViewController->listViewController().collectionView();
}

void ListFeatureViewController::loadView() {
    setView(m_containerViewController->view());
}

void ListFeatureViewController::viewDidLoad() {
    // The view is the container's column, built already; only the strip is ours to build.
    clearLayoutConstraints();
    if (m_titlebarView) {
        // Qt refuses a second layout on a widget that has one, so an earlier layout and the
        // strip's direct children go before the new one is made.
        qDeleteAll(m_titlebarView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        delete m_titlebarView->layout();
        SmallLabel* label = titleLabel();
        label->setAlignment(Qt::AlignCenter);
        auto* layout = new QHBoxLayout(m_titlebarView);
        layout->setContentsMargins(titleInset, 0, titleInset, 0);
        layout->setSpacing(0);
        layout->addWidget(label, 1, Qt::AlignVCenter);
        addLayoutConstraint(layout);
        activateLayoutConstraints();
    }

    CollectionView* list = collectionView();
    // The rows show the pane's background.
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    list->setDelegate(this);
    list->setAccessibleName(u"Applications"_s);
    m_containerViewController->searchViewController().setDelegate(this);
    m_containerViewController->sortViewController().setDelegate(this);

    m_observations.push_back(m_notificationCenter.addObserver(NotificationCenter::didResign,
                                                              [this] { mainWindowDidResignKey(); }));
    m_observations.push_back(m_notificationCenter.addObserver(NotificationCenter::becomeKey,
                                                              [this] { mainWindowDidBecomeKey(); }));
    view()->installEventFilter(this);
    // Called once by hand, as the filter sees only what happens from now on.
    applyBackground();
}

// The pane is a view made by the container controller, not a widget class of ours, so the changes
// that can alter its background are caught here. They are only watched: the event goes on to the
// base class either way.
bool ListFeatureViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view()) {
        switch (event->type()) {
        case QEvent::PaletteChange:
        case QEvent::StyleChange:
        case QEvent::ParentChange:
        case QEvent::Show:
            applyBackground();
            break;
        default:
            break;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void ListFeatureViewController::applyBackground() {
    // setPalette() below sends the pane a PaletteChange, which comes back here through
    // eventFilter(); the flag ends that round.
    if (m_applyingBackground || !isViewLoaded())
        return;
    m_applyingBackground = true;
    QWidget* pane = view();
    // Judged by what the pane inherits, not by the colour it was given last time.
    const QPalette inherited =
        pane->parentWidget() ? pane->parentWidget()->palette() : QApplication::palette(pane);
    const QColor background =
        SystemColor::isDark(inherited) ? SystemColor::windowBackground(inherited) : QColor(Qt::white);
    // A pane that already has the right colour is left alone, so merely showing it does not send a
    // palette change through all its children.
    if (!pane->autoFillBackground() || pane->palette().color(QPalette::Window) != background) {
        QPalette palette = pane->palette();
        palette.setColor(QPalette::Window, background);
        pane->setPalette(palette);
        pane->setAutoFillBackground(true);
    }
    m_applyingBackground = false;
}

QSet<QString> ListFeatureViewController::syncedFileNames() const {
    // A folder that cannot be read marks nothing, as a failed existence check would.
    return m_syncController.syncedFileNames().value_or(QSet<QString>());
}

// Asks the sync controller for the file names on every call. For many rows, models() takes one set
// and uses the overload below.
ApplicationListItemModel ListFeatureViewController::makeModel(const Application& application) const {
    return makeModel(application, syncedFileNames().contains(application.preferences().fileName()));
}

ApplicationListItemModel ListFeatureViewController::makeModel(const Application& application,
                                                              bool synced) const {
    const ApplicationPropertyList& propertyList = application.propertyList();
    QString subtitle = propertyList.versionString();
    // The build is added only where it says more than the version: version 2.1 with build 2140
    // reads "2.1 (2140)", while build 2.1 or an empty one leaves "2.1".
    if (!propertyList.buildVersion().isEmpty() && propertyList.buildVersion() != propertyList.versionString())
        subtitle += u" ("_s + propertyList.buildVersion() + u')';
    return ApplicationListItemModel(propertyList.bundleName(), subtitle, synced, application);
}

// Takes a position in sorted order, not a catalogue index: with m_order {2, 0, 1}, position 0 is
// the catalogue's entry 2. The position must be below m_order.size(), as the vector's operator
// does not check it.
const Application& ListFeatureViewController::application(qsizetype position) const {
    return m_catalogue.at(m_order[static_cast<size_t>(position)]);
}

// The sorted copy is built on the first call after a reload and kept until the next. The reference
// is to that cache, so its contents change when it is rebuilt.
const QList<Application>& ListFeatureViewController::applications() const {
    if (m_applicationsStale) {
        m_applications.clear();
        m_applications.reserve(static_cast<qsizetype>(m_order.size()));
        for (const qsizetype index : m_order)
            m_applications.append(m_catalogue.at(index));
        m_applicationsStale = false;
    }
    return m_applications;
}

// Returns the models in the order of the given positions. A row shown before in the same sync
// state gives the model it already has, so the list's comparison of old and new rows can stop at
// the shared data pointer.
QList<ApplicationListItemModel> ListFeatureViewController::models(const std::vector<qsizetype>& positions,
                                                                  const QSet<QString>& synced) {
    QList<ApplicationListItemModel> result;
    result.reserve(static_cast<qsizetype>(positions.size()));
    for (const qsizetype position : positions) {
        const Application& application = this->application(position);
        const bool isSynced = synced.contains(application.preferences().fileName());
        // The flag serves as the index: false is slot 0, true is slot 1. When an application
        // becomes synced, slot 1 is filled and slot 0 stays for the way back.
        std::optional<ApplicationListItemModel>& model =
            m_rows[static_cast<size_t>(position)]->models[isSynced];
        if (!model)
            model = makeModel(application, isSynced);
        result.append(*model);
    }
    return result;
}

// Lower-cased like the search texts in Row, which makes the match ignore case.
QString ListFeatureViewController::query() const {
    return m_containerViewController->searchViewController().searchField()->text().toLower();
}

// Expects a lower-cased query and returns ascending positions, so the results are in sorted order
// already. "edit" finds a row named "text editor" as well as one with "edit" only in its
// identifier; an empty query finds every row.
std::vector<qsizetype> ListFeatureViewController::searchResults(const QString& query) const {
    std::vector<qsizetype> results;
    results.reserve(m_rows.size());
    for (size_t position = 0; position < m_rows.size(); ++position) {
        const Row& row = *m_rows[position];
        if (query.isEmpty() || row.searchName.contains(query) || row.searchIdentifier.contains(query))
            results.push_back(static_cast<qsizetype>(position));
    }
    return results;
}

// Replaces the catalogue while the query in the search field stays in force; without a sort the
// current one is kept.
void ListFeatureViewController::reload(QList<Application> applications, std::optional<ListSort> sort) {
    view();
    const ListSort kind = sort.value_or(m_sort);
    // The selection and the carried rows are read from the old models, m_order, m_rows and
    // m_catalogue, so both come before any of these is replaced.
    const QList<Application> remembered = shownSelection();
    std::vector<std::shared_ptr<Row>> rows = carriedRows(applications);
    m_synced = syncedFileNames();
    const QSet<QString>& synced = m_synced;
    std::vector<qsizetype> order =
        sortedOrder(rows, applications, kind == ListSort::synced ? &synced : nullptr);
    m_rows.clear();
    m_rows.reserve(order.size());
    // The rows came in catalogue order and are put into sorted order here, so that
    // m_rows[position] and m_order[position] speak of the same application. An index occurs once
    // in the order, so no row is moved from twice.
    for (const qsizetype index : order)
        m_rows.push_back(std::move(rows[static_cast<size_t>(index)]));
    m_catalogue = std::move(applications);
    m_order = std::move(order);
    m_applicationsStale = true;
    // Compared before m_sort takes the new value; afterwards the two would match every time.
    const bool sameOrder = kind == m_sort;
    m_sort = kind;

    const std::vector<qsizetype> results = searchResults(query());
    // The first result by default, -1 when there is none. If applications were selected before,
    // the topmost one still among the results wins: with earlier choices now at 2 and 4, row 2 is
    // selected, and a multiple selection shrinks to that row.
    int selected = results.empty() ? -1 : 0;
    for (size_t index = 0; index < results.size() && !remembered.isEmpty(); ++index) {
        if (remembered.contains(application(results[index]))) {
            selected = static_cast<int>(index);
            break;
        }
    }
    // A new order moves the rows under a selection that stays put; only a new catalogue scrolls to it.
    show(models(results, synced), selected, sameOrder);
}

// Remembers applications instead of indexes, because an index means another row once the new order
// is in.
QList<Application> ListFeatureViewController::shownSelection() const {
    // The selection as shown, which is the query's results while a search is on.
    const QList<ApplicationListItemModel>& shown =
        m_containerViewController->listViewController().dataSource().models();
    QList<Application> selection;
    // A position the rows no longer hold remembers nothing; the new catalogue is shown all the same.
    for (const int index : collectionView()->selectionIndexes()) {
        if (index >= shown.size())
            continue;
        selection.append(shown.at(index).application());
    }
    return selection;
}

// Returns one row for each application, in the order of the new catalogue and not yet sorted.
std::vector<std::shared_ptr<ListFeatureViewController::Row>>
ListFeatureViewController::carriedRows(const QList<Application>& applications) const {
    // What is known of an application carries over while the catalogue holds the same read of it: a new
    // catalogue mostly repeats the last one.
    QHash<QString, qsizetype> previous;
    previous.reserve(static_cast<qsizetype>(m_order.size()));
    for (qsizetype position = 0; position < static_cast<qsizetype>(m_order.size()); ++position)
        previous.insert(application(position).propertyList().path(), position);
    std::vector<std::shared_ptr<Row>> rows;
    rows.reserve(static_cast<size_t>(applications.size()));
    for (const Application& candidate : applications) {
        const auto known = previous.constFind(candidate.propertyList().path());
        // The path finds the earlier entry and the comparison decides: an application at the same
        // path that no longer compares equal gets a new row, with fresh key, texts and models.
        if (known != previous.cend() && application(*known) == candidate) {
            rows.push_back(m_rows[static_cast<size_t>(*known)]);
            continue;
        }
        auto row = std::make_shared<Row>();
        row->nameKey = ApplicationOrdering::nameKey(candidate);
        row->searchName = candidate.propertyList().bundleName().toLower();
        row->searchIdentifier = candidate.propertyList().bundleIdentifier().toLower();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Returns catalogue indexes in the order to show. For a catalogue of B, C, A with C synced, the
// order by name is {2, 0, 1} and synced first {1, 2, 0}. A null set leaves all flags at 0, so the
// names alone decide.
std::vector<qsizetype> ListFeatureViewController::sortedOrder(const std::vector<std::shared_ptr<Row>>& rows,
                                                              const QList<Application>& applications,
                                                              const QSet<QString>* syncedFirst) {
    // By name, stably; synced first keeps that order within both parts.
    std::vector<char> syncedFlags(rows.size(), 0);
    if (syncedFirst) {
        // Looked up once for each application here, as the sort compares the same one many times.
        for (qsizetype index = 0; index < applications.size(); ++index)
            syncedFlags[static_cast<size_t>(index)] =
                syncedFirst->contains(applications.at(index).preferences().fileName()) ? 1 : 0;
    }
    std::vector<qsizetype> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, [&](qsizetype a, qsizetype b) {
        const auto left = static_cast<size_t>(a);
        const auto right = static_cast<size_t>(b);
        if (syncedFlags[left] != syncedFlags[right])
            return syncedFlags[left] > syncedFlags[right];
        return rows[left]->nameKey < rows[right]->nameKey;
    });
    return order;
}

// Takes the index to select within the new models, or a negative one for no selection. The models
// go in first, since the index counts in them.
void ListFeatureViewController::show(QList<ApplicationListItemModel> models, int selected, bool scroll) {
    CollectionView* list = collectionView();
    m_containerViewController->listViewController().reload(std::move(models));
    if (selected < 0) {
        list->deselectAll();
    } else {
        CollectionView::ScrollPosition position = CollectionView::ScrollPosition::none;
        // Only a row wholly out of view is scrolled to, and then to the nearer edge.
        if (scroll && !list->frameForItem(selected).intersects(list->visibleRect()))
            position = CollectionView::ScrollPosition::nearestEdge;
        list->selectItems({selected}, position);
    }
    // Reported even when the selected index is the same as before, since another application may
    // stand there now.
    reportSelection();
}

void ListFeatureViewController::reportSelection() {
    if (!m_delegate || (m_delegateIsObject && !m_delegateObject))
        return;
    const QList<ApplicationListItemModel>& models =
        m_containerViewController->listViewController().dataSource().models();
    QList<Application> selected;
    for (const int index : collectionView()->selectionIndexes()) {
        // An index the rows do not hold is skipped, as in shownSelection().
        if (index >= 0 && index < models.size())
            selected.append(models.at(index).application());
    }
    if (selected.isEmpty()) {
        // The catalogue's size, the number of rows shown and the query as typed let the delegate
        // tell the cases apart: 0 and 0 is an empty catalogue, 40 and 0 a search that found
        // nothing.
        m_delegate->didSelectNothing(
            {m_catalogue.size(), models.size(),
             m_containerViewController->searchViewController().searchField()->text()});
        return;
    }
    // Ordered by name, also while the list shows the synced ones first.
    m_delegate->didSelectApplications(ApplicationOrdering::byName(std::move(selected)));
}

void ListFeatureViewController::didSearch(SearchField& searchField) {
    // Uses the synced names of the last reload, so typing does not ask the sync controller again.
    // The selection goes to the first result instead of following the application selected before.
    const std::vector<qsizetype> results = searchResults(searchField.text().toLower());
    show(models(results, m_synced), results.empty() ? -1 : 0, false);
}

void ListFeatureViewController::didEndSearching() {
    CollectionView* list = collectionView();
    // An empty query is passed outright, whatever the search field holds at this moment, and
    // brings every row back.
    m_containerViewController->listViewController().reload(models(searchResults(QString()), m_synced));
    list->deselectAll();
    // An empty catalogue has no row 0 to select; the report below then says that nothing is
    // selected.
    if (!m_order.empty())
        list->selectItems({0}, CollectionView::ScrollPosition::none);
    reportSelection();
}

// Being a full reload, this also reads the synced file names anew, so the badges are brought up to
// date with the order.
void ListFeatureViewController::didSelectSort(ListSort kind) {
    // The same catalogue in another order; handed on shared, not copied.
    reload(m_catalogue, kind);
}

void ListFeatureViewController::focusSearchField() {
    view();
    SearchField* field = m_containerViewController->searchViewController().searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    // With the old query selected, the next key typed replaces it.
    field->selectAll();
}

void ListFeatureViewController::sortByName() {
    // Loads the view first, as viewDidLoad() is what makes this object the sort controller's
    // delegate.
    view();
    m_containerViewController->sortViewController().selectSort(ListSort::name);
}

void ListFeatureViewController::sortBySynced() {
    view();
    m_containerViewController->sortViewController().selectSort(ListSort::synced);
}

void ListFeatureViewController::willDisplayItem(CollectionView& collectionView, CollectionViewItem& item,
                                                int index) {
    auto* row = qobject_cast<ApplicationListItem*>(&item);
    const QList<ApplicationListItemModel>& models =
        m_containerViewController->listViewController().dataSource().models();
    if (!row || index < 0 || index >= models.size())
        return;
    // Only while the list lies in the visible part of the column.
    QAbstractScrollArea* column = collectionView.enclosingScrollArea();
    if (!column)
        return;
    // The list's frame as seen in the column's viewport. A list 2000 high that starts 80 below the
    // top, scrolled by 300, lies at y -220 and still meets the viewport; scrolled wholly past, it
    // does not, and no icon is loaded.
    const QRect listFrame(collectionView.mapTo(column->viewport(), QPoint(0, 0)), collectionView.size());
    if (!listFrame.intersects(column->viewport()->rect()))
        return;
    const Application& application = models.at(index).application();
    const QString identifier = application.propertyList().bundleIdentifier();
    // The row and the list may be deleted before the icon arrives, hence the QPointers. The
    // identifier is kept to check what the row shows by then.
    m_iconController.loadIcon(
        application.url(), identifier,
        [row = QPointer<ApplicationListItem>(row), list = QPointer<CollectionView>(&collectionView), this,
         identifier](const QImage& icon) {
            // A row reused for another application meanwhile keeps waiting for that one's icon.
            if (!row || !list)
                return;
            // Looked up again, because a reload or reuse may have moved the row since; the index
            // passed to willDisplayItem() could be out of date.
            const int shownAt = list->indexOf(row);
            const QList<ApplicationListItemModel>& shown =
                m_containerViewController->listViewController().dataSource().models();
            if (shownAt < 0 || shownAt >= shown.size() ||
                shown.at(shownAt).application().propertyList().bundleIdentifier() != identifier)
                return;
            row->setIcon(icon);
        });
}

// The whole selection is read back from the collection view, so the indexes passed in are not
// needed.
void ListFeatureViewController::didSelectItems(CollectionView& collectionView, const QList<int>& indexes) {
    Q_UNUSED(collectionView);
    Q_UNUSED(indexes);
    reportSelection();
}

void ListFeatureViewController::didDeselectItems(CollectionView& collectionView, const QList<int>& indexes) {
    Q_UNUSED(indexes);
    // A click on another row deselects and then selects: the delegate hears of the new row once.
    if (collectionView.selectionIndexes().isEmpty())
        reportSelection();
}

// Only the list changes its alpha; the search field and the sort control keep theirs.
// mainWindowDidBecomeKey() sets it back to 1.0.
void ListFeatureViewController::mainWindowDidResignKey() {
    ViewAlpha::set(collectionView(), inactiveAlpha);
}

void ListFeatureViewController::mainWindowDidBecomeKey() {
    ViewAlpha::set(collectionView(), 1.0);
}

} // namespace quillory
