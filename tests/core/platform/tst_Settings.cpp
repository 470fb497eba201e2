#include "core/models/Settings.h"
#include "core/platform/PlistUserDefaults.h"
#include "core/platform/PropertyListWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

Q_DECLARE_METATYPE(quillory::PlistValue)

class tst_Settings : public QObject {
    Q_OBJECT

    QString filePath() const { return m_directory.path() + u"/Quillory/com.quillory.Quillory.plist"_s; }
    void store(const QString& key, const PlistValue& value) const {
        QDir().mkpath(m_directory.path() + u"/Quillory"_s);
        QVERIFY(PropertyListWriter::writeFile(filePath(), {{key, value}}, PropertyListFormat::binary)
                    .has_value());
    }

private Q_SLOTS:
    void init() { QFile::remove(filePath()); }

    void emptyDefaults() {
        PlistUserDefaults defaults(filePath());
        const Settings settings(defaults);
        QCOMPARE(settings.destination(), std::nullopt);
        QCOMPARE(settings.backupWhenIdle(), false);
        QCOMPARE(settings.listSort(), std::nullopt);
        QVERIFY(!QFile::exists(filePath())); // reading writes nothing
    }

    void standardPathFollowsXdgConfigHome() {
        qputenv("XDG_CONFIG_HOME", m_directory.path().toUtf8());
        QCOMPARE(PlistUserDefaults::standardFilePath(), filePath());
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
        QCOMPARE(sort.has_value(), expected >= 0);
        if (sort)
            QCOMPARE(int(*sort), expected);
    }

    void backupWhenIdle_data() {
        QTest::addColumn<PlistValue>("stored");
        QTest::addColumn<bool>("expected");
        QTest::addRow("true") << PlistValue(true) << true;
        QTest::addRow("false") << PlistValue(false) << false;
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
        PlistUserDefaults reader(filePath());
        PlistUserDefaults writer(filePath());
        const Settings readerSettings(reader);
        Settings writerSettings(writer);
        const QUrl destination = QUrl::fromLocalFile(m_directory.path() + u"/Cloud Drive/Quillory, 100%"_s);
        writerSettings.setDestination(destination);
        writerSettings.setListSort(ListSort::synced);
        writerSettings.setBackupWhenIdle(true);
        QCOMPARE(readerSettings.destination(), destination);
        QCOMPARE(readerSettings.listSort(), ListSort::synced);
        QCOMPARE(readerSettings.backupWhenIdle(), true);
        // Another process replacing the file with one of the same size is seen at once.
        store(u"quilloryUrl"_s, u"file:///elsewhere/b"_s);
        QCOMPARE(readerSettings.destination(), QUrl(u"file:///elsewhere/b"_s));
        store(u"quilloryUrl"_s, u"file:///elsewhere/c"_s);
        QCOMPARE(readerSettings.destination(), QUrl(u"file:///elsewhere/c"_s));
    }

    void damagedFileReadsAsEmptyAndIsReplacedOnWrite() {
        QDir().mkpath(m_directory.path() + u"/Quillory"_s);
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("garbage");
        file.close();
        PlistUserDefaults defaults(filePath());
        Settings settings(defaults);
        QCOMPARE(settings.listSort(), std::nullopt);
        settings.setListSort(ListSort::synced);
        QCOMPARE(settings.listSort(), ListSort::synced);
    }

private:
    QTemporaryDir m_directory;
};

QTEST_APPLESS_MAIN(tst_Settings)
#include "tst_Settings.moc"
