#include "core/controllers/QuietPeriodPusher.h"
#include "core/controllers/SyncController.h"
#include "core/platform/Log.h"
#include "core/platform/PropertyListFile.h"
#include "core/platform/PropertyListFileStore.h"
#include "support/FakePreferencesChangeMonitor.h"
#include "support/StandardOutputCapture.h"
#include "support/SyncFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString notes = u"com.example.notes"_s;
const QString paint = u"com.example.paint"_s;
const QString notesFile = u"com.example.notes.plist"_s;
const PlistValue::Dictionary dark{{u"Theme"_s, u"Dark"_s}};
constexpr auto quiet = QuietPeriodPusher::quietPeriod;
constexpr auto tick = QuietPeriodPusher::tickInterval;

QString added(const QString& bundleName, const QString& computer) {
    return Log::debugForm(u"🍫 Added "_s + bundleName + u" to "_s + computer + u" (pending)."_s);
}

// A property list that the running application follows, as it follows its dconf path: applied in place,
// never quit for.
class InPlaceStore final : public PreferencesStore {
public:
    QString kindName() const override { return u"inplace"_s; }
    QString locationTitle() const override { return u"In place"_s; }
    QString location(const QUrl& url) const override { return url.toLocalFile(); }
    bool isFile() const override { return false; }
    bool appliesInPlace() const override { return true; }
    std::expected<QByteArray, Error> read(const QUrl& url) const override {
        return PropertyListFileStore::shared()->read(url);
    }
    std::expected<PlistValue::Dictionary, Error> dictionary(const QByteArray& content,
                                                            const QUrl& url) const override {
        return PropertyListFileStore::shared()->dictionary(content, url);
    }
    std::expected<QByteArray, Error> content(const PlistValue::Dictionary& dictionary,
                                             const QByteArray& like) const override {
        return PropertyListFileStore::shared()->content(dictionary, like);
    }
    std::expected<void, Error> write(const QUrl& url, const QByteArray& content) const override {
        return PropertyListFileStore::shared()->write(url, content);
    }
};

// Notes on a computer, its preferences in a store of that kind ({"Theme": "Light"}).
void installNotes(SyncFixture::Computer& computer, bool inPlace) {
    if (!inPlace) {
        computer.install(notes, u"Notes"_s);
        return;
    }
    const QString path = computer.home() + u"/Library/Preferences/"_s + notesFile;
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(
        PropertyListFile::write(path, SyncFixture::Computer::defaultPreferences(), PropertyListFormat::xml));
    const QString bundle = computer.home() + u"/Applications/Notes.app"_s;
    computer.addToCatalogue(Application(
        QUrl::fromLocalFile(bundle),
        ApplicationPropertyList(u"1"_s, notes, u"Notes"_s, std::nullopt, bundle + u"/Contents/Info.plist"_s,
                                u"1.0"_s, BundleLayout::contents),
        Preferences(notesFile, std::nullopt, PreferenceKind::library, QUrl::fromLocalFile(path),
                    std::make_shared<InPlaceStore>()),
        false));
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

} // namespace

// Where the desktop does not say which application is in front, a change goes to the other computers once
// its store has been quiet for a while, and the waiting files are applied every few seconds to applications
// that are not running, to the others when the user is idle.
class tst_QuietPeriodPusher : public QObject {
    Q_OBJECT

    // Notes synced on A and B, A following its stores.
    struct Computers {
        SyncFixture fixture;
        FakePreferencesChangeMonitor monitor;

        explicit Computers(bool inPlace = false) {
            installNotes(fixture.a(), inPlace);
            installNotes(fixture.b(), inPlace);
            QVERIFY(fixture.a().sync(notes).has_value());
            QVERIFY(fixture.b().sync(notes).has_value());
            fixture.a().followStores(monitor);
        }
        QUrl url() const { return fixture.a().application(notes).preferences().url(); }
        // The user changes a setting; the platform notices.
        void change(const QString& theme) {
            fixture.a().changePreference(notes, u"Theme"_s, PlistValue(theme));
            monitor.change(url());
        }
        QStringList waitingOnB() const { return fixture.pendingFilesOf(fixture.b()); }
        QString waitingTheme() const {
            return SyncFixture::theme(fixture.pendingFile(fixture.b().name(), notesFile));
        }
    };

private Q_SLOTS:
    void aChangeGoesOutOnceItsStoreHasBeenQuiet() {
        Computers computers;
        QCOMPARE(computers.monitor.observers(computers.url()), 1);
        StandardOutputCapture log;
        computers.change(u"Dark"_s);
        computers.fixture.run(quiet - 1ms);
        QCOMPARE(computers.waitingOnB(), QStringList());
        computers.fixture.run(1ms);
        QCOMPARE(computers.waitingOnB(), QStringList{notesFile});
        QCOMPARE(computers.waitingTheme(), u"Dark"_s);
        QCOMPARE(log.lines().count(added(u"Notes"_s, computers.fixture.b().name())), 1);
    }

