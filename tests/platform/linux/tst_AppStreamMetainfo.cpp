/*
 * Feeds small metainfo documents as bytes to the lookup of the newest release and compares the
 * version it returns. The data rows supply only the release elements, which the test wraps in a
 * complete component. Two further tests pass whole documents, for releases nested elsewhere and
 * for input that does not parse. Where no version is found the expected value is a null string,
 * which QCOMPARE also holds equal to an empty one.
 */
#include "platform/linux/AppStreamMetainfo.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

// The version a desktop application shows: the newest release of its AppStream metainfo.
class AppStreamMetainfoTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void newestRelease_data() {
        QTest::addColumn<QByteArray>("releases");
        QTest::addColumn<QString>("version");
        QTest::addRow("newest first") << QByteArray("<release version=\"2\" date=\"2023-01-01\"/>"
                                                    "<release version=\"1\" date=\"2020-01-01\"/>")
                                      << u"2"_s;
        // The same two releases in reverse, so that position alone cannot give the answer.
        QTest::addRow("newest last") << QByteArray("<release version=\"1\" date=\"2020-01-01\"/>"
                                                   "<release version=\"2\" date=\"2023-01-01\"/>")
                                     << u"2"_s;
        QTest::addRow("same day: the first listed")
            << QByteArray("<release version=\"43.0.1\" date=\"2022-09-16\"/>"
                          "<release version=\"43.0\" date=\"2022-09-16\"/>")
            << u"43.0.1"_s;
        // The timestamp counts seconds since 1970 and falls in November 2023, after the 2022 date
        // of b; by its own date of 2001, a would lose.
        QTest::addRow("timestamp before date")
            << QByteArray("<release version=\"a\" timestamp=\"1700000000\" date=\"2001-01-01\"/>"
                          "<release version=\"b\" date=\"2022-01-01\"/>")
            << u"a"_s;
        // Version numbers are not compared: 9 is higher, yet 3 stands first.
        QTest::addRow("no dates: the first listed")
            << QByteArray("<release version=\"3\"/><release version=\"9\"/>") << u"3"_s;
        // The release without a version has the later date and must still not win.
        QTest::addRow("a release without a version is skipped")
            << QByteArray("<release date=\"2024-01-01\"/><release version=\"1\" date=\"2020-01-01\"/>")
            << u"1"_s;
        QTest::addRow("none") << QByteArray() << QString();
    }
    void newestRelease() {
        QFETCH(QByteArray, releases);
        QFETCH(QString, version);
        const QByteArray document = "<?xml version=\"1.0\"?><component type=\"desktop-application\">"
                                    "<id>org.example.App</id><releases>" +
                                    releases + "</releases></component>";
        QCOMPARE(AppStreamMetainfo::newestReleaseVersion(document), version);
    }

    // The nested 99 has a date and the component's own release has none, so a search at any depth
    // would choose 99.
    void onlyTheComponentsOwnReleases() {
        const QByteArray document =
            "<component><custom><releases><release version=\"99\" date=\"2030-01-01\"/>"
            "</releases></custom><releases><release version=\"1\"/></releases></component>";
        QCOMPARE(AppStreamMetainfo::newestReleaseVersion(document), u"1"_s);
    }

    // A complete release precedes the broken tag, so a version read before the error must be
    // dropped.
    void damagedDocumentShowsNone() {
        QCOMPARE(AppStreamMetainfo::newestReleaseVersion(
                     QByteArray("<component><releases><release version=\"1\"/></releases><broken")),
                 QString());
        // The length is given because the data starts with a zero byte, which would otherwise end
        // it at once.
        QCOMPARE(AppStreamMetainfo::newestReleaseVersion(QByteArray("\0\1\2", 3)), QString());
    }
};

QTEST_GUILESS_MAIN(AppStreamMetainfoTest)
#include "tst_AppStreamMetainfo.moc"
