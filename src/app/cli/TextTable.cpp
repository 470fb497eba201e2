#include "app/cli/TextTable.h"

#include <algorithm>

namespace quillory {

void TextTable::print(const QList<QStringList>& rows, QTextStream& out) {
    QList<qsizetype> widths;
    for (const QStringList& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (qsizetype column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    }
    for (const QStringList& row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column)
            line += column + 1 == row.size() ? row[column] : row[column].leftJustified(widths[column] + 2);
        out << line << '\n';
    }
}

} // namespace quillory
