#pragma once

#include "core/models/Application.h"
#include "core/models/ListSort.h"
#include "core/platform/ObservationToken.h"
#include "gui/features/list/ApplicationListItemModel.h"
#include "gui/features/list/ListSearchViewControllerDelegate.h"
#include "gui/features/list/ListSortViewControllerDelegate.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/window/SplitViewContainedController.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace quillory {

class CollectionView;
class IconController;
class ListContainerViewController;
class ListFeatureViewControllerDelegate;
class NotificationCenter;
class SmallLabel;
class SyncController;
class UserDefaults;

// The list pane: every application of the catalogue as one row, searchable by name and bundle identifier,
// sorted by name or synced first (the order is kept under `listSort`), with the selection handed to the
// delegate whenever it changes. It keeps the catalogue as last given, in the current order and unfiltered;
// after every new catalogue the same application stays selected (else the first row). Row icons load only
// for rows about to show. The list dims while the main window is not the active one.
//
// Whether an application is synced comes from one listing of this computer's Backup folder per reload,
// through the sync controller; a search shows the marks of the last reload (syncing or unsyncing reloads the
// catalogue).
class ListFeatureViewController final : public ViewController,
                                        public SplitViewContainedController,
                                        public CollectionViewDelegate,
                                        public ListSearchViewControllerDelegate,
                                        public ListSortViewControllerDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListFeatureViewController)

public:
    static constexpr qreal inactiveAlpha = 0.8;
    static constexpr int titleInset = 10;

    struct Dependencies {
        IconController& iconController;
        SyncController& syncController;
        // `listSort`.
        UserDefaults& userDefaults;
        // The main window's "didResign" and "becomeKey".
        NotificationCenter& notificationCenter;
    };

    // Takes the container and the controllers below it. Reads `listSort` for the initial order.
    ListFeatureViewController(std::unique_ptr<ListContainerViewController> containerViewController,
                              const Dependencies& dependencies, QObject* parent = nullptr);
    ~ListFeatureViewController() override;

    // Not owned; skipped once it is gone.
    ListFeatureViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ListFeatureViewControllerDelegate* delegate);

    // The pane's part of the title-bar strip; owned by this controller.
    QWidget* titlebarView() override;
    SmallLabel* titleLabel();

    ListContainerViewController& containerViewController() const { return *m_containerViewController; }
    CollectionView* collectionView() const;

    // The catalogue as last given, in `sort()` order, never filtered.
    const QList<Application>& applications() const;
    ListSort sort() const { return m_sort; }

    // Shows a new catalogue, in `sort` or, without one, the current order. With the order unchanged the
    // application selected before stays selected (and is scrolled into view) when the new catalogue holds it
    // unchanged, else the first row is. While the search field holds a query the rows are the query's results
    // over the new catalogue. The delegate is told the selection that results.
    void reload(QList<Application> applications, std::optional<ListSort> sort = std::nullopt);
    // The row of one application.
    ApplicationListItemModel makeModel(const Application& application) const;

    // For the menus.
    void focusSearchField();
    void sortByName();
    void sortBySynced();

    void didSearch(SearchField& searchField) override;
    void didEndSearching() override;
    void didSelectSort(ListSort kind) override;

    void willDisplayItem(CollectionView& collectionView, CollectionViewItem& item, int index) override;
    void didSelectItems(CollectionView& collectionView, const QList<int>& indexes) override;
    void didDeselectItems(CollectionView& collectionView, const QList<int>& indexes) override;

    void mainWindowDidResignKey();
    void mainWindowDidBecomeKey();

protected:
    void loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row;

    // The names of the files in this computer's Backup folder right now; empty when it cannot be read.
    QSet<QString> syncedFileNames() const;
    ApplicationListItemModel makeModel(const Application& application, bool synced) const;
    // The models of stored positions, with the synced flag of one listing.
    QList<ApplicationListItemModel> models(const std::vector<qsizetype>& positions,
                                           const QSet<QString>& synced);
    // reload(), step by step: the applications selected as the rows show them; a row per application, the
    // known ones carried over; the stored order of the rows (synced first when given the synced file names).
    QList<Application> shownSelection() const;
    std::vector<std::shared_ptr<Row>> carriedRows(const QList<Application>& applications) const;
    static std::vector<qsizetype> sortedOrder(const std::vector<std::shared_ptr<Row>>& rows,
                                              const QList<Application>& applications,
                                              const QSet<QString>* syncedFirst);
    // The stored positions the query finds, in stored order; every position for an empty query.
    std::vector<qsizetype> searchResults(const QString& query) const;
    // Shows the rows, selects `selected` (-1: nothing), scrolled or not, and reports the selection.
    void show(QList<ApplicationListItemModel> models, int selected, bool scroll);
    void reportSelection();
    void applyBackground();
    QString query() const;

    std::unique_ptr<ListContainerViewController> m_containerViewController;
    IconController& m_iconController;
    SyncController& m_syncController;
    UserDefaults& m_userDefaults;
    NotificationCenter& m_notificationCenter;
    ListFeatureViewControllerDelegate* m_delegate = nullptr;
    // Set when the delegate is a QObject, so that one deleted meanwhile is not called.
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
    QPointer<QWidget> m_titlebarView;
    SmallLabel* m_titleLabel = nullptr;
    // The stored application at a position of the current order.
    const Application& application(qsizetype position) const;

    // The catalogue as given, shared with whoever gave it rather than copied, and the current order over it.
    QList<Application> m_catalogue;
    std::vector<qsizetype> m_order;
    // The synced marks of the last reload, for the searches until the next.
    QSet<QString> m_synced;
    // Beside each position, what the list works out for its application once and keeps while the catalogue
    // holds the same read of it: its sort key, its search keys, its row models.
    std::vector<std::shared_ptr<Row>> m_rows;
    // The catalogue in order, made when asked for.
    mutable QList<Application> m_applications;
    mutable bool m_applicationsStale = false;
    ListSort m_sort = ListSort::name;
    std::vector<std::unique_ptr<ObservationToken>> m_observations;
    bool m_applyingBackground = false;
};

} // namespace quillory
