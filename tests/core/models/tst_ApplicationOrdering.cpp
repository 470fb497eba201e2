#include "core/models/ApplicationOrdering.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

Application named(const QString& name, const QString& identifier) {
    return {
        QUrl::fromLocalFile(u"/Applications/"_s + identifier + u".app"_s),
        ApplicationPropertyList(u"1"_s, identifier, name, std::nullopt, u"/x/Contents/Info.plist"_s, u"1"_s),
        Preferences(identifier + u".plist"_s, std::nullopt, PreferenceKind::library,
                    QUrl::fromLocalFile(u"/p/"_s + identifier + u".plist"_s)),
        false};
}

QStringList identifiers(const QList<Application>& applications) {
    QStringList result;
    for (const Application& application : applications)
        result.append(application.propertyList().bundleIdentifier());
    return result;
}

} // namespace

class tst_ApplicationOrdering : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void byName_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected"); // identifiers are the input positions
        QTest::addRow("case is ignored") << QStringList{u"beta"_s, u"Alpha"_s, u"alpha"_s, u"Gamma"_s}
                                         << QStringList{u"1"_s, u"2"_s, u"0"_s, u"3"_s};
        QTest::addRow("equal names keep their order")
            << QStringList{u"Zed"_s, u"ZED"_s, u"zed"_s} << QStringList{u"0"_s, u"1"_s, u"2"_s};
        // Full case mapping: capital sharp s lowers to the same letter as the small one.
        QTest::addRow("non-ASCII capitals")
            << QStringList{u"\u00DCber"_s, u"\u00FCbel"_s, u"Zebra"_s} << QStringList{u"2"_s, u"1"_s, u"0"_s};
        // Code point order: an astral character sorts after U+FFxx, unlike a UTF-16 comparison.
        QTest::addRow("astral after BMP")
            << QStringList{u"\U0001F600"_s, u"\uFF21"_s} << QStringList{u"1"_s, u"0"_s};
    }
    void byName() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        QList<Application> applications;
        for (qsizetype i = 0; i < names.size(); ++i)
            applications.append(named(names[i], QString::number(i)));
        QCOMPARE(identifiers(ApplicationOrdering::byName(applications)), expected);
    }

    void fullCaseMappingBeforeComparing() {
        // Dotted capital I lowers to "i" + combining dot (two code points), so it sorts after plain "i";
        // a one-to-one mapping would make the two names equal and keep their order.
        const QList<Application> applications{named(u"\u0130"_s, u"dotted"_s), named(u"i"_s, u"plain"_s)};
        QCOMPARE(identifiers(ApplicationOrdering::byName(applications)),
                 (QStringList{u"plain"_s, u"dotted"_s}));
    }

    void syncedFirst() {
        const QList<Application> applications{named(u"d"_s, u"d"_s), named(u"C"_s, u"c"_s),
                                              named(u"b"_s, u"b"_s), named(u"A"_s, u"a"_s)};
        const auto sorted = ApplicationOrdering::syncedFirst(
            applications, [](const Application& a) { return a.propertyList().bundleIdentifier() > u"b"_s; });
        QCOMPARE(identifiers(sorted), (QStringList{u"c"_s, u"d"_s, u"a"_s, u"b"_s}));
    }
};

QTEST_APPLESS_MAIN(tst_ApplicationOrdering)
#include "tst_ApplicationOrdering.moc"
