/*
 * Drives the detail pane: a selection becomes an empty, single or multiple state, and render sets
 * every part of the container to fit it, then the banner, the title bar and the Tab order.
 * Requests from the buttons, the History row and the computer cards come back here. Backup, sync
 * and unsync act at once, while restore and undo go through the restore flow. The pane is then
 * rendered again from what is stored, and the catalogue is reloaded. m_application holds the
 * application shown alone and is empty in the other states.
 */
#include "gui/features/detail/DetailFeatureViewController.h"

#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/DestinationFolder.h"
#include "core/controllers/IconController.h"
#include "core/controllers/MachineController.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/SyncController.h"
#include "core/models/Settings.h"
#include "core/platform/Log.h"
#include "core/platform/ProgramBundle.h"
#include "gui/features/detail/ApplicationDetailItemModel.h"
#include "gui/features/detail/ComputerDetailItem.h"
#include "gui/features/detail/DestinationBannerViewController.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/detail/GeneralInfoViewController.h"
#include "gui/features/detail/HistoryRowReader.h"
#include "gui/features/detail/HistoryViewController.h"
#include "gui/features/detail/RestoreFlow.h"
#include "gui/views/common/HStack.h"
#include "gui/views/common/SmallLabel.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int feedbackFontPoints = 12;
constexpr int feedbackTrailingInset = 5;

} // namespace

// Takes the container over as a child and becomes the delegate of the History row and of the
// computers' collection view. The delegate of the action buttons is set later, by rebuildTitlebar.
DetailFeatureViewController::DetailFeatureViewController(const Dependencies& dependencies,
                                                         DetailContainerViewController* container,
                                                         QObject* parent)
    : ViewController(parent), m_titlebarView(std::make_unique<QWidget>()),
      m_containerViewController(container), m_applicationController(dependencies.applicationController),
      m_backupController(dependencies.backupController), m_iconController(dependencies.iconController),
      m_syncController(dependencies.syncController), m_machineController(dependencies.machineController),
      m_defaults(dependencies.defaults), m_folders(dependencies.folders), m_history(dependencies.history),
      m_historyRows(dependencies.history),
      m_restoreFlow(
          new RestoreFlow(dependencies.restorer, dependencies.dispatch, &dependencies.defaults, this)) {
    m_containerViewController->setParent(this);
    m_containerViewController->historyViewController()->setDelegate(this);
    m_containerViewController->computersViewController()->collectionView()->setDelegate(this);
}

// Members are destroyed after this body, so the title bar is still alive here and the label's
// parent tells whether it owns the label.
DetailFeatureViewController::~DetailFeatureViewController() {
    // Made on first use; the title bar owns it from the first render on.
    if (m_titleLabel && !m_titleLabel->parent())
        delete m_titleLabel.data();
}

QString DetailFeatureViewController::titleText(const QString& bundleName, const QString& version) {
    return bundleName + u' ' + ProgramBundle::versionTitle(version);
}

QUrl DetailFeatureViewController::issueReportUrl() {
    return ProgramBundle::issueReportUrl();
}

QWidget* DetailFeatureViewController::titlebarView() {
    return m_titlebarView.get();
}

// The label is made on the first request and has no parent until rebuildTitlebar puts it in the
// strip, so a render can set its text before the title bar is filled.
SmallLabel* DetailFeatureViewController::titleLabel() {
    if (!m_titleLabel)
        m_titleLabel = new SmallLabel;
    return m_titleLabel;
}

void DetailFeatureViewController::loadView() {
    // The pane is the container's column.
    setView(m_containerViewController->view());
}

void DetailFeatureViewController::viewDidLoad() {
    // The container's view keeps its own content; the base would remove it.
    view()->installEventFilter(this);
    applyAppearance();
}

// Follows the appearance of the pane and of the window around it. Setting the pane's palette in
// applyAppearance sends a PaletteChange straight back here, and m_applyingAppearance drops it;
// without the flag the two would call each other again. The event goes on to the base class in
// either case.
bool DetailFeatureViewController::eventFilter(QObject* watched, QEvent* event) {
    const bool pane = watched == view();
    if ((pane || watched == m_watchedWindow) && !m_applyingAppearance) {
        switch (event->type()) {
        case QEvent::ParentChange:
        case QEvent::Show:
            // Only a change to the pane itself can put it in another window, so the window's own
            // events need no new look-up.
            if (pane)
                watchWindow();
            applyAppearance();
            break;
        case QEvent::PaletteChange:
        case QEvent::ApplicationPaletteChange:
        case QEvent::StyleChange:
            applyAppearance();
            break;
        default:
            break;
        }
    }
    return ViewController::eventFilter(watched, event);
}

