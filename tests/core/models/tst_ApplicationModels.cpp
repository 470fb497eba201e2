/*
 * Checks that the model values compare and hash by content and that enum raw values parse exactly.
 * Builder functions return a fixed baseline, or the same value with one thing changed when given a
 * label. The data tables pass those labels to the builders as the fetched field, so a label must
 * match the builder's string exactly: a misspelt one returns the baseline, and a row expecting a
 * difference then fails. Raw value tests need no builder and go straight through the parsing
 * functions.
 */
#include "core/models/Application.h"
#include "core/models/ListSort.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

// Two entries, so that one can change while the other stays and the insertion order can be
// reversed.
const Preferences::KeyEquivalents keys{{u"Copy"_s, u"@c"_s}, {u"Paste"_s, u"@v"_s}};

// The baseline of each model, and the same with one field changed, by the field's name.
ApplicationPropertyList propertyList(const QString& changed = {}) {
    // Picks the second value when the label names this field. The default null label equals none
    // of the names, so the baseline comes back.
    const auto field = [&](const char16_t* name, QString baseline, QString other) {
        return changed == QStringView(name) ? other : baseline;
    };
    // The domain has three states to tell apart: absent (the baseline), present but empty, and
    // present with text. An equality that treated absent and empty alike would fail the first
    // changed row.
    std::optional<QString> domain;
    if (changed == u"defaults domain empty"_s)
        domain = QString();
    else if (changed == u"defaults domain set"_s)
        domain = u"com.example.Shared"_s;
    // The arguments go by position and five of them are strings, so two swapped ones would still
    // compile.
    return {field(u"build version", u"100"_s, u"101"_s),
            field(u"bundle identifier", u"com.example.App"_s, u"com.example.Other"_s),
            field(u"bundle name", u"App"_s, u"App Pro"_s),
            domain,
            field(u"path", u"/Applications/App.app/Contents/Info.plist"_s,
                  u"/Applications/Copy.app/Contents/Info.plist"_s),
            field(u"version string", u"1.0"_s, u"1.1"_s)};
}

Preferences preferences(const QString& changed = {}) {
    // Works on a copy, so the edits below leave the shared constant as the baseline for later
    // calls.
    std::optional<Preferences::KeyEquivalents> keyEquivalents = keys;
    if (changed == u"key equivalents absent"_s)
        keyEquivalents.reset();
    else if (changed == u"key equivalents empty"_s)
        keyEquivalents = Preferences::KeyEquivalents{};
    else if (changed == u"key equivalent value"_s)
        (*keyEquivalents)[u"Paste"_s] = u"@V"_s;
    else if (changed == u"key equivalent title"_s)
        keyEquivalents = Preferences::KeyEquivalents{{u"Copy"_s, u"@c"_s}, {u"Paste…"_s, u"@v"_s}};
    else if (changed == u"key equivalents in another order"_s) {
        // The same two pairs as the baseline but with Paste inserted first, so a comparison or
        // hash that depended on insertion order would show.
        keyEquivalents = Preferences::KeyEquivalents{};
        keyEquivalents->insert(u"Paste"_s, u"@v"_s);
        keyEquivalents->insert(u"Copy"_s, u"@c"_s);
    }
    return {
        changed == u"file name"_s ? u"com.example.App.2.plist"_s : u"com.example.App.plist"_s,
        std::move(keyEquivalents), changed == u"kind"_s ? PreferenceKind::container : PreferenceKind::library,
        QUrl::fromLocalFile(changed == u"url"_s ? u"/elsewhere/com.example.App.plist"_s
                                                : u"/home/u/Library/Preferences/com.example.App.plist"_s)};
}

Application application(const QString& changed = {}) {
    // For the two nested models a label inside them is passed on: "property list" changes the
    // version string from 1.0 to 1.1, and "preferences" changes the kind. The outer equality and
    // hash must therefore take in the nested values.
    return {QUrl::fromLocalFile(changed == u"bundle url"_s ? u"/Applications/Other.app"_s
                                                           : u"/Applications/App.app"_s),
            propertyList(changed == u"property list"_s ? u"version string"_s : QString()),
            preferences(changed == u"preferences"_s ? u"kind"_s : QString()),
            changed == u"full disk access"_s};
}

