#include "core/models/DictionaryDifference.h"

namespace quillory {

namespace {

// A dictionary added or removed whole is listed key by key, so that every line names a setting.
void listWhole(const QStringList& path, const PlistValue& value, DictionaryDifference::Kind kind,
               std::vector<DictionaryDifference::Change>& changes) {
    if (value.isDictionary() && !value.dictionary().empty()) {
        for (const auto& [key, child] : value.dictionary())
            listWhole(path + QStringList{key}, child, kind, changes);
        return;
    }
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
        if (right == after.end() || (left != before.end() && left->first < right->first)) {
            listWhole(path + QStringList{left->first}, left->second, Kind::removed, changes);
            ++left;
        } else if (left == before.end() || right->first < left->first) {
            listWhole(path + QStringList{right->first}, right->second, Kind::added, changes);
            ++right;
        } else {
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

} // namespace quillory
