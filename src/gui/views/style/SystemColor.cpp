/*
 * Derives the program's colours from the palette passed in, so callers choose between a widget's
 * own palette and defaultPalette().
 */
#include "gui/views/style/SystemColor.h"

#include <QGuiApplication>

namespace quillory {

QPalette SystemColor::defaultPalette() {
    return QGuiApplication::palette();
}

QColor SystemColor::accent(const QPalette& palette) {
    // Naming the Active group keeps the accent the same when the palette's current group is
    // inactive or disabled.
    return palette.color(QPalette::Active, QPalette::Highlight);
}

QColor SystemColor::windowFrame(const QPalette& palette) {
    return palette.color(QPalette::Window);
}

QColor SystemColor::windowFrameText(const QPalette& palette) {
    return palette.color(QPalette::WindowText);
}

QColor SystemColor::windowBackground(const QPalette& palette) {
    return palette.color(QPalette::Window);
}

QColor SystemColor::selectedText(const QPalette& palette) {
    return palette.color(QPalette::Active, QPalette::HighlightedText);
}

QColor SystemColor::secondaryLabel(const QPalette& palette) {
    return withAlpha(palette.color(QPalette::WindowText), 0.5);
}

bool SystemColor::isDark(const QPalette& palette) {
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor SystemColor::pressed(const QColor& color) {
    if (!color.isValid() || color.alpha() == 0)
        return color;
    // A factor of 135 divides the HSV value by 1.35, so 216 becomes 160.
    QColor darker = color.darker(135);
    darker.setAlpha(color.alpha());
    return darker;
}

QColor SystemColor::withAlpha(QColor color, qreal alpha) {
    // Replaces the alpha instead of multiplying it: a colour at 0.8 given 0.5 ends at 0.5.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

} // namespace quillory
