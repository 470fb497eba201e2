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
#include <QScrollArea>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

ListFeatureViewController::ListFeatureViewController(
    std::unique_ptr<ListContainerViewController> containerViewController, const Dependencies& dependencies,
    QObject* parent)
    : ViewController(parent), m_containerViewController(std::move(containerViewController)),
      m_iconController(dependencies.iconController), m_machineController(dependencies.machineController),
      m_syncController(dependencies.syncController), m_userDefaults(dependencies.userDefaults),
      m_notificationCenter(dependencies.notificationCenter) {
    m_sort = Settings(m_userDefaults).listSort() == ListSort::synced ? ListSort::synced : ListSort::name;
    m_titlebarView = new QWidget;
}

ListFeatureViewController::~ListFeatureViewController() {
    m_observations.clear();
    // The strip lives in the window's root view, which must not delete it after us.
    delete m_titlebarView.data();
    m_containerViewController.reset();
}

void ListFeatureViewController::setDelegate(ListFeatureViewControllerDelegate* delegate) {
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
}

QWidget* ListFeatureViewController::titlebarView() {
    return m_titlebarView;
}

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
    m_containerViewController->searchViewController().setDelegate(this);
    m_containerViewController->sortViewController().setDelegate(this);

    m_observations.push_back(m_notificationCenter.addObserver(NotificationCenter::didResign,
                                                              [this] { mainWindowDidResignKey(); }));
    m_observations.push_back(m_notificationCenter.addObserver(NotificationCenter::becomeKey,
                                                              [this] { mainWindowDidBecomeKey(); }));
    view()->installEventFilter(this);
    applyBackground();
}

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
    if (m_applyingBackground || !isViewLoaded())
        return;
    m_applyingBackground = true;
    QWidget* pane = view();
    // Judged by what the pane inherits, not by the colour it was given last time.
    const QPalette inherited =
        pane->parentWidget() ? pane->parentWidget()->palette() : QApplication::palette(pane);
    const QColor background =
        SystemColor::isDark(inherited) ? SystemColor::windowBackground(inherited) : QColor(Qt::white);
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

ApplicationListItemModel ListFeatureViewController::makeModel(const Application& application) const {
    return makeModel(application, syncedFileNames());
}

ApplicationListItemModel ListFeatureViewController::makeModel(const Application& application,
                                                              const QSet<QString>& synced) const {
    const ApplicationPropertyList& propertyList = application.propertyList();
    QString subtitle = propertyList.versionString();
    if (!propertyList.buildVersion().isEmpty() && propertyList.buildVersion() != propertyList.versionString())
        subtitle += u" ("_s + propertyList.buildVersion() + u')';
    return ApplicationListItemModel(propertyList.bundleName(), subtitle,
                                    synced.contains(application.preferences().fileName()), application);
}

QList<ApplicationListItemModel> ListFeatureViewController::makeModels(const QList<Application>& applications,
                                                                      const QSet<QString>& synced) const {
    QList<ApplicationListItemModel> models;
    models.reserve(applications.size());
    for (const Application& application : applications)
        models.append(makeModel(application, synced));
    return models;
}

QString ListFeatureViewController::query() const {
    return m_containerViewController->searchViewController().searchField()->text().toLower();
}

QList<Application> ListFeatureViewController::searchResults(const QString& query) const {
    QList<Application> results;
    for (qsizetype index = 0; index < m_applications.size(); ++index) {
        const auto& [name, identifier] = m_searchKeys[static_cast<size_t>(index)];
        if (name.contains(query) || identifier.contains(query))
            results.append(m_applications.at(index));
    }
    return results;
}

