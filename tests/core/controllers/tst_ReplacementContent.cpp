/*
 * Checks what replaces the local preferences when incoming ones arrive and some keys are excluded
 * from the exchange. A table sends local bytes, incoming bytes and a user's exclusions through
 * ReplacementContent::of and compares the content, result and local values of the outcome. Two
 * further tests cover incoming bytes in the wrong form and the way excludedKeysOf combines
 * built-in exclusions with stored ones. The contents are handed in as byte arrays, so the paths in
 * the test application are only labels, while its kind and store decide how bytes are parsed.
 */
#include "core/controllers/ReplacementContent.h"
#include "core/models/Settings.h"
#include "core/platform/KConfigFileStore.h"
#include "core/platform/KConfigText.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PropertyListFileStore.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"
#include "support/StandardOutputCapture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

using Dictionary = PlistValue::Dictionary;

// One kind selects the identifier, file name, path and store together, so they cannot disagree.
// The library identifier, com.example.editor, is also the key under which
// excludedKeysComeFromTheSettings stores its names; changing it here alone breaks that test.
Application application(PreferenceKind kind) {
    const bool kconfig = kind == PreferenceKind::kconfig;
    const QString identifier = kconfig ? u"org.kde.kcalc"_s : u"com.example.editor"_s;
    const QString fileName = kconfig ? u"org.kde.kcalc.kconfig"_s : identifier + u".plist"_s;
    const QString path = kconfig ? u"/home/.config/kcalcrc"_s : u"/home/Library/Preferences/"_s + fileName;
    // Declared with the base type so that either store can be assigned. The property list store is
    // the shared one, while each KConfig application gets a new store.
    std::shared_ptr<const PreferencesStore> store = PropertyListFileStore::shared();
    if (kconfig)
        store = std::make_shared<KConfigFileStore>();
    return Application(QUrl::fromLocalFile(u"/Applications/Editor.app"_s),
                       ApplicationPropertyList(u"1"_s, identifier, u"Editor"_s, std::nullopt,
                                               u"/Applications/Editor.app/Contents/Info.plist"_s, u"1.0"_s),
                       Preferences(fileName, std::nullopt, kind, QUrl::fromLocalFile(path), store), false);
}

// The outcome rows compare exact bytes, so expected property lists come from PropertyListWriter
// too and are not typed out by hand, where key order or spacing could differ.
QByteArray xml(const Dictionary& dictionary) {
    return PropertyListWriter::write(dictionary, PropertyListFormat::xml);
}

QByteArray binary(const Dictionary& dictionary) {
    return PropertyListWriter::write(dictionary, PropertyListFormat::binary);
}

// This key is excluded even without settings, which is why rows with an empty list of names still
// treat it as local to the computer.
const QString frame = u"NSWindow Frame Main"_s;

} // namespace