// Equal values hash alike; values that differ in one field differ, and hash apart too, so a field the hash
// leaves out is noticed. Snapshots are used as set members and dictionary keys.
template <typename T> void verifyEquality(const T& baseline, const T& other, bool equal) {
    // Compared both ways round, since equality has to be symmetric.
    QCOMPARE(baseline == other, equal);
    QCOMPARE(other == baseline, equal);
    // Both sides use the same seed, because hashes made with different seeds can't be compared.
    // Differing hashes for unequal values are more than a set needs; the fixed inputs make it a
    // usable check here.
    QCOMPARE(qHash(baseline, 7) == qHash(other, 7), equal);
    // Exercises equality and hash together as a container does: equal values collapse into one
    // member, others stay two.
    QCOMPARE(QSet<T>({baseline, other}).size(), equal ? 1 : 2);
}

} // namespace

class tst_ApplicationModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void applicationEquality_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        // The null label makes the builder run unchanged, so two separately built baselines are
        // compared.
        QTest::addRow("identical") << QString() << true;
        for (const QString& field :
             {u"bundle url"_s, u"property list"_s, u"preferences"_s, u"full disk access"_s})
            QTest::addRow("%s", qPrintable(field)) << field << false;
    }
    void applicationEquality() {
        QFETCH(QString, field);
        QFETCH(bool, equal);
        verifyEquality(application(), application(field), equal);
    }

    void propertyListEquality_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        QTest::addRow("identical") << QString() << true;
        // The defaults domain takes two rows because both the empty and the set value must differ
        // from an absent one.
        for (const QString& field :
             {u"build version"_s, u"bundle identifier"_s, u"bundle name"_s, u"defaults domain empty"_s,
              u"defaults domain set"_s, u"path"_s, u"version string"_s})
            QTest::addRow("%s", qPrintable(field)) << field << false;
    }
    void propertyListEquality() {
        QFETCH(QString, field);
        QFETCH(bool, equal);
        verifyEquality(propertyList(), propertyList(field), equal);
    }

    void preferencesEquality_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("equal");
        QTest::addRow("identical") << QString() << true;
        // The one changed label that must still compare equal; it stays outside the loop, which
        // marks its rows as unequal.
        QTest::addRow("same key equivalents inserted in another order")
            << u"key equivalents in another order"_s << true;
        for (const QString& field :
             {u"file name"_s, u"key equivalents absent"_s, u"key equivalents empty"_s,
              u"key equivalent value"_s, u"key equivalent title"_s, u"kind"_s, u"url"_s})
            QTest::addRow("%s", qPrintable(field)) << field << false;
    }
    void preferencesEquality() {
        QFETCH(QString, field);
        QFETCH(bool, equal);
        verifyEquality(preferences(), preferences(field), equal);
    }

    void rawValues_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("kind"); // -1: none
        QTest::addRow("library") << u"Library/Preferences"_s << int(PreferenceKind::library);
        QTest::addRow("container") << u"Container/Preferences"_s << int(PreferenceKind::container);
        // Parsing is exact: a difference in case or one extra slash gives no kind instead of a
        // near match.
        QTest::addRow("lower case") << u"library/preferences"_s << -1;
        QTest::addRow("trailing slash") << u"Library/Preferences/"_s << -1;
        QTest::addRow("empty") << QString() << -1;
    }
    void rawValues() {
        QFETCH(QString, raw);
        QFETCH(int, kind);
        const std::optional<PreferenceKind> parsed = preferenceKindFromRawValue(raw);
        // For "library/preferences" the row holds -1, so both sides must be false; a known kind is
        // expected as its non-negative enum number.
        QCOMPARE(parsed.has_value(), kind >= 0);
        // Dereferencing an empty optional is undefined, so the value and the round trip back to
        // the raw text are checked just for parsed kinds.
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
