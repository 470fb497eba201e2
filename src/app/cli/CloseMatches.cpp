/*
 * Finds the names nearest to a mistyped word and words them for an error message. find() gives
 * each candidate the score of its best name, where lower is closer, drops those without a score
 * and sorts the rest. Scores come from an edit distance within a small limit or, failing that,
 * from the word being part of the name.
 */
#include "app/cli/CloseMatches.h"

#include <algorithm>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Names of three letters or fewer allow one slip; longer ones two.
qsizetype allowedSlips(const QString& typed) {
    return typed.size() <= 3 ? 1 : 2;
}

} // namespace

// Counts the insertions, deletions and substitutions that turn one text into the other. Two
// swapped letters cost two: "lsit" is at distance 2 from "list".
qsizetype CloseMatches::distance(const QString& first, const QString& second) {
    // Levenshtein's distance, one row at a time.
    std::vector<qsizetype> previous(static_cast<size_t>(second.size()) + 1);
    std::vector<qsizetype> current(previous.size());
    // The row for an empty first text: reaching the first n letters of second takes n insertions.
    for (size_t column = 0; column < previous.size(); ++column)
        previous[column] = static_cast<qsizetype>(column);
    for (qsizetype row = 0; row < first.size(); ++row) {
        current[0] = row + 1;
        for (qsizetype column = 0; column < second.size(); ++column) {
            const qsizetype substitution = previous[size_t(column)] + (first[row] == second[column] ? 0 : 1);
            current[size_t(column) + 1] =
                std::min({previous[size_t(column) + 1] + 1, current[size_t(column)] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The swap has moved the last finished row into previous. If first is empty, this is still the
    // starting row and the answer is the length of second.
    return previous.back();
}

QStringList CloseMatches::find(const QString& typed, const QList<Candidate>& candidates) {
    const QString word = typed.toCaseFolded();
    if (word.isEmpty())
        return {};
    const qsizetype slips = allowedSlips(word);
    constexpr qsizetype unrelated = std::numeric_limits<qsizetype>::max();
    std::vector<std::pair<qsizetype, QString>> scored;
    for (const Candidate& candidate : candidates) {
        qsizetype best = unrelated;
        for (const QString& name : candidate.names) {
            const QString folded = name.toCaseFolded();
            // An empty name would otherwise be one slip away from any one-letter word and be
            // suggested for it.
            if (folded.isEmpty())
                continue;
            // For "edit" the limit is 2: "editor" scores its distance, 2, while
            // "com.example.editor" is 14 away but contains the word and scores 3.
            if (const qsizetype slipped = distance(word, folded); slipped <= slips)
                best = std::min(best, slipped);
            // A part of a longer name, after every slip.
            else if (word.size() >= 3 && folded.contains(word))
                best = std::min(best, slips + 1);
        }
        if (best != unrelated)
            scored.emplace_back(best, candidate.suggestion);
    }
    // The closest first; equally close ones in the order of their text, so every run says the same.
    std::ranges::sort(scored);
    QStringList suggestions;
    for (const auto& [score, suggestion] : scored) {
        if (suggestions.size() == maximumCount)
            break;
        // Several candidates may share a suggestion. The list is sorted, so the one kept has the
        // best score, and repeats do not use up a place.
        if (!suggestions.contains(suggestion))
            suggestions.append(suggestion);
    }
    return suggestions;
}

QString CloseMatches::listed(const QStringList& suggestions) {
    // value(0) gives an empty string for an empty list, where first() must not be called.
    if (suggestions.size() <= 1)
        return suggestions.value(0);
    return suggestions.mid(0, suggestions.size() - 1).join(u", "_s) + u" or "_s + suggestions.last();
}

} // namespace quillory