void ListFeatureViewController::reload(QList<Application> applications, std::optional<ListSort> sort) {
    view();
    const ListSort kind = sort.value_or(m_sort);
    CollectionView* list = collectionView();

    // The selection as shown, which is the query's results while a search is on.
    const QList<ApplicationListItemModel>& shown =
        m_containerViewController->listViewController().dataSource().models();
    QList<Application> remembered;
    for (const int index : list->selectionIndexes()) {
        if (index >= shown.size())
            return;
        remembered.append(shown.at(index).application());
    }

    const QSet<QString> synced = syncedFileNames();
    const auto isSynced = [&synced](const Application& application) {
        return synced.contains(application.preferences().fileName());
    };
    m_applications = kind == ListSort::synced ? ApplicationOrdering::syncedFirst(applications, isSynced)
                                              : ApplicationOrdering::byName(std::move(applications));
    m_searchKeys.clear();
    m_searchKeys.reserve(static_cast<size_t>(m_applications.size()));
    for (const Application& application : std::as_const(m_applications))
        m_searchKeys.emplace_back(application.propertyList().bundleName().toLower(),
                                  application.propertyList().bundleIdentifier().toLower());
    const bool sameOrder = kind == m_sort;
    m_sort = kind;

    const QString text = query();
    const QList<Application> rows = text.isEmpty() ? m_applications : searchResults(text);
    int selected = rows.isEmpty() ? -1 : 0;
    for (qsizetype index = 0; index < rows.size() && !remembered.isEmpty(); ++index) {
        if (remembered.contains(rows.at(index))) {
            selected = static_cast<int>(index);
            break;
        }
    }
    // A new order moves the rows under a selection that stays put; only a new catalogue scrolls to it.
    show(makeModels(rows, synced), selected, sameOrder);
}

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
    reportSelection();
}

void ListFeatureViewController::reportSelection() {
    if (!m_delegate || (m_delegateIsObject && !m_delegateObject))
        return;
    const QList<ApplicationListItemModel>& models =
        m_containerViewController->listViewController().dataSource().models();
    QList<Application> selected;
    for (const int index : collectionView()->selectionIndexes()) {
        if (index >= 0 && index < models.size())
            selected.append(models.at(index).application());
    }
    m_delegate->didSelectApplications(ApplicationOrdering::byName(std::move(selected)));
}

void ListFeatureViewController::didSearch(SearchField& searchField) {
    const QString text = searchField.text().toLower();
    const QList<Application> results = text.isEmpty() ? m_applications : searchResults(text);
    show(makeModels(results, syncedFileNames()), results.isEmpty() ? -1 : 0, false);
}

void ListFeatureViewController::didEndSearching() {
    CollectionView* list = collectionView();
    m_containerViewController->listViewController().reload(makeModels(m_applications, syncedFileNames()));
    list->deselectAll();
    if (!m_applications.isEmpty())
        list->selectItems({0}, CollectionView::ScrollPosition::none);
    reportSelection();
}

void ListFeatureViewController::didSelectSort(ListSort kind) {
    reload(m_applications, kind);
}

void ListFeatureViewController::focusSearchField() {
    view();
    SearchField* field = m_containerViewController->searchViewController().searchField();
    field->setFocus(Qt::ShortcutFocusReason);
    field->selectAll();
}

void ListFeatureViewController::sortByName() {
    view();
    m_containerViewController->sortViewController().selectSort(0);
}

void ListFeatureViewController::sortBySynced() {
    view();
    m_containerViewController->sortViewController().selectSort(1);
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
    const QRect listFrame(collectionView.mapTo(column->viewport(), QPoint(0, 0)), collectionView.size());
    if (!listFrame.intersects(column->viewport()->rect()))
        return;
    const Application& application = models.at(index).application();
    const QString identifier = application.propertyList().bundleIdentifier();
    m_iconController.loadIcon(
        application.url(), identifier,
        [row = QPointer<ApplicationListItem>(row), list = QPointer<CollectionView>(&collectionView), this,
         identifier](const QImage& icon) {
            // A row reused for another application meanwhile keeps waiting for that one's icon.
            if (!row || !list)
                return;
            const int shownAt = list->indexOf(row);
            const QList<ApplicationListItemModel>& shown =
                m_containerViewController->listViewController().dataSource().models();
            if (shownAt < 0 || shownAt >= shown.size() ||
                shown.at(shownAt).application().propertyList().bundleIdentifier() != identifier)
                return;
            row->setIcon(icon);
        });
}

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

void ListFeatureViewController::mainWindowDidResignKey() {
    ViewAlpha::set(collectionView(), inactiveAlpha);
}

void ListFeatureViewController::mainWindowDidBecomeKey() {
    ViewAlpha::set(collectionView(), 1.0);
}

} // namespace quillory
