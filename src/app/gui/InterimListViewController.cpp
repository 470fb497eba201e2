/*
 * Shows a searchable, sorted list of applications and reports the selected ones to its delegate;
 * it is compiled only where the list feature's own header is not found. reload() stores the sorted
 * applications, and show() filters them by the search text, builds the rows and selects one.
 * Typing runs show() again on the stored list, so the search needs no new load. Row indexes refer
 * to the filtered models of the list view, not to m_applications, and must be looked up there.
 */
#include "app/gui/InterimListViewController.h"

#if !__has_include("gui/features/list/ListFeatureViewController.h")

#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/SyncController.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/views/common/SearchField.h"

#include <QVBoxLayout>
#include <algorithm>

namespace quillory {

InterimListViewController::InterimListViewController(ApplicationListItemViewController* listViewController,
                                                     IconController& iconController,
                                                     MachineController& machineController,
                                                     SyncController& syncController, QObject* parent)
    : ViewController(parent), m_listViewController(listViewController), m_iconController(iconController),
      m_machineController(machineController), m_syncController(syncController) {
    // Makes this object the QObject parent, so the list view controller is deleted along with it.
    m_listViewController->setParent(this);
}

InterimListViewController::~InterimListViewController() = default;

void InterimListViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    m_searchField = new SearchField;
    // Typing passes no application to keep, so the selection goes to the first match.
    connect(m_searchField, &SearchField::textChanged, this, [this] { show(std::nullopt); });
    auto* column = new QVBoxLayout(view());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* search = new QVBoxLayout;
    search->setContentsMargins(10, 10, 10, 10);
    search->addWidget(m_searchField);
    column->addLayout(search);
    // The stretch of 1 gives the list the height the search field does not need.
    column->addWidget(m_listViewController->view(), 1);
    // From here on the collection view calls willDisplayItem() and didSelectItems() on this
    // object.
    m_listViewController->collectionView()->setDelegate(this);
    addLayoutConstraint(column);
    activateLayoutConstraints();
}

void InterimListViewController::reload(const QList<Application>& applications) {
    view();
    std::optional<Application> selected;
    // Read before the rows are replaced, as the indexes mean nothing afterwards. One application
    // is carried over: with rows 4 and 7 selected, row 4 is kept and row 7 is not.
    const QList<int> indexes = m_listViewController->collectionView()->selectionIndexes();
    const auto& models = m_listViewController->dataSource().models();
    if (!indexes.isEmpty() && indexes.first() < models.size())
        selected = models.at(indexes.first()).application();
    m_applications = applications;
    // Names that differ only in case compare as equal, and the stable sort leaves them in the
    // order they came in.
    std::ranges::stable_sort(m_applications, [](const Application& a, const Application& b) {
        return a.propertyList().bundleName().toLower() < b.propertyList().bundleName().toLower();
    });
    show(selected);
}

void InterimListViewController::show(const std::optional<Application>& keep) {
    // Matches any part of the name or the bundle identifier, whatever the case; an empty query
    // lets everything through. Before the view is loaded there is no search field, which counts as
    // an empty query.
    const QString query = m_searchField ? m_searchField->text().toLower() : QString();
    const QString& computer = m_machineController.machine().name();
    QList<ApplicationListItemModel> models;
    int keepIndex = 0;
    for (const Application& application : std::as_const(m_applications)) {
        const ApplicationPropertyList& propertyList = application.propertyList();
        if (!query.isEmpty() && !propertyList.bundleName().toLower().contains(query) &&
            !propertyList.bundleIdentifier().toLower().contains(query))
            continue;
        // The number of rows so far is the index this row is about to get. With A, B and C where
        // the query hides A, keeping C gives 1. If the kept application is filtered out, the index
        // stays 0 and the first row is selected.
        if (keep && application == *keep)
            keepIndex = static_cast<int>(models.size());
        QString subtitle = propertyList.versionString();
        // Version 2.1 with build 2100 reads "2.1 (2100)"; a build equal to the version is not
        // repeated.
        if (!propertyList.buildVersion().isEmpty() && propertyList.buildVersion() != subtitle)
            subtitle += QStringLiteral(" (") + propertyList.buildVersion() + QLatin1Char(')');
        models.append(ApplicationListItemModel(propertyList.bundleName(), subtitle,
                                               m_syncController.isSynced(application, computer),
                                               application));
    }
    // Taken before the move below, after which the content of models can no longer be relied on.
    const bool empty = models.isEmpty();
    m_listViewController->reload(std::move(models));
    if (empty)
        return;
    m_listViewController->collectionView()->selectItems({keepIndex},
                                                        CollectionView::ScrollPosition::nearestEdge);
    // The selection made here is reported directly, not left to didSelectItems().
    reportSelection();
}

void InterimListViewController::willDisplayItem(CollectionView&, CollectionViewItem& item, int index) {
    const auto& models = m_listViewController->dataSource().models();
    auto* row = qobject_cast<ApplicationListItem*>(&item);
    // Rows of another type and indexes outside the current models are left as they are.
    if (!row || index < 0 || index >= models.size())
        return;
    const Application& application = models.at(index).application();
    row->setAccessibleName(models.at(index).title());
    // The row may be deleted before its icon arrives, so the callback holds a QPointer and drops
    // the image if the row is gone.
    m_iconController.loadIcon(application.url(), application.propertyList().bundleIdentifier(),
                              [row = QPointer(row)](const QImage& image) {
                                  if (row)
                                      row->setIcon(image);
                              });
}

void InterimListViewController::didSelectItems(CollectionView&, const QList<int>&) {
    reportSelection();
}

void InterimListViewController::reportSelection() {
    const auto& models = m_listViewController->dataSource().models();
    QList<Application> selected;
    for (const int index : m_listViewController->collectionView()->selectionIndexes()) {
        // An index the current models do not have is skipped: with three models, index 3 adds
        // nothing.
        if (index >= 0 && index < models.size())
            selected.append(models.at(index).application());
    }
    // An empty selection is reported too, as an empty list.
    if (m_delegate)
        m_delegate->didSelectApplications(selected);
}

} // namespace quillory

#endif