class tst_ReplacementContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What is written over the local preferences: the incoming bytes whenever no excluded key differs,
    // nothing when only excluded keys do, else the incoming values with this computer's excluded ones, in the
    // incoming form.
    void outcome_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("local"); // "<none>": no local file
        QTest::addColumn<QByteArray>("incoming");
        QTest::addColumn<QByteArray>("written"); // "<incoming>", "<nothing>", or the exact bytes
        const int plist = int(PreferenceKind::library);
        const int kconfig = int(PreferenceKind::kconfig);
        // The markers are compared as plain bytes in outcome(), so no row can use one of these
        // three texts as real content.
        const QByteArray none = "<none>";
        const QByteArray same = "<incoming>";
        const QByteArray nothing = "<nothing>";
        const Dictionary here{{u"Theme"_s, u"light"_s}, {frame, u"0 0 800 600"_s}};

        // The frame is equal on both sides, so nothing has to be merged, and the local XML is
        // replaced by the binary bytes untouched.
        QTest::addRow("no excluded key differs: the incoming bytes")
            << plist << QStringList() << xml(here)
            << binary({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}}) << same;
        // Toolbar exists only locally and is not excluded, so its absence on the incoming side
        // counts as a removal and it is not merged back.
        QTest::addRow("a dictionary removed on the incoming side: the incoming bytes")
            << plist << QStringList()
            << xml({{u"Theme"_s, u"light"_s}, {u"Toolbar"_s, Dictionary{{u"Shown"_s, true}}}})
            << binary({{u"Theme"_s, u"dark"_s}}) << same;
        QTest::addRow("a KConfig group removed on the incoming side: the incoming bytes")
            << kconfig << QStringList() << QByteArray("[General]\nBase=10\n[Colors]\nBg=1\n")
            << QByteArray("[General]\nBase=16\n") << same;
        QTest::addRow("no excluded key anywhere") << plist << QStringList() << xml({{u"Theme"_s, u"light"_s}})
                                                  << xml({{u"Theme"_s, u"dark"_s}}) << same;
        // The forms differ as well, XML here and binary there, which shows that values decide
        // whether anything is written, not bytes.
        QTest::addRow("only an excluded key differs: nothing")
            << plist << QStringList() << xml(here)
            << binary({{u"Theme"_s, u"light"_s}, {frame, u"0 0 1920 1080"_s}}) << nothing;
        QTest::addRow("only a user's excluded key differs: nothing")
            << plist << QStringList{u"Theme"_s} << xml(here)
            << xml({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}}) << nothing;
        QTest::addRow("the local frame kept, in the incoming binary form")
            << plist << QStringList() << xml(here)
            << binary({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 1920 1080"_s}})
            << binary({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}});
        // Local and incoming forms are swapped compared with the row before, so a merge that kept
        // the local form would fail one of the two.
        QTest::addRow("the local frame kept, in the incoming XML form")
            << plist << QStringList() << binary(here)
            << xml({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 1920 1080"_s}})
            << xml({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 800 600"_s}});
        // An excluded key that this computer lacks is taken out of the incoming values: the 1920
        // by 1080 frame must not arrive as a new entry.
        QTest::addRow("absent locally, absent afterwards")
            << plist << QStringList() << xml({{u"Theme"_s, u"light"_s}})
            << xml({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 1920 1080"_s}}) << xml({{u"Theme"_s, u"dark"_s}});
        QTest::addRow("no local file: the excluded keys stay out")
            << plist << QStringList() << none << xml({{u"Theme"_s, u"dark"_s}, {frame, u"0 0 1920 1080"_s}})
            << xml({{u"Theme"_s, u"dark"_s}});
        // Dropping the frame leaves no values, and there was no file before, so no empty file is
        // created.
        QTest::addRow("no local file, nothing but excluded keys: nothing")
            << plist << QStringList() << none << xml({{frame, u"0 0 1920 1080"_s}}) << nothing;
        // Unlike a missing file, damaged bytes are replaced even when no values remain: the frame
        // is dropped and an empty dictionary is written.
        QTest::addRow("a damaged local file has nothing to keep")
            << plist << QStringList() << QByteArray("<plist><dict><key>")
            << xml({{frame, u"0 0 1920 1080"_s}}) << xml({});
        // Height 1080 goes from 900 back to the local 500 on its own line, and Width 1920, known
        // only locally, is added at the end of its group. State is not excluded and stays AAA, and
        // the comment and blank line survive.
        QTest::addRow("KConfig: the main window's sizes kept, the rest of the file as it came")
            << kconfig << QStringList()
            << QByteArray("[General]\nBase=10\n[MainWindow]\nHeight 1080=500\nWidth 1920=400\n")
            << QByteArray(
                   "# from the laptop\n[General]\nBase=16\n\n[MainWindow]\nHeight 1080=900\nState=AAA\n")
            << QByteArray(
                   "# from the laptop\n[General]\nBase=16\n\n[MainWindow]\nHeight 1080=500\nState=AAA\n"
                   "Width 1920=400\n");
        QTest::addRow("KConfig: only the sizes differ")
            << kconfig << QStringList() << QByteArray("[General]\nBase=10\n[MainWindow]\nHeight 1080=500\n")
            << QByteArray("[General]\nBase=10\n[MainWindow]\nHeight 1080=900\n") << nothing;
        // The pattern covers the whole group: Base returns to 10, and Precision is dropped because
        // it is absent locally. Colors is not covered, so Bg becomes 2.
        QTest::addRow("KConfig: a user's group")
            << kconfig << QStringList{u"General/*"_s} << QByteArray("[General]\nBase=10\n[Colors]\nBg=1\n")
            << QByteArray("[General]\nBase=16\nPrecision=2\n[Colors]\nBg=2\n")
            << QByteArray("[General]\nBase=10\n[Colors]\nBg=2\n");
    }
    void outcome() {
        QFETCH(int, kind);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, local);
        QFETCH(QByteArray, incoming);
        QFETCH(QByteArray, written);
        const Application target = application(PreferenceKind(kind));
        const std::optional<QByteArray> localContent =
            local == "<none>" ? std::nullopt : std::optional<QByteArray>(local);
        const auto outcome =
            ReplacementContent::of(target, ExcludedKeys(PreferenceKind(kind), names), localContent, incoming);
        // error() may be read only when there is no value, so the message tests the outcome itself
        // and does not depend on when the macro evaluates it.
        QVERIFY2(outcome, qPrintable(outcome ? QString() : outcome.error().description));
        if (written == "<nothing>") {
            QVERIFY(!outcome->content);
            // Writing nothing is right only if the merged values are the ones already there.
            QVERIFY(outcome->result == outcome->local);
            return;
        }
        // A failed QVERIFY leaves the function, so the dereferences below are reached only when
        // there is content.
        QVERIFY(outcome->content);
        QCOMPARE(*outcome->content, written == "<incoming>" ? incoming : written);
        // What it says is the result, read back by the store.
        const auto reread =
            target.preferences().store().dictionary(*outcome->content, target.preferences().url());
        QVERIFY(reread.has_value());
        QVERIFY(*reread == outcome->result);
    }

    // The local side is a valid property list, so the refusal concerns the incoming bytes. A
    // damaged local file counts as empty, but incoming bytes that do not parse are an error and
    // produce no content.
    void incomingOfAnotherKindIsRefused() {
        const Application target = application(PreferenceKind::library);
        const auto outcome = ReplacementContent::of(target, ExcludedKeys(PreferenceKind::library, {}),
                                                    xml({{u"Theme"_s, u"light"_s}}), "[General]\nBase=10\n");
        QVERIFY(!outcome.has_value());
    }

    // The settings' names join the defaults; a damaged entry leaves the defaults alone, said once.
    void excludedKeysComeFromTheSettings() {
        // Declared before the defaults so that it is destroyed after them, as locals go in reverse
        // order.
        QTemporaryDir directory;
        PlistUserDefaults defaults(directory.path() + u"/settings.plist"_s);
        const Application target = application(PreferenceKind::library);
        // A null settings pointer leaves just the built-in exclusions: the frame but not Theme.
        QVERIFY(!ReplacementContent::excludedKeysOf(target, nullptr).excludes({u"Theme"_s}));
        QVERIFY(ReplacementContent::excludedKeysOf(target, nullptr).excludes({frame}));
        QVERIFY(Settings(defaults).addExcludedKeys(u"com.example.editor"_s, {u"Theme"_s}).has_value());
        QVERIFY(ReplacementContent::excludedKeysOf(target, &defaults).excludes({u"Theme"_s}));

        // Puts a bare string where the application's list of names belongs. The callback ignores
        // the current value, so the Theme exclusion added above is replaced and not extended.
        QVERIFY(defaults
                    .change(Settings::excludedKeysKey,
                            [](const std::optional<PlistValue>&)
                                -> std::expected<std::optional<PlistValue>, UserDefaults::Error> {
                                return PlistValue(Dictionary{{u"com.example.editor"_s, u"Theme"_s}});
                            })
                    .has_value());
        // Capturing starts after the entry is damaged, so the lines counted below come from the
        // two looks alone.
        test::StandardOutputCapture log;
        // The second look proves that the message is not repeated. Each look builds a new
        // ExcludedKeys, so the fact that it was reported must be remembered outside that object.
        for (int look = 0; look < 2; ++look) {
            const ExcludedKeys excluded = ReplacementContent::excludedKeysOf(target, &defaults);
            QVERIFY(!excluded.excludes({u"Theme"_s}));
            QVERIFY(excluded.excludes({frame}));
        }
        const QStringList lines = log.lines();
        // The size is checked first because first() must not be called on an empty list.
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(u"com.example.editor"_s), qPrintable(lines.first()));
    }
};

// Provides a QCoreApplication without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(tst_ReplacementContent)
#include "tst_ReplacementContent.moc"
