/*
 * Checks how an Info property list is turned into a bundle's identifier, name, build, version and
 * preferences domain, or into an error code. Each slot with rows builds real files in its own
 * temporary tree, runs a short-lived controller on a file URL and compares what comes back. There
 * are two ways in: propertyList takes the path of the list itself, while bundlePropertyList takes
 * the bundle folder and finds the list inside it. Expectations travel as string lists, so the
 * order named beside each column must match the indexes used in the test slot.
 */
#include "core/controllers/InfoPropertyListController.h"
#include "plist/PropertyListWriter.h"
#include "support/TemporaryTree.h"

#include <QFile>
#include <QTest>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using quillory::test::TemporaryTree;

// QTest::addColumn accepts only types with a declared metatype. The macro specialises a Qt
// template, so it has to stand at global scope, ahead of the first use in a column.
Q_DECLARE_METATYPE(quillory::PlistValue::Dictionary)

class tst_InfoPropertyListController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fields_data() {
        using D = PlistValue::Dictionary;
        QTest::addColumn<D>("info");
        QTest::addColumn<QStringList>("expected"); // build, identifier, name, domain ("-" absent), version

        // Base for the later rows: they copy it and change single keys, so a failing row points at
        // the keys it changed.
        const D full{{u"CFBundleIdentifier"_s, u"com.example.App"_s},
                     {u"CFBundleVersion"_s, u"450"_s},
                     {u"CFBundleName"_s, u"App"_s},
                     {u"SUDefaultsDomain"_s, u"com.example.shared"_s},
                     {u"CFBundleShortVersionString"_s, u"2.1"_s}};
        QTest::addRow("every key") << full
                                   << QStringList{u"450"_s, u"com.example.App"_s, u"App"_s,
                                                  u"com.example.shared"_s, u"2.1"_s};
        // Build and name fall back on the identifier, but the version does not: it becomes an
        // empty string, and the defaults domain stays absent.
        QTest::addRow("only the identifier") << D{{u"CFBundleIdentifier"_s, u"com.example.App"_s}}
                                             << QStringList{u"com.example.App"_s, u"com.example.App"_s,
                                                            u"com.example.App"_s, u"-"_s, QString()};
        // Four keys keep their names but get a value of the wrong type. The results equal those of
        // the identifier-only row, so nothing is converted: the integer 450 does not become "450",
        // and an array holding the name does not yield the name.
        D numbers = full;
        numbers[u"CFBundleVersion"_s] = PlistValue::fromInteger(450);
        numbers[u"CFBundleShortVersionString"_s] = PlistValue::fromReal(2.1);
        numbers[u"CFBundleName"_s] = PlistValue::Array{PlistValue(u"App"_s)};
        numbers[u"SUDefaultsDomain"_s] = true;
        QTest::addRow("non-string values count as absent")
            << numbers
            << QStringList{u"com.example.App"_s, u"com.example.App"_s, u"com.example.App"_s, u"-"_s,
                           QString()};
        // Only a missing key or a wrong type starts the fallback. A build that is present but
        // empty stays empty and does not become com.example.App.
        D empty = full;
        empty[u"CFBundleVersion"_s] = QString();
        QTest::addRow("an empty string is a value")
            << empty
            << QStringList{QString(), u"com.example.App"_s, u"App"_s, u"com.example.shared"_s, u"2.1"_s};
    }
    // Writes the same dictionary once as XML and once as binary, and both must give the same five
    // values. The bundles are named X.app and B.app so that the two files stand side by side in
    // one tree.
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
            // The dash keeps an absent domain apart from an empty one, since an empty string would
            // not compare equal to it.
            QCOMPARE(list->defaultsDomain().value_or(u"-"_s), expected[3]);
            QCOMPARE(list->versionString(), expected[4]);
            QCOMPARE(list->path(), path);
        }
    }

    // GNUstep bundles: "<name>.app" with the executable at the top and the Info file in Resources, which
    // Debian makes a link into /usr/share.
    void gnustepBundles_data() {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QStringList>("files");    // "<path in the bundle>=<contents>"; "Resources>": a link
        QTest::addColumn<QStringList>("expected"); // identifier, name, version, build, domain, Info file; or
                                                   // the error
        const QByteArray edenMath =
            "{\n    ApplicationIcon = \"EdenMath.tiff\";\n    ApplicationName = EdenMath;\n"
            "    ApplicationRelease = \"1.1.1\";\n    NSExecutable = EdenMath;\n}";
        // Without CFBundle keys the identifier and the build are "gnustep:" plus NSExecutable,
        // while the preferences domain is the bare NSExecutable: EdenMath, not gnustep:EdenMath.
        QTest::addRow("as Debian ships it: old-style, Info-gnustep.plist, Resources a link")
            << u"EdenMath.app"_s
            << QStringList{u"Resources>"_s, u"Resources/Info-gnustep.plist="_s + QString::fromUtf8(edenMath)}
            << QStringList{u"gnustep:EdenMath"_s, u"EdenMath"_s, u"1.1.1"_s,
                           u"gnustep:EdenMath"_s, u"EdenMath"_s, u"Resources/Info-gnustep.plist"_s};
        // Both families of keys are present with different values, so the result shows which one
        // was used: the name is Calc rather than Other, the version 3.0 rather than 2. The
        // preferences domain still comes from NSExecutable, even though an identifier is declared.
        const QByteArray declared =
            PropertyListWriter::write({{u"CFBundleIdentifier"_s, u"org.example.Calc"_s},
                                       {u"CFBundleName"_s, u"Calc"_s},
                                       {u"ApplicationName"_s, u"Other"_s},
                                       {u"CFBundleShortVersionString"_s, u"3.0"_s},
                                       {u"ApplicationRelease"_s, u"2"_s},
                                       {u"CFBundleVersion"_s, u"300"_s},
                                       {u"NSExecutable"_s, u"CalcTool"_s}},
                                      PropertyListFormat::xml);
        QTest::addRow("XML Resources/Info.plist: the CFBundle keys win")
            << u"Calc.app"_s << QStringList{u"Resources/Info.plist="_s + QString::fromUtf8(declared)}
            << QStringList{u"org.example.Calc"_s,    u"Calc"_s, u"3.0"_s, u"300"_s, u"CalcTool"_s,
                           u"Resources/Info.plist"_s};
        // The two files are not merged. The version is empty although Info.plist says 3.0, and the
        // name falls back on the identifier because the list that was chosen has no
        // ApplicationName.
        QTest::addRow("Info-gnustep.plist before Info.plist")
            << u"Calc.app"_s
            << QStringList{u"Resources/Info.plist="_s + QString::fromUtf8(declared),
                           u"Resources/Info-gnustep.plist={ NSExecutable = Mine; }"_s}
            << QStringList{u"gnustep:Mine"_s, u"gnustep:Mine"_s, QString(),
                           u"gnustep:Mine"_s, u"Mine"_s,         u"Resources/Info-gnustep.plist"_s};
        // The folder name without ".app" takes the place of the executable in the identifier, the
        // build and the domain; ApplicationName still supplies the name.
        QTest::addRow("no NSExecutable: the bundle's name, as GNUstep falls back")
            << u"Tool.app"_s
            << QStringList{u"Resources/Info-gnustep.plist={ ApplicationName = \"A Tool\"; }"_s}
            << QStringList{u"gnustep:Tool"_s, u"A Tool"_s, QString(),
                           u"gnustep:Tool"_s, u"Tool"_s,   u"Resources/Info-gnustep.plist"_s};
        // Unlike an empty CFBundleVersion, which is kept, an empty executable name is passed over;
        // otherwise the identifier would be a bare "gnustep:".
        QTest::addRow("an empty NSExecutable counts as none")
            << u"Tool.app"_s << QStringList{u"Resources/Info-gnustep.plist={ NSExecutable = \"\"; }"_s}
            << QStringList{u"gnustep:Tool"_s, u"gnustep:Tool"_s, QString(),
                           u"gnustep:Tool"_s, u"Tool"_s,         u"Resources/Info-gnustep.plist"_s};
        // The list parses, but (x) is an array and the starred forms are GNUstep's typed integer
        // and boolean. The declared identifier is thus ignored and one is built from NSExecutable.
        QTest::addRow("values that are no strings count as absent")
            << u"Tool.app"_s
            << QStringList{u"Resources/Info-gnustep.plist={ ApplicationName = (x); ApplicationRelease = "
                           u"<*I2>; "
                           "CFBundleIdentifier = <*BY>; NSExecutable = Tool; }"_s}
            << QStringList{u"gnustep:Tool"_s, u"gnustep:Tool"_s, QString(),
                           u"gnustep:Tool"_s, u"Tool"_s,         u"Resources/Info-gnustep.plist"_s};
        // With both lists present the one in Contents wins, and the ordinary fallbacks apply:
        // build, name and preferences domain all take the identifier, without a "gnustep:" prefix.
        QTest::addRow("Contents/Info.plist makes it an ordinary bundle")
            << u"Both.app"_s
            << QStringList{u"Contents/Info.plist="_s + QString::fromUtf8(PropertyListWriter::write(
                                                           {{u"CFBundleIdentifier"_s, u"com.example.Both"_s}},
                                                           PropertyListFormat::xml)),
                           u"Resources/Info-gnustep.plist={ NSExecutable = Both; }"_s}
            << QStringList{u"com.example.Both"_s, u"com.example.Both"_s, QString(),
                           u"com.example.Both"_s, u"com.example.Both"_s, u"Contents/Info.plist"_s};
        // The closing brace is missing. A list that exists but cannot be parsed is reported as
        // such and not as a missing file. A single expected string marks an error row.
        QTest::addRow("unreadable Info")
            << u"Tool.app"_s << QStringList{u"Resources/Info-gnustep.plist={ NSExecutable = Tool"_s}
            << QStringList{QString::number(int(InfoPropertyListError::unableToParseContents))};
        // This is a well-formed old-style list, but the root must be a dictionary, so it ends in
        // the same error as broken syntax.
        QTest::addRow("an array at the root")
            << u"Tool.app"_s << QStringList{u"Resources/Info-gnustep.plist=(Tool)"_s}
            << QStringList{QString::number(int(InfoPropertyListError::unableToParseContents))};
        QTest::addRow("no Info file")
            << u"Tool.app"_s << QStringList{u"Resources/Tool.tiff=x"_s}
            << QStringList{QString::number(int(InfoPropertyListError::fileNotFound))};
        // The row writes no file, so the folder that the link points to is not created.
        QTest::addRow("Resources a dangling link")
            << u"Tool.app"_s << QStringList{u"Resources>"_s}
            << QStringList{QString::number(int(InfoPropertyListError::fileNotFound))};
        // In a folder named Tool.app the same list would be accepted; here the missing extension
        // alone leads to fileNotFound.
        QTest::addRow("only bundles named .app")
            << u"Tool"_s << QStringList{u"Resources/Info-gnustep.plist={ NSExecutable = Tool; }"_s}
            << QStringList{QString::number(int(InfoPropertyListError::fileNotFound))};
    }
    // Builds the bundle from the row's file entries, asks for its list, then checks either the
    // error number or the six expected strings.
    void gnustepBundles() {
        QFETCH(QString, bundle);
        QFETCH(QStringList, files);
        QFETCH(QStringList, expected);
        const TemporaryTree tree;
        const QString bundlePath = tree.makeDirectory(u"Applications/"_s + bundle);
        // A linked Resources folder lies outside the bundle, as in /usr/share/GNUstep.
        QString resources = u"Applications/"_s + bundle + u"/Resources"_s;
        // A link can be made before its target exists. Redirecting the variable sends the writes
        // below to share/, which creates the real folder behind the link.
        if (files.contains(u"Resources>"_s)) {
            tree.makeSymlink(resources, tree.path(u"share/"_s + bundle));
            resources = u"share/"_s + bundle;
        }
        for (const QString& file : std::as_const(files)) {
            if (file == u"Resources>"_s)
                continue;
            // Only the first equals sign separates path and contents. Section 0 is the path, and
            // everything from section 1 on is kept whole, so the equals signs in "{ NSExecutable =
            // Mine; }" survive.
            QString relative = file.section(u'=', 0, 0);
            // "Resources" has nine letters, so mid(9) keeps the slash:
            // Resources/Info-gnustep.plist becomes share/EdenMath.app/Info-gnustep.plist when the
            // folder is a link.
            relative = relative.startsWith(u"Resources/"_s) ? resources + relative.mid(9)
                                                            : u"Applications/"_s + bundle + u'/' + relative;
            tree.writeFile(relative, file.section(u'=', 1).toUtf8());
        }
        const auto list = InfoPropertyListController().bundlePropertyList(QUrl::fromLocalFile(bundlePath));
        if (expected.size() == 1) {
            QVERIFY(!list);
            QCOMPARE(QString::number(int(list.error())), expected[0]);
            return;
        }
        // error() may be called only when no value is held, hence the condition inside the
        // message.
        QVERIFY2(list, list ? "" : qPrintable(QString::number(int(list.error()))));
        QCOMPARE(list->bundleIdentifier(), expected[0]);
        QCOMPARE(list->bundleName(), expected[1]);
        QCOMPARE(list->versionString(), expected[2]);
        QCOMPARE(list->buildVersion(), expected[3]);
        QCOMPARE(list->preferencesDomain(), expected[4]);
        // The Info file as the bundle holds it, links in its path not resolved.
        QCOMPARE(list->path(), bundlePath + u'/' + expected[5]);
        QCOMPARE(list->isGnustep(), expected[5] != u"Contents/Info.plist"_s);
        // No row sets SUDefaultsDomain, so the preferences domain checked above was found without
        // it.
        QVERIFY(!list->defaultsDomain());
    }

    // Words in angle brackets are markers that errors() turns into something on disk; besides
    // those named below, "<link>" makes a dangling link and "<fifo>" a named pipe. Other contents
    // are written to the file as they are.
    void errors_data() {
        QTest::addColumn<QByteArray>("contents"); // "<none>": no file, "<dir>": a folder
        QTest::addColumn<int>("error");
        const auto notFound = int(InfoPropertyListError::fileNotFound);
        const auto unparsable = int(InfoPropertyListError::unableToParseContents);
        const auto noIdentifier = int(InfoPropertyListError::unableToResolveBundleIdentifier);
        QTest::addRow("missing file") << QByteArray("<none>") << notFound;
        QTest::addRow("dangling link") << QByteArray("<link>") << notFound;
        // Something does exist at the path, so the answer is a parse error and not fileNotFound.
        QTest::addRow("a folder") << QByteArray("<dir>") << unparsable;
        // Opening a pipe for reading normally waits for a writer, and there is none here, so a
        // plain open would hang the test instead of failing it.
        QTest::addRow("a FIFO does not stall the reader") << QByteArray("<fifo>") << unparsable;
        QTest::addRow("garbage") << QByteArray("not a property list") << unparsable;
        QTest::addRow("empty file") << QByteArray() << unparsable;
        QTest::addRow("root is an array")
            << QByteArray(
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>")
            << unparsable;
        QTest::addRow("no identifier")
            << QByteArray(
                   "<plist version=\"1.0\"><dict><key>CFBundleName</key><string>A</string></dict></plist>")
            << noIdentifier;
        // A value of the wrong type counts as no identifier. The list itself parsed, which is why
        // the error differs from the rows above.
        QTest::addRow("identifier not a string")
            << QByteArray(
                   "<plist "
                   "version=\"1.0\"><dict><key>CFBundleIdentifier</key><integer>1</integer></dict></plist>")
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
            QCOMPARE(
                ::mkfifo(
                    QFile::encodeName(tree.makeDirectory(u"A.app/Contents"_s) + u"/Info.plist"_s).constData(),
                    0600),
                0);
        else if (contents == "<link>")
            tree.makeSymlink(u"A.app/Contents/Info.plist"_s, tree.path(u"gone.plist"_s));
        else if (contents != "<none>")
            tree.writeFile(u"A.app/Contents/Info.plist"_s, contents);
        const auto list = InfoPropertyListController().propertyList(QUrl::fromLocalFile(path));
        QVERIFY(!list.has_value());
        QCOMPARE(int(list.error()), error);
    }
};

// Runs without an application object. The moc file is included below because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_APPLESS_MAIN(tst_InfoPropertyListController)
#include "tst_InfoPropertyListController.moc"
