/*
 * Walks two key-sorted dictionaries side by side and collects what differs, then gives display
 * text for kinds and values. The walk starts at the root with an empty path, calls itself where
 * both sides hold a dictionary under the same key, and hands a key found on one side only to a
 * helper that flattens it. Every step appends to one shared vector, so the result comes out in the
 * order of the walk.
 */
#include "core/models/DictionaryDifference.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// A dictionary added or removed whole is listed key by key, so that every line names a setting.
void listWhole(const QStringList& path, const PlistValue& value, DictionaryDifference::Kind kind,
               std::vector<DictionaryDifference::Change>& changes) {
    // An empty dictionary has no keys to list, so it falls through and is reported as a change
    // itself; otherwise its arrival or removal would go unseen.
    if (value.isDictionary() && !value.dictionary().empty()) {
        for (const auto& [key, child] : value.dictionary())
            listWhole(path + QStringList{key}, child, kind, changes);
        return;
    }
    // The braces fill path, kind, before, after in that order: an added value has no before, a
    // removed one no after.
    if (kind == DictionaryDifference::Kind::added)
        changes.push_back({path, kind, std::nullopt, value});
    else
        changes.push_back({path, kind, value, std::nullopt});
}

void compare(const PlistValue::Dictionary& before, const PlistValue::Dictionary& after,
             const QStringList& path, std::vector<DictionaryDifference::Change>& changes) {
    using Kind = DictionaryDifference::Kind;
    auto left = before.begin();
    auto right = after.begin();
    // Both maps are sorted by key: one walk finds every key of either side.
    while (left != before.end() || right != after.end()) {
        // The end checks come first because an iterator at its end must not be dereferenced. With
        // keys A, B before and B, C after, A is removed, B is compared and C is added.
        if (right == after.end() || (left != before.end() && left->first < right->first)) {
            listWhole(path + QStringList{left->first}, left->second, Kind::removed, changes);
            ++left;
        } else if (left == before.end() || right->first < left->first) {
            listWhole(path + QStringList{right->first}, right->second, Kind::added, changes);
            ++right;
        } else {
            // If only one side is a dictionary, the key is a single change holding both values
            // whole. Two dictionaries with equal contents add nothing.
            if (left->second.isDictionary() && right->second.isDictionary())
                compare(left->second.dictionary(), right->second.dictionary(),
                        path + QStringList{left->first}, changes);
            else if (!(left->second == right->second))
                changes.push_back(
                    {path + QStringList{left->first}, Kind::changed, left->second, right->second});
            ++left;
            ++right;
        }
    }
}

} // namespace

std::vector<DictionaryDifference::Change> DictionaryDifference::between(const PlistValue::Dictionary& before,
                                                                        const PlistValue::Dictionary& after) {
    std::vector<Change> changes;
    compare(before, after, {}, changes);
    return changes;
}

QString DictionaryDifference::kindName(Kind kind) {
    switch (kind) {
    case Kind::added:
        return u"added"_s;
    case Kind::removed:
        return u"removed"_s;
    case Kind::changed:
        break;
    }
    return u"changed"_s;
}

QString DictionaryDifference::valueText(const PlistValue& value) {
    switch (value.type()) {
    case PlistValue::Type::String:
        return u'"' + value.string() + u'"';
    case PlistValue::Type::Integer: {
        // The same bits read differently by sign: with all 64 set they show as
        // 18446744073709551615 when unsigned and as -1 otherwise.
        const PlistValue::Integer integer = value.integer();
        return integer.isUnsigned ? QString::number(integer.bits)
                                  : QString::number(static_cast<std::int64_t>(integer.bits));
    }
    case PlistValue::Type::Real:
        // Seventeen significant digits tell any two doubles apart, at the price of showing 0.1 as
        // 0.10000000000000001.
        return QString::number(value.real(), 'g', 17);
    case PlistValue::Type::Boolean:
        return value.boolean() ? u"true"_s : u"false"_s;
    case PlistValue::Type::Date:
        return value.date().toDateTime().toString(Qt::ISODate);
    case PlistValue::Type::Data:
        return u"<"_s + QString::number(value.data().size()) +
               (value.data().size() == 1 ? u" byte>"_s : u" bytes>"_s);
    case PlistValue::Type::Array:
        return u"["_s + QString::number(value.array().size()) +
               (value.array().size() == 1 ? u" item]"_s : u" items]"_s);
    case PlistValue::Type::Dictionary:
        // Counts direct keys only, not those of nested dictionaries.
        return u"{"_s + QString::number(value.dictionary().size()) +
               (value.dictionary().size() == 1 ? u" key}"_s : u" keys}"_s);
    }
    return {};
}

} // namespace quillory
