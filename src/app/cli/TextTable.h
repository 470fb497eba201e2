#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>

namespace quillory {

// Rows printed in left-aligned columns two spaces apart; the first row is the heading.
class TextTable final {
public:
    static void print(const QList<QStringList>& rows, QTextStream& out);
};

} // namespace quillory
