/*
 * Escapes every cell into a copy, measures the columns of that copy, then writes it line by line,
 * so widths and output come from the same text.
 */
#include "app/cli/TextTable.h"

#include "app/cli/TerminalText.h"

#include <algorithm>

namespace quillory {

void TextTable::print(const QList<QStringList>& rows, QTextStream& out) {
    // Escaped before measuring, so an escape widens its column instead of breaking the alignment.
    QList<QStringList> cells;
    cells.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList& escapedRow = cells.emplace_back();
        for (qsizetype column = 0; column < row.size(); ++column)
            escapedRow.append(column + 1 == row.size() ? TerminalText::escaped(row[column])
                                                       : TerminalText::escaped(row[column], widestColumn));
    }
    QList<qsizetype> widths;
    for (const QStringList& row : cells) {
        // Rows may differ in length: the list only grows, and a new column starts at width 0.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    for (const QStringList& row : cells) {
        QString line;
        // A column whose widest cell has 5 units is padded to 7, which leaves the two-space gap.
        // The last cell of each row gets no padding, so no line is filled out with trailing
        // spaces.
        for (qsizetype column = 0; column < row.size(); ++column)
            line += column + 1 == row.size() ? row[column] : row[column].leftJustified(widths[column] + 2);
        out << line << '\n';
    }
}

} // namespace quillory
