#pragma once

#include <QFont>

namespace quillory {

// The program's text faces: the application font's family at a given size in points, which are
// device-independent pixels (13-point text is 13 pixels high at scale 1).
class SystemFont final {
public:
    SystemFont() = delete;

    static QFont regular(int points);
    static QFont bold(int points);
    // The size in points of a font made here; `fallback` for one sized otherwise.
    static int points(const QFont& font, int fallback);
};

} // namespace quillory
