// The detail pane on the real controllers of computers that share one generated destination: what it shows
// for an application is what lies on disk, before and after its three actions.
#include "core/controllers/BackupController.h"
#include "core/controllers/DestinationFolder.h"
#include "core/controllers/PreferencesRestorer.h"
#include "core/controllers/ShellController.h"
#include "core/models/DestinationLayout.h"
#include "core/models/Settings.h"
#include "core/platform/FileSystem.h"
#include "core/platform/ProgramBundle.h"
#include "gui/features/detail/ApplicationDetailItem.h"
#include "gui/features/detail/ComputerDetailItem.h"
#include "gui/features/detail/DestinationBannerViewController.h"
#include "gui/features/detail/DetailContainerViewController.h"
#include "gui/features/detail/DetailFeatureViewController.h"
#include "gui/features/detail/ElidingLabel.h"
#include "gui/features/detail/GeneralActionsViewController.h"
#include "gui/features/detail/GeneralInfoViewController.h"
#include "gui/features/detail/HistoryViewController.h"
#include "gui/features/detail/RestoreFlow.h"
#include "gui/views/collection/CollectionViewLayoutFactory.h"
#include "gui/views/collection/OverlayScrollBar.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/style/NamedColor.h"
#include "plist/PropertyListWriter.h"
#include "support/BundleFixture.h"
#include "support/ImageFixture.h"
#include "support/SyncFixture.h"
#include "support/TemporaryTree.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Bundle identifiers shared by the tests. Each notes value has to agree with notesFile, which is
// the same identifier followed by ".plist": the tests install and sync by identifier but look for
// backups, synced copies and obstacles on disk by that file name.
const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
const QString notesFile = u"com.example.notes.plist"_s;

// Builds an XML property list holding the single key Theme. The restore tests plant it as a kept
// version, a synced copy or a backup, and later compare the preferences file with it byte for
// byte, so the format chosen here is part of what they expect and not just the value.
QByteArray themed(const QString& theme) {
    return PropertyListWriter::write(PlistValue::Dictionary{{u"Theme"_s, theme}}, PropertyListFormat::xml);
}

// Reads the whole file, or returns a marker text when it cannot be opened. With the marker a
// missing file does not compare equal to an empty one, and a failed comparison prints what
// happened.
QByteArray fileContents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Plays a user who cancels the folder chooser. The completion runs before chooseDirectory returns
// and carries no address, so the destination setting stays what it was; the count is raised first
// and tells a test that the chooser was really reached.
class DeclinedChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        ++m_asked;
        completion(std::nullopt);
    }
    int m_asked = 0;
};

// Keeps every catalogue the application controller hands its delegate, in order of arrival. The
// length of the list is therefore the number of reloads so far, and an entry shows which
// applications that reload found.
class CatalogueRecorder final : public ApplicationControllerDelegate {
public:
    void didLoadApplications(const QList<Application>& applications) override {
        m_catalogues.append(applications);
    }
    QList<QList<Application>> m_catalogues;
};

// Records the addresses the pane asks the desktop to open, instead of opening them.
class OpenedUrls final : public QObject {
    Q_OBJECT

public:
    // Takes over the three schemes for the whole process. Qt calls the handler by the name given
    // here, so "open" has to remain a slot that takes one QUrl; a renamed slot would still compile
    // and then record nothing.
    OpenedUrls() {
        for (const QString& scheme : {u"file"_s, u"https"_s, u"http"_s})
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // The handlers belong to the process and not to this object's scope, so they are removed here,
    // or later tests would run with an address handler they did not ask for.
    ~OpenedUrls() override {
        for (const QString& scheme : {u"file"_s, u"https"_s, u"http"_s})
            QDesktopServices::unsetUrlHandler(scheme);
    }
    Q_DISABLE_COPY_MOVE(OpenedUrls)

    QList<QUrl> m_urls;

public Q_SLOTS:
    void open(const QUrl& url) { m_urls.append(url); }
};

// Sets the time that the pane is expected to show as a date. QFile can change the time of an open
// file only, and ReadWrite opens it without truncating, so the contents survive. Call it after the
// last write, because writing sets the time again. False means that the file could not be opened
// or its time not set.
bool setModificationTime(const QString& path, const QDateTime& when) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The detail pane of one computer of a SyncFixture, built as the view-controller factory builds it, on that
// computer's own controllers, with a backup controller for it and the shared destination as its setting.
bool showsGenericComputer(ComputerDetailItem& card) {
    // The picture is loaded from the application's resources. If it were missing there, two null
    // images could compare equal and the check would pass for a card that shows nothing, hence the
    // test for null below.
    const QImage generic(u":/icons/GenericComputer.png"_s);
    const QImage shown = card.iconView()->image();
    // QImage treats images of different pixel formats as unequal even when they look the same, so
    // both are brought to one format first. Size and every pixel must then match.
    return !generic.isNull() &&
           shown.convertToFormat(QImage::Format_ARGB32) == generic.convertToFormat(QImage::Format_ARGB32);
}

// Joins a real detail pane to one computer of a fixture and gives the tests short ways to drive
// and inspect it. A test prepares the disk, builds this, calls show, presses buttons, and then
// compares the views with the disk. It holds references to the fixture and the computer, so both
// must outlive it.
class DetailPane final {
public:
    // The backup controller, the chooser and the restorer are made here, while the other
    // controllers are the computer's own, so a test that syncs or publishes through the computer
    // changes the same state that the pane reads. With withDestination false the setting is left
    // untouched, for the case of a user who has not chosen a folder.
    DetailPane(SyncFixture& fixture, SyncFixture::Computer& computer, bool withDestination = true)
        : m_fixture(fixture), m_computer(computer),
          m_backupController(computer.machines(), computer.notificationController(), m_chooser),
          m_restorer({computer.operations(), computer.operationFactory(), computer.workspace(),
                      fixture.dispatch(), computer.history()}) {
        if (withDestination)
            QVERIFY(Settings(computer.defaults()).setDestination(destination()));
        // Reloads of the catalogue reach the recorder from here on, so the tests count those that
        // follow the building of the pane.
        computer.applicationController().setDelegate(&m_catalogues);
        const CollectionViewLayoutFactory layouts;
        // The title given to the computers row becomes both its 40 pixel header and the name that
        // assistive technology reads. The applications grid gets no title, and its header height
        // is therefore expected to be zero.
        auto* container = new DetailContainerViewController(
            new GeneralActionsViewController, new GeneralInfoViewController,
            new ComputerDetailItemViewController(u"Computers"_s, layouts.computersLayout(), computer.icons()),
            new ApplicationDetailItemViewController(std::nullopt, layouts.applicationDetailLayout(),
                                                    computer.icons()));
        m_pane = std::make_unique<DetailFeatureViewController>(
            DetailFeatureViewController::Dependencies{
                computer.applicationController(), m_backupController, computer.icons(), computer.machines(),
                computer.engine(), computer.defaults(), computer.folders(), computer.history(), m_restorer,
                m_fixture.dispatch()},
            container);
        // The size is part of the expectations. The width lets three cards overflow a row that
        // fits 2.25 of them, and the height leaves room under the cards, where one test looks at
        // the colour. The view is shown because isVisible is false for a child of a hidden window.
        m_pane->view()->resize(900, 1000);
        m_pane->view()->show();
    }

    // The shared folder's address, whether or not it was stored as this computer's setting.
    QUrl destination() const { return QUrl::fromLocalFile(m_fixture.destination()); }
    DetailFeatureViewController& pane() { return *m_pane; }
    BackupController& backupController() { return m_backupController; }
    int chooserAsked() const { return m_chooser.m_asked; }
    DestinationBannerViewController& banner() {
        return *m_pane->containerViewController()->destinationBannerViewController();
    }
    const QList<QList<Application>>& catalogues() const { return m_catalogues.m_catalogues; }

    // A render makes new buttons here, so a button pointer taken before a press or a show should
    // be fetched again afterwards. One test relies on the opposite as well: the same pointer after
    // a press proves that no render took place.
    GeneralActionsViewController& actions() {
        return *m_pane->containerViewController()->generalActionsViewController();
    }
    GeneralInfoViewController& info() {
        return *m_pane->containerViewController()->generalInfoViewController();
    }
    ComputerDetailItemViewController& computers() {
        return *m_pane->containerViewController()->computersViewController();
    }
    HistoryViewController& history() { return *m_pane->containerViewController()->historyViewController(); }
    ApplicationDetailItemViewController& applicationGrid() {
        return *m_pane->containerViewController()->applicationDetailViewController();
    }

    // Selects one application as the sidebar would and waits for the result. The application is
    // fetched from the computer on each call, and selecting the one already shown renders it
    // again; tests use that after they have changed something on disk. To pass an application with
    // altered flags, call didSelectApplications directly.
    void show(const QString& identifier) {
        m_pane->didSelectApplications({m_computer.application(identifier)});
        settle();
    }
    // Lets the views lay out and the icons arrive.
    void settle() {
        // Handling events can put work on the fixture's dispatch, and running that work can post
        // new events. A single pass would stop in the middle of such a chain, so the two are
        // alternated three times.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::processEvents();
            m_fixture.run();
        }
    }

    // The texts of one row of the actions grid, from the button on.
    QStringList actionRow(int row) {
        QStringList texts;
        QGridLayout* grid = actions().gridLayout();
        QLayoutItem* previous = nullptr;
        for (int column = 0; column < grid->columnCount(); ++column) {
            // A cell spanning several columns answers for each of them.
            QLayoutItem* item = grid->itemAtPosition(row, column);
            // Comparing with the previous item is enough, since a cell that spans columns occupies
            // neighbouring ones. A label over two columns is returned twice by itemAtPosition and
            // yields one text. A row without widgets gives an empty list, which the tests use to
            // say that a row is absent.
            if (!item || !item->widget() || item == previous)
                continue;
            previous = item;
            if (auto* button = qobject_cast<QAbstractButton*>(item->widget()))
                texts.append(button->text());
            else if (auto* label = qobject_cast<QLabel*>(item->widget()))
                texts.append(label->text());
        }
        return texts;
    }

