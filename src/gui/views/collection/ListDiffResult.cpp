/*
 * Derives the deletions and insertions from the two index maps, where a -1 marks an element
 * without a counterpart, and keeps the maps for lookups in both directions.
 */
#include "gui/views/collection/ListDiffResult.h"

namespace quillory {

ListDiffResult::ListDiffResult(QList<int> newIndexes, QList<int> oldIndexes, QList<Move> moves)
    : m_newIndexes(std::move(newIndexes)), m_oldIndexes(std::move(oldIndexes)), m_moves(std::move(moves)) {
    // Scanning upward keeps the list ascending: new indexes {0, -1, 1} give the single deletion 1.
    for (int i = 0; i < oldCount(); ++i) {
        if (m_newIndexes.at(i) < 0)
            m_deletions.append(i);
    }
    for (int j = 0; j < newCount(); ++j) {
        if (m_oldIndexes.at(j) < 0)
            m_insertions.append(j);
    }
}

int ListDiffResult::newIndex(int oldIndex) const {
    return oldIndex >= 0 && oldIndex < oldCount() ? m_newIndexes.at(oldIndex) : -1;
}

int ListDiffResult::oldIndex(int newIndex) const {
    return newIndex >= 0 && newIndex < newCount() ? m_oldIndexes.at(newIndex) : -1;
}

} // namespace quillory
