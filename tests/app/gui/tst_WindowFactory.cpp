// The factories build the main window and its panes on the controllers of one composition root.
#include "app/composition/DependencyContainer.h"
#include "app/gui/ViewControllerFactory.h"
#include "app/gui/WindowFactory.h"
#include "core/controllers/ApplicationController.h"
#include "core/controllers/BackupController.h"
#include "core/models/DestinationLayout.h"
#include "core/models/Settings.h"
#include "core/platform/NotificationCenter.h"
#include "core/platform/ProgramBundle.h"
#include "gui/features/detail/DestinationBannerViewController.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/EmptyStateViewController.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/detail/GeneralInfoViewController.h"
#include "gui/features/detail/HistoryViewController.h"
#include "gui/features/list/ListContainerViewController.h"
#include "gui/features/list/ListSearchViewController.h"
#include "gui/features/list/ListSortViewController.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/common/SearchField.h"
#include "gui/views/common/SegmentedControl.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/window/MainWindow.h"
#include "gui/views/window/SplitViewController.h"
#include "gui/views/window/SplitViewItem.h"
#include "gui/views/window/WindowController.h"
#include "support/BundleFixture.h"
#include "support/FakeSystem.h"

#include <QAccessible>
#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <QTest>
#include <memory>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Stands in for the folder dialog and answers as if the user had cancelled, so no test stops to
// wait for a choice.
class DeclinedChooser final : public DirectoryChooser {
public:
    // The answer comes inside the call itself: the completion has already run when chooseDirectory
    // returns, with no pass through the event loop.
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        completion(std::nullopt);
    }
};

// The catalogue goes to the list pane, as the launch coordinator hands it on.
class CatalogueToList final : public ApplicationControllerDelegate {
public:
    // Until loadCatalogue names a list pane there is nowhere to hand the catalogue, and a
    // catalogue that arrives then is dropped.
    void didLoadApplications(const QList<Application>& applications) override {
        if (m_list)
            m_list->reload(applications);
    }
    // Borrowed, not owned. loadCatalogue sets it to a pane of the test's own window, and the next
    // call of loadCatalogue replaces it.
    ListFeatureViewController* m_list = nullptr;
};

// A composition root on fakes of the outside world, over a home with two applications (or none) and a
// destination.
class Root final {
public:
    // Everything the root is to find is put in place before it is made: the applications' files,
    // the destination folder and the setting that names it. With false the home gets no
    // application, but the destination is there all the same.
    explicit Root(bool withApplications = true)
        : m_system({.settingsFile = u"defaults.plist"_s}), m_services{m_system.system(), m_notificationCenter,
                                                                      m_chooser} {
        if (withApplications) {
            install(u"com.example.paint"_s, u"Paint"_s);
            install(u"com.example.notes"_s, u"Notes"_s);
        }
        m_system.tree.makeDirectory(u"Cloud"_s);
        // A failure here or below ends the whole run with qFatal. QVERIFY would merely return from
        // the constructor, and the test would go on with a Root whose pointers are still null.
        if (!Settings(m_system.defaults).setDestination(destination()))
            qFatal("the destination could not be stored");
        auto made = DependencyContainer::make(m_services, DependencyContainer::Publication::publish);
        if (!made)
            qFatal("the root could not be built: %s", qPrintable(describe(made.error())));
        // The order from here on is fixed. Both factories are given a reference to the finished
        // root, and the window factory is also given the view controller factory, so that one has
        // to exist first.
        m_root = std::move(*made);
        m_viewControllerFactory =
            std::make_unique<ViewControllerFactory>(*m_root, m_services, m_layoutFactory);
        m_windowFactory =
            std::make_unique<WindowFactory>(*m_root, m_services, m_layoutFactory, *m_viewControllerFactory);
    }
    // The delegate is cleared before the root is torn down, so nothing the root does on its way
    // out can reach a list pane: the tests declare their window parts after the Root, and those
    // are destroyed first. The reset in the body also makes the root go before the factories,
    // which as members are destroyed after it.
    ~Root() {
        m_root->applicationController().setDelegate(nullptr);
        m_root.reset();
    }
    Q_DISABLE_COPY_MOVE(Root)