void DetailFeatureViewController::watchWindow() {
    // A palette change reaches the pane only when it changes a colour the pane has not set itself; the
    // window always hears of it.
    QWidget* window = view()->window();
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // A pane outside a window is its own window and already has the filter from viewDidLoad. Null
    // is kept for it, because storing the pane here would make the next move to a real window
    // remove that filter.
    m_watchedWindow = window != view() ? window : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
}

// Works out the colours of the pane, the computers row and the title from the window's palette. It
// can run again at any time, as it reads the window's colours anew and only overwrites what it set
// before.
void DetailFeatureViewController::applyAppearance() {
    QWidget* pane = view();
    m_applyingAppearance = true;
    // The window's palette, not the pane's own, which this sets. While the application's palette changes the
    // window may not have taken the new one yet, so unless the window has one of its own it is the
    // application's.
    QWidget* window = pane->window();
    // A pane that is its own window would answer with the colours set below, so it falls back to
    // the application's palette too.
    const QPalette windowPalette = window != pane && window->testAttribute(Qt::WA_SetPalette)
                                       ? window->palette()
                                       : QApplication::palette(window);
    const bool dark = SystemColor::isDark(windowPalette);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window,
                     dark ? SystemColor::windowBackground(windowPalette) : QColor(Qt::white));
    pane->setPalette(palette);
    pane->setAutoFillBackground(true);
    if (auto* scrollArea = qobject_cast<QScrollArea*>(pane)) {
        scrollArea->viewport()->setBackgroundRole(QPalette::Window);
        scrollArea->viewport()->setAutoFillBackground(true);
        // QScrollArea turns background filling on for the widget it holds; it is turned off again
        // so that the viewport's colour shows behind the column.
        if (scrollArea->widget())
            scrollArea->widget()->setAutoFillBackground(false);
    }
    m_containerViewController->applyPalette(windowPalette);
    // There may be no label yet when the view loads; the first rebuildTitlebar calls this again,
    // and the label gets its colour then.
    if (m_titleLabel)
        m_titleLabel->setTextColor(SystemColor::secondaryLabel(windowPalette));
    m_applyingAppearance = false;
}

void DetailFeatureViewController::didSelectApplications(const QList<Application>& applications) {
    // Nothing selected is nothing to act on: the last application's buttons must not stay.
    if (applications.isEmpty()) {
        render(Empty{});
        return;
    }
    // Only the first of the applications passed is shown.
    m_application = applications.first();
    render(Single{applications.first()});
}

// The order of the tests matters, since an empty catalogue also has no rows. With 0 applications
// the reason is noApplications, whatever the query; with 40 applications and 0 rows it is
// noSearchResult, and the query goes along; with 40 and 12 rows the plain empty state shows.
void DetailFeatureViewController::didSelectNothing(const EmptySelection& why) {
    using Reason = EmptyStateViewController::Reason;
    if (why.catalogueSize == 0)
        render(Empty{Reason::noApplications, {}});
    else if (why.shownRows == 0)
        render(Empty{Reason::noSearchResult, why.query});
    else
        render(Empty{});
}

void DetailFeatureViewController::render(const State& state) {
    // The view has to be loaded before anything is shown: loading it runs the container's
    // viewDidLoad, which hides the empty state and the History row and would undo a render that
    // came first.
    view();
    // The cards a reload shows join the order of Tab once, at the end.
    const QScopedValueRollback rendering(m_rendering, true);
    if (const auto* single = std::get_if<Single>(&state))
        renderSingle(single->application);
    else if (const auto* multiple = std::get_if<Multiple>(&state))
        renderMultiple(multiple->applications);
    else
        renderEmpty(std::get<Empty>(state));
    showWhetherTheDestinationIsThere();
    rebuildTitlebar();
    // This comes last because the chain includes the feedback button, which the first
    // rebuildTitlebar makes.
    applyTabOrder();
}

