/*
 * Checks settings kept in a property list file, through several readers and writers on the same
 * path that stand for separate processes. Settings turns typed values into stored ones on top of
 * PlistUserDefaults, which reads and replaces the file; some tests place values below that layer
 * to see odd or damaged ones read. A write has to be seen by the other objects without their being
 * told, keep a linked file linked, and refuse a file or an entry it cannot read instead of
 * overwriting it. init clears the settings folder before each row, so a test starts without a
 * file.
 */
#include "core/models/ListSort.h"
#include "core/models/Settings.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PropertyListFile.h"
#include "plist/PropertyListReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;

// Lets QVariant hold the type, as the "stored" columns of the data functions need.
Q_DECLARE_METATYPE(quillory::PlistValue)

class tst_Settings : public QObject {
    Q_OBJECT

    QString filePath() const { return m_directory.path() + u"/Quillory/com.quillory.Quillory.plist"_s; }
    // Writes a whole new file with this one key, past Settings, so other keys stored before are
    // gone. A failed check inside returns from this helper alone; the calling test goes on with
    // its failure recorded.
    void store(const QString& key, const PlistValue& value) const {
        QDir().mkpath(m_directory.path() + u"/Quillory"_s);
        QVERIFY(PropertyListFile::write(filePath(), {{key, value}}, PropertyListFormat::binary).has_value());
    }

private Q_SLOTS:
    void init() {
        // A folder or a FIFO from the row before goes too.
        QDir(m_directory.path() + u"/Quillory"_s).removeRecursively();
    }

    // A change of the settings reaches an observer on this thread, whether the file is written in place or,
    // as every write here does, replaced by another renamed over it; the watch outlives each replacement.
    void changesAreObserved() {
        // The file exists before the observer starts, so the first change seen is a replacement
        // and not a creation.
        store(u"listSort"_s, PlistValue(u"Name"_s));
        PlistUserDefaults defaults(filePath());
        int seen = 0;
        auto token = defaults.observeChanges([&seen] { ++seen; });
        QVERIFY(token);
        // The file starts with "Name", so each of the three writes changes the stored value. Three
        // in a row show that the watch still holds after the file it was set on has been renamed
        // over.
        for (const QString& sort : {u"Synced"_s, u"Name"_s, u"Synced"_s}) {
            // Taken before the write. One replacement may be reported more than once, so the check
            // below asks for more calls than before, not for exactly one.
            const int before = seen;
            PlistUserDefaults writer(filePath());
            QVERIFY(Settings(writer).setListSort(*listSortFromRawValue(sort)).has_value());
            // The callback needs the event loop, which QTRY_VERIFY keeps running while it waits.
            QTRY_VERIFY(seen > before);
            QCOMPARE(Settings(defaults).listSort(), listSortFromRawValue(sort));
        }
        {
            // The inner block closes the file and so flushes the byte to disk before the wait
            // starts. Here the file itself is changed, not swapped for another.
            QFile file(filePath());
            QVERIFY(file.open(QIODevice::Append));
            file.write("\n");
        }
        const int beforeInPlace = seen;
        QTRY_VERIFY(seen > beforeInPlace);
    }

    void emptyDefaults() {
        PlistUserDefaults defaults(filePath());
        const Settings settings(defaults);
        // Without a file nothing is an error: optional values are absent and the flag is false.
        QCOMPARE(settings.destination(), std::nullopt);
        QCOMPARE(settings.backupWhenIdle(), false);
        QCOMPARE(settings.listSort(), std::nullopt);
        QVERIFY(!QFile::exists(filePath())); // reading writes nothing
    }

    void standardPathFollowsXdgConfigHome() {
        qputenv("XDG_CONFIG_HOME", m_directory.path().toUtf8());
        QCOMPARE(PlistUserDefaults::standardFilePath(), filePath());
        // The XDG rules call for absolute paths and have relative ones ignored, so the default
        // .config in the home folder is used as if the variable were not set.
        qputenv("XDG_CONFIG_HOME", "relative/ignored");
        QCOMPARE(PlistUserDefaults::standardFilePath(),
                 QDir::homePath() + u"/.config/Quillory/com.quillory.Quillory.plist"_s);
        qunsetenv("XDG_CONFIG_HOME");
    }

