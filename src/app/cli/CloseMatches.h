#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace quillory {

// What the user may have meant by a word the command line did not know: the candidates one of whose names
// equals it in another letter case, is a slip of a letter or two away from it, or holds it whole.
class CloseMatches final {
public:
    struct Candidate {
        // The names it is known by (a name, an identifier, the end of an identifier).
        QStringList names;
        // What is offered instead.
        QString suggestion;
    };

    static constexpr qsizetype maximumCount = 3;

    // The closest first, at most maximumCount, each once.
    static QStringList find(const QString& typed, const QList<Candidate>& candidates);
    // "a", "a or b", "a, b or c".
    static QString listed(const QStringList& suggestions);

private:
    static qsizetype distance(const QString& first, const QString& second);
};

} // namespace quillory