// Lists the pane's controls in the order Tab should visit them. A button that does not exist yet
// is null and is left out. Being in the list does not mean being on screen: Qt's Tab passes over
// hidden widgets, so the banner's button can stay in it while the banner is hidden.
QList<QWidget*> DetailFeatureViewController::focusChain() const {
    QList<QWidget*> chain;
    // The banner over the pane, when a destination has gone, asks first.
    if (QPushButton* chooseAnother =
            m_containerViewController->destinationBannerViewController()->chooseAnotherButton())
        chain.append(chooseAnother);
    chain += m_containerViewController->generalActionsViewController()->focusChain();
    // isHidden looks at the view's own flag, so the row counts even before the window is on
    // screen, when isVisible would still be false. The cards' buttons are tested the same way.
    if (!m_containerViewController->historyViewController()->view()->isHidden())
        chain += m_containerViewController->historyViewController()->focusChain();
    // The cards in view, in their order.
    CollectionView* computers = m_containerViewController->computersViewController()->collectionView();
    for (const int index : computers->indexesForVisibleItems()) {
        if (auto* card = qobject_cast<ComputerDetailItem*>(computers->itemAt(index)))
            if (!card->restoreButton()->isHidden())
                chain.append(card->restoreButton());
    }
    if (QPushButton* lookAgain = m_containerViewController->emptyStateViewController()->lookAgainButton())
        chain.append(lookAgain);
    if (m_feedbackButton)
        chain.append(m_feedbackButton);
    return chain;
}