    void listSort_data() {
        QTest::addColumn<PlistValue>("stored");
        QTest::addColumn<int>("expected"); // -1: absent, the list sorts by name
        QTest::addRow("Name") << PlistValue(u"Name"_s) << int(ListSort::name);
        QTest::addRow("Synced") << PlistValue(u"Synced"_s) << int(ListSort::synced);
        // Stored names are matched by exact case: "Synced" is known, "synced" counts as absent and
        // does not raise an error.
        QTest::addRow("lower case") << PlistValue(u"synced"_s) << -1;
        QTest::addRow("name lower case") << PlistValue(u"name"_s) << -1;
        QTest::addRow("other string") << PlistValue(u"Date"_s) << -1;
        QTest::addRow("not a string") << PlistValue::fromInteger(1) << -1;
    }
    void listSort() {
        QFETCH(PlistValue, stored);
        QFETCH(int, expected);
        store(u"listSort"_s, stored);
        PlistUserDefaults defaults(filePath());
        const std::optional<ListSort> sort = Settings(defaults).listSort();
        // The -1 of the table stands for an absent value, so any expected number from 0 up means
        // that a sort must be there.
        QCOMPARE(sort.has_value(), expected >= 0);
        if (sort)
            QCOMPARE(int(*sort), expected);
    }

    void backupWhenIdle_data() {
        QTest::addColumn<PlistValue>("stored");
        QTest::addColumn<bool>("expected");
        QTest::addRow("true") << PlistValue(true) << true;
        QTest::addRow("false") << PlistValue(false) << false;
        // Values need not be stored as booleans: the number 1 and the string "YES" count as true,
        // while "0", unknown words and other types count as false.
        QTest::addRow("integer 1") << PlistValue::fromInteger(1) << true;
        QTest::addRow("string YES") << PlistValue(u"YES"_s) << true;
        QTest::addRow("string 0") << PlistValue(u"0"_s) << false;
        QTest::addRow("string garbage") << PlistValue(u"banana"_s) << false;
        QTest::addRow("a dictionary") << PlistValue(PlistValue::Dictionary{}) << false;
    }
    void backupWhenIdle() {
        QFETCH(PlistValue, stored);
        QFETCH(bool, expected);
        store(u"backupWhenIdle"_s, stored);
        PlistUserDefaults defaults(filePath());
        QCOMPARE(Settings(defaults).backupWhenIdle(), expected);
    }

    void valuesRoundTripAndAreSeenByTheNextReader() {
        // Both objects exist before anything is written, so the reader cannot have picked the
        // values up while being made.
        PlistUserDefaults reader(filePath());
        PlistUserDefaults writer(filePath());
        const Settings readerSettings(reader);
        Settings writerSettings(writer);
        // A space, a comma and a percent sign in the path have to survive the way to a stored URL
        // and back; a doubled or missing encoding would give another destination.
        const QUrl destination = QUrl::fromLocalFile(m_directory.path() + u"/Cloud Drive/Quillory, 100%"_s);
        QVERIFY(writerSettings.setDestination(destination));
        QVERIFY(writerSettings.setListSort(ListSort::synced));
        QVERIFY(writerSettings.setBackupWhenIdle(true));
        QCOMPARE(readerSettings.destination(), destination);
        QCOMPARE(readerSettings.listSort(), ListSort::synced);
        QCOMPARE(readerSettings.backupWhenIdle(), true);
        // Another process replacing the file with one of the same size is seen at once.
        store(u"quilloryUrl"_s, u"file:///elsewhere/b"_s);
        QCOMPARE(readerSettings.destination(), QUrl(u"file:///elsewhere/b"_s));
        // The new value differs from the last in one letter, so the file keeps its size, and it
        // follows at once, so the times can be close. A reader that trusted either alone to notice
        // a change could still answer with "b".
        store(u"quilloryUrl"_s, u"file:///elsewhere/c"_s);
        QCOMPARE(readerSettings.destination(), QUrl(u"file:///elsewhere/c"_s));
    }

