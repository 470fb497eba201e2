#pragma once

#include "plist/PlistValue.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace quillory {

// The three-way merge of a preferences dictionary that both this computer and another one changed since the
// content they last had in common (the base). Key by key, nested dictionaries entered key by key: a key
// changed on one side takes that side; changed on both to the same value, that value; changed on both
// differently, the incoming value wins. A key removed on one side and unchanged on the other is removed.
// Arrays and every other value compare whole, numbers by value (1 equals 1.0). A dictionary removed on one
// side and changed on the other is a difference of the dictionary itself, which incoming wins.
//
// There may be more than one base: a key's value on one side counts as unchanged when it equals its value in
// any of them (what this computer last received and what it pushed since, as MergeBase keeps them). Changes
// are reported against the first.
class DictionaryMerge final {
public:
    // Whether a key keeps its local value whatever the other sides say (absent locally, it stays absent).
    using KeepsLocal = std::function<bool(const QStringList& path)>;

    struct Result {
        PlistValue::Dictionary merged;
        // This computer's changes that the merged dictionary holds, as paths of settings ("Group/Key").
        std::vector<QStringList> kept;
        // This computer's changes that the incoming value replaced.
        std::vector<QStringList> replaced;
        // The other computer's changes that the merged dictionary holds.
        std::vector<QStringList> taken;
    };

    static Result merge(const PlistValue::Dictionary& base, const PlistValue::Dictionary& local,
                        const PlistValue::Dictionary& incoming, const KeepsLocal& keepsLocal = {});
    // Over several bases, the first of which changes are reported against; none is an empty one.
    static Result mergeOver(const std::vector<const PlistValue::Dictionary*>& bases,
                            const PlistValue::Dictionary& local, const PlistValue::Dictionary& incoming,
                            const KeepsLocal& keepsLocal = {});
};

} // namespace quillory
