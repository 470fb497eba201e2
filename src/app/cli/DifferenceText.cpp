/*
 * Compares two preferences files key by key and turns the result into lines for a terminal or JSON
 * for scripts. between and of produce lists of changes by way of DictionaryDifference; the other
 * methods format such lists or single values, and no state is kept between calls. The line forms
 * escape keys and values for the terminal and cut long values, while the JSON forms carry both
 * whole and unescaped.
 */
#include "app/cli/DifferenceText.h"

#include "app/cli/TerminalText.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString shortened(const PlistValue& value) {
    return TerminalText::escaped(DifferenceText::value(value), DifferenceText::valueLength);
}

} // namespace

std::expected<std::vector<DictionaryDifference::Change>, QString>
DifferenceText::between(const Application& application, const std::optional<QByteArray>& local,
                        const QByteArray& other) {
    // The store reads its own kind: a KConfig file is no property list.
    const PreferencesStore& store = application.preferences().store();
    const QUrl& url = application.preferences().url();
    // The other content is read first because a failure there ends the comparison. A failure on
    // the local side only leaves before empty, so everything in the other content then counts as
    // added.
    const auto after = store.dictionary(other, url);
    if (!after)
        return std::unexpected(after.error().description);
    PlistValue::Dictionary before;
    if (local) {
        if (auto read = store.dictionary(*local, url))
            before = std::move(*read);
    }
    return DictionaryDifference::between(before, *after);
}

// The result is compared in both directions: with local for what changes, with incoming for what
// was not taken over. With local A=1, B=2, incoming A=5, B=6 and B excluded, the result is A=5,
// B=2; changes then holds A from 1 to 5, and kept holds B with 2 before and 6 after.
DifferenceText::Replacement DifferenceText::of(const ReplacementContent::Outcome& outcome) {
    return {DictionaryDifference::between(outcome.local, outcome.result),
            DictionaryDifference::between(outcome.result, outcome.incoming)};
}

QString DifferenceText::summary(const Replacement& replacement) {
    const std::size_t changed = replacement.changes.size();
    QString text = changed == 0   ? u"nothing would change"_s
                   : changed == 1 ? u"1 key would change"_s
                                  : QString::number(changed) + u" keys would change"_s;
    // The kept keys are mentioned even when no key changes, as in "nothing would change (2
    // excluded keys keep this computer's values)".
    if (const std::size_t kept = replacement.kept.size(); kept == 1)
        text += u" (1 excluded key keeps this computer's value)"_s;
    else if (kept > 1)
        text += u" ("_s + QString::number(kept) + u" excluded keys keep this computer's values)"_s;
    return text;
}

QStringList DifferenceText::keptLines(const std::vector<DictionaryDifference::Change>& kept) {
    QStringList lines;
    for (const DictionaryDifference::Change& change : kept)
        lines.append(u"  = "_s + TerminalText::escaped(change.path.join(u'/')) + u": kept "_s +
                     (change.before ? shortened(*change.before) : u"absent"_s) + u" (excluded)"_s);
    return lines;
}

QJsonArray DifferenceText::keptJson(const std::vector<DictionaryDifference::Change>& kept) {
    QJsonArray array;
    for (const DictionaryDifference::Change& change : kept) {
        QJsonObject object{{u"key"_s, change.path.join(u'/')}};
        // A side without a value gets no member at all, so a script can tell absence from an empty
        // value.
        if (change.before)
            object.insert(u"value"_s, value(*change.before));
        if (change.after)
            object.insert(u"incoming"_s, value(*change.after));
        array.append(object);
    }
    return array;
}

QString DifferenceText::value(const PlistValue& value) {
    return DictionaryDifference::valueText(value);
}

QStringList DifferenceText::lines(const std::vector<DictionaryDifference::Change>& changes) {
    QStringList lines;
    for (const DictionaryDifference::Change& change : changes) {
        const QString key = TerminalText::escaped(change.path.join(u'/'));
        // The kind decides which side may be dereferenced: an added key needs after, a removed one
        // before, and a changed one both.
        switch (change.kind) {
        case DictionaryDifference::Kind::added:
            lines.append(u"  + "_s + key + u" = "_s + shortened(*change.after));
            break;
        case DictionaryDifference::Kind::removed:
            lines.append(u"  - "_s + key + u" (was "_s + shortened(*change.before) + u')');
            break;
        case DictionaryDifference::Kind::changed:
            lines.append(u"  ~ "_s + key + u": "_s + shortened(*change.before) + u" -> "_s +
                         shortened(*change.after));
            break;
        }
    }
    return lines;
}

QJsonArray DifferenceText::json(const std::vector<DictionaryDifference::Change>& changes) {
    QJsonArray array;
    for (const DictionaryDifference::Change& change : changes) {
        QJsonObject object{{u"key"_s, change.path.join(u'/')},
                           {u"change"_s, DictionaryDifference::kindName(change.kind)}};
        if (change.before)
            object.insert(u"before"_s, value(*change.before));
        if (change.after)
            object.insert(u"after"_s, value(*change.after));
        array.append(object);
    }
    return array;
}

} // namespace quillory