    // A settings file that exists but is not a readable dictionary reads as empty, and a write refuses it
    // rather than replace it: it may hold the only copy of the destination.
    void unreadableFileIsNeverReplaced_data() {
        // How the path is filled: "file" and "large" write the contents, the other two put a
        // folder or a FIFO in its place.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("contents");
        QTest::addRow("garbage") << u"file"_s << QByteArray("garbage");
        // The dictionary is never closed, so it does not parse, but a person can still read the
        // destination in it. That is what replacing the file would destroy.
        QTest::addRow("cut short") << u"file"_s
                                   << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>"
                                                 "quilloryUrl</key><string>file:///Cloud</string>");
        // Well-formed, but the top level is an array; settings need a dictionary there.
        QTest::addRow("an array") << u"file"_s
                                  << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array>"
                                                "<string>file:///Cloud</string></array></plist>");
        QTest::addRow("too large to read") << u"large"_s << QByteArray();
        QTest::addRow("a folder") << u"folder"_s << QByteArray();
        QTest::addRow("a FIFO") << u"fifo"_s << QByteArray();
    }
    void unreadableFileIsNeverReplaced() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, contents);
        QDir().mkpath(m_directory.path() + u"/Quillory"_s);
        if (kind == u"folder"_s) {
            // mkpath makes the settings path itself a folder and puts another inside, so it is not
            // empty and a plain rename over it would fail anyway.
            QVERIFY(QDir().mkpath(filePath() + u"/inside"_s));
        } else if (kind == u"fifo"_s) {
            // An ordinary open of a FIFO for reading waits until a writer comes, so code that
            // opens before it checks the kind would hang here.
            QCOMPARE(::mkfifo(QFile::encodeName(filePath()).constData(), 0600), 0);
        } else {
            QFile file(filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(contents), contents.size());
            // Sparse: beyond what the reader takes in, without using the disk.
            if (kind == u"large"_s)
                QVERIFY(file.resize((qint64{1} << 30) + 1));
        }
        const QFileInfo before(filePath());
        PlistUserDefaults defaults(filePath());
        Settings settings(defaults);
        QCOMPARE(settings.destination(), std::nullopt);

        const auto written = settings.setListSort(ListSort::synced);
        // The refusal has to reach the caller and name the path, so that the user knows which file
        // to mend.
        QVERIFY(!written.has_value());
        QVERIFY2(written.error().description.contains(filePath()), qPrintable(written.error().description));
        const QFileInfo after(filePath());
        QCOMPARE(after.isFile(), before.isFile());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.size(), before.size());
        QCOMPARE(after.lastModified(), before.lastModified());
        // The bytes are compared for the small files alone: the large one is over 1 GiB, a folder
        // has none, and opening the FIFO would wait for a writer.
        if (kind == u"file"_s) {
            QFile file(filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), contents);
        }
        QCOMPARE(settings.listSort(), std::nullopt);
        // Nothing was left beside it either.
        QCOMPARE(QDir(m_directory.path() + u"/Quillory"_s)
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{u"com.quillory.Quillory.plist"_s});
    }

    // A settings file kept elsewhere and linked in (a dotfiles setup) stays a link: its target is written.
    void linkedFileStaysALink_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("relative");
        QTest::addRow("to a file") << true << false;
        // A relative target counts from the folder the link is in, Quillory, and not from the
        // working directory of the process, hence the "../dotfiles".
        QTest::addRow("to a file, relative") << true << true;
        QTest::addRow("to a file not written yet") << false << false;
    }
    void linkedFileStaysALink() {
        QFETCH(bool, targetExists);
        QFETCH(bool, relative);
        QVERIFY(QDir().mkpath(m_directory.path() + u"/Quillory"_s));
        QVERIFY(QDir().mkpath(m_directory.path() + u"/dotfiles"_s));
        const QString target = m_directory.path() + u"/dotfiles/quillory.plist"_s;
        // init clears the Quillory folder alone, so the target written in the row before would
        // still be here and the last row would not start with a dangling link.
        QFile::remove(target);
        if (targetExists)
            QVERIFY(PropertyListFile::write(target, {{u"backupWhenIdle"_s, PlistValue(true)}},
                                            PropertyListFormat::binary));
        // The first argument is what the link points to, the second is the link itself. In the
        // last row it points to nothing until the write below.
        QVERIFY(QFile::link(relative ? u"../dotfiles/quillory.plist"_s : target, filePath()));

        PlistUserDefaults defaults(filePath());
        Settings settings(defaults);
        QVERIFY(settings.setListSort(ListSort::synced));
        // Renaming a new file over this path would have put a plain file where the link was.
        QVERIFY(QFileInfo(filePath()).isSymLink());
        // canonicalFilePath is empty when the target does not exist, so this also shows that the
        // last row's write created the target.
        QCOMPARE(QFileInfo(filePath()).canonicalFilePath(), target);
        const auto stored =
            PropertyListReader::readDictionaryFile(target, {u"listSort"_s, u"backupWhenIdle"_s});
        QVERIFY(stored.has_value());
        QCOMPARE(stored->at(u"listSort"_s), PlistValue(u"Synced"_s));
        // A flag stored in the target beforehand must survive the change of another key; without a
        // target there was none to keep.
        QCOMPARE(stored->contains(u"backupWhenIdle"_s), targetExists);
        QCOMPARE(settings.listSort(), ListSort::synced);
    }

    // Each application's list keeps the order the names were added in, holds a name once, and goes with its
    // last name; another application's entry is left as it is.
    void excludedKeysRoundTrip() {
        const QString editor = u"com.example.editor"_s;
        const QString other = u"org.example.other"_s;
        PlistUserDefaults writer(filePath());
        PlistUserDefaults reader(filePath());
        Settings settings(writer);
        // An application without an entry has an empty list, which is a value and no error.
        QCOMPARE(Settings(reader).excludedKeys(editor), QStringList());
        QVERIFY(settings.addExcludedKeys(editor, {u"Theme"_s, u"Recent*"_s}).has_value());
        QVERIFY(settings.addExcludedKeys(other, {u"General/Font"_s}).has_value());
        // "Recent*" is in the list already and keeps its place, so only "A" is added behind it:
        // Theme, Recent*, A.
        QVERIFY(settings.addExcludedKeys(editor, {u"Recent*"_s, u"A"_s}).has_value());
        QCOMPARE(Settings(reader).excludedKeys(editor), (QStringList{u"Theme"_s, u"Recent*"_s, u"A"_s}));
        // Taking out a name that is not in the list is no error; the names that are in it still
        // go.
        QVERIFY(settings.removeExcludedKeys(editor, {u"Theme"_s, u"Unlisted"_s}).has_value());
        QCOMPARE(Settings(reader).excludedKeys(editor), (QStringList{u"Recent*"_s, u"A"_s}));
        QVERIFY(settings.removeExcludedKeys(editor, {u"Recent*"_s, u"A"_s}).has_value());
        QCOMPARE(Settings(reader).excludedKeys(editor), QStringList());
        const auto stored = PropertyListReader::readDictionaryFile(filePath(), {Settings::excludedKeysKey});
        QVERIFY(stored.has_value());
        // The whole stored value is compared, so an empty array left under the editor's name would
        // show. Its entry must be gone altogether, with the other application's untouched.
        QVERIFY(stored->at(Settings::excludedKeysKey) ==
                PlistValue(PlistValue::Dictionary{{other, PlistValue::Array{u"General/Font"_s}}}));
        QVERIFY(settings.removeExcludedKeys(other, {u"General/Font"_s}).has_value());
        // With the last application's entry the key itself goes from the file, so no empty
        // dictionary stays behind.
        QVERIFY(!PropertyListReader::readDictionaryFile(filePath(), {Settings::excludedKeysKey})
                     ->contains(Settings::excludedKeysKey));
        // An empty name is no key's name: refused, nothing written.
        const auto refused = settings.addExcludedKeys(editor, {u"Theme"_s, QString()});
        QVERIFY(!refused.has_value());
        QCOMPARE(Settings(reader).excludedKeys(editor), QStringList());
    }

    void damagedExcludedKeysAreRefused_data() {
        QTest::addColumn<PlistValue>("stored");
        const QString editor = u"com.example.editor"_s;
        // Here the damage is in the value as a whole and so concerns each application; in the rows
        // below it lies within the editor's entry alone.
        QTest::addRow("not a dictionary") << PlistValue(PlistValue::Array{u"Theme"_s});
        QTest::addRow("an entry that is no list") << PlistValue(PlistValue::Dictionary{{editor, u"Theme"_s}});
        QTest::addRow("a name that is no string") << PlistValue(
            PlistValue::Dictionary{{editor, PlistValue::Array{u"Theme"_s, PlistValue::fromInteger(1)}}});
        // "Theme" is stored beside the empty name, yet the list is not read in part: one bad name
        // makes the entry an error.
        QTest::addRow("an empty name")
            << PlistValue(PlistValue::Dictionary{{editor, PlistValue::Array{u"Theme"_s, QString()}}});
        QTest::addRow("a nested list")
            << PlistValue(PlistValue::Dictionary{{editor, PlistValue::Array{PlistValue::Array{u"Theme"_s}}}});
    }
    // A damaged entry reads as an error and is never replaced by a change: the user can mend it. Another
    // application's entry beside it can still be changed.
    void damagedExcludedKeysAreRefused() {
        QFETCH(PlistValue, stored);
        const QString editor = u"com.example.editor"_s;
        store(Settings::excludedKeysKey, stored);
        // The raw bytes are kept because a rewrite that kept the values could still change the
        // file, and a refused change must not write at all.
        const QByteArray before = [&] {
            QFile file(filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        PlistUserDefaults defaults(filePath());
        Settings settings(defaults);
        const auto read = settings.excludedKeys(editor);
        QVERIFY(!read.has_value());
        // The message names the application, so that the user can find the damaged entry among
        // several.
        QVERIFY2(read.error().description.contains(editor), qPrintable(read.error().description));
        // Both changes run while the list is built, before the loop looks at either result, so the
        // bytes compared afterwards have gone through the two of them.
        for (const auto& change : {settings.addExcludedKeys(editor, {u"Other"_s}),
                                   settings.removeExcludedKeys(editor, {u"Theme"_s})}) {
            QVERIFY(!change.has_value());
            QVERIFY2(change.error().description.contains(u"nothing was changed"_s),
                     qPrintable(change.error().description));
        }
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // When the stored value is no dictionary there is no place for another application's
        // entry, so that row ends here.
        if (stored.isDictionary()) {
            QVERIFY(settings.addExcludedKeys(u"org.example.other"_s, {u"Theme"_s}).has_value());
            QCOMPARE(settings.excludedKeys(u"org.example.other"_s), QStringList{u"Theme"_s});
            // The write for the other application carried the damaged entry along: it still reads
            // as an error and was neither dropped nor mended on the way.
            QVERIFY(!settings.excludedKeys(editor).has_value());
        }
    }

private:
    // One folder for the whole test object, removed with it. What lies outside its Quillory folder
    // stays from row to row, as init does not clear it.
    QTemporaryDir m_directory;
};

// Provides a QCoreApplication without a GUI; the observer test needs its event loop for the change
// to arrive.
QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_Settings.moc"
