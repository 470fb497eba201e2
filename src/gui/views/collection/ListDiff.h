#pragma once

#include "gui/views/collection/ListDiffResult.h"

#include <QHashFunctions>
#include <QList>
#include <algorithm>
#include <bit>
#include <vector>

namespace quillory {

// The insertions, deletions and moves between two arrays of values that compare with == and hash with qHash.
// Elements are matched by equality; equal elements (duplicates) pair up in their order, so two of them never
// swap places. The common prefix and suffix pair up in place; the rest costs one lookup per element in a flat
// hash table. Matched elements on a longest run that keeps its old order stay; every other matched element is
// a move, so a reorder yields moves only, and as few as possible. The run is found by patience sorting with a
// fast path for an element that extends it, so an order that barely changed costs linear time (a shuffle
// costs n log n).
template <typename T> class ListDiff final {
public:
    ListDiff() = delete;

    static ListDiffResult between(const QList<T>& oldValues, const QList<T>& newValues) {
        const int oldCount = static_cast<int>(oldValues.size());
        const int newCount = static_cast<int>(newValues.size());
        QList<int> newIndexes(oldCount, -1);
        QList<int> oldIndexes(newCount, -1);

        // Rows before the first change and after the last one pair up in place, without hashing: an identical
        // reload, or one changed row, costs one pass of comparisons.
        int prefix = 0;
        while (prefix < oldCount && prefix < newCount && oldValues.at(prefix) == newValues.at(prefix)) {
            newIndexes[prefix] = prefix;
            oldIndexes[prefix] = prefix;
            ++prefix;
        }
        int suffix = 0;
        while (suffix < oldCount - prefix && suffix < newCount - prefix &&
               oldValues.at(oldCount - 1 - suffix) == newValues.at(newCount - 1 - suffix)) {
            newIndexes[oldCount - 1 - suffix] = newCount - 1 - suffix;
            oldIndexes[newCount - 1 - suffix] = oldCount - 1 - suffix;
            ++suffix;
        }
        const int oldEnd = oldCount - suffix;
        const int newEnd = newCount - suffix;
        if (prefix == oldEnd && prefix == newEnd)
            return ListDiffResult(std::move(newIndexes), std::move(oldIndexes), {});

        // An open-addressing table of the distinct old values, each pointing to its first unmatched
        // occurrence; `nextOld` chains the later ones. Slots keep the hash, so a probe rarely has to touch an
        // element.
        const size_t capacity = std::bit_ceil(static_cast<size_t>(oldEnd - prefix) * 2 + 1);
        const size_t mask = capacity - 1;
        std::vector<Slot> slots(capacity);
        std::vector<int> nextOld(static_cast<size_t>(oldCount), -1);
        const auto find = [&](const T& value, size_t hash) -> Slot& {
            for (size_t at = hash & mask;; at = (at + 1) & mask) {
                Slot& slot = slots[at];
                if (!slot.used)
                    return slot;
                if (slot.hash == hash && oldValues.at(slot.key) == value)
                    return slot;
            }
        };
        for (int i = oldEnd - 1; i >= prefix; --i) {
            const T& value = oldValues.at(i);
            const size_t hash = hashOf(value);
            Slot& slot = find(value, hash);
            if (!slot.used)
                slot = Slot{hash, i, -1, true};
            nextOld[static_cast<size_t>(i)] = slot.first;
            slot.first = i;
        }
        for (int j = prefix; j < newEnd; ++j) {
            const T& value = newValues.at(j);
            Slot& slot = find(value, hashOf(value));
            if (slot.first < 0)
                continue;
            const int i = slot.first;
            slot.first = nextOld[static_cast<size_t>(i)];
            newIndexes[i] = j;
            oldIndexes[j] = i;
        }

        return ListDiffResult(newIndexes, oldIndexes, moves(oldIndexes));
    }

private:
    struct Slot {
        size_t hash = 0;
        int key = -1;   // an old position holding the value, to compare with
        int first = -1; // the first unmatched old position of the value, -1 when all are matched
        bool used = false;
    };

    static size_t hashOf(const T& value) {
        using ::qHash;
        return qHash(value, 0);
    }

    // The matched elements that leave the longest run of increasing old positions, in new order.
    static QList<ListDiffResult::Move> moves(const QList<int>& oldIndexes) {
        std::vector<int> matched; // new positions of matched elements, ascending
        matched.reserve(static_cast<size_t>(oldIndexes.size()));
        for (int j = 0; j < oldIndexes.size(); ++j) {
            if (oldIndexes.at(j) >= 0)
                matched.push_back(j);
        }
        const auto oldOf = [&](int k) { return oldIndexes.at(matched[static_cast<size_t>(k)]); };

        std::vector<int> tails; // tails[l]: the element ending the best run of length l + 1
        std::vector<int> previous(matched.size(), -1);
        for (int k = 0; k < static_cast<int>(matched.size()); ++k) {
            const int value = oldOf(k);
            if (tails.empty() || oldOf(tails.back()) < value) {
                previous[static_cast<size_t>(k)] = tails.empty() ? -1 : tails.back();
                tails.push_back(k);
                continue;
            }
            const auto slot = std::lower_bound(tails.begin(), tails.end(), value,
                                               [&](int tail, int v) { return oldOf(tail) < v; });
            previous[static_cast<size_t>(k)] = slot == tails.begin() ? -1 : *(slot - 1);
            *slot = k;
        }

        std::vector<bool> stays(matched.size(), false);
        for (int k = tails.empty() ? -1 : tails.back(); k >= 0; k = previous[static_cast<size_t>(k)])
            stays[static_cast<size_t>(k)] = true;

        QList<ListDiffResult::Move> result;
        for (int k = 0; k < static_cast<int>(matched.size()); ++k) {
            if (!stays[static_cast<size_t>(k)])
                result.append({oldOf(k), matched[static_cast<size_t>(k)]});
        }
        return result;
    }
};

} // namespace quillory