    void install(const QString& identifier, const QString& name) {
        // Writes the two halves of an application with preferences: for com.example.paint and
        // Paint, the bundle home/Applications/Paint.app and the file
        // home/Library/Preferences/com.example.paint.plist. The second is named after the
        // identifier, not the name. A test may also call this after the root is built, to add an
        // application later.
        BundleFixture::writeBundle(m_system.tree, u"home/Applications/"_s + name + u".app"_s,
                                   BundleFixture::infoPlist(identifier, name, u"1.0"_s, u"7"_s));
        m_system.tree.writeXmlPlist(u"home/Library/Preferences/"_s + identifier + u".plist"_s,
                                    BundleFixture::preferences());
    }
    // The fake dispatch and Qt's event loop are two separate queues, and draining one can fill the
    // other. So the dispatch runs dry, then Qt's pending events are handled, then the dispatch
    // runs again for whatever those events queued. Nothing waits for real time to pass.
    void settle() {
        m_system.dispatch.runUntilIdle();
        QCoreApplication::processEvents();
        m_system.dispatch.runUntilIdle();
    }
    // The real path on disk, which the tests use to prove that it is not what the user gets to
    // see.
    QString home() const { return m_system.tree.path(u"home"_s); }
    // The same folder the constructor made and stored as the destination. It lies beside the home
    // in the tree, not inside it.
    QUrl destination() const { return QUrl::fromLocalFile(m_system.tree.path(u"Cloud"_s)); }
    DependencyContainer& root() { return *m_root; }
    PlistUserDefaults& defaults() { return m_system.defaults; }
    ManualDispatch& dispatch() { return m_system.dispatch; }
    const ViewControllerFactory& viewControllerFactory() const { return *m_viewControllerFactory; }
    const WindowFactory& windowFactory() const { return *m_windowFactory; }
    const CollectionViewLayoutFactory& layoutFactory() const { return m_layoutFactory; }

    // The pane and the delegate are set before load is called, so the result has somewhere to go
    // whenever it arrives. The settle at the end lets queued work finish, which is why tests can
    // check the selection on the next line. The window must exist by then, since the list comes
    // from its parts.
    void loadCatalogue(ListFeatureViewController* list) {
        m_catalogueToList.m_list = list;
        m_root->applicationController().setDelegate(&m_catalogueToList);
        m_root->applicationController().load(
            ApplicationController::applicationDirectories(m_system.folders).value());
        settle();
    }

private:
    // The order of these members matters: C++ initialises them as declared, and m_services is
    // built from the three above it, so they must stay above it.
    FakeSystem m_system;
    NotificationCenter m_notificationCenter;
    DeclinedChooser m_chooser;
    PlatformServices m_services;
    CatalogueToList m_catalogueToList;
    // Null until the constructor's body has made the root; the two factories below are filled
    // after it for the same reason.
    std::unique_ptr<DependencyContainer> m_root;
    CollectionViewLayoutFactory m_layoutFactory;
    std::unique_ptr<ViewControllerFactory> m_viewControllerFactory;
    std::unique_ptr<WindowFactory> m_windowFactory;
};

// Every setting of two layouts, side by side.
QStringList settingsOf(const CollectionViewLayout& layout) {
    // Two layouts made by separate calls are different objects, so they are compared by value. As
    // a list of strings, a mismatch makes QCOMPARE print the index and both values. The insets are
    // joined as top, left, bottom, right, which is not the order of QMarginsF's constructor. A
    // setting added to the layout has to be added here too, or a difference in it goes unnoticed.
    const QMarginsF inset = layout.sectionInset();
    return {QString::number(static_cast<int>(layout.direction())),
            QString::number(layout.itemsPerRow()),
            QString::number(layout.itemsPerColumn()),
            QString::number(layout.itemHeight()),
            QString::number(layout.interitemSpacing()),
            QString::number(layout.lineSpacing()),
            u"%1 %2 %3 %4"_s.arg(inset.top()).arg(inset.left()).arg(inset.bottom()).arg(inset.right()),
            QString::number(layout.stickyHeaders()),
            QString::number(layout.stickyFooters())};
}

} // namespace

