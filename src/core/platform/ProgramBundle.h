#pragma once

#include <QString>

namespace quillory {

// The program's own bundle keys.
class ProgramBundle final {
public:
    static QString identifier();
    static QString name();
    static QString version();
};

} // namespace quillory
