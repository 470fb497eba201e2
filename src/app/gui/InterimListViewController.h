#pragma once

#if !__has_include("gui/features/list/ListFeatureViewController.h")

#include "core/models/Application.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/items/ApplicationListItemViewController.h"

#include <QList>
#include <QPointer>

namespace quillory {

class IconController;
class MachineController;
class SyncController;

// Stands in for the list pane until the list feature is part of the build: the catalogue sorted by name under
// a search field, the first row selected, and every selection told to the detail pane. Rows are named for
// assistive technology by their application.
class InterimListViewController final : public ViewController, public CollectionViewDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InterimListViewController)

public:
    InterimListViewController(ApplicationListItemViewController* listViewController,
                              IconController& iconController, MachineController& machineController,
                              SyncController& syncController, QObject* parent = nullptr);
    ~InterimListViewController() override;

    void setDelegate(DetailFeatureViewController* delegate) { m_delegate = delegate; }
    // Shows a new catalogue; the application selected before stays selected when it is still listed.
    void reload(const QList<Application>& applications);

    ApplicationListItemViewController* listViewController() const { return m_listViewController; }
    SearchField* searchField() const { return m_searchField; }

    void willDisplayItem(CollectionView& collectionView, CollectionViewItem& item, int index) override;
    void didSelectItems(CollectionView& collectionView, const QList<int>& indexes) override;

protected:
    void viewDidLoad() override;

private:
    void show(const std::optional<Application>& keep);
    void reportSelection();

    ApplicationListItemViewController* m_listViewController;
    IconController& m_iconController;
    MachineController& m_machineController;
    SyncController& m_syncController;
    QPointer<DetailFeatureViewController> m_delegate;
    QPointer<SearchField> m_searchField;
    QList<Application> m_applications;
};

} // namespace quillory

#endif