    void nothingGoesOutWhileChangesKeepComing() {
        Computers computers;
        StandardOutputCapture log;
        // Twenty seconds of changes, each before the last one has been quiet long enough, across the ticks.
        for (int step = 0; step < 10; ++step) {
            computers.change(u"Step "_s + QString::number(step));
            computers.fixture.run(quiet - 1s);
            QCOMPARE(computers.waitingOnB(), QStringList());
        }
        computers.fixture.run(1s);
        QCOMPARE(computers.waitingTheme(), u"Step 9"_s);
        computers.fixture.run(3 * tick);
        QCOMPARE(log.lines().count(added(u"Notes"_s, computers.fixture.b().name())), 1);
    }

    // What goes out is the baseline of the next change: a notice without a change sends nothing, a change
    // back to what was there before it is one.
    void eachChangeIsComparedWithWhatWentOutLast() {
        Computers computers;
        computers.change(u"Dark"_s);
        computers.fixture.run(quiet);
        QCOMPARE(computers.waitingTheme(), u"Dark"_s);
        // B applies it.
        QVERIFY(QFile::remove(computers.fixture.pendingFile(computers.fixture.b().name(), notesFile)));
        computers.monitor.change(computers.url());
        computers.fixture.run(quiet + tick);
        QCOMPARE(computers.waitingOnB(), QStringList());
        computers.change(u"Light"_s);
        computers.fixture.run(quiet);
        QCOMPARE(computers.waitingTheme(), u"Light"_s);
    }

    void aChangeUndoneBeforeItSettledSendsNothing() {
        Computers computers;
        computers.change(u"Dark"_s);
        computers.fixture.run(1s);
        computers.change(u"Light"_s);
        computers.fixture.run(quiet + tick);
        QCOMPARE(computers.waitingOnB(), QStringList());
    }

    // The change an apply makes to the store is not the user's: it is never sent back.
    void whatThisComputerAppliedIsNotSentBack() {
        Computers computers;
        SyncFixture::Computer& a = computers.fixture.a();
        computers.fixture.leavePending(a.name(), notesFile, dark);
        // Applied at the five-second tick, as Notes is not running.
        computers.fixture.run(tick - 1ms);
        QCOMPARE(a.preferences(notes), SyncFixture::Computer::defaultPreferences());
        computers.fixture.run(1ms + SyncController::replaceDelay + 1s);
        QCOMPARE(a.preferences(notes), dark);
        computers.monitor.change(computers.url());
        computers.fixture.run(quiet + tick);
        QCOMPARE(computers.waitingOnB(), QStringList());
        // The next change of the user's goes out as ever.
        computers.change(u"Sepia"_s);
        computers.fixture.run(quiet);
        QCOMPARE(computers.waitingTheme(), u"Sepia"_s);
    }

    // A running application may be the one in use: whatever its store, its file waits for idle; a store
    // applied in place never quits it. With the front known, such a store is applied at the next change of
    // the front, as always.
    void aRunningApplicationsFileWaitsForIdle_data() {
        QTest::addColumn<bool>("inPlace");
        QTest::addRow("file, quit and started again") << false;
        QTest::addRow("applied in place, never quit") << true;
    }
    void aRunningApplicationsFileWaitsForIdle() {
        QFETCH(bool, inPlace);
        Computers computers(inPlace);
        SyncFixture::Computer& a = computers.fixture.a();
        a.setRunning({notes});
        computers.fixture.leavePending(a.name(), notesFile, dark);
        computers.fixture.run(4 * tick);
        QCOMPARE(a.preferences(notes), SyncFixture::Computer::defaultPreferences());
        QCOMPARE(computers.fixture.pendingFilesOf(a), QStringList{notesFile});
        a.becomeIdle();
        computers.fixture.run(tick);
        QCOMPARE(a.preferences(notes), dark);
        QCOMPARE(a.workspace().terminated(), inPlace ? QStringList() : QStringList{notes});
        QCOMPARE(a.workspace().launched(), inPlace ? QStringList() : QStringList{notes});
    }
    void withTheFrontKnownAStoreAppliedInPlaceIsAppliedAtTheNextChangeOfTheFront() {
        SyncFixture fixture;
        SyncFixture::Computer& a = fixture.a();
        installNotes(a, true);
        a.install(paint, u"Paint"_s);
        a.setRunning({notes});
        fixture.leavePending(a.name(), notesFile, dark);
        fixture.run(4 * tick);
        QCOMPARE(a.preferences(notes), SyncFixture::Computer::defaultPreferences());
        a.bringToFront(paint);
        fixture.run(SyncController::replaceDelay + 1s);
        QCOMPARE(a.preferences(notes), dark);
        QCOMPARE(a.workspace().terminated(), QStringList());
    }

