#pragma once

#include <QList>

namespace quillory {

// The changes that turn one array into another, in the terms of a batch update: deletions name old positions,
// insertions new positions, moves an old and a new position. Every other element keeps its relative order and
// fills the remaining new positions.
class ListDiffResult final {
public:
    struct Move {
        int from;
        int to;
        friend bool operator==(const Move&, const Move&) = default;
    };

    ListDiffResult() = default;
    // `newIndexes[old]` is the new position of each old element (-1 when deleted), `oldIndexes[new]` the old
    // position of each new one (-1 when inserted); `moves` ascending by `to`.
    ListDiffResult(QList<int> newIndexes, QList<int> oldIndexes, QList<Move> moves);

    int oldCount() const { return static_cast<int>(m_newIndexes.size()); }
    int newCount() const { return static_cast<int>(m_oldIndexes.size()); }
    bool hasChanges() const {
        return !m_deletions.isEmpty() || !m_insertions.isEmpty() || !m_moves.isEmpty();
    }

    // Ascending.
    const QList<int>& deletions() const { return m_deletions; }
    // Ascending.
    const QList<int>& insertions() const { return m_insertions; }
    // Ascending by `to`.
    const QList<Move>& moves() const { return m_moves; }

    // Where an old element ends up; -1 when it was deleted or the position is out of range.
    int newIndex(int oldIndex) const;
    // Where a new element came from; -1 when it was inserted or the position is out of range.
    int oldIndex(int newIndex) const;

private:
    QList<int> m_newIndexes;
    QList<int> m_oldIndexes;
    QList<int> m_deletions;
    QList<int> m_insertions;
    QList<Move> m_moves;
};

} // namespace quillory
