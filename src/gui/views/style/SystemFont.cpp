/*
 * Derives both faces from the application font and sizes them in pixels, which is what points()
 * reads back; a font sized in typographic points has pixelSize() -1 and gives the fallback.
 */
#include "gui/views/style/SystemFont.h"

#include <QGuiApplication>

namespace quillory {

QFont SystemFont::regular(int points) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(points);
    font.setBold(false);
    return font;
}

QFont SystemFont::bold(int points) {
    QFont font = regular(points);
    font.setBold(true);
    return font;
}

int SystemFont::points(const QFont& font, int fallback) {
    return font.pixelSize() > 0 ? font.pixelSize() : fallback;
}

} // namespace quillory
