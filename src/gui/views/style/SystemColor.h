#pragma once

#include <QColor>
#include <QPalette>

namespace quillory {

// The desktop's own colours, read from a palette (the application's unless one is given), under the names the
// views use for them.
class SystemColor final {
public:
    SystemColor() = delete;

    // The user's highlight colour: selection, focus rings, the synced badge.
    static QColor accent(const QPalette& palette = defaultPalette());
    // The title-bar strip and its text.
    static QColor windowFrame(const QPalette& palette = defaultPalette());
    static QColor windowFrameText(const QPalette& palette = defaultPalette());
    static QColor windowBackground(const QPalette& palette = defaultPalette());
    // Text drawn on a selected row.
    static QColor selectedText(const QPalette& palette = defaultPalette());
    static QColor secondaryLabel(const QPalette& palette = defaultPalette());
    // A dark palette: its window background is darker than mid-grey.
    static bool isDark(const QPalette& palette = defaultPalette());

    // The same colour as it shows while pressed: darker, same alpha; a clear colour stays clear.
    static QColor pressed(const QColor& color);
    static QColor withAlpha(QColor color, qreal alpha);

private:
    static QPalette defaultPalette();
};

} // namespace quillory
