#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace quillory {

// Reads environment-style files such as /etc/machine-info the way a shell would read their values:
// KEY=VALUE lines, whole-line # comments, values bare (a backslash escapes the next character),
// "double-quoted" (a backslash escapes " \ ` $ and joins lines) or 'single-quoted' (literal).
// A quote opens a quoted value only at its start, so a bare Jane's Laptop stays as written; after the
// closing quote the rest of the line is ignored. An unterminated quote voids its assignment.
class EnvironmentFile final {
public:
    // The value of the last assignment to `key` in `text`.
    static std::optional<QString> value(QStringView text, QStringView key);

private:
    explicit EnvironmentFile(QStringView text) : m_text(text) {}

    bool atEnd() const { return m_position >= m_text.size(); }
    QChar peek() const { return m_text[m_position]; }
    QChar take() { return m_text[m_position++]; }
    void skipBlanks();
    void skipLine();
    std::optional<QString> readValue();
    std::optional<QString> readQuoted(QChar quote);
    QString readBare();

    QStringView m_text;
    qsizetype m_position = 0;
};

} // namespace quillory
