#pragma once

#include <QString>

namespace quillory {

// Log lines go to standard output in the debug form of the text: quoted, with quotes, apostrophes and
// backslashes escaped and control characters written as escapes; each line is written out as it is logged.
class Log final {
public:
    static void write(const QString& text);
    static QString debugForm(const QString& text);
};

} // namespace quillory