    // Presses a button as assistive technology does, and waits for the click it sets off.
    static void press(QAbstractButton* button) {
        QVERIFY(button);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible && accessible->actionInterface());
        // A plain push button is required. The Restore button on a computer's card has the role
        // ButtonMenu, so tests open its menu or trigger its actions instead of calling this.
        QCOMPARE(accessible->role(), QAccessible::Button);
        // The spy must exist before the action is started, or the click could be missed. Slots run
        // in the order in which they were connected, so the spy counts the click after the
        // handlers that were connected when the button was made have returned; tests can look at
        // the disk right after a press.
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // For a push button Qt performs the press action as an animated click, whose signal comes
        // a little later, so the count is polled while events are processed.
        QTRY_COMPARE(clicked.size(), 1);
    }

    // The confirmation or comparison open over the pane; the test fails without one.
    DifferenceDialog* dialog() {
        DifferenceDialog* open = m_pane->restoreFlow().openDialog();
        // Callers use the returned pointer at once. A failed QVERIFY would leave only this
        // function, so the run is ended here instead of going on to a null pointer.
        if (!open)
            qFatal("no dialog is open");
        return open;
    }
    // Each row of the dialog's table: key, change, now, after.
    static QList<QStringList> rows(const DifferenceDialog& dialog) {
        // Reads the table as plain texts, so a whole difference can be compared in one statement.
        // Each cell needs an item, also a blank one: an added key has an empty third text, because
        // there is no value now, and a removed key an empty fourth.
        QList<QStringList> rows;
        for (int row = 0; row < dialog.table()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < dialog.table()->columnCount(); ++column)
                cells.append(dialog.table()->item(row, column)->text());
            rows.append(cells);
        }
        return rows;
    }
    // Lets a confirmed restore run to its end: the quit's waits, the replace, the restart.
    void finishRestore() {
        // Five rounds of five seconds let 25 seconds pass on the fixture's clock, with events
        // handled before each round so that one step of the restore can start the next. Tests that
        // decline a restore call this too, to give anything wrongly started the time to show
        // itself.
        for (int round = 0; round < 5; ++round) {
            QCoreApplication::processEvents();
            m_fixture.run(std::chrono::seconds(5));
        }
        settle();
    }

    // Null when the row has not made that card yet, which happens for cards far outside the
    // visible part. Index 0 is this computer, and the others follow in the order passed to
    // setMachines.
    ComputerDetailItem* card(int index) {
        return qobject_cast<ComputerDetailItem*>(computers().collectionView()->itemAt(index));
    }

private:
    SyncFixture& m_fixture;
    SyncFixture::Computer& m_computer;
    // Members are constructed in the order of declaration, and the backup controller is given the
    // chooser, so the chooser has to stand before it.
    DeclinedChooser m_chooser;
    BackupController m_backupController;
    PreferencesRestorer m_restorer;
    CatalogueRecorder m_catalogues;
    // Declared last and so destroyed first: the pane uses the backup controller and the restorer
    // above, and these must still exist while it is torn down.
    std::unique_ptr<DetailFeatureViewController> m_pane;
};

// Every computer's record and icon in the destination, and the others' records read by `reader`.
void publishAll(SyncFixture& fixture, std::initializer_list<SyncFixture::Computer*> computers,
                SyncFixture::Computer& reader) {
    const QUrl destination = QUrl::fromLocalFile(fixture.destination());
    for (SyncFixture::Computer* computer : computers) {
        // Each computer gets the setting, also those for which no pane is ever built, since
        // publishing and syncing go through their own controllers.
        QVERIFY(Settings(computer->defaults()).setDestination(destination));
        QVERIFY(computer->machines().publish(destination).has_value());
    }
    // The reader looks only after all have published, or it would miss the ones that come later in
    // the list. Its otherMachines then leaves itself out: of three computers published it lists
    // two. The pane does not learn of them from this; a test hands them over with setMachines.
    QVERIFY(reader.machines().refreshOtherMachines().has_value());
}

} // namespace