void DetailFeatureViewController::applyTabOrder() {
    // Cleared first, so that cards displayed after this pass can queue another one.
    m_tabOrderQueued = false;
    // The buttons are made anew by a render, and a new widget would otherwise go last in the window's order.
    // Only the window's own are ordered: a title bar not yet in the window has no place in it.
    QWidget* window = view()->window();
    // The chain hangs on the predecessor only when both are in one window, as setTabOrder needs;
    // otherwise it starts with its own first control.
    QWidget* previous =
        m_focusPredecessor && m_focusPredecessor->window() == window ? m_focusPredecessor : nullptr;
    // Each control is tied to the last one accepted, so a skipped one leaves no gap. With
    // predecessor P and chain A, B, C, where B is in another window, the calls are P to A and then
    // A to C.
    for (QWidget* next : focusChain()) {
        if (next->window() != window)
            continue;
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

void DetailFeatureViewController::showWhetherTheDestinationIsThere() {
    const std::optional<QUrl> destination = Settings(m_defaults).destination();
    // Only a local folder can count as missing. With no destination set, or one that is not a
    // local file URL, the banner gets an empty string and hides.
    const bool missing =
        destination && destination->isLocalFile() && DestinationFolder::isMissing(destination->toLocalFile());
    DestinationBannerViewController& banner = *m_containerViewController->destinationBannerViewController();
    banner.setChooseAnotherAction([this] { m_backupController.chooseDestination(); });
    banner.configure(missing ? destination->toLocalFile() : QString());
}

// Shows one application: its information, its actions, its History row and the computer cards.
// m_application is set here, which is what lets a card's restore request find its application
// later.
void DetailFeatureViewController::renderSingle(const Application& application) {
    DetailContainerViewController& container = *m_containerViewController;
    m_application = application;
    titleLabel()->setText(titleText(ProgramBundle::name(), ProgramBundle::version()));

    container.emptyStateViewController()->view()->hide();
    // The grid is emptied as well as hidden, so the items of an earlier multiple selection do not
    // stay behind.
    container.applicationDetailViewController()->reload({});
    container.applicationDetailViewController()->collectionView()->hide();
    container.generalInfoViewController()->configure(application, m_iconController);
    container.generalInfoViewController()->view()->show();

    const std::optional<QUrl> destination = Settings(m_defaults).destination();
    ComputerDetailItemViewController& computers = *container.computersViewController();
    if (destination) {
        const QList<ComputerDetailItemModel> cards = computerCards(application, *destination);
        // A third card shows in part, so the row invites scrolling; once set it stays.
        if (cards.size() > 2)
            computers.layout().setItemsPerRow(crowdedItemsPerRow);
        computers.reload(cards);
    }

    container.generalActionsViewController()->configure(application, m_backupController, m_syncController,
                                                        m_machineController, destination);
    container.generalActionsViewController()->view()->show();
    renderHistory(application);
    computers.collectionView()->show();
}

// Reads the versions and the undo state anew on each call. The busy state is that of this moment,
// so it takes another render, such as the one in restoreChanged, to bring the row up to date.
void DetailFeatureViewController::renderHistory(const Application& application) {
    HistoryViewController& history = *m_containerViewController->historyViewController();
    const HistoryRowReader::Row row = m_historyRows.row(application);
    history.configure(application, row.versions, row.canUndo, m_restoreFlow->isBusy());
    history.view()->show();
}

void DetailFeatureViewController::renderMultiple(const QList<Application>& applications) {
    DetailContainerViewController& container = *m_containerViewController;
    // With no single application kept, a restore that ends while several are selected finds
    // nothing to match in restoreChanged and leaves the pane as it is.
    m_application.reset();
    QList<ApplicationDetailItemModel> items;
    items.reserve(applications.size());
    for (const Application& application : applications)
        items.append(ApplicationDetailItemModel(application.propertyList().bundleName(), application));
    titleLabel()->setText(u"Multi selection ("_s + QString::number(items.size()) + u')');

    container.emptyStateViewController()->view()->hide();
    container.applicationDetailViewController()->collectionView()->show();
    container.applicationDetailViewController()->reload(items);
    container.generalInfoViewController()->view()->hide();
    container.computersViewController()->reload({});
    // Without cards the row has nothing to show, and its colour would fill the pane under the grid.
    container.computersViewController()->collectionView()->hide();
    container.generalActionsViewController()->view()->hide();
    container.historyViewController()->view()->hide();
}

// Clears every part that belongs to a selection, then tells the empty state why nothing shows and
// which folders are searched.
void DetailFeatureViewController::renderEmpty(const Empty& empty) {
    DetailContainerViewController& container = *m_containerViewController;
    m_application.reset();
    titleLabel()->setText(titleText(ProgramBundle::name(), ProgramBundle::version()));
    container.applicationDetailViewController()->reload({});
    container.applicationDetailViewController()->collectionView()->hide();
    container.generalInfoViewController()->view()->hide();
    container.generalActionsViewController()->view()->hide();
    container.historyViewController()->view()->hide();
    container.computersViewController()->reload({});
    container.computersViewController()->collectionView()->hide();

    // The folders as the user would type them: the home folder as "~".
    const QString home = m_folders.homeDirectory();
    // With the home folder /home/user, "/home/user/Apps" becomes "~/Apps", while "/home/username"
    // stays whole because the slash is part of the test. An empty home is caught first, as every
    // absolute path would otherwise match the lone slash.
    const auto shown = [&home](const QString& path) {
        if (home.isEmpty())
            return path;
        if (path == home)
            return u"~ (the home folder itself)"_s;
        return path.startsWith(home + u'/') ? u'~' + path.mid(home.size()) : path;
    };
    QStringList applicationFolders;
    // When the application folders cannot be determined, the list is left empty and the empty
    // state shows all the same.
    for (const QUrl& url : ApplicationController::applicationDirectories(m_folders).value_or(QList<QUrl>()))
        applicationFolders.append(shown(url.toLocalFile()));
    // These are texts for the user to read, not paths opened here, so the identifier in the second
    // one is shown as a placeholder.
    QStringList preferencesFolders{
        shown(m_folders.libraryDirectory() + u"/Preferences"_s),
        shown(m_folders.libraryDirectory() + u"/Containers/<identifier>/Data/Library/Preferences"_s)};
    if (const QString gnustep = m_folders.gnustepDefaultsDirectory(); !gnustep.isEmpty())
        preferencesFolders.append(shown(gnustep));

    EmptyStateViewController& emptyState = *container.emptyStateViewController();
    emptyState.setLookAgainAction([this] { reloadCatalogue(); });
    emptyState.configure(empty.reason, empty.query, applicationFolders, preferencesFolders);
    emptyState.view()->show();
}

// Makes one card for this computer and then one for each of m_machines, in their order. A computer
// with neither a synced copy nor a backup still gets its card.
QList<ComputerDetailItemModel> DetailFeatureViewController::computerCards(const Application& application,
                                                                          const QUrl& destination) const {
    QList<Machine> computers{m_machineController.machine()};
    computers.append(m_machines);
    QList<ComputerDetailItemModel> cards;
    cards.reserve(computers.size());
    const QString thisComputer = m_machineController.machine().name();
    for (const Machine& machine : std::as_const(computers)) {
        std::optional<QDateTime> backupDate =
            m_backupController.backupDate(application, machine, destination);
        // The computer's name, rather than its localized name, is the key for the sync look-up and
        // for telling this computer from the others.
        const bool synced = m_syncController.isSynced(application, machine.name());
        // Another computer's copy can replace this computer's file; this computer's own is the file.
        const bool offersRestore = machine.name() != thisComputer && (synced || backupDate);
        // The backup date is moved into the card, so offersRestore has to be worked out before
        // this line.
        cards.append(ComputerDetailItemModel(machine.localizedName(), Machine::displayName(machine.state()),
                                             std::move(backupDate), destination, machine, synced,
                                             offersRestore));
    }
    return cards;
}

// Fills the strip once, on the first render; the feedback button doubles as the mark that this is
// done. Later calls only set the delegate of the action buttons again.
void DetailFeatureViewController::rebuildTitlebar() {
    QWidget* titlebar = m_titlebarView.get();
    if (!m_feedbackButton) {
        SmallLabel* label = titleLabel();
        label->setParent(titlebar);
        label->setAlignment(Qt::AlignCenter);
        m_feedbackButton = new QPushButton(feedbackTitle);
        m_feedbackButton->setFont(SystemFont::regular(feedbackFontPoints));
        connect(m_feedbackButton, &QPushButton::clicked, this, &DetailFeatureViewController::newIssue);
        auto* buttonStack = new HStack;
        buttonStack->addArrangedSubview(m_feedbackButton);

        // Both in one cell: the title centred on the whole strip, the button at its trailing edge.
        auto* layout = new QGridLayout(titlebar);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(label, 0, 0, Qt::AlignCenter);
        auto* trailing = new QHBoxLayout;
        trailing->setContentsMargins(0, 0, feedbackTrailingInset, 0);
        trailing->addStretch(1);
        trailing->addWidget(buttonStack, 0, Qt::AlignVCenter);
        layout->addLayout(trailing, 0, 0);
        // Giving a widget a new parent hides it in Qt, so the label is shown again explicitly.
        label->show();
        buttonStack->show();
        m_feedbackButton->show();
        applyAppearance();
    }
    m_containerViewController->generalActionsViewController()->setDelegate(this);
}

// Without a destination nothing happens. A failure goes to the log only, and the pane is rendered
// and the catalogue reloaded either way, so both show what is really there.
void DetailFeatureViewController::didRequestBackup(const Application& application) {
    const std::optional<QUrl> destination = Settings(m_defaults).destination();
    if (!destination)
        return;
    if (auto backedUp = m_backupController.backup({application}, *destination); !backedUp)
        Log::write(u"Could not back up "_s + application.propertyList().bundleName() + u": "_s +
                   backedUp.error().description());
    // Rendering asks for each computer's backup date again, so the card shows a new backup without
    // waiting for the reload.
    render(Single{application});
    reloadCatalogue();
}

// Unlike a backup, this does not look at the destination first; an error from the sync controller
// is logged, and the pane is then refreshed as after a backup.
void DetailFeatureViewController::didRequestSync(const Application& application) {
    if (auto synced = m_syncController.sync(application); !synced)
        Log::write(u"Could not sync "_s + application.propertyList().bundleName() + u": "_s +
                   synced.error().description);
    render(Single{application});
    reloadCatalogue();
}

// Ends as didRequestSync does: the render reads each computer's synced state again, so a card
// gains or loses its badge by what the controller now reports, not by what was asked for.
void DetailFeatureViewController::didRequestUnsync(const Application& application) {
    if (auto unsynced = m_syncController.unsync(application); !unsynced)
        Log::write(u"Could not unsync "_s + application.propertyList().bundleName() + u": "_s +
                   unsynced.error().description);
    render(Single{application});
    reloadCatalogue();
}

// Reads the version before asking the user anything, so the confirmation is never opened for one
// that cannot be read. In that case the render reads the History row anew.
void DetailFeatureViewController::didRequestRestore(const Application& application,
                                                    const HistoryVersion& version) {
    const auto source = RestoreSource::version(m_history, application, version);
    if (!source) {
        Log::write(u"Could not read a version of "_s + application.propertyList().bundleName() + u": "_s +
                   source.error());
        render(Single{application});
        return;
    }
    // The callback holds its own copy of the application, since the parameter is only a reference
    // and may be gone by the time the flow calls back.
    m_restoreFlow->confirm(view()->window(), application, *source, RestoreFlow::Kind::restore,
                           [this, application] { restoreChanged(application); });
}

// An undo depends on what the preferences hold now, so the local content is read first and passed
// on to find the matching source.
void DetailFeatureViewController::didRequestUndo(const Application& application) {
    const auto local = PreferencesRestorer::localContent(application);
    // A failed local read is turned into the same kind of error as a failed look-up, so the one
    // branch below handles both.
    const auto source =
        local ? RestoreSource::undo(m_history, application, *local)
              : std::expected<RestoreSource, QString>(std::unexpected(local.error().description));
    if (!source) {
        Log::write(u"Could not undo for "_s + application.propertyList().bundleName() + u": "_s +
                   source.error());
        render(Single{application});
        return;
    }
    m_restoreFlow->confirm(view()->window(), application, *source, RestoreFlow::Kind::undo,
                           [this, application] { restoreChanged(application); });
}

// Takes its source in the same way as a restore but passes no callback, so nothing is rendered or
// reloaded after a comparison.
void DetailFeatureViewController::didRequestCompare(const Application& application,
                                                    const HistoryVersion& version) {
    const auto source = RestoreSource::version(m_history, application, version);
    if (!source) {
        Log::write(u"Could not read a version of "_s + application.propertyList().bundleName() + u": "_s +
                   source.error());
        render(Single{application});
        return;
    }
    m_restoreFlow->compare(view()->window(), application, *source);
}

void DetailFeatureViewController::didRequestRestoreFromComputer(const Application& application,
                                                                const Machine& machine,
                                                                RestoreSource::Copy copy) {
    // The destination is read from the settings again, as it may have changed since the card was
    // made; with none set the request is dropped.
    const std::optional<QUrl> destination = Settings(m_defaults).destination();
    if (!destination)
        return;
    // The copy is looked up by the computer's folder name. The source is not const because its
    // description is replaced below: a computer shown as Laptop gives "Laptop's synced copy" or
    // "Laptop's backup".
    auto source = RestoreSource::fromComputer(destination->toLocalFile(), application, machine.name(), copy);
    if (!source) {
        Log::write(u"Could not read "_s + machine.name() + u"'s copy of "_s +
                   application.propertyList().bundleName() + u": "_s + source.error());
        render(Single{application});
        return;
    }
    // Said by the name the card shows; the folder name stays in the history's reason.
    source->description = machine.localizedName() +
                          (copy == RestoreSource::Copy::synced ? u"'s synced copy"_s : u"'s backup"_s);
    m_restoreFlow->confirm(view()->window(), application, *source, RestoreFlow::Kind::restore,
                           [this, application] { restoreChanged(application); });
}

// A card knows its computer and the chosen copy but not the application, which comes from
// m_application. When no single application is shown, the request is dropped.
void DetailFeatureViewController::cardRequestedRestore(const Machine& machine, RestoreSource::Copy copy) {
    if (m_application)
        didRequestRestoreFromComputer(*m_application, machine, copy);
}

void DetailFeatureViewController::willDisplayItem(CollectionView& collectionView, CollectionViewItem& item,
                                                  int index) {
    Q_UNUSED(collectionView);
    Q_UNUSED(index);
    if (auto* card = qobject_cast<ComputerDetailItem*>(&item)) {
        // A card can be displayed many times, and the unique connection keeps one link per card;
        // without it a single choice would ask for the restore several times. Qt supports this
        // check for member functions, not for lambdas, so the slot is a method of its own.
        connect(card, &ComputerDetailItem::restoreRequested, this,
                &DetailFeatureViewController::cardRequestedRestore, Qt::UniqueConnection);
        // A render orders them at its end; the cards a scroll brings in, once after the row's layout pass.
        if (!m_rendering && !m_tabOrderQueued) {
            // The flag folds a burst into one pass: if a scroll brings in five cards, the first
            // queues applyTabOrder and the other four find the flag set.
            m_tabOrderQueued = true;
            QMetaObject::invokeMethod(this, &DetailFeatureViewController::applyTabOrder,
                                      Qt::QueuedConnection);
        }
    }
}

// The user may have selected another application during the restore, so the pane is rendered only
// if the bundle identifier still matches the one shown.
void DetailFeatureViewController::restoreChanged(const Application& application) {
    // What is on disk now, whatever the restore was meant to do.
    if (m_application &&
        m_application->propertyList().bundleIdentifier() == application.propertyList().bundleIdentifier())
        render(Single{*m_application});
    // While the flow is still busy the catalogue is left alone; only a call that finds it idle
    // reloads.
    if (!m_restoreFlow->isBusy())
        reloadCatalogue();
}

// When the application folders cannot be determined, nothing is loaded.
void DetailFeatureViewController::reloadCatalogue() {
    if (const auto directories = ApplicationController::applicationDirectories(m_folders))
        m_applicationController.load(*directories);
}

void DetailFeatureViewController::newIssue() {
    QDesktopServices::openUrl(issueReportUrl());
}

} // namespace quillory
