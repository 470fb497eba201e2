/*
 * Checks writing a property list to disk: the bytes match what PropertyListWriter produces, an
 * existing file is replaced as a whole, and a path that cannot be written gives an error and
 * leaves its surroundings as they were. Each row works in its own temporary directory.
 */
#include "core/platform/PropertyListFile.h"
#include "plist/PropertyListReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;

// Lets the enum be used as the type of a test data column.
Q_DECLARE_METATYPE(quillory::PropertyListFormat)

namespace {

using Dictionary = PlistValue::Dictionary;

PlistValue integer(std::int64_t value) {
    return PlistValue::fromInteger(value);
}

// A file that cannot be opened gives an empty array, so it shows up as a mismatch in the
// comparison.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_PropertyListFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void write_data() {
        QTest::addColumn<PropertyListFormat>("format");
        QTest::addRow("xml") << PropertyListFormat::xml;
        QTest::addRow("binary") << PropertyListFormat::binary;
    }
    void write() {
        QFETCH(PropertyListFormat, format);
        QTemporaryDir directory;
        const QString path = directory.filePath(u"com.example.app.plist"_s);
        const Dictionary first{{u"a"_s, integer(1)}};
        const Dictionary second{{u"b"_s, PlistValue(u"two"_s)}};
        QVERIFY(PropertyListFile::write(path, first, format));
        QCOMPARE(readAll(path), PropertyListWriter::write(first, format));

        // The file is replaced by a rename, not rewritten in place: a second link keeps the old document.
        const QString link = directory.filePath(u"link.plist"_s);
        // A hard link is a second name for the same file, so writing in place would change what
        // both names show.
        QCOMPARE(::link(QFile::encodeName(path).constData(), QFile::encodeName(link).constData()), 0);
        QVERIFY(PropertyListFile::write(path, second, format));
        QCOMPARE(*PropertyListReader::readDictionaryFile(path, {u"b"_s}), second);
        QCOMPARE(*PropertyListReader::readDictionaryFile(link, {u"a"_s}), first);
        // The two files are the property list and the link. Hidden files are included so that a
        // temporary with a leading dot would be counted.
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left
    }

    void unwritablePath_data() {
        QTest::addColumn<QString>("relativePath");
        QTest::addRow("missing folder") << u"missing/com.example.app.plist"_s;
        QTest::addRow("a folder") << u"folder"_s;
        QTest::addRow("below a file") << u"file/com.example.app.plist"_s;
    }
    void unwritablePath() {
        QFETCH(QString, relativePath);
        QTemporaryDir directory;
        // Sets up the obstacles for all three rows. The folder "missing" is deliberately not
        // created.
        QVERIFY(QDir(directory.path()).mkdir(u"folder"_s));
        QFile file(directory.filePath(u"file"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const auto written = PropertyListFile::write(directory.filePath(relativePath), {{u"a"_s, integer(1)}},
                                                     PropertyListFormat::xml);
        QVERIFY(!written);
        QCOMPARE(written.error(), PropertyListWriteError::unwritable);
        // The failed write must neither replace the folder nor put anything into the empty file.
        QVERIFY(QFileInfo(directory.filePath(u"folder"_s)).isDir());
        QCOMPARE(QFileInfo(directory.filePath(u"file"_s)).size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_PropertyListFile)
#include "tst_PropertyListFile.moc"
