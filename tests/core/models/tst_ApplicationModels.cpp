#include "core/models/Application.h"
#include "core/models/ListSort.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

ApplicationPropertyList propertyList(std::optional<QString> domain = std::nullopt, QString version = u"1.0"_s) {
    return {u"100"_s, u"com.example.App"_s, u"App"_s, std::move(domain), u"/Applications/App.app/Contents/Info.plist"_s,
            std::move(version)};
}

Preferences preferences(std::optional<Preferences::KeyEquivalents> keys = std::nullopt,
                        PreferenceKind kind = PreferenceKind::library,
                        QString path = u"/home/u/Library/Preferences/com.example.App.plist"_s) {
    return {u"com.example.App.plist"_s, std::move(keys), kind, QUrl::fromLocalFile(path)};
}

Application application(Preferences prefs = preferences(), bool fullDiskAccess = false,
                        ApplicationPropertyList list = propertyList()) {
    return {QUrl::fromLocalFile(u"/Applications/App.app"_s), std::move(list), std::move(prefs), fullDiskAccess};
}

} // namespace

class tst_ApplicationModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void equalityAndHash_data() {
        QTest::addColumn<bool>("equal");
        QTest::addColumn<int>("variant");
        // Each variant differs from the baseline in exactly one field.
        QTest::addRow("identical") << true << 0;
        QTest::addRow("key equivalents present vs absent") << false << 1;
        QTest::addRow("key equivalents differ in one value") << false << 2;
        QTest::addRow("full disk access") << false << 3;
        QTest::addRow("preference kind") << false << 4;
        QTest::addRow("preferences url") << false << 5;
        QTest::addRow("defaults domain absent vs empty") << false << 6;
        QTest::addRow("version") << false << 7;
        QTest::addRow("bundle url") << false << 8;
        QTest::addRow("same key equivalents inserted in another order") << true << 9;
    }
    void equalityAndHash() {
        QFETCH(bool, equal);
        QFETCH(int, variant);
        const Preferences::KeyEquivalents keys{{u"Copy"_s, u"@c"_s}, {u"Paste"_s, u"@v"_s}};
        const Application baseline = application(preferences(keys));
        Preferences::KeyEquivalents reordered;
        reordered.insert(u"Paste"_s, u"@v"_s);
        reordered.insert(u"Copy"_s, u"@c"_s);
        const Application other = [&] {
            switch (variant) {
            case 1: return application(preferences());
            case 2: return application(preferences(Preferences::KeyEquivalents{{u"Copy"_s, u"@c"_s}, {u"Paste"_s, u"@V"_s}}));
            case 3: return application(preferences(keys), true);
            case 4: return application(preferences(keys, PreferenceKind::container));
            case 5: return application(preferences(keys, PreferenceKind::library, u"/elsewhere/com.example.App.plist"_s));
            case 6: return application(preferences(keys), false, propertyList(QString()));
            case 7: return application(preferences(keys), false, propertyList(std::nullopt, u"1.1"_s));
            case 8: return Application(QUrl::fromLocalFile(u"/Applications/Other.app"_s), propertyList(), preferences(keys), false);
            case 9: return application(preferences(reordered));
            default: return baseline;
            }
        }();
        QCOMPARE(baseline == other, equal);
        if (equal)
            QCOMPARE(qHash(baseline, 7), qHash(other, 7));
        // Snapshots are used as set members and dictionary keys.
        const QSet<Application> set{baseline, other};
        QCOMPARE(set.size(), equal ? 1 : 2);
    }

    void rawValues_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("kind"); // -1: none
        QTest::addRow("library") << u"Library/Preferences"_s << int(PreferenceKind::library);
        QTest::addRow("container") << u"Container/Preferences"_s << int(PreferenceKind::container);
        QTest::addRow("lower case") << u"library/preferences"_s << -1;
        QTest::addRow("trailing slash") << u"Library/Preferences/"_s << -1;
        QTest::addRow("empty") << QString() << -1;
    }
    void rawValues() {
        QFETCH(QString, raw);
        QFETCH(int, kind);
        const std::optional<PreferenceKind> parsed = preferenceKindFromRawValue(raw);
        QCOMPARE(parsed.has_value(), kind >= 0);
        if (parsed) {
            QCOMPARE(int(*parsed), kind);
            QCOMPARE(rawValue(*parsed), raw);
        }
    }

    void listSortRawValues() {
        QCOMPARE(listSortFromRawValue(u"Name"_s), ListSort::name);
        QCOMPARE(listSortFromRawValue(u"Synced"_s), ListSort::synced);
        QCOMPARE(listSortFromRawValue(u"name"_s), std::nullopt);
        QCOMPARE(listSortFromRawValue(u"SYNCED"_s), std::nullopt);
        QCOMPARE(rawValue(ListSort::synced), u"Synced"_s);
    }
};

QTEST_APPLESS_MAIN(tst_ApplicationModels)
#include "tst_ApplicationModels.moc"
