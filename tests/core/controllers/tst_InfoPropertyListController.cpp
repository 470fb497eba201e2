#include "core/controllers/InfoPropertyListController.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::TemporaryTree;

Q_DECLARE_METATYPE(quillory::PlistValue::Dictionary)

class tst_InfoPropertyListController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fields_data() {
        using D = PlistValue::Dictionary;
        QTest::addColumn<D>("info");
        QTest::addColumn<QStringList>("expected"); // build, identifier, name, domain ("-" absent), version

        const D full{{u"CFBundleIdentifier"_s, u"com.example.App"_s}, {u"CFBundleVersion"_s, u"450"_s},
                     {u"CFBundleName"_s, u"App"_s}, {u"SUDefaultsDomain"_s, u"com.example.shared"_s},
                     {u"CFBundleShortVersionString"_s, u"2.1"_s}};
        QTest::addRow("every key") << full
                                   << QStringList{u"450"_s, u"com.example.App"_s, u"App"_s, u"com.example.shared"_s, u"2.1"_s};
        QTest::addRow("only the identifier") << D{{u"CFBundleIdentifier"_s, u"com.example.App"_s}}
                                             << QStringList{u"com.example.App"_s, u"com.example.App"_s,
                                                            u"com.example.App"_s, u"-"_s, QString()};
        D numbers = full;
        numbers[u"CFBundleVersion"_s] = PlistValue::fromInteger(450);
        numbers[u"CFBundleShortVersionString"_s] = PlistValue::fromReal(2.1);
        numbers[u"CFBundleName"_s] = PlistValue::Array{PlistValue(u"App"_s)};
        numbers[u"SUDefaultsDomain"_s] = true;
        QTest::addRow("non-string values count as absent")
            << numbers << QStringList{u"com.example.App"_s, u"com.example.App"_s, u"com.example.App"_s, u"-"_s, QString()};
        D empty = full;
        empty[u"CFBundleVersion"_s] = QString();
        QTest::addRow("an empty string is a value")
            << empty << QStringList{QString(), u"com.example.App"_s, u"App"_s, u"com.example.shared"_s, u"2.1"_s};
    }
    void fields() {
        QFETCH(PlistValue::Dictionary, info);
        QFETCH(QStringList, expected);
        const TemporaryTree tree;
        for (const bool binary : {false, true}) {
            const QString path = binary ? tree.writeBinaryPlist(u"B.app/Contents/Info.plist"_s, info)
                                        : tree.writeXmlPlist(u"X.app/Contents/Info.plist"_s, info);
            const auto list = InfoPropertyListController().propertyList(QUrl::fromLocalFile(path));
            QVERIFY(list.has_value());
            QCOMPARE(list->buildVersion(), expected[0]);
            QCOMPARE(list->bundleIdentifier(), expected[1]);
            QCOMPARE(list->bundleName(), expected[2]);
            QCOMPARE(list->defaultsDomain().value_or(u"-"_s), expected[3]);
            QCOMPARE(list->versionString(), expected[4]);
            QCOMPARE(list->path(), path);
        }
    }

    void errors_data() {
        QTest::addColumn<QByteArray>("contents"); // "<none>": no file, "<dir>": a folder
        QTest::addColumn<int>("error");
        const auto notFound = int(InfoPropertyListError::fileNotFound);
        const auto unparsable = int(InfoPropertyListError::unableToParseContents);
        const auto noIdentifier = int(InfoPropertyListError::unableToResolveBundleIdentifier);
        QTest::addRow("missing file") << QByteArray("<none>") << notFound;
        QTest::addRow("dangling link") << QByteArray("<link>") << notFound;
        QTest::addRow("a folder") << QByteArray("<dir>") << unparsable;
        QTest::addRow("a FIFO does not stall the reader") << QByteArray("<fifo>") << unparsable;
        QTest::addRow("garbage") << QByteArray("not a property list") << unparsable;
        QTest::addRow("empty file") << QByteArray() << unparsable;
        QTest::addRow("root is an array")
            << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>")
            << unparsable;
        QTest::addRow("no identifier")
            << QByteArray("<plist version=\"1.0\"><dict><key>CFBundleName</key><string>A</string></dict></plist>")
            << noIdentifier;
        QTest::addRow("identifier not a string")
            << QByteArray("<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><integer>1</integer></dict></plist>")
            << noIdentifier;
    }
    void errors() {
        QFETCH(QByteArray, contents);
        QFETCH(int, error);
        const TemporaryTree tree;
        const QString path = tree.path(u"A.app/Contents/Info.plist"_s);
        if (contents == "<dir>")
            tree.makeDirectory(u"A.app/Contents/Info.plist"_s);
        else if (contents == "<fifo>")
            QCOMPARE(::mkfifo(QFile::encodeName(tree.makeDirectory(u"A.app/Contents"_s) + u"/Info.plist"_s).constData(), 0600), 0);
        else if (contents == "<link>")
            tree.makeSymlink(u"A.app/Contents/Info.plist"_s, tree.path(u"gone.plist"_s));
        else if (contents != "<none>")
            tree.writeFile(u"A.app/Contents/Info.plist"_s, contents);
        const auto list = InfoPropertyListController().propertyList(QUrl::fromLocalFile(path));
        QVERIFY(!list.has_value());
        QCOMPARE(int(list.error()), error);
    }
};

QTEST_APPLESS_MAIN(tst_InfoPropertyListController)
#include "tst_InfoPropertyListController.moc"
