#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>

namespace quillory {

// Rows printed in left-aligned columns two spaces apart; the first row is the heading. Cells are printed
// terminal-safe (TerminalText), so a name with a line feed or an escape sequence stays in its cell, and
// cut with an ellipsis beyond the widest column, so one long name from another computer does not pad every
// row to its length (the JSON forms keep every value whole). The last column is padded for no one: it stays
// whole, as the paths printed there need their end.
class TextTable final {
public:
    static constexpr qsizetype widestColumn = 64;

    static void print(const QList<QStringList>& rows, QTextStream& out);
};

} // namespace quillory
