#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>

namespace quillory {

// Rows printed in left-aligned columns two spaces apart; the first row is the heading. Cells are printed
// terminal-safe (TerminalText), so a name with a line feed or an escape sequence stays in its cell.
class TextTable final {
public:
    static void print(const QList<QStringList>& rows, QTextStream& out);
};

} // namespace quillory