    // The front that the session does tell (an X client under XWayland) moves nothing.
    void changesOfTheFrontPushNothing() {
        Computers computers;
        SyncFixture::Computer& a = computers.fixture.a();
        a.install(paint, u"Paint"_s);
        a.bringToFront(notes);
        a.changePreference(notes, u"Theme"_s, PlistValue(u"Dark"_s));
        a.bringToFront(paint);
        computers.fixture.run(2 * tick);
        QCOMPARE(computers.waitingOnB(), QStringList());
    }

    void syncedAndUnsyncedApplicationsAreFoundAtTheNextTick() {
        Computers computers;
        SyncFixture::Computer& a = computers.fixture.a();
        const QUrl url = a.install(paint, u"Paint"_s).preferences().url();
        QCOMPARE(computers.monitor.observers(url), 0);
        QVERIFY(a.sync(paint).has_value());
        StandardOutputCapture log;
        computers.fixture.run(tick);
        QCOMPARE(computers.monitor.observers(url), 1);
        QCOMPARE(log.lines(), QStringList{Log::debugForm(u"🍫 Following the preferences of Paint at "_s +
                                                         url.toLocalFile())});
        QVERIFY(a.engine().unsync(a.application(paint)).has_value());
        computers.fixture.run(tick);
        QCOMPARE(computers.monitor.observers(url), 0);
        QCOMPARE(computers.monitor.observers(computers.url()), 1);
    }

    // As when the user leaves an application: an idle computer pushes nothing. The change goes once it is
    // active again, at the next tick.
    void aChangeThatSettledWhileIdleGoesOutOnceActive() {
        Computers computers;
        SyncFixture::Computer& a = computers.fixture.a();
        a.becomeIdle();
        computers.change(u"Dark"_s);
        computers.fixture.run(quiet + 2 * tick);
        QCOMPARE(computers.waitingOnB(), QStringList());
        a.becomeActive();
        computers.fixture.run(tick);
        QCOMPARE(computers.waitingTheme(), u"Dark"_s);
    }

    // Local preferences that do not read (half written, damaged) are no change to send, whether the front is
    // known or not; the next good version is.
    void unreadableLocalPreferencesSendNothing_data() {
        QTest::addColumn<bool>("followsStores");
        QTest::addRow("stores followed") << true;
        QTest::addRow("front known") << false;
    }
    void unreadableLocalPreferencesSendNothing() {
        QFETCH(bool, followsStores);
        SyncFixture fixture;
        FakePreferencesChangeMonitor monitor;
        SyncFixture::Computer& a = fixture.a();
        a.install(notes, u"Notes"_s);
        a.install(paint, u"Paint"_s);
        fixture.b().install(notes, u"Notes"_s);
        QVERIFY(a.sync(notes).has_value());
        QVERIFY(fixture.b().sync(notes).has_value());
        const QUrl url = a.application(notes).preferences().url();
        const auto leave = [&] {
            if (followsStores) {
                monitor.change(url);
                fixture.run(quiet);
            } else {
                a.bringToFront(paint);
                fixture.run();
            }
        };
        if (followsStores)
            a.followStores(monitor);
        else
            a.bringToFront(notes);
        writeFile(url.toLocalFile(), "<?xml version=\"1.0\"?><plist><dict><key>Theme</key>");
        leave();
        QCOMPARE(fixture.pendingFilesOf(fixture.b()), QStringList());
        a.changePreference(notes, u"Theme"_s, PlistValue(u"Light"_s));
        if (!followsStores)
            a.bringToFront(notes);
        a.changePreference(notes, u"Theme"_s, PlistValue(u"Dark"_s));
        leave();
        QCOMPARE(SyncFixture::theme(fixture.pendingFile(fixture.b().name(), notesFile)), u"Dark"_s);
    }

    void aPusherThatHasGoneHearsNothingMore() {
        Computers computers;
        computers.fixture.a().changePreference(notes, u"Theme"_s, PlistValue(u"Dark"_s));
        computers.monitor.change(computers.url());
        computers.fixture.a().shutDown();
        QCOMPARE(computers.monitor.observers(computers.url()), 0);
        computers.fixture.run(quiet + tick);
        QCOMPARE(computers.waitingOnB(), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_QuietPeriodPusher)
#include "tst_QuietPeriodPusher.moc"