// Each test that needs a composition root builds its own, so no files, settings or selection carry
// over from one to the next. The usual order is Root, makeMainWindow, showWindow, loadCatalogue,
// and only then the checks. What the tests do share is process-wide: the animation duration and
// the application's palette.
class tst_WindowFactory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With animations at zero length a change in a collection view needs no waiting time, and the
    // tests can check its outcome straight away. The setting is static, so once for the whole run
    // is enough.
    void initTestCase() { CollectionView::setAnimationDuration(0); }

    // The name is the bundle's name followed by MainWindow, so Other gives OtherMainWindow. A null
    // name gives the same result as Quillory, so a program without a name still finds its stored
    // frame under the usual key.
    void frameAutosaveName_data() {
        QTest::addColumn<QString>("bundleName");
        QTest::addColumn<QString>("name");
        QTest::addRow("the program's name") << u"Quillory"_s << u"QuilloryMainWindow"_s;
        QTest::addRow("no name") << QString() << u"QuilloryMainWindow"_s;
        QTest::addRow("another name") << u"Other"_s << u"OtherMainWindow"_s;
    }
    void frameAutosaveName() {
        QFETCH(QString, bundleName);
        QFETCH(QString, name);
        QCOMPARE(WindowFactory::frameAutosaveName(bundleName), name);
    }

    void theListPaneIsExactly225WideBesideADetailPaneOfAtLeast320() {
        Root root;
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        QVERIFY(parts.windowController && parts.listFeatureViewController &&
                parts.detailFeatureViewController);
        // The order is part of the check: the list pane is item 0 and the detail pane item 1.
        const QList<SplitViewItem*> items = parts.windowController->splitViewController()->splitViewItems();
        QCOMPARE(items.size(), 2);
        SplitViewItem* list = items.at(0);
        SplitViewItem* detail = items.at(1);
        QCOMPARE(list->viewController(), parts.listFeatureViewController);
        QCOMPARE(detail->viewController(), parts.detailFeatureViewController);
        // This is a priority, not a width, although the number is the same. The width is held by
        // the equal minimum and maximum below.
        QCOMPARE(list->holdingPriority(), 225.0F);
        QCOMPARE(list->minimumThickness(), 225);
        QCOMPARE(list->maximumThickness(), 225);
        QVERIFY(list->canCollapse());
        QCOMPARE(detail->minimumThickness(), 320);
        QCOMPARE(detail->maximumThickness(), SplitViewItem::unlimitedThickness);
        QVERIFY(!detail->canCollapse());

        QCOMPARE(parts.windowController->frameAutosaveName(), u"QuilloryMainWindow"_s);
        MainWindow* window = parts.windowController->window();
        // The frame is already in the defaults once the window has been made, before it is first
        // shown or moved.
        QVERIFY(root.defaults().string(MainWindow::frameDefaultsKey(u"QuilloryMainWindow"_s)).has_value());
        // A new window is not shown until someone asks.
        QVERIFY(!window->isVisible());

        window->resize(1000, 600);
        parts.windowController->showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The two minimums add up to 225 + 320 = 545, so all three widths leave room for both
        // panes. At 800 the detail pane can have at most 575. The sizes go up and then down, so
        // the list is seen neither to grow with the window nor to shrink with it, and the events
        // are processed each time so the new layout is in place before it is measured.
        for (const int width : {1000, 1400, 800}) {
            window->resize(width, 600);
            QCoreApplication::processEvents();
            QCOMPARE(parts.listFeatureViewController->view()->width(), 225);
            QVERIFY(parts.detailFeatureViewController->view()->width() >= 320);
        }
        // The title bar is a child of the split view, not of the detail pane whose controller
        // provides it.
        QCOMPARE(parts.detailFeatureViewController->titlebarView()->parentWidget(),
                 parts.windowController->splitViewController()->view());
    }

    void theListTellsTheDetailPaneWhatIsSelected() {
        Root root;
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        parts.windowController->window()->resize(1000, 600);
        parts.windowController->showWindow();
        // Before the catalogue arrives there is no selection, which shows that the application
        // found below came through the list.
        QVERIFY(!parts.detailFeatureViewController->application());

        root.loadCatalogue(parts.listFeatureViewController);
        // The first row by name.
        QVERIFY(parts.detailFeatureViewController->application());
        // Paint was installed first, so Notes at the top shows that the list sorts by name rather
        // than by the order of installation.
        QCOMPARE(parts.detailFeatureViewController->application()->propertyList().bundleName(), u"Notes"_s);
        GeneralInfoViewController* info =
            parts.detailFeatureViewController->containerViewController()->generalInfoViewController();
        QCOMPARE(info->application(), parts.detailFeatureViewController->application());
    }

    // With nothing selected the pane says why, under its title bar, and offers nothing to back up or sync.
    void aHomeWithoutApplicationsShowsTheEmptyStateAndLooksAgain() {
        Root root(false);
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        parts.windowController->window()->resize(1000, 600);
        parts.windowController->showWindow();
        root.loadCatalogue(parts.listFeatureViewController);
        DetailFeatureViewController* detail = parts.detailFeatureViewController;
        DetailContainerViewController* container = detail->containerViewController();
        EmptyStateViewController* empty = container->emptyStateViewController();

        QVERIFY(!detail->application());
        QVERIFY(empty->view()->isVisible());
        QCOMPARE(empty->reason(), EmptyStateViewController::Reason::noApplications);
        QCOMPARE(empty->titleLabel()->text(), u"No applications with preferences yet"_s);
        QVERIFY(!container->generalActionsViewController()->view()->isVisible());
        QVERIFY(!container->generalInfoViewController()->view()->isVisible());
        // The title bar is there: the version and Feedback.
        QCOMPARE(detail->titleLabel()->text(),
                 DetailFeatureViewController::titleText(ProgramBundle::name(), ProgramBundle::version()));
        // The pointer is tested first because the title bar has no widgets before the pane is
        // first filled.
        QVERIFY(detail->feedbackButton() && detail->feedbackButton()->isVisible());
        // Where it looked, with the home folder as "~".
        const QString lookedFor = empty->lookedForLabel()->text();
        // The line breaks and the four spaces are part of the match: the folder must stand on an
        // indented line of its own, not merely occur somewhere in the text.
        QVERIFY2(lookedFor.contains(u"\n    ~/Applications\n"_s), qPrintable(lookedFor));
        QVERIFY2(lookedFor.contains(u"\n    ~/Library/Preferences\n"_s), qPrintable(lookedFor));
        QVERIFY(lookedFor.contains(u".app"_s));
        QVERIFY(!lookedFor.contains(root.home()));
        QVERIFY(empty->lookAgainButton()->isVisible());

        // An application that saved its preferences meanwhile is found by "Look Again".
        root.install(u"com.example.paint"_s, u"Paint"_s);
        // No second loadCatalogue is needed: the delegate set by the first is still in place. The
        // click may only queue work, so settle has to run before the selection is checked.
        empty->lookAgainButton()->click();
        root.settle();
        QVERIFY(detail->application());
        QCOMPARE(detail->application()->propertyList().bundleName(), u"Paint"_s);
        QVERIFY(!empty->view()->isVisible());
        QVERIFY(container->generalActionsViewController()->backupButton()->isVisible());
    }

    // Mended: the pane used to keep the last application, with working buttons, under an empty result.
    void aSearchWithoutResultShowsTheEmptyStateAndEscBringsTheListBack() {
        Root root;
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        parts.windowController->window()->resize(1000, 600);
        parts.windowController->showWindow();
        root.loadCatalogue(parts.listFeatureViewController);
        DetailFeatureViewController* detail = parts.detailFeatureViewController;
        DetailContainerViewController* container = detail->containerViewController();
        EmptyStateViewController* empty = container->emptyStateViewController();
        QVERIFY(detail->application());
        QVERIFY(!empty->view()->isVisible());

        SearchField* field =
            parts.listFeatureViewController->containerViewController().searchViewController().searchField();
        field->setFocus();
        // There is no settle between the typing and the checks: the search must take effect within
        // the key events themselves. The same holds for Escape further down.
        QTest::keyClicks(field, u"zzz"_s);
        QVERIFY(!detail->application());
        QVERIFY(empty->view()->isVisible());
        QCOMPARE(empty->reason(), EmptyStateViewController::Reason::noSearchResult);
        QCOMPARE(empty->titleLabel()->text(), u"No application matches “zzz”"_s);
        // Looking again is offered when the home holds no applications, not when a search merely
        // hides them.
        QVERIFY(!empty->lookAgainButton()->isVisible());
        QVERIFY(!container->generalActionsViewController()->view()->isVisible());
        QVERIFY(!container->computersViewController()->collectionView()->isVisible());

        // Rendering again, as a change of activity does, brings no application back.
        detail->render(DetailFeatureViewController::Empty{});
        QVERIFY(!detail->application());

        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(detail->application());
        QVERIFY(!empty->view()->isVisible());
        QVERIFY(container->generalActionsViewController()->view()->isVisible());
    }

    // Tab: search, sort, list, then the pane's actions, then Feedback; every stop named. Space on Backup or
    // Sync rebuilds the buttons, and the focus stays on the one pressed; the order is the same after it.
    void tabVisitsTheControlsInOrderAndSpaceKeepsTheFocus() {
        Root root;
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        MainWindow* window = parts.windowController->window();
        window->resize(1000, 600);
        parts.windowController->showWindow();
        window->activateWindow();
        // Key focus needs an active window. Without this wait QApplication::focusWidget() could be
        // null, and the key clicks below would have no target.
        QVERIFY(QTest::qWaitForWindowActive(window));
        root.loadCatalogue(parts.listFeatureViewController);
        DetailFeatureViewController* detail = parts.detailFeatureViewController;
        GeneralActionsViewController* actions =
            detail->containerViewController()->generalActionsViewController();
        SearchField* field =
            parts.listFeatureViewController->containerViewController().searchViewController().searchField();
        QWidget* sort = parts.listFeatureViewController->containerViewController()
                            .sortViewController()
                            .segmentedControl();
        QWidget* list = parts.listFeatureViewController->collectionView();
        const QList<QWidget*> expected{
            field, sort, list, actions->backupButton(), actions->syncButton(), detail->feedbackButton()};
        // Starts at the search field and presses Tab once for each expected control. Six controls
        // give seven stops, the start and six moves, and the seventh must be the search field
        // again. That proves both the order and that the circle closes without an extra stop. The
        // key goes to whatever has the focus, not to a widget chosen beforehand.
        const auto tour = [&] {
            field->setFocus(Qt::TabFocusReason);
            QList<QWidget*> stops{QApplication::focusWidget()};
            for (qsizetype step = 1; step <= expected.size(); ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                stops.append(QApplication::focusWidget());
            }
            return stops;
        };
        QCOMPARE(tour(), expected + QList<QWidget*>{field});
        for (QWidget* stop : expected) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(stop);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
                     stop->metaObject()->className());
        }

        actions->backupButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(actions->backupButton(), Qt::Key_Space);
        // The button is asked for again after the key press, since the press may have put a new
        // one in its place; the focus must be on the one that is there now.
        QCOMPARE(QApplication::focusWidget(), actions->backupButton());
        // The new rows show once the loop has laid them out, as they do between two key presses.
        QCoreApplication::processEvents();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), actions->syncButton());
        QTest::keyClick(actions->syncButton(), Qt::Key_Space);
        // The changed text shows that Space really pressed the button, and did not just leave the
        // focus where it was.
        QCOMPARE(actions->syncButton()->text(), u"Unsync"_s);
        QCOMPARE(QApplication::focusWidget(), actions->syncButton());
        QCoreApplication::processEvents();

        // The list is built afresh rather than reusing expected, which holds the pointers from
        // before the buttons were rebuilt.
        const QList<QWidget*> again{
            field, sort, list, actions->backupButton(), actions->syncButton(), detail->feedbackButton(),
            field};
        QCOMPARE(tour(), again);
    }

    void theDetailPaneWorksOnTheRootsControllersAndSettings() {
        Root root;
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        parts.windowController->showWindow();
        root.loadCatalogue(parts.listFeatureViewController);
        DetailFeatureViewController* detail = parts.detailFeatureViewController;
        // A copy, so the checks below keep comparing against the same application whatever the
        // pane does to its own after the backup.
        const Application notes = *detail->application();

        detail->didRequestBackup(notes);
        // The path is worked out independently of the pane, from the stored destination, the
        // computer's folder studio and the preference file's name. A pane working on another
        // destination or another computer would leave this file missing.
        const QString backup =
            DestinationLayout(root.destination().toLocalFile())
                .backupFile(u"studio"_s, PreferenceKind::library, u"com.example.notes.plist"_s);
        QVERIFY(QFileInfo(backup).isFile());
        QVERIFY(root.root().backupController().backupDate(notes, root.root().machineController().machine(),
                                                          root.destination()));
        // The colour is read from the button after the backup, so the pane must have drawn itself
        // again without being asked to.
        QCOMPARE(detail->containerViewController()
                     ->generalActionsViewController()
                     ->backupButton()
                     ->backgroundColor(),
                 NamedColor::color(u"Green"_s));
        // The computers row holds the root's own computer, published by the root.
        const auto& cards =
            detail->containerViewController()->computersViewController()->dataSource().models();
        QCOMPARE(cards.size(), 1);
        QCOMPARE(cards.first().machine(), root.root().machineController().machine());
        QCOMPARE(cards.first().title(), u"Studio"_s);
    }

    void theDetailPaneFollowsThePaletteInTheWindow() {
        Root root;
        WindowFactory::MainWindowParts parts = root.windowFactory().makeMainWindow();
        parts.windowController->showWindow();
        root.loadCatalogue(parts.listFeatureViewController);
        auto* pane = qobject_cast<QScrollArea*>(parts.detailFeatureViewController->view());
        QVERIFY(pane);
        // Reads the colour for the role the viewport itself uses as its background, so the check
        // follows what is painted even if the pane uses a role other than Window.
        const auto paneColour = [&] {
            return pane->viewport()->palette().color(pane->viewport()->backgroundRole());
        };
        // Kept to build both test palettes from and to put back at the end, because the palette
        // belongs to the whole application and would otherwise reach the tests that follow.
        const QPalette original = QApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        QCOMPARE(paneColour(), QColor(0x2B, 0x2B, 0x2E));
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
        QApplication::setPalette(light);
        QCoreApplication::processEvents();
        // The two cases differ on purpose: on a dark palette the pane takes the window's colour as
        // it is, while on the light one, with a window of 0xEFEFEF, it is plain white.
        QCOMPARE(paneColour(), QColor(Qt::white));
        QApplication::setPalette(original);
    }

    void theDetailPaneIsBuiltInItsOrder() {
        Root root;
        std::unique_ptr<DetailFeatureViewController> detail =
            root.viewControllerFactory().makeDetailFeature();
        DetailContainerViewController* container = detail->containerViewController();
        // The result is dropped; the call is there so that the view is made before the stack is
        // read. No window is involved in this test.
        detail->view();
        QCOMPARE(container->stackedViewControllers(),
                 QList<ViewController*>(
                     {container->destinationBannerViewController(), container->emptyStateViewController(),
                      container->applicationDetailViewController(), container->generalInfoViewController(),
                      container->generalActionsViewController(), container->historyViewController(),
                      container->computersViewController()}));
        QCOMPARE(container->insets(container->emptyStateViewController()), QMargins());
        // QMargins takes left, top, right, bottom: 30 at both sides and 15 below. With the 15
        // above the general information that follows, the two sections stand 30 apart.
        QCOMPARE(container->insets(container->applicationDetailViewController()), QMargins(30, 0, 30, 15));
        QCOMPARE(container->insets(container->generalInfoViewController()), QMargins(30, 15, 30, 0));
        QCOMPARE(container->insets(container->generalActionsViewController()), QMargins());
        QCOMPARE(container->insets(container->computersViewController()), QMargins());

        QCOMPARE(container->computersViewController()->title(), u"Computers"_s);
        QCOMPARE(container->computersViewController()->dataSource().title(), std::optional(u"Computers"_s));
        QCOMPARE(settingsOf(container->computersViewController()->layout()),
                 settingsOf(*root.layoutFactory().computersLayout()));
        QVERIFY(container->applicationDetailViewController()->title().isEmpty());
        // A section without a title gives its data source no title at all, rather than an empty
        // one.
        QCOMPARE(container->applicationDetailViewController()->dataSource().title(), std::nullopt);
        QCOMPARE(settingsOf(container->applicationDetailViewController()->layout()),
                 settingsOf(*root.layoutFactory().applicationDetailLayout()));

        // Empty until the first selection: no application, no other computers, no title.
        QVERIFY(!detail->application());
        QVERIFY(detail->machines().isEmpty());
        QVERIFY(detail->titlebarView()->findChildren<QWidget*>().isEmpty());
        // The root's own computer is published by now, yet its card appears only once an
        // application is selected.
        QCOMPARE(container->computersViewController()->dataSource().models().size(), 0);
    }
};

// The tests create widgets, so they need the QApplication that this macro sets up; the variant
// without a GUI would not do here.
QTEST_MAIN(tst_WindowFactory)
#include "tst_WindowFactory.moc"
