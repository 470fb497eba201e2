#pragma once

#include "core/controllers/ReplacementContent.h"
#include "core/models/DictionaryDifference.h"

#include <QByteArray>
#include <QJsonArray>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

namespace quillory {

// The key-level difference of two preferences files for a person and for scripts: one line per key, the
// nested path as "Group/Key", values shortened and made terminal-safe, data as its size.
class DifferenceText final {
public:
    // Values are cut to this many characters.
    static constexpr qsizetype valueLength = 60;

    // From the application's local content (none when there is none) to the other, each read by its store;
    // an error when the other is not content of the store's kind. Local content that is none, or that its
    // store cannot read, counts as empty.
    static std::expected<std::vector<DictionaryDifference::Change>, QString>
    between(const Application& application, const std::optional<QByteArray>& local, const QByteArray& other);
    // What a replace would do: the keys that change, and the excluded keys whose incoming value is not taken
    // (before: this computer's value, none when it has none; after: the incoming one).
    struct Replacement {
        std::vector<DictionaryDifference::Change> changes;
        std::vector<DictionaryDifference::Change> kept;
    };
    static Replacement of(const ReplacementContent::Outcome& outcome);
    // "nothing would change" or "N keys would change", and "(N excluded keys keep this computer's values)".
    static QString summary(const Replacement& replacement);
    // "  + Key = value", "  - Key (was value)", "  ~ Key: before -> after", in order.
    static QStringList lines(const std::vector<DictionaryDifference::Change>& changes);
    // [{"key": "Group/Key", "change": "added"|"removed"|"changed", "before": ..., "after": ...}], the values
    // as the lines show them (uncut).
    static QJsonArray json(const std::vector<DictionaryDifference::Change>& changes);
    // "  = Key: kept value (excluded)", "  = Key: kept absent (excluded)".
    static QStringList keptLines(const std::vector<DictionaryDifference::Change>& kept);
    // [{"key": "Group/Key", "value": ..., "incoming": ...}], "value" absent when this computer has none.
    static QJsonArray keptJson(const std::vector<DictionaryDifference::Change>& kept);
    // A value in one short line: strings quoted, numbers and dates as text, data as "<N bytes>", arrays and
    // dictionaries as their size.
    static QString value(const PlistValue& value);
};

} // namespace quillory
