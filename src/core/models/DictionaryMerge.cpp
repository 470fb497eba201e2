#include "core/models/DictionaryMerge.h"

#include "core/models/DictionaryDifference.h"

#include <algorithm>

namespace quillory {

namespace {

using Dictionary = PlistValue::Dictionary;
using Bases = std::vector<const Dictionary*>;

// Absent equals absent; values by the values' own equality.
bool same(const PlistValue* left, const PlistValue* right) {
    return left == nullptr ? right == nullptr : right != nullptr && *left == *right;
}

// One side's change of one key, as the settings it touches: a dictionary changed inside names its keys.
void appendChanges(const QStringList& path, const PlistValue* before, const PlistValue* after,
                   std::vector<QStringList>& paths) {
    const QString& key = path.last();
    Dictionary left;
    Dictionary right;
    if (before)
        left.emplace(key, *before);
    if (after)
        right.emplace(key, *after);
    const QStringList parent = path.mid(0, path.size() - 1);
    for (const DictionaryDifference::Change& change : DictionaryDifference::between(left, right))
        paths.push_back(parent + change.path);
}

// A cursor into one of the sorted maps the walk goes through.
struct Cursor {
    const Dictionary* dictionary;
    Dictionary::const_iterator at;
    bool atEnd() const { return at == dictionary->end(); }
    // The value under `key` if the cursor is there, moving past it.
    const PlistValue* take(const QString& key) {
        if (atEnd() || at->first != key)
            return nullptr;
        return &(at++)->second;
    }
};

void mergeInto(const Bases& bases, const Dictionary& local, const Dictionary& incoming,
               const QStringList& path, const DictionaryMerge::KeepsLocal& keepsLocal,
               DictionaryMerge::Result& result, Dictionary& merged) {
    // Every map is sorted by key: one walk meets every key of any of them once, in order.
    std::vector<Cursor> cursors;
    cursors.reserve(bases.size() + 2);
    for (const Dictionary* dictionary : bases)
        cursors.push_back({dictionary, dictionary->begin()});
    cursors.push_back({&local, local.begin()});
    cursors.push_back({&incoming, incoming.begin()});
    std::vector<const PlistValue*> inBases(bases.size());
    while (true) {
        const QString* next = nullptr;
        for (const Cursor& cursor : cursors) {
            if (!cursor.atEnd() && (!next || cursor.at->first < *next))
                next = &cursor.at->first;
        }
        if (!next)
            break;
        const QString key = *next;
        for (std::size_t index = 0; index < bases.size(); ++index)
            inBases[index] = cursors[index].take(key);
        const PlistValue* inLocal = cursors[bases.size()].take(key);
        const PlistValue* inIncoming = cursors[bases.size() + 1].take(key);
        const auto unchanged = [&](const PlistValue* value) {
            return std::ranges::any_of(inBases, [&](const PlistValue* base) { return same(value, base); });
        };

        const QStringList keyPath = path + QStringList{key};
        const auto take = [&](const PlistValue* value) {
            if (value)
                merged.emplace_hint(merged.end(), key, *value);
        };
        // Whatever the incoming side brings that was already common ground leaves the local value.
        if ((keepsLocal && keepsLocal(keyPath)) || same(inLocal, inIncoming)) {
            take(inLocal);
        } else if (unchanged(inIncoming)) {
            take(inLocal);
            appendChanges(keyPath, inBases.front(), inLocal, result.kept);
        } else if (unchanged(inLocal)) {
            take(inIncoming);
            appendChanges(keyPath, inBases.front(), inIncoming, result.taken);
        } else if (inLocal && inIncoming && inLocal->isDictionary() && inIncoming->isDictionary()) {
            // Both changed the group: its keys are merged one by one, against the group as it was, if it was.
            static const Dictionary none;
            Bases groups;
            groups.reserve(inBases.size());
            for (const PlistValue* base : inBases)
                groups.push_back(base && base->isDictionary() ? &base->dictionary() : &none);
            Dictionary group;
            mergeInto(groups, inLocal->dictionary(), inIncoming->dictionary(), keyPath, keepsLocal, result,
                      group);
            merged.emplace_hint(merged.end(), key, std::move(group));
        } else {
            take(inIncoming);
            appendChanges(keyPath, inBases.front(), inLocal, result.replaced);
            appendChanges(keyPath, inBases.front(), inIncoming, result.taken);
        }
    }
}

} // namespace

DictionaryMerge::Result DictionaryMerge::merge(const Dictionary& base, const Dictionary& local,
                                               const Dictionary& incoming, const KeepsLocal& keepsLocal) {
    return mergeOver(Bases{&base}, local, incoming, keepsLocal);
}

DictionaryMerge::Result DictionaryMerge::mergeOver(const Bases& bases, const Dictionary& local,
                                                   const Dictionary& incoming, const KeepsLocal& keepsLocal) {
    Result result;
    static const Dictionary none;
    mergeInto(bases.empty() ? Bases{&none} : bases, local, incoming, {}, keepsLocal, result, result.merged);
    return result;
}

} // namespace quillory