// Each test builds its own SyncFixture and so starts from a fresh destination and fresh computers.
// What the tests do share belongs to the process: the animation duration, the application palette,
// the address handlers and the time zone. A test that changes the palette puts the original back
// at its end.
class tst_DetailFeature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without animation a card's frame is final as soon as the layout has run, so positions and
    // visibility can be compared after settle without waiting for a movement to end.
    void initTestCase() { CollectionView::setAnimationDuration(0); }

    // The title bar.

    void titleText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::addRow("name and version") << u"Quillory"_s << u"1.2"_s << u"Quillory 1.2-alpha"_s;
        // A missing version is shown as 0.0.0, so the title keeps its shape: name, space, version,
        // suffix.
        QTest::addRow("no version") << u"Quillory"_s << QString() << u"Quillory 0.0.0-alpha"_s;
        // A missing name is not replaced. The separating space stays, and the expected title
        // therefore begins with one.
        QTest::addRow("no name") << QString() << u"1.2"_s << u" 1.2-alpha"_s;
    }
    void titleText() {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, title);
        QCOMPARE(DetailFeatureViewController::titleText(name, version), title);
    }

    void theTitleBarIsEmptyUntilTheFirstRenderAndFeedbackOpensTheIssuePage() {
        SyncFixture fixture;
        fixture.a().install(notes, u"Notes"_s);
        DetailPane detail(fixture, fixture.a());
        QWidget* titlebar = detail.pane().titlebarView();
        // Building and showing the pane does not fill the title bar; the first selection does.
        // Should the constructor begin to render, this line fails.
        QVERIFY(titlebar->findChildren<QWidget*>().isEmpty());
        QVERIFY(!detail.pane().application());

        detail.show(notes);
        QCOMPARE(detail.pane().titleLabel()->text(),
                 DetailFeatureViewController::titleText(ProgramBundle::name(), ProgramBundle::version()));
        // The first comparison shows that the label goes through titleText with the bundle's
        // values; this one fixes the finished text, so an error inside titleText, or a bundle
        // version that differs from the build's, cannot cancel itself out.
        QCOMPARE(detail.pane().titleLabel()->text(),
                 u"Quillory "_s + QStringLiteral(QUILLORY_VERSION) + u"-alpha"_s);
        QCOMPARE(detail.pane().titleLabel()->parentWidget(), titlebar);
        QCOMPARE(detail.pane().feedbackButton()->text(), u"Feedback"_s);
        QVERIFY(titlebar->isAncestorOf(detail.pane().feedbackButton()));

        // Registered before the press, because otherwise the button would open a real browser on
        // the machine that runs the tests.
        OpenedUrls opened;
        DetailPane::press(detail.pane().feedbackButton());
        QCOMPARE(opened.m_urls, QList<QUrl>{DetailFeatureViewController::issueReportUrl()});
        QVERIFY(opened.m_urls.first().isValid());
        QCOMPARE(opened.m_urls.first().scheme(), u"https"_s);
    }

    // The destination folder gone (a drive not mounted): a banner above the pane says where it was and
    // "Choose another…" opens the folder chooser; Backup does not make the folder again; once it is back,
    // the next render drops the banner.
    void aMissingDestinationShowsABannerThatOffersAnother() {
        SyncFixture fixture;
        fixture.a().install(notes, u"Notes"_s);
        DetailPane detail(fixture, fixture.a());
        detail.show(notes);
        QVERIFY(!detail.banner().view()->isVisible());

        const QString destination = fixture.destination();
        const QString moved = destination + u"-moved"_s;
        // Renaming the folder stands for an unmounted drive: the setting still names the old path,
        // but nothing is there. The contents are kept for the second half of the test, which moves
        // them back.
        QVERIFY(QDir().rename(destination, moved));
        // The pane looks for the folder when it renders, so the change on disk shows only after
        // another selection.
        detail.show(notes);
        QVERIFY(detail.banner().view()->isVisible());
        QCOMPARE(detail.banner().messageLabel()->text(), DestinationFolder::missingDescription(destination));
        DetailPane::press(detail.banner().chooseAnotherButton());
        // The chooser declines, so the setting keeps naming the missing folder. That is why the
        // banner is still expected after the press on Backup.
        QCOMPARE(detail.chooserAsked(), 1);
        DetailPane::press(detail.actions().backupButton());
        detail.settle();
        // If Backup created the path anew, the copies would land in an ordinary local folder at
        // the place where the drive should be, and the banner would vanish as if all were well.
        QVERIFY(!QFileInfo::exists(destination));
        QVERIFY(detail.banner().view()->isVisible());

        QVERIFY(QDir().rename(moved, destination));
        detail.show(notes);
        QVERIFY(!detail.banner().view()->isVisible());
    }

    // Bundle information.

    // The icon is read on the icon controller's pool and shown when it arrives: a slow icon file, or a FIFO,
    // never holds up the window.
    void theIconArrivesFromThePool() {
        SyncFixture fixture;
        fixture.a().install(notes, u"Notes"_s);
        DetailPane detail(fixture, fixture.a());
        // The selection is made directly and not through show, which would settle. The test needs
        // the moment between the render and the arrival of the icon: the view exists, but its
        // image is still null.
        detail.pane().didSelectApplications({fixture.a().application(notes)});
        QVERIFY(detail.info().iconView());
        QVERIFY(detail.info().iconView()->image().isNull());
        detail.settle();
        QCOMPARE(detail.info().iconView()->image().pixelColor(64, 64), QColor(Qt::blue));
    }

    void theFourRowsTellWhatTheApplicationIs() {
        SyncFixture fixture;
        // A sandboxed application, so that the fourth row has to take its path from the
        // application's own preferences address and cannot assume the library folder.
        const Application application = fixture.a().install(notes, u"Notes"_s, PreferenceKind::container);
        DetailPane detail(fixture, fixture.a());
        detail.show(notes);

        GeneralInfoViewController& info = detail.info();
        QVERIFY(info.view()->isVisible());
        QCOMPARE(info.titleLabel()->fullText(), u"Notes"_s);
        QVERIFY(info.titleLabel()->font().bold());
        QCOMPARE(info.titleLabel()->font().pixelSize(), 32);
        QCOMPARE(info.iconView()->size(), QSize(128, 128));
        // FakeWorkspace gives every file a blue icon; the icon controller scales it to 128.
        QVERIFY(!info.iconView()->image().isNull());
        QCOMPARE(info.iconView()->image().pixelColor(64, 64), QColor(Qt::blue));

        // The full texts are compared, because a label may show a shortened one when the temporary
        // folder's path is long.
        QList<QPair<QString, QString>> rows;
        for (const auto& [key, value] : info.rows())
            rows.append({key, value->fullText()});
        const QList<QPair<QString, QString>> expected{
            {u"Version:"_s, u"1.0"_s},
            {u"Bundle identifier:"_s, notes},
            {u"Location:"_s, application.url().toLocalFile()},
            {u"Property list:"_s, application.preferences().url().toLocalFile()},
        };
        QCOMPARE(rows, expected);
        // Reads the bold labels that are really in the view, in the order they were made, whereas
        // rows() is the controller's own list. Both must agree, or the list and the screen have
        // drifted apart.
        const QStringList keys = [&] {
            QStringList shown;
            for (BoldLabel* label : info.view()->findChildren<BoldLabel*>())
                shown.append(label->text());
            return shown;
        }();
        QCOMPARE(keys,
                 QStringList({u"Version:"_s, u"Bundle identifier:"_s, u"Location:"_s, u"Property list:"_s}));

        // Another application replaces the whole content.
        fixture.a().install(paint, u"Paint"_s);
        detail.show(paint);
        QCOMPARE(info.titleLabel()->fullText(), u"Paint"_s);
        QCOMPARE(info.rows().size(), 4);
        QCOMPARE(info.rows().at(1).second->fullText(), paint);
        // Still four after a second application: the labels of the first one are gone from the
        // view and were not left underneath the new ones.
        QCOMPARE(info.view()->findChildren<BoldLabel*>().size(), 4);
    }

    void aLongPathIsCutInTheMiddleAndReadWholeByAssistiveTechnology() {
        SyncFixture fixture;
        const QString deep = u"/Cartography and Surveying/Professional Editions/Licensed Workstation Tools"_s;
        fixture.a().install(notes, u"Notes"_s);
        Application application = fixture.a().application(notes);
        // The three folder names make 75 characters, so three repetitions and "/Notes.app" come to
        // 235 after the home path, far more than fits into 640 pixels. The bundle is never
        // created; its address is all that the row needs.
        const QString bundle = fixture.a().home() + deep.repeated(3) + u"/Notes.app"_s;
        // Only the address is replaced. The property list and the preferences are those of the
        // installed application, so the other rows stay short enough to be shown whole.
        const Application deepApplication(QUrl::fromLocalFile(bundle), application.propertyList(),
                                          application.preferences(), false);
        DetailPane detail(fixture, fixture.a());
        detail.pane().view()->resize(640, 1000);
        detail.pane().didSelectApplications({deepApplication});
        detail.settle();

        // Row 2 is the location; the order is version, identifier, location, property list.
        ElidingLabel* location = detail.info().rows().at(2).second;
        QVERIFY(location->isElided());
        // The ellipsis together with the intact ending shows that the cut was made before the end,
        // so the bundle's name remains readable. The tooltip and the accessible name carry the
        // complete path.
        QVERIFY(location->text().contains(u'…'));
        QVERIFY(location->text().endsWith(u"Notes.app"_s));
        QCOMPARE(location->toolTip(), bundle);
        QCOMPARE(QAccessible::queryAccessibleInterface(location)->text(QAccessible::Name), bundle);
        // The path never widens the pane.
        QVERIFY(detail.pane().view()->width() <= 640);
        // The label has to end inside the view. A label that asked for the width of its full text
        // would push the column past the edge.
        QVERIFY(location->geometry().right() < detail.info().view()->width());
        // Short texts stay whole, without a tooltip.
        QVERIFY(!detail.info().rows().at(0).second->isElided());
        QVERIFY(detail.info().rows().at(0).second->toolTip().isEmpty());
    }

    // Actions and their dates.

    void datesAreShownInLocalTime_data() {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("shown");
        // The zone set in main is two hours ahead of UTC in May, so 16:07:33 becomes 18:07:33.
        QTest::addRow("summer time") << QDateTime(QDate(2019, 5, 4), QTime(16, 7, 33), Qt::UTC)
                                     << u"2019-05-04 18:07:33"_s;
        // One hour ahead in December: 23:30:05 becomes 00:30:05, and day, month and year all
        // change with it. A conversion that touched only the time would show the wrong year.
        QTest::addRow("winter time, next day")
            << QDateTime(QDate(2020, 12, 31), QTime(23, 30, 5), Qt::UTC) << u"2021-01-01 00:30:05"_s;
        // Early March still has winter time, so 01:02:03 becomes 02:02:03. The single digits check
        // that each field is padded to two places.
        QTest::addRow("before noon, one digit fields")
            << QDateTime(QDate(2021, 3, 7), QTime(1, 2, 3), Qt::UTC) << u"2021-03-07 02:02:03"_s;
    }
    void datesAreShownInLocalTime() {
        QFETCH(QDateTime, date);
        QFETCH(QString, shown);
        // The expected texts depend on the time zone of the process, which main sets before the
        // application starts.
        QCOMPARE(GeneralActionsViewController::formattedDate(date), shown);
    }

    void aBackupOfThisComputerFillsTheButtonAndShowsItsDate() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        // The layout returns an absolute path, while the tree's writers take one relative to its
        // root; relativeFilePath converts between the two. The same step comes back wherever a
        // test plants a file in the destination.
        const QString backup = fixture.tree().writeXmlPlist(
            QDir(fixture.tree().root())
                .relativeFilePath(DestinationLayout(fixture.destination())
                                      .backupFile(a.name(), PreferenceKind::library, notesFile)),
            SyncFixture::Computer::defaultPreferences());
        // Both times lie well in the past, so the texts below can come only from the files'
        // modification times and not from the moment the test ran.
        QVERIFY(setModificationTime(backup, QDateTime(QDate(2019, 5, 4), QTime(16, 7, 33), Qt::UTC)));
        QVERIFY(setModificationTime(a.preferencesPath(notes),
                                    QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC)));
        DetailPane detail(fixture, a);
        detail.show(notes);

        QCOMPARE(detail.actionRow(0),
                 QStringList({u"Backup"_s, u"Last backup:"_s, u"2019-05-04 18:07:33"_s}));
        // The preferences file was set to 03:04:05 UTC in January, which is 04:04:05 in the tests'
        // zone.
        QCOMPARE(detail.actionRow(1), QStringList({u"Sync"_s, u"Last changed:"_s, u"2020-01-02 04:04:05"_s}));
        // A filled button says that the state is reached, an outlined one that it is not. Here
        // Backup is filled, and Sync has only its blue border and a transparent background.
        QCOMPARE(detail.actions().backupButton()->backgroundColor(), NamedColor::color(u"Green"_s));
        QCOMPARE(detail.actions().backupButton()->borderColor(), NamedColor::color(u"Green"_s));
        QCOMPARE(detail.actions().backupButton()->width(), GeneralActionsViewController::buttonWidth);
        QCOMPARE(detail.actions().syncButton()->backgroundColor().alpha(), 0);
        QCOMPARE(detail.actions().syncButton()->borderColor(), NamedColor::color(u"Blue"_s));
    }

    void onlyThisComputersBackupColoursTheButton() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        // B's backup of the same file, and no preferences file at all on A.
        fixture.tree().writeXmlPlist(
            QDir(fixture.tree().root())
                .relativeFilePath(DestinationLayout(fixture.destination())
                                      .backupFile(fixture.b().name(), PreferenceKind::library, notesFile)),
            SyncFixture::Computer::defaultPreferences());
        // Without the file there is no date of last change either, so both rows are expected to
        // shrink to their button. The other computer's backup must not supply a date for the first
        // row.
        QVERIFY(QFile::remove(a.preferencesPath(notes)));
        DetailPane detail(fixture, a);
        detail.show(notes);

        QCOMPARE(detail.actionRow(0), QStringList{u"Backup"_s});
        QCOMPARE(detail.actions().backupButton()->backgroundColor().alpha(), 0);
        // An outlined button has its colour in the title, so that it stays legible on the
        // transparent background.
        QCOMPARE(detail.actions().backupButton()->titleColor(), NamedColor::color(u"Green"_s));
        QCOMPARE(detail.actionRow(1), QStringList{u"Sync"_s});
    }

    void pressingBackupBacksUpReRendersAndReloadsTheCatalogue() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        // The reload searches the disk for bundles. Notes gets a real one here and Paint does not,
        // which is why the catalogue at the end lists Notes alone although both were installed in
        // the fixture.
        BundleFixture::writeBundle(
            fixture.tree(),
            QDir(fixture.tree().root()).relativeFilePath(a.application(notes).url().toLocalFile()),
            BundleFixture::infoPlist(notes, u"Notes"_s, u"1.0"_s, u"1"_s));
        DetailPane detail(fixture, a);
        detail.show(notes);
        QCOMPARE(detail.actionRow(0), QStringList{u"Backup"_s});
        // Selecting and rendering do not reload the catalogue. That makes the single entry
        // expected after the press the press's own.
        QVERIFY(detail.catalogues().isEmpty());

        // One second is taken off because a file system may store times more coarsely than the
        // clock runs; a backup written in this very second could otherwise seem older than the
        // press.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        DetailPane::press(detail.actions().backupButton());
        const QString backup =
            DestinationLayout(fixture.destination()).backupFile(a.name(), PreferenceKind::library, notesFile);
        QVERIFY(QFileInfo(backup).isFile());
        // Only the shown application.
        QVERIFY(!QFileInfo::exists(DestinationLayout(fixture.destination())
                                       .backupFile(a.name(), PreferenceKind::library, paint + u".plist"_s)));
        const std::optional<QDateTime> date = detail.backupController().backupDate(
            a.application(notes), a.machines().machine(), detail.destination());
        QVERIFY(date && *date >= before);
        // No show is called between the press and this line: the action itself renders the pane
        // again, and the new row reads the date back from the file.
        QCOMPARE(detail.actionRow(0), QStringList({u"Backup"_s, u"Last backup:"_s,
                                                   GeneralActionsViewController::formattedDate(*date)}));
        QCOMPARE(detail.actions().backupButton()->backgroundColor(), NamedColor::color(u"Green"_s));
        // This computer's card got its badge too.
        QVERIFY(detail.card(0) && !detail.card(0)->backupIconView()->isHidden());

        // One action, one reload. A second entry would mean that the pane reloads twice for a
        // single press.
        QCOMPARE(detail.catalogues().size(), 1);
        QStringList identifiers;
        for (const Application& application : detail.catalogues().first())
            identifiers.append(application.propertyList().bundleIdentifier());
        QCOMPARE(identifiers, QStringList{notes});
    }

    void aFailedBackupShowsNoBackupAndStillReloads() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        // A file where this computer's folder belongs.
        fixture.tree().writeFile(
            QDir(fixture.tree().root()).relativeFilePath(fixture.destination() + u'/' + a.name()),
            "in the way");
        DetailPane detail(fixture, a);
        detail.show(notes);

        DetailPane::press(detail.actions().backupButton());
        QCOMPARE(detail.actionRow(0), QStringList{u"Backup"_s});
        QCOMPARE(detail.actions().backupButton()->backgroundColor().alpha(), 0);
        // The reload does not depend on success, so the catalogue reflects the disk also after an
        // action that got only part of the way or nowhere.
        QCOMPARE(detail.catalogues().size(), 1);
    }

    void withoutADestinationBackupDoesNothing() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        // The last argument leaves the destination unset. The fixture's folder still exists, which
        // lets the test look there for a backup made by mistake.
        DetailPane detail(fixture, a, false);
        detail.show(notes);
        // Without a destination there is nothing to compare computers by, and the row has no card,
        // not even this computer's.
        QCOMPARE(detail.computers().dataSource().models().size(), 0);

        Button* button = detail.actions().backupButton();
        DetailPane::press(button);
        QVERIFY(!QDir(fixture.destination() + u'/' + a.name() + u"/Library"_s).exists());
        QVERIFY(detail.catalogues().isEmpty());
        // Not even rendered again: the same button is still the pane's.
        QCOMPARE(detail.actions().backupButton(), button);
    }

    void syncAndUnsyncShowTheStateOnDisk() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        DetailPane detail(fixture, a);
        detail.show(notes);
        QCOMPARE(detail.actions().syncButton()->text(), u"Sync"_s);

        // The button is fetched anew for every press and comparison, because the press renders the
        // pane and replaces it.
        DetailPane::press(detail.actions().syncButton());
        QVERIFY(a.hasSynced(notes));
        QCOMPARE(detail.actions().syncButton()->text(), u"Unsync"_s);
        QCOMPARE(detail.actions().syncButton()->backgroundColor(), NamedColor::color(u"Blue"_s));
        QVERIFY(!detail.card(0)->syncIconView()->isHidden());
        QCOMPARE(detail.catalogues().size(), 1);

        DetailPane::press(detail.actions().syncButton());
        QVERIFY(!a.hasSynced(notes));
        QCOMPARE(detail.actions().syncButton()->text(), u"Sync"_s);
        QCOMPARE(detail.actions().syncButton()->backgroundColor().alpha(), 0);
        QVERIFY(detail.card(0)->syncIconView()->isHidden());
        // The count goes from one to two: turning syncing off reloads just as turning it on does.
        QCOMPARE(detail.catalogues().size(), 2);
    }

    void aSyncThatFailsNeverShowsSynced_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::addRow("a file in place of the Backup folder") << u"file"_s;
        QTest::addRow("a link in place of the Backup folder") << u"link"_s;
        // The three obstacles fail at different depths: the first two inside this computer's Sync
        // folder, this one at the folder itself, which then cannot be made at all.
        QTest::addRow("a file in place of this computer's Sync folder") << u"computer file"_s;
    }
    void aSyncThatFailsNeverShowsSynced() {
        QFETCH(QString, obstacle);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        // The obstacles are written before the pane exists, through paths relative to the tree.
        // For the third case this path itself becomes a file, so nothing may have been created
        // below it earlier.
        const QString relative = QDir(fixture.tree().root()).relativeFilePath(a.syncFolder());
        // The target of the planted link. It exists and is writable, so a sync that followed the
        // link would succeed and leave its files here.
        const QString elsewhere = fixture.tree().makeDirectory(u"Elsewhere"_s);
        if (obstacle == u"file"_s)
            fixture.tree().writeFile(relative + u"/Backup"_s, "in the way");
        else if (obstacle == u"link"_s)
            fixture.tree().makeSymlink(relative + u"/Backup"_s, elsewhere);
        else
            fixture.tree().writeFile(relative, "in the way");
        DetailPane detail(fixture, a);
        detail.show(notes);

        DetailPane::press(detail.actions().syncButton());
        QCOMPARE(detail.actions().syncButton()->text(), u"Sync"_s);
        QCOMPARE(detail.actions().syncButton()->backgroundColor().alpha(), 0);
        QVERIFY(detail.card(0)->syncIconView()->isHidden());
        // The model is checked besides the badge: a card that merely failed to draw its badge
        // would otherwise look like a correct result.
        QCOMPARE(detail.computers().dataSource().models().first().synced(), false);
        // Hidden entries are listed too, so a temporary file left in the link's target would also
        // be found.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(detail.catalogues().size(), 1);
    }

    // Full Disk Access.

    void anApplicationThatNeedsFullDiskAccessShowsOnlyTheGrantAccessRow() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        const Application readable = a.install(notes, u"Notes"_s);
        // The application is synced here and backed up below before it is shown as locked. Both
        // states would normally fill the buttons, so the test proves that the lock takes
        // precedence over whatever lies in the destination.
        QVERIFY(a.sync(notes).has_value());
        // The same application with the flag for an unreadable preferences file set by hand. The
        // file on disk stays readable, so the pane must go by the flag it is given.
        const Application locked(readable.url(), readable.propertyList(), readable.preferences(), true);
        DetailPane detail(fixture, a);
        QVERIFY(detail.backupController().backup({readable}, detail.destination()).has_value());
        // Passed directly, since show would fetch the application from the computer again and lose
        // the flag.
        detail.pane().didSelectApplications({locked});
        detail.settle();

        GeneralActionsViewController& actions = detail.actions();
        // The ordinary buttons are not made at all in this state; the accessors return null. Code
        // that uses them has to reckon with that.
        QVERIFY(!actions.backupButton());
        QVERIFY(!actions.syncButton());
        QVERIFY(actions.grantAccessButton());
        QCOMPARE(detail.actionRow(0),
                 QStringList({u"Grant access"_s, GeneralActionsViewController::grantAccessExplanation}));
        QCOMPARE(GeneralActionsViewController::grantAccessExplanation,
                 u"Quillory cannot read this application's preferences file. To back it up or sync it, give "
                 "your user read access to the file."_s);
        // The second row is empty, so neither Sync nor a date of last change remains from the
        // ordinary layout.
        QCOMPARE(detail.actionRow(1), QStringList());
        QCOMPARE(actions.grantAccessButton()->backgroundColor(), NamedColor::color(u"Yellow"_s));
        QCOMPARE(actions.grantAccessButton()->borderColor(), NamedColor::color(u"Yellow"_s));
        QCOMPARE(actions.grantAccessButton()->width(), GeneralActionsViewController::buttonWidth);
        // The explanation is longer than a line of the pane. Without wrapping it would force the
        // grid, and the pane with it, to the width of the whole sentence.
        QVERIFY(qobject_cast<QLabel*>(actions.gridLayout()->itemAtPosition(0, 2)->widget())->wordWrap());
    }

    // The alert says who owns the file, what its mode allows, and what would let this user read it.
    void theAlertNamesTheFilesOwnerAndMode_data() {
        QTest::addColumn<bool>("another");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("said");
        // Mode 0600 gives its owner read and write and everybody else nothing. As the file belongs
        // to another user, the advice is to change the owner.
        QTest::addRow("another user's, private")
            << true << 0600 << QStringList{u" and its mode is 0600 (rw-------)"_s, u"sudo chown "_s};
        // Mode 0200 leaves the owner with write alone, shown as -w-------. The user owns the file
        // and can add the missing bit without help, so chmod is offered instead of sudo.
        QTest::addRow("this user's, not readable")
            << false << 0200
            << QStringList{u" and its mode is 0200 (-w-------)"_s, u"It is yours: \"chmod u+r "_s};
        // Mode 0644 lets everybody read. If the file still cannot be reached, its own mode is not
        // the reason, and the text points to the folders above it.
        QTest::addRow("readable by its mode")
            << true << 0644 << QStringList{u"(rw-r--r--)"_s, u"a folder on the way to it keeps you out"_s};
    }
    void theAlertNamesTheFilesOwnerAndMode() {
        QFETCH(bool, another);
        QFETCH(int, mode);
        QFETCH(QStringList, said);
        TemporaryTree tree;
        const QString path = tree.writeFile(u"com.example.notes.plist"_s, "prefs");
        // Changing a file's owner needs root, so these rows are skipped for an ordinary user. The
        // row with the user's own file runs for everybody.
        if (another && ::geteuid() != 0)
            QSKIP("giving a file to another user takes root");
        if (another)
            QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0);
        const QString details = GeneralActionsViewController::accessDetails(path);
        QVERIFY2(details.startsWith(u"The file "_s + path + u" belongs to "_s), qPrintable(details));
        QVERIFY2(details.contains(u"; Quillory runs as "_s + FileSystem::userName() + u". "_s),
                 qPrintable(details));
        for (const QString& part : said)
            QVERIFY2(details.contains(part), qPrintable(details));
        // The command is compared with the path as the shell controller quotes it, because the
        // text is meant to be pasted into a terminal, where a space in an unquoted path would
        // split it.
        if (!another)
            QVERIFY2(details.contains(u"chmod u+r "_s + ShellController::quoted(path)), qPrintable(details));
        else if (mode == 0600)
            QVERIFY2(details.contains(u"sudo chown "_s + FileSystem::userName() + u' ' +
                                      ShellController::quoted(path)),
                     qPrintable(details));
        // There is no owner and no mode to report for a file that does not exist, so the answer is
        // an empty text and not a sentence with gaps.
        QCOMPARE(GeneralActionsViewController::accessDetails(tree.path(u"nothing-here"_s)), QString());
    }

    // A file that opens but is no property list is damaged, not out of reach: the actions stay, and a row
    // under them says what it is.
    void aDamagedPreferencesFileIsShownAsDamaged() {
        SyncFixture fixture;
        const Application readable = fixture.a().install(notes, u"Notes"_s);
        // The fourth argument says that the file can be read, the fifth that what was read is
        // damaged. The two lead to different panes: the first replaces the buttons, the second
        // adds a row below them.
        const Application damaged(readable.url(), readable.propertyList(), readable.preferences(), false,
                                  true);
        DetailPane detail(fixture, fixture.a());
        detail.pane().didSelectApplications({damaged});
        detail.settle();
        QVERIFY(detail.actions().backupButton());
        QVERIFY(!detail.actions().grantAccessButton());
        QCOMPARE(detail.actionRow(2), (QStringList{u"Preferences file:"_s,
                                                   u"damaged: it opens, but it is not a property list that "
                                                   u"Quillory can read"_s}));
        // Selecting the healthy application again has to take the extra row away, or the warning
        // would stick to whatever is shown next.
        detail.pane().didSelectApplications({readable});
        detail.settle();
        QCOMPARE(detail.actionRow(2), QStringList());
    }

    void theGrantAccessAlertExplainsAndItsFirstButtonOpensThePreferencesFolder_data() {
        QTest::addColumn<bool>("open");
        QTest::addRow("Open the Preferences Folder") << true;
        QTest::addRow("OK") << false;
    }
    void theGrantAccessAlertExplainsAndItsFirstButtonOpensThePreferencesFolder() {
        QFETCH(bool, open);
        SyncFixture fixture;
        const Application readable = fixture.a().install(notes, u"Notes"_s, PreferenceKind::container);
        const Application locked(readable.url(), readable.propertyList(), readable.preferences(), true);
        DetailPane detail(fixture, fixture.a());
        detail.pane().didSelectApplications({locked});
        detail.settle();

        // The alert is made here without being shown, so its texts and buttons can be examined at
        // leisure. The second half of the test goes through the button and its modal run.
        const std::unique_ptr<QMessageBox> alert = detail.actions().makeFullDiskAccessAlert();
        QCOMPARE(alert->icon(), QMessageBox::Information);
        QCOMPARE(alert->text(), u"Additional privileges needed"_s);
        const QList<QLabel*> labels = alert->findChildren<QLabel*>();
        // A message box contains several labels, for its icon and its informative text as well, so
        // the heading is found by its text before its font is checked.
        const auto message = std::ranges::find_if(
            labels, [](QLabel* label) { return label->text() == u"Additional privileges needed"_s; });
        QVERIFY(message != labels.end() && (*message)->font().bold());
        QCOMPARE(
            alert->informativeText(),
            u"Quillory reads preferences files with your own permissions, and this file does not let your "
            "user read it. Give your user read access to it (for example with \"chmod u+r\" and the "
            "file's path), then select the application again.\n"_s);
        const QList<QAbstractButton*> buttons = alert->buttons();
        QCOMPARE(buttons.size(), 2);
        QStringList names;
        for (QAbstractButton* button : buttons)
            names.append(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name));
        // The platform's style decides the order of the buttons in a message box. Sorting the
        // names keeps the comparison independent of it.
        names.sort();
        QCOMPARE(names, QStringList({u"OK"_s, u"Open the Preferences Folder"_s}));
        // Return therefore opens the folder. The role also serves below to tell the two buttons
        // apart.
        QCOMPARE(alert->buttonRole(alert->defaultButton()), QMessageBox::AcceptRole);

        OpenedUrls opened;
        QString shownText;
        // The alert runs modally from inside the click; it is answered once it shows.
        QTimer answer;
        answer.setInterval(10);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The timer can fire before the alert is up; it then simply tries again ten
            // milliseconds later.
            if (!shown)
                return;
            // Stopped before the click, so that a later timeout cannot answer a second time.
            answer.stop();
            shownText = shown->text();
            for (QAbstractButton* button : shown->buttons()) {
                // With open true the button with the accept role is clicked, with open false the
                // other one. As there are exactly two, each row of data clicks one button.
                if ((shown->buttonRole(button) == QMessageBox::AcceptRole) == open)
                    button->click();
            }
        });
        answer.start();
        DetailPane::press(detail.actions().grantAccessButton());
        QCOMPARE(shownText, u"Additional privileges needed"_s);
        // The folder that holds the file is opened, not the file itself, so the user can change
        // the access there. For a sandboxed application it lies inside the container.
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(readable.preferences().url().toLocalFile()).path());
        QCOMPARE(opened.m_urls, open ? QList<QUrl>{folder} : QList<QUrl>());
        // Nothing was backed up, synced or reloaded.
        QVERIFY(detail.catalogues().isEmpty());
        QVERIFY(!fixture.a().hasSynced(notes));
    }

    // The computers row.

    void theCardsShowThisComputerFirstThenTheOthers() {
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"office"_s});
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        SyncFixture::Computer& c = fixture.computer(2);
        a.install(notes, u"Notes"_s);
        b.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &b, &c}, a);
        // Each of the three computers gets a different state: this one a backup, the laptop a
        // synced copy, the office a backup and the state turned off. A value taken from the wrong
        // computer therefore shows up on some card.
        QVERIFY(b.sync(notes).has_value());
        DetailPane detail(fixture, a);
        QVERIFY(detail.backupController().backup({a.application(notes)}, detail.destination()).has_value());
        // C has a backup of Notes and is turned off.
        fixture.tree().writeXmlPlist(
            QDir(fixture.tree().root())
                .relativeFilePath(DestinationLayout(fixture.destination())
                                      .backupFile(c.name(), PreferenceKind::library, notesFile)),
            SyncFixture::Computer::defaultPreferences());
        c.machines().turnOff();
        // The states read while publishing are out of date once the third computer is turned off,
        // so they are read again before they are handed to the pane.
        QVERIFY(a.machines().refreshOtherMachines().has_value());
        // Set before show, because the pane takes up the new list only at its next render.
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);

        const DestinationLayout layout(fixture.destination());
        const Application application = a.application(notes);
        QList<ComputerDetailItemModel> expected;
        for (const Machine& machine :
             QList<Machine>{a.machines().machine(), b.machines().machine(),
                            Machine(c.name(), c.name(), Machine::State::turnedOff)}) {
            // The date is asked of the backup controller and the synced state is looked up as a
            // file, so the expected models follow from the destination and not from the pane.
            const auto backupDate =
                detail.backupController().backupDate(application, machine, detail.destination());
            const bool synced =
                QFileInfo::exists(fixture.syncFolder() + u'/' + machine.name() + u"/Backup/"_s + notesFile);
            // Only another computer's copy can be restored from its card.
            expected.append(ComputerDetailItemModel(
                machine.localizedName(), Machine::displayName(machine.state()), backupDate,
                detail.destination(), machine, synced, machine.name() != a.name() && (synced || backupDate)));
        }
        QCOMPARE(detail.computers().dataSource().models(), expected);
        // What that means on each card: A backed up, B synced, C backed up and turned off.
        const QList<QStringList> shown{{u"studio"_s, u"Active"_s, u"backup"_s},
                                       {u"laptop"_s, u"Active"_s, u"synced"_s},
                                       {u"office"_s, u"Turned Off"_s, u"backup"_s}};
        for (int index = 0; index < 3; ++index) {
            ComputerDetailItem* card = detail.card(index);
            QVERIFY(card);
            QCOMPARE(card->titleLabel()->fullText(), shown[index][0]);
            QCOMPARE(card->subtitleLabel()->fullText(), shown[index][1]);
            QCOMPARE(card->backupIconView()->isHidden(), shown[index][2] != u"backup"_s);
            QCOMPARE(card->syncIconView()->isHidden(), shown[index][2] != u"synced"_s);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card);
            QCOMPARE(accessible->text(QAccessible::Name), shown[index][0]);
            // The state and the badge in one sentence, such as "Active, synced", since a badge
            // that is only a picture would tell a screen reader nothing.
            QCOMPARE(accessible->text(QAccessible::Description), shown[index][1] + u", "_s + shown[index][2]);
            // A tooltip says it in words; a computer without a picture of its own shows the generic one.
            const QStringList tip = card->toolTip().split(u'\n');
            QCOMPARE(tip.first(), shown[index][0] + u": "_s + shown[index][1]);
            // With a backup the tooltip has three lines, its date being the middle one; without a
            // backup it has two. The line about syncing is the last in both cases.
            QCOMPARE(tip.size() == 3 && tip.at(1).startsWith(u"Last backup: "_s),
                     shown[index][2] == u"backup"_s);
            QCOMPARE(tip.last(), shown[index][2] == u"synced"_s ? u"Syncs this application"_s
                                                                : u"Does not sync this application"_s);
            QVERIFY(!card->iconView()->image().isNull());
        }
        // Assistive technology finds the cards as the items of the list named after the row's title.
        QAccessibleInterface* row =
            QAccessible::queryAccessibleInterface(detail.computers().collectionView());
        QCOMPARE(row->role(), QAccessible::List);
        QCOMPARE(row->text(QAccessible::Name), u"Computers"_s);
        // The list's children have to be the cards themselves and nothing between, so their number
        // equals that of the computers.
        QCOMPARE(row->childCount(), 3);
        for (int index = 0; index < 3; ++index) {
            QCOMPARE(row->child(index)->text(QAccessible::Name), shown[index][0]);
            QCOMPARE(row->child(index)->text(QAccessible::Description),
                     shown[index][1] + u", "_s + shown[index][2]);
        }
        QCOMPARE(detail.computers().layout().itemsPerRow(), DetailFeatureViewController::crowdedItemsPerRow);
        QCOMPARE(detail.computers().layout().headerReferenceSize().height(), 40.0);
    }

    void twoPointTwoFiveCardsPerRowOnceMoreThanTwoWereShown() {
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"office"_s});
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &fixture.b(), &fixture.computer(2)}, a);
        DetailPane detail(fixture, a);
        const QList<Machine> others = a.machines().otherMachines();
        QCOMPARE(others.size(), 2);

        // One other computer and this one make two cards, which share the row evenly.
        detail.pane().setMachines({others.first()});
        detail.show(notes);
        QCOMPARE(detail.computers().dataSource().models().size(), 2);
        QCOMPARE(detail.computers().layout().itemsPerRow(), 2.0);

        detail.pane().setMachines(others);
        detail.show(notes);
        QCOMPARE(detail.computers().dataSource().models().size(), 3);
        // At 2.25 cards per row a quarter of the third shows at the edge and hints that the row
        // can be scrolled. The two comparisons below say just that: it begins inside the visible
        // part and ends outside.
        QCOMPARE(detail.computers().layout().itemsPerRow(), 2.25);
        // The third card shows in part: the row scrolls sideways.
        const CollectionView* row = detail.computers().collectionView();
        QVERIFY(row->frameForItem(2).left() < row->visibleRect().right());
        QVERIFY(row->frameForItem(2).right() > row->visibleRect().right());

        detail.pane().setMachines({});
        detail.show(notes);
        QCOMPARE(detail.computers().dataSource().models().size(), 1);
        // With a single card left the width does not go back to two per row. The pane keeps the
        // narrower cards once it has needed them, so their size does not jump between selections.
        QCOMPARE(detail.computers().layout().itemsPerRow(), 2.25);
    }

    void otherComputersShowFromTheNextRenderOn() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &fixture.b()}, a);
        DetailPane detail(fixture, a);
        detail.show(notes);
        QCOMPARE(detail.computers().dataSource().models().size(), 1);
        QCOMPARE(detail.computers().dataSource().models().first().machine().name(), a.name());

        // Handing over the machines only stores them. The settle after it gives a render that was
        // wrongly set off the chance to happen before the count is checked.
        detail.pane().setMachines(a.machines().otherMachines());
        detail.settle();
        QCOMPARE(detail.computers().dataSource().models().size(), 1);
        // Renders the same application directly, without a change of selection, and the second
        // card appears.
        detail.pane().render(DetailFeatureViewController::Single{a.application(notes)});
        detail.settle();
        QCOMPARE(detail.computers().dataSource().models().size(), 2);
    }

    void cardIconsComeFromEachComputersPublishedIcon() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &b}, a);
        // B publishes an icon of its own colour.
        const QString bIcon = DestinationLayout(fixture.destination()).computerIcon(b.name());
        QVERIFY(QFile::remove(bIcon));
        // The format is named explicitly, because QImage would otherwise choose it from the suffix
        // of the published file's name. The red marks this computer's picture apart from the grey
        // one that the fixture's computers publish.
        QVERIFY(ImageFixture::filled(Qt::red).save(bIcon, "PNG"));
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);

        // FakeWorkspace's computer icon is grey.
        QCOMPARE(detail.card(0)->iconView()->image().pixelColor(64, 64), QColor(Qt::gray));
        QCOMPARE(detail.card(1)->iconView()->image().pixelColor(64, 64), QColor(Qt::red));
    }

    // The icon is read below the destination without following a link: a link planted at any level shows the
    // generic picture, never an image elsewhere.
    void aPlantedLinkShowsNoIconFromOutside_data() {
        QTest::addColumn<QString>("planted"); // below laptop's folder in the destination
        // The three rows plant the link ever higher: at the file, at its folder, and, with an
        // empty value, at the computer's own folder. A check of the last component alone would
        // catch only the first.
        QTest::addRow("the icon is a link") << u"Info/Computer.tiff"_s;
        QTest::addRow("the Info folder is a link") << u"Info"_s;
        QTest::addRow("the computer's folder is a link") << QString();
    }
    void aPlantedLinkShowsNoIconFromOutside() {
        QFETCH(QString, planted);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &fixture.b()}, a);
        // The decoy is a proper picture with the same relative path as the published one, so all
        // three links resolve to something that could be shown. If the generic picture appears, it
        // is because the link was refused and not because reading failed.
        fixture.tree().writeFile(u"Outside/Info/Computer.tiff"_s,
                                 ImageFixture::png(ImageFixture::filled(Qt::red)));
        const QString folder = DestinationLayout(fixture.destination()).machineFolder(fixture.b().name());
        // For "Info" the link replaces that folder and points to Outside/Info; for the empty value
        // it replaces the laptop's folder and points to Outside. What stood there is renamed
        // first, since a link cannot be made over an existing entry.
        const QString link = planted.isEmpty() ? folder : folder + u'/' + planted;
        QVERIFY(QFile::rename(link, link + u".old"_s));
        QVERIFY(QFile::link(
            fixture.tree().path(u"Outside"_s) + (planted.isEmpty() ? QString() : u'/' + planted), link));
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        // The laptop's record was read before the link was planted, so its card is still there;
        // only the picture is in question.
        QCOMPARE(detail.computers().dataSource().models().size(), 2);
        QVERIFY(showsGenericComputer(*detail.card(1)));
        // This computer's own icon still shows.
        QCOMPARE(detail.card(0)->iconView()->image().pixelColor(64, 64), QColor(Qt::gray));
    }

    // Mended: a computer without a picture showed an empty square.
    void aComputerWithoutAnIconShowsTheGenericComputer() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &fixture.b()}, a);
        QVERIFY(QFile::remove(DestinationLayout(fixture.destination()).computerIcon(fixture.b().name())));
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        QVERIFY(showsGenericComputer(*detail.card(1)));
        // Rendered a second time, because a failed read remembered from the first time must lead
        // to the generic picture again and not to an empty one.
        detail.show(notes);
        QVERIFY(showsGenericComputer(*detail.card(1)));
    }

    // Several applications.

    void aMultipleSelectionShowsTheApplicationsGrid() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        DetailPane detail(fixture, a);
        detail.show(notes);
        QVERIFY(detail.applicationGrid().collectionView()->isHidden());
        QCOMPARE(detail.computers().dataSource().models().size(), 1);

        // Paint is passed first although Notes was installed first. The titles at the end show
        // that the grid keeps the order of the selection.
        detail.pane().render(
            DetailFeatureViewController::Multiple{{a.application(paint), a.application(notes)}});
        detail.settle();
        // There is no single application to report while several are selected, so callers have to
        // handle an empty result here.
        QVERIFY(!detail.pane().application());
        QCOMPARE(detail.pane().titleLabel()->text(), u"Multi selection (2)"_s);
        QVERIFY(detail.applicationGrid().collectionView()->isVisible());
        QVERIFY(detail.info().view()->isHidden());
        QVERIFY(detail.actions().view()->isHidden());
        QCOMPARE(detail.computers().dataSource().models().size(), 0);
        // The empty row hides, so that its colour does not fill the pane under the grid.
        QVERIFY(detail.computers().collectionView()->isHidden());
        // The header goes with the cards; a row that is empty but keeps its title height would
        // leave a gap in the pane.
        QCOMPARE(detail.computers().layout().headerReferenceSize().height(), 0.0);
        QCOMPARE(detail.applicationGrid().layout().headerReferenceSize().height(), 0.0);
        QStringList titles;
        for (int index = 0; index < 2; ++index) {
            auto* item = qobject_cast<ApplicationDetailItem*>(
                detail.applicationGrid().collectionView()->itemAt(index));
            QVERIFY(item);
            titles.append(item->titleLabel()->fullText());
            QCOMPARE(item->iconView()->image().pixelColor(36, 36), QColor(Qt::blue));
        }
        QCOMPARE(titles, QStringList({u"Paint"_s, u"Notes"_s}));

        // Back to one: the grid empties and hides, the rest returns.
        detail.show(paint);
        QVERIFY(detail.applicationGrid().collectionView()->isHidden());
        // The grid is emptied as well as hidden, so it does not hold on to the earlier selection
        // while one application is shown.
        QCOMPARE(detail.applicationGrid().dataSource().models().size(), 0);
        QVERIFY(detail.info().view()->isVisible());
        QVERIFY(detail.actions().view()->isVisible());
        QVERIFY(detail.computers().collectionView()->isVisible());
        QCOMPARE(detail.pane().application(), std::optional(a.application(paint)));
    }

    // Assistive technology.

    void theActionButtonsAreNamedPushButtons() {
        SyncFixture fixture;
        fixture.a().install(notes, u"Notes"_s);
        // Synced beforehand, so the second button's name must be "Unsync". That checks that the
        // accessible name follows the state and is not a fixed text.
        QVERIFY(fixture.a().sync(notes).has_value());
        DetailPane detail(fixture, fixture.a());
        detail.show(notes);
        QStringList names;
        // The buttons have different types, and the braces need one common type to form a list;
        // hence the casts to the base class.
        for (QAbstractButton* button : {static_cast<QAbstractButton*>(detail.actions().backupButton()),
                                        static_cast<QAbstractButton*>(detail.actions().syncButton()),
                                        static_cast<QAbstractButton*>(detail.pane().feedbackButton())}) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
            QCOMPARE(accessible->role(), QAccessible::Button);
            QVERIFY(accessible->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            names.append(accessible->text(QAccessible::Name));
        }
        QCOMPARE(names, QStringList({u"Backup"_s, u"Unsync"_s, u"Feedback"_s}));
        // The labels read as their texts.
        QAccessibleInterface* title = QAccessible::queryAccessibleInterface(detail.info().titleLabel());
        QCOMPARE(title->role(), QAccessible::StaticText);
        QCOMPARE(title->text(QAccessible::Name), u"Notes"_s);
    }

    // Light and dark.

    // The History row.

    // The newest versions with when (local time) and why; an application without any says so, and nothing
    // can be restored, undone or compared.
    void theHistoryRowListsTheNewestVersions() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        DetailPane detail(fixture, a);
        // Two more versions are kept than the row shows. With the newest called "laptop 7", five
        // are shown, numbers 7 down to 3, and the oldest two are left out.
        for (int version = 1; version <= HistoryViewController::shownVersions + 2; ++version) {
            QVERIFY(a.history().keep(notes, themed(u"Theme "_s + QString::number(version)),
                                     u"applied from laptop "_s + QString::number(version)));
            // A minute passes between the versions, so their times differ and the order from
            // newest to oldest is unambiguous.
            fixture.run(std::chrono::minutes(1));
        }
        detail.show(notes);
        HistoryViewController& history = detail.history();
        QVERIFY(history.view()->isVisible());
        QTableWidget* table = history.versionsView();
        QVERIFY(table->isVisible());
        QCOMPARE(table->rowCount(), HistoryViewController::shownVersions);
        const auto versions = a.history().versions(notes).value();
        QCOMPARE(table->item(0, 1)->text(), u"applied from laptop 7"_s);
        // The zone is named here and not taken from the process, so the comparison would notice if
        // the table showed UTC.
        QCOMPARE(
            table->item(0, 0)->text(),
            versions.front().time.toTimeZone(QTimeZone("Europe/Berlin")).toString(u"yyyy-MM-dd HH:mm:ss"_s));
        // The newest version is chosen without a click, which is why Restore and Compare can be
        // used at once.
        QCOMPARE(history.selectedVersion()->name, versions.front().name);
        QVERIFY(history.restoreButton()->isEnabled());
        QVERIFY(history.undoButton()->isEnabled());
        QVERIFY(history.compareButton()->isEnabled());
        QCOMPARE(history.restoreButton()->text(), u"Restore…"_s);
        QCOMPARE(history.undoButton()->text(), u"Undo"_s);
        QCOMPARE(history.compareButton()->text(), u"Compare…"_s);

        detail.show(paint);
        // Paint has no versions. The table gives way to a label, and the three buttons are
        // disabled, so none of them can act on the version of Notes that was selected a moment
        // ago.
        QVERIFY(!table->isVisible());
        QVERIFY(history.view()->findChild<QLabel*>() != nullptr);
        QVERIFY(!history.restoreButton()->isEnabled());
        QVERIFY(!history.undoButton()->isEnabled());
        QVERIFY(!history.compareButton()->isEnabled());
    }

    // Each action asks first, with the key-level difference; declined, nothing changes; confirmed, the
    // restorer replaces the file (quitting and restarting a running application) and the pane shows what is
    // on disk afterwards, the replaced file at the top of the history.
    void eachRestoreAsksThenRunsThroughTheRestorer_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("reason");
        // Four ways to start a restore, each declined, confirmed, and confirmed while the
        // application runs: twelve rows. The reason is the text under which the replaced file is
        // expected in the history, and it names where the new content came from.
        for (const QString& action : {u"undo"_s, u"restore"_s, u"synced copy"_s, u"backup"_s}) {
            const QString reason = action == u"undo"_s      ? u"undo"_s
                                   : action == u"restore"_s ? u"restored from the history"_s
                                   : action == u"backup"_s  ? u"restored from laptop's backup"_s
                                                            : u"restored from laptop's synced copy"_s;
            QTest::addRow("%s, declined", qPrintable(action)) << action << false << false << reason;
            QTest::addRow("%s, confirmed", qPrintable(action)) << action << true << false << reason;
            QTest::addRow("%s, confirmed while running", qPrintable(action))
                << action << true << true << reason;
        }
    }
    void eachRestoreAsksThenRunsThroughTheRestorer() {
        QFETCH(QString, action);
        QFETCH(bool, confirmed);
        QFETCH(bool, running);
        QFETCH(QString, reason);
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        b.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &b}, a);
        const DestinationLayout layout(fixture.destination());
        const QString root = fixture.tree().root();
        // The synced copy, the backup and the kept version all hold the Dark theme while the
        // installed file holds Light. Whichever way is taken, the dialog's table and the final
        // file are the same, and one set of checks serves all four.
        fixture.tree().writeFile(QDir(root).relativeFilePath(layout.syncBackupFile(b.name(), notesFile)),
                                 themed(u"Dark"_s));
        fixture.tree().writeFile(
            QDir(root).relativeFilePath(layout.backupFile(b.name(), PreferenceKind::library, notesFile)),
            themed(u"Dark"_s));
        QVERIFY(a.history().keep(notes, themed(u"Dark"_s), u"applied from laptop"_s));
        // The restore keeps its version a moment later.
        fixture.run(std::chrono::seconds(1));
        const QByteArray before = fileContents(a.preferencesPath(notes));
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        // Set after the pane has rendered, so the restorer has to ask whether the application runs
        // when it acts.
        if (running)
            a.setRunning({notes});

        if (action == u"undo"_s) {
            DetailPane::press(detail.history().undoButton());
        } else if (action == u"restore"_s) {
            DetailPane::press(detail.history().restoreButton());
        } else {
            ComputerDetailItem* laptop = detail.card(1);
            QVERIFY(laptop);
            QVERIFY(laptop->restoreButton()->isVisible());
            const QList<QAction*> choices = laptop->restoreMenu()->actions();
            QCOMPARE(choices.size(), 2);
            // The menu lists the synced copy first and the backup second. Triggering an entry
            // stands for choosing it in the open menu.
            choices.at(action == u"backup"_s ? 1 : 0)->trigger();
        }
        DifferenceDialog* dialog = detail.dialog();
        QVERIFY(dialog->isVisible());
        // One key differs, so there is one row: the value on disk now, then the value that the
        // restore would bring.
        QCOMPARE(DetailPane::rows(*dialog),
                 (QList<QStringList>{{u"Theme"_s, u"changed"_s, u"\"Light\""_s, u"\"Dark\""_s}}));
        QVERIFY(dialog->messageLabel()->text().contains(u"1 key differs: 1 changed."_s));
        QVERIFY(dialog->messageLabel()->text().contains(u"can be undone"_s));
        QVERIFY(dialog->confirmButton());
        QCOMPARE(dialog->confirmButton()->text(), action == u"undo"_s ? u"Undo"_s : u"Restore"_s);

        if (!confirmed) {
            dialog->reject();
            // Time is allowed to pass after the refusal, and only then are the file, the history
            // and the list of terminated applications checked. A restore that had been started
            // regardless would have finished by now.
            detail.finishRestore();
            QCOMPARE(fileContents(a.preferencesPath(notes)), before);
            QCOMPARE(a.history().versions(notes)->size(), std::size_t(1));
            QVERIFY(a.workspace().terminated().isEmpty());
            return;
        }
        dialog->confirmButton()->click();
        // The flow is busy as soon as the confirmation is clicked, before any time has passed. The
        // disabled button keeps a second restore from starting while the first one waits for the
        // application to quit.
        QVERIFY(detail.pane().restoreFlow().isBusy());
        QVERIFY(!detail.history().undoButton()->isEnabled());
        detail.finishRestore();
        QVERIFY(!detail.pane().restoreFlow().isBusy());
        QCOMPARE(fileContents(a.preferencesPath(notes)), themed(u"Dark"_s));
        const auto versions = a.history().versions(notes).value();
        // The planted version and the file that was just replaced. The latter comes first and
        // holds exactly the earlier bytes, which is what makes the restore itself reversible.
        QCOMPARE(versions.size(), std::size_t(2));
        QCOMPARE(versions.front().reason, reason);
        QCOMPARE(a.history().content(notes, versions.front()).value(), before);
        // An application that was not running is neither quit nor started; one that was is quit
        // and started once each.
        QCOMPARE(a.workspace().terminated(), running ? QStringList{notes} : QStringList());
        QCOMPARE(a.workspace().launched(), running ? QStringList{notes} : QStringList());
        // Shown from disk: the light file it replaced heads the history, and it can be undone.
        QCOMPARE(detail.history().versionsView()->item(0, 1)->text(), reason);
        QVERIFY(detail.history().undoButton()->isEnabled());
    }

    // An application that does not quit keeps its file; the pane says why, and shows it as it was.
    void aRestoreOfAnApplicationThatDoesNotQuitChangesNothing() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        QVERIFY(a.history().keep(notes, themed(u"Dark"_s), u"applied from laptop"_s));
        const QByteArray before = fileContents(a.preferencesPath(notes));
        DetailPane detail(fixture, a);
        detail.show(notes);
        a.setRunning({notes});
        // The fake application receives the request to quit and stays, so the restorer's waiting
        // has to run out before it gives up.
        a.workspace().setIgnoresTerminate(notes);
        DetailPane::press(detail.history().undoButton());
        detail.dialog()->confirmButton()->click();
        detail.finishRestore();
        QCOMPARE(fileContents(a.preferencesPath(notes)), before);
        // Still the one planted version: the current file is not added to the history when the
        // replace does not take place.
        QCOMPARE(a.history().versions(notes)->size(), std::size_t(1));
        QCOMPARE(a.workspace().launched(), QStringList());
        // The message is still open when finishRestore returns, so it does not block the code that
        // shows it and can be examined here without a timer.
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(alert);
        QVERIFY(alert->informativeText().contains(u"Notes did not quit; nothing was changed"_s));
        alert->close();
        // The flow has to become free again after a failure, or no further restore could be
        // started from the pane.
        QVERIFY(!detail.pane().restoreFlow().isBusy());
        QVERIFY(detail.history().undoButton()->isEnabled());
    }

    // Compare shows every key that differs, nested ones by their path, and changes nothing.
    void compareShowsTheKeyLevelDifference() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s, PreferenceKind::library,
                  {{u"Theme"_s, u"Light"_s},
                   {u"Gone"_s, PlistValue::fromInteger(1)},
                   {u"Window"_s, PlistValue::Dictionary{{u"Width"_s, PlistValue::fromInteger(800)}}}});
        const PlistValue::Dictionary older{
            {u"Theme"_s, u"Light"_s},
            {u"Added"_s, u"line one\nline two"_s},
            // This computer's screens: never restored.
            {u"NSWindow Frame Main"_s, u"0 0 100 100"_s},
            {u"Window"_s, PlistValue::Dictionary{{u"Width"_s, PlistValue::fromReal(640.5)}}}};
        // Written in the binary format on purpose of the comparison: the difference is made from
        // the values that both files contain, not from their bytes.
        QVERIFY(a.history().keep(notes, PropertyListWriter::write(older, PropertyListFormat::binary),
                                 u"applied from laptop"_s));
        const QByteArray before = fileContents(a.preferencesPath(notes));
        DetailPane detail(fixture, a);
        detail.show(notes);
        DetailPane::press(detail.history().compareButton());
        DifferenceDialog* dialog = detail.dialog();
        // A comparison offers nothing to confirm, so the dialog has no such button and the
        // accessor returns null.
        QVERIFY(!dialog->confirmButton());
        QCOMPARE(dialog->table()->horizontalHeaderItem(3)->text(), u"In that version"_s);
        QCOMPARE(DetailPane::rows(*dialog),
                 (QList<QStringList>{{u"Added"_s, u"added"_s, QString(), u"\"line one\\u{a}line two\""_s},
                                     {u"Gone"_s, u"removed"_s, u"1"_s, QString()},
                                     {u"Window/Width"_s, u"changed"_s, u"800"_s, u"640.5"_s}}));
        QVERIFY(dialog->messageLabel()->text().contains(
            u"3 keys differ: 1 added, 1 removed, 1 changed. 1 excluded key keeps this computer's value."_s));
        dialog->close();
        detail.finishRestore();
        QCOMPARE(fileContents(a.preferencesPath(notes)), before);
        QCOMPARE(a.history().versions(notes)->size(), std::size_t(1));
    }

    // Only another computer's card offers a restore, and only of the copies it has; its context menu is the
    // button's menu, and the button is reached by Tab after the History row.
    void anotherComputersCardOffersItsCopies() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        b.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &b}, a);
        // Both computers sync, but no backup is made. The laptop therefore has one of the two
        // copies that its menu can offer, and this computer's card has to stay without a menu
        // although it syncs too.
        QVERIFY(b.sync(notes).has_value());
        QVERIFY(a.sync(notes).has_value());
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        ComputerDetailItem* own = detail.card(0);
        ComputerDetailItem* laptop = detail.card(1);
        QVERIFY(own && laptop);
        QVERIFY(own->restoreButton()->isHidden());
        QVERIFY(own->restoreMenu()->isEmpty());
        QVERIFY(laptop->restoreButton()->isVisible());
        QCOMPARE(laptop->restoreButton()->text(), u"Restore…"_s);
        const QList<QAction*> choices = laptop->restoreMenu()->actions();
        QCOMPARE(choices.size(), 2);
        QCOMPARE(choices.at(0)->text(), u"Restore from "_s + b.name() + u"'s synced copy…"_s);
        QVERIFY(choices.at(0)->isEnabled());
        // No backup of it on the laptop.
        QVERIFY(!choices.at(1)->isEnabled());

        const QList<QWidget*> chain = detail.pane().focusChain();
        const qsizetype compare = chain.indexOf(detail.history().compareButton());
        QVERIFY(compare >= 0);
        // The laptop's button follows Compare directly; this computer's hidden button does not
        // come between them.
        QCOMPARE(chain.indexOf(laptop->restoreButton()), compare + 1);
        // The mouse reaches the button through the card.
        QCOMPARE(laptop->restoreButton()->window()->childAt(laptop->restoreButton()->mapTo(
                     laptop->restoreButton()->window(), laptop->restoreButton()->rect().center())),
                 laptop->restoreButton());

        // The keyboard's request goes to the button that has the focus, the mouse's to the card
        // under the pointer. Both have to bring up the same menu.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                  laptop->restoreButton()->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(laptop->restoreButton(), &menuKey);
        QTRY_VERIFY(laptop->restoreMenu()->isVisible());
        // Closed before the second event is sent, as a menu still open from the first would make
        // the next check pass by itself.
        laptop->restoreMenu()->close();
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10),
                                laptop->mapToGlobal(QPoint(10, 10)));
        QCoreApplication::sendEvent(laptop, &click);
        QTRY_VERIFY(laptop->restoreMenu()->isVisible());
        laptop->restoreMenu()->close();
    }

    // Tab walks the cards' Restore buttons in the row's order, every card's, also those not made yet when
    // the row was shown, and each one that takes the focus is scrolled into view; Shift+Tab walks back.
    void tabReachesEveryCardAndScrollsItIntoView() {
        // Five computers give far more cards than fit into the row, so the last ones have to be
        // made while Tab moves along.
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"office"_s, u"garage"_s, u"cellar"_s});
        SyncFixture::Computer& a = fixture.a();
        QList<SyncFixture::Computer*> all{&a};
        a.install(notes, u"Notes"_s);
        for (std::size_t index = 1; index < 5; ++index) {
            SyncFixture::Computer& other = fixture.computer(index);
            other.install(notes, u"Notes"_s);
            QVERIFY(other.sync(notes).has_value());
            all.append(&other);
        }
        // The steps of publishAll, repeated here because that function takes its computers as a
        // braced list and these are collected in a loop. All publish before the first computer
        // reads.
        for (SyncFixture::Computer* computer : all) {
            QVERIFY(
                Settings(computer->defaults()).setDestination(QUrl::fromLocalFile(fixture.destination())));
            QVERIFY(computer->machines().publish(QUrl::fromLocalFile(fixture.destination())).has_value());
        }
        QVERIFY(a.machines().refreshOtherMachines().has_value());
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        CollectionView* row = detail.computers().collectionView();
        QCOMPARE(detail.computers().dataSource().models().size(), 5);
        // Not every card is made while the row shows its start.
        QVERIFY(!row->itemAt(4));
        QWidget* window = detail.pane().view()->window();
        QApplication::setActiveWindow(window);
        // Qt gives the keyboard focus only within the active window, and focusWidget would be null
        // without this.
        QVERIFY(QTest::qWaitForWindowActive(window));

        const auto shownInTheRow = [row](QWidget* widget) {
            // The position is taken in the coordinates of the row's viewport and the whole
            // rectangle must lie inside; a button showing in part counts as out of view.
            const QRect inViewport(widget->mapTo(row->viewport(), QPoint(0, 0)), widget->size());
            return row->viewport()->rect().contains(inViewport);
        };
        // Without kept versions the History row's controls are disabled: Tab goes from Sync to the cards.
        detail.actions().syncButton()->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), detail.actions().syncButton());
        QList<QString> reached;
        for (int press = 0; press < 4; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            detail.settle();
            QWidget* focused = QApplication::focusWidget();
            QVERIFY(focused);
            const ComputerDetailItem* holder = nullptr;
            // The focus is on a button inside a card, so the search climbs through the parents
            // until it meets the card. If Tab went elsewhere, none is found, and the message below
            // names the class of the widget reached.
            for (QWidget* up = focused; up && !holder; up = up->parentWidget())
                holder = qobject_cast<ComputerDetailItem*>(up);
            const int index = row->indexOf(holder);
            QVERIFY2(index >= 0,
                     qPrintable(u"Tab reached "_s + QString::fromLatin1(focused->metaObject()->className())));
            // The card is fetched again by its index, which confirms that the row still has this
            // very card at that place after scrolling.
            auto* card = qobject_cast<ComputerDetailItem*>(row->itemAt(index));
            QVERIFY(card);
            QCOMPARE(focused, card->restoreButton());
            QVERIFY2(shownInTheRow(focused), qPrintable(u"card %1 is out of view"_s.arg(index)));
            reached.append(detail.computers().dataSource().models().at(index).title());
        }
        QStringList expected;
        // Index 0 is left out: this computer's card has no button that can be reached. Four
        // presses for four other computers use up the list.
        for (int index = 1; index < 5; ++index)
            expected.append(detail.computers().dataSource().models().at(index).title());
        QCOMPARE(reached, expected);

        // The focus rests on card 4 after the loop above, so three steps back lead over 3 and 2 to
        // 1. The row must scroll the other way for them.
        for (int index = 3; index >= 1; --index) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
            detail.settle();
            auto* card = qobject_cast<ComputerDetailItem*>(row->itemAt(index));
            QVERIFY(card);
            QCOMPARE(QApplication::focusWidget(), card->restoreButton());
            QVERIFY(shownInTheRow(QApplication::focusWidget()));
        }
    }

    // What assistive technology hears of the History row, a card's Restore button and the dialogs, and the
    // order Tab visits them in: after the actions, before the cards.
    void theHistoryControlsAreNamedAndInTheTabOrder() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        SyncFixture::Computer& b = fixture.b();
        a.install(notes, u"Notes"_s);
        b.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &b}, a);
        QVERIFY(b.sync(notes).has_value());
        QVERIFY(a.history().keep(notes, themed(u"Dark"_s), u"applied from laptop"_s));
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        HistoryViewController& history = detail.history();

        // Checks the role and the name that a screen reader announces. The name is compared
        // exactly, with the ellipsis that marks a button which opens something further.
        const auto named = [](QWidget* widget, QAccessible::Role role, const QString& name) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            QVERIFY(accessible);
            QCOMPARE(accessible->role(), role);
            QCOMPARE(accessible->text(QAccessible::Name), name);
        };
        named(history.restoreButton(), QAccessible::Button, u"Restore…"_s);
        named(history.undoButton(), QAccessible::Button, u"Undo"_s);
        named(history.compareButton(), QAccessible::Button, u"Compare…"_s);
        QAccessibleInterface* versions = QAccessible::queryAccessibleInterface(history.versionsView());
        QVERIFY(versions && versions->tableInterface());
        // A flat list of versions reads as a table, not a tree.
        QCOMPARE(versions->role(), QAccessible::Table);
        QCOMPARE(versions->text(QAccessible::Name), u"Kept versions"_s);
        QCOMPARE(versions->tableInterface()->rowCount(), 1);
        QCOMPARE(versions->tableInterface()->cellAt(0, 1)->text(QAccessible::Name), u"applied from laptop"_s);
        QCOMPARE(versions->tableInterface()->columnDescription(0), u"Time"_s);
        QCOMPARE(versions->tableInterface()->columnDescription(1), u"Reason"_s);
        // The chosen version is a whole row: both its cells.
        QVERIFY(versions->tableInterface()->isRowSelected(0));
        // One row of two columns, time and reason. A selection of single cells would report one.
        QCOMPARE(versions->tableInterface()->selectedCellCount(), 2);
        ComputerDetailItem* laptop = detail.card(1);
        QVERIFY(laptop);
        named(laptop->restoreButton(), QAccessible::ButtonMenu, u"Restore from "_s + b.name() + u"…"_s);

        const QList<QWidget*> chain = detail.pane().focusChain();
        const qsizetype sync = chain.indexOf(detail.actions().syncButton());
        QVERIFY(sync >= 0);
        // The five entries after Sync: the table, the three buttons from left to right, then the
        // laptop's Restore. Disabled controls would still be in this chain, so it describes the
        // order and not what Tab can reach at the moment.
        QCOMPARE(chain.mid(sync + 1, 5),
                 (QList<QWidget*>{history.versionsView(), history.restoreButton(), history.undoButton(),
                                  history.compareButton(), laptop->restoreButton()}));

        DetailPane::press(history.undoButton());
        DifferenceDialog* dialog = detail.dialog();
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(dialog);
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Dialog);
        QCOMPARE(window->text(QAccessible::Name), u"Undo the last replace of Notes?"_s);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(dialog->table());
        QVERIFY(table && table->tableInterface());
        QCOMPARE(table->text(QAccessible::Name), u"Differences"_s);
        QCOMPARE(table->tableInterface()->rowCount(), 1);
        // Return and Space cancel: the focus and the default are on Cancel.
        QVERIFY(!dialog->confirmButton()->isDefault() && !dialog->confirmButton()->autoDefault());
        QVERIFY(!dialog->confirmButton()->hasFocus());
        // Declined, so the dialog closes and the preferences file is left alone before the pane is
        // torn down.
        dialog->reject();
    }

    void thePaneIsWhiteInALightPaletteAndTheWindowsColourInADarkOne() {
        SyncFixture fixture;
        fixture.a().install(notes, u"Notes"_s);
        DetailPane detail(fixture, fixture.a());
        detail.show(notes);
        // The palette belongs to the whole application. It is kept here and put back at the end,
        // because the tests after this one run in the same process.
        const QPalette original = QApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
        dark.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xEA));
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
        light.setColor(QPalette::WindowText, Qt::black);

        auto* scrollArea = qobject_cast<QScrollArea*>(detail.pane().view());
        QVERIFY(scrollArea);
        // The pane is a scroll area, and the colour behind its content is the one its viewport
        // paints with, in whatever role the viewport uses.
        const auto paneColour = [&] {
            return scrollArea->viewport()->palette().color(scrollArea->viewport()->backgroundRole());
        };
        const auto rowColour = [&] {
            return detail.computers().collectionView()->palette().color(QPalette::Base);
        };

        QApplication::setPalette(dark);
        // A new palette reaches the widgets through events, so these are handled before any colour
        // is read.
        QCoreApplication::processEvents();
        QCOMPARE(paneColour(), QColor(0x2B, 0x2B, 0x2E));
        QCOMPARE(rowColour(), QColor(0x2B, 0x2B, 0x2E));
        // The comparison uses rgb(), which ignores transparency and rounds to eight bits per
        // channel, so two colours that look the same are not told apart by how they were made.
        QCOMPARE(detail.pane().titleLabel()->textColor().rgb(), QColor(0xE8, 0xE8, 0xEA).rgb());

        QApplication::setPalette(light);
        QCoreApplication::processEvents();
        // In the light palette the pane is white although the window's colour is a light grey, and
        // the row keeps that grey, which sets it off from the pane. In the dark one both take the
        // window's colour.
        QCOMPARE(paneColour(), QColor(Qt::white));
        QCOMPARE(rowColour(), QColor(0xEF, 0xEF, 0xEF));
        QCOMPARE(detail.pane().titleLabel()->textColor().rgb(), QColor(Qt::black).rgb());
        QApplication::setPalette(original);
    }

    // In a pane taller than its content, the computers row's colour runs from its title to the pane's bottom:
    // the cards scroll sideways under a thumb, with no track drawn across the row below them, in a light
    // palette and after a switch to a dark one.
    void underTheCardsTheRowsColourReachesTheBottomWithNoTrack() {
        SyncFixture fixture({u"studio"_s, u"laptop"_s, u"office"_s});
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        publishAll(fixture, {&a, &fixture.b(), &fixture.computer(2)}, a);
        DetailPane detail(fixture, a);
        detail.pane().setMachines(a.machines().otherMachines());
        detail.show(notes);
        CollectionView* row = detail.computers().collectionView();
        // There has to be something to scroll. Without an overflow no scroll bar would be needed,
        // and the missing track would prove nothing.
        QVERIFY(row->horizontalScrollBar()->maximum() > 0);
        const QPalette original = QApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor(0x2B, 0x2B, 0x2E));
        dark.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xEA));
        // Base and Button get colours that differ from Window. A track or a background painted
        // with either of them then stands out in the picture; with equal colours the comparison
        // would pass unnoticed.
        dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x20));
        dark.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3D));
        QPalette light = original;
        light.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
        light.setColor(QPalette::WindowText, Qt::black);
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Button, QColor(0xE0, 0xE0, 0xE0));

        // Light comes first and dark second, so the second pass also checks that views already
        // painted take up the new colours.
        for (const QPalette& palette : {light, dark}) {
            QApplication::setPalette(palette);
            detail.settle();
            const QColor rowColour = palette.color(QPalette::Window);
            QWidget* pane = detail.pane().view();
            // The test looks at the painted pixels, as a palette can hold the right colour while
            // something else is drawn over it.
            const QImage picture = pane->grab().toImage();
            const QRect cards = QRect(row->viewport()->mapTo(pane, QPoint(0, 0)), row->viewport()->size());
            // At least fifty rows must lie below the cards, or the loops would have next to
            // nothing to examine.
            QVERIFY(cards.bottom() + 50 < pane->height());
            // Right of the thumb, which starts at the left, in the strip where a track would run, and on
            // down to the pane's bottom.
            const int right = cards.right() - 20;
            // The thumb is at its left end only while the row is not scrolled; otherwise it could
            // lie under the column that is examined.
            QVERIFY(row->horizontalScrollBar()->value() == 0);
            // The bottom of a QRect is its last row inside, so the start needs the added one: with
            // a thickness of 10 and a bottom of 499, the loop begins at 490 and covers exactly the
            // ten rows of the strip.
            for (int y = cards.bottom() - OverlayScrollBar::thickness + 1; y < pane->height(); ++y)
                QCOMPARE(picture.pixelColor(right, y).rgb(), rowColour.rgb());
            // In the middle of the row a card or the thumb may be painted, so this column begins
            // just below the viewport.
            for (int y = cards.bottom() + 1; y < pane->height(); ++y)
                QCOMPARE(picture.pixelColor(cards.center().x(), y).rgb(), rowColour.rgb());
        }
        QApplication::setPalette(original);
    }
};

int main(int argc, char* argv[]) {
    // Dates are shown in local time; the tests know which.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library read the changed variable. It is done before the application and any
    // test exist, so no time has yet been converted with the machine's own zone.
    tzset();
    // The application object must exist before the first widget is made and outlive the last one,
    // so it is declared ahead of the tests.
    QApplication application(argc, argv);
    tst_DetailFeature test;
    // The result is not zero when a test has failed, and as the exit status it tells the test
    // runner so.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DetailFeature.moc"
