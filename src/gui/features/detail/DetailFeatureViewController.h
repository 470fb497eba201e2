#pragma once

#include "core/controllers/RestoreSource.h"
#include "core/models/Application.h"
#include "core/models/Machine.h"
#include "gui/features/detail/ComputerDetailItemModel.h"
#include "gui/features/detail/EmptyStateViewController.h"
#include "gui/features/detail/GeneralActionsViewControllerDelegate.h"
#include "gui/features/detail/HistoryRowReader.h"
#include "gui/features/detail/HistoryViewControllerDelegate.h"
#include "gui/features/list/ListFeatureViewControllerDelegate.h"
#include "gui/views/collection/CollectionViewDelegate.h"
#include "gui/views/common/SmallLabel.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/window/SplitViewContainedController.h"

#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <memory>
#include <optional>
#include <variant>

namespace quillory {

class ApplicationController;
class BackupController;
class DetailContainerViewController;
class Dispatch;
class IconController;
class MachineController;
class PreferencesHistory;
class PreferencesRestorer;
class RestoreFlow;
class SyncController;
class SystemFolders;
class UserDefaults;

// The right-hand pane: for the application selected in the list, its bundle information, its actions (Backup,
// Sync or Unsync), its History row (restore, undo, compare) and a card for every computer sharing the
// destination (another computer's copy can be restored from its card), under a title bar with the program's
// name and version and a "Feedback" button. With nothing selected it shows why, and no action. Every render
// shows the state on disk through the controllers, so the pane shows what an action did, not what it was
// meant to do; the History row reads again only what changed since the last render.
class DetailFeatureViewController final : public ViewController,
                                          public SplitViewContainedController,
                                          public GeneralActionsViewControllerDelegate,
                                          public HistoryViewControllerDelegate,
                                          public CollectionViewDelegate,
                                          public ListFeatureViewControllerDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailFeatureViewController)

public:
    struct Multiple {
        QList<Application> applications;
    };
    struct Single {
        Application application;
    };
    struct Empty {
        EmptyStateViewController::Reason reason = EmptyStateViewController::Reason::nothingSelected;
        QString query;
    };
    using State = std::variant<Multiple, Single, Empty>;

    struct Dependencies {
        ApplicationController& applicationController;
        BackupController& backupController;
        IconController& iconController;
        MachineController& machineController;
        SyncController& syncController;
        // The destination setting.
        UserDefaults& defaults;
        // Where the catalogue is looked for again after an action.
        const SystemFolders& folders;
        const PreferencesHistory& history;
        PreferencesRestorer& restorer;
        // The main queue, where a restore's end is shown.
        Dispatch& dispatch;
    };

    static constexpr qreal crowdedItemsPerRow = 2.25;
    static inline const QString feedbackTitle = QStringLiteral("Feedback");

    // Takes ownership of the container. Starts with no application, no other computers and an empty title.
    DetailFeatureViewController(const Dependencies& dependencies, DetailContainerViewController* container,
                                QObject* parent = nullptr);
    ~DetailFeatureViewController() override;

    // "<name> <version>-alpha", with "0.0.0" for a missing version.
    static QString titleText(const QString& bundleName, const QString& version);
    // The issue tracker's page for a new report, set at build time.
    static QUrl issueReportUrl();

    // The list's selection: the first application is shown; an empty one shows the empty state.
    void didSelectApplications(const QList<Application>& applications) override;
    void didSelectNothing(const EmptySelection& why) override;
    void render(const State& state);

    void didRequestBackup(const Application& application) override;
    void didRequestSync(const Application& application) override;
    void didRequestUnsync(const Application& application) override;
    void didRequestRestore(const Application& application, const HistoryVersion& version) override;
    void didRequestUndo(const Application& application) override;
    void didRequestCompare(const Application& application, const HistoryVersion& version) override;
    // From a card of the computers row: another computer's synced copy or backup.
    void didRequestRestoreFromComputer(const Application& application, const Machine& machine,
                                       RestoreSource::Copy copy);
    void newIssue();
    // A card coming into view: its Restore button joins the order of Tab and reaches the pane.
    void willDisplayItem(CollectionView& collectionView, CollectionViewItem& item, int index) override;
    // Confirmations, comparisons and the restore that runs.
    RestoreFlow& restoreFlow() const { return *m_restoreFlow; }

    QWidget* titlebarView() override;
    // The control Tab leaves before it reaches the pane (the list's last); after every render the pane's own
    // follow it in order: the actions, the History row's, the cards' Restore buttons, then the empty state's,
    // then Feedback.
    void setFocusPredecessor(QWidget* predecessor) { m_focusPredecessor = predecessor; }
    QList<QWidget*> focusChain() const;

    // The other computers, shown from the next render on.
    const QList<Machine>& machines() const { return m_machines; }
    void setMachines(QList<Machine> machines) { m_machines = std::move(machines); }
    const std::optional<Application>& application() const { return m_application; }

    DetailContainerViewController* containerViewController() const { return m_containerViewController; }
    SmallLabel* titleLabel();
    // Null until the first render builds the title bar.
    QPushButton* feedbackButton() const { return m_feedbackButton; }

    // The cards of the computers row for an application: this computer first, then the others in order.
    QList<ComputerDetailItemModel> computerCards(const Application& application,
                                                 const QUrl& destination) const;

protected:
    void loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void renderSingle(const Application& application);
    void renderMultiple(const QList<Application>& applications);
    void renderEmpty(const Empty& empty);
    void rebuildTitlebar();
    // The banner above the pane while the destination folder is not there.
    void showWhetherTheDestinationIsThere();
    void reloadCatalogue();
    // White under the content in a light palette, the window's colour in a dark one.
    void applyAppearance();
    void watchWindow();
    void applyTabOrder();
    void renderHistory(const Application& application);
    void cardRequestedRestore(const Machine& machine, RestoreSource::Copy copy);
    // Shown again from disk when a restore starts and once it has ended, if the application still shows.
    void restoreChanged(const Application& application);

    QPointer<SmallLabel> m_titleLabel;
    std::unique_ptr<QWidget> m_titlebarView;
    QPointer<QPushButton> m_feedbackButton;
    DetailContainerViewController* m_containerViewController;
    ApplicationController& m_applicationController;
    BackupController& m_backupController;
    IconController& m_iconController;
    SyncController& m_syncController;
    MachineController& m_machineController;
    UserDefaults& m_defaults;
    const SystemFolders& m_folders;
    const PreferencesHistory& m_history;
    HistoryRowReader m_historyRows;
    RestoreFlow* m_restoreFlow;
    QList<Machine> m_machines;
    std::optional<Application> m_application;
    QPointer<QWidget> m_watchedWindow;
    QPointer<QWidget> m_focusPredecessor;
    bool m_applyingAppearance = false;
    bool m_rendering = false;
    bool m_tabOrderQueued = false;
};

} // namespace quillory
