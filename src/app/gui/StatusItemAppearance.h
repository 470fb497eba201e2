#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QString>
#include <optional>

namespace quillory {

// What the status item looks like. Status bars that look icons up by name get the symbolic icon installed in
// the icon theme and draw it in their own colour; to the others the quill goes as a picture, light on a dark
// status bar and dark on a light one, judged from the status bar behind the item where it says nothing
// itself, and outlined so that it reads on either where not even that is known. A status bar that says which
// colour it draws its own icons in is taken at its word.
class StatusItemAppearance final {
public:
    StatusItemAppearance() = delete;

    static inline const QColor lightQuill{0xF6, 0xF6, 0xF6};
    static inline const QColor darkQuill{0x2E, 0x34, 0x36};

    // "com.quillory.Quillory-symbolic", the name the symbolic icon is installed under.
    static QString symbolicIconName();
    // That name where the icon theme holds the icon, else empty: a name no theme knows would leave a status
    // bar that prefers names with nothing to draw.
    static QString installedThemeName();
    // The quill in one colour, for a status bar whose colour is known.
    static QIcon icon(const QColor& color);
    // The palette's text colour outlined in its window colour, for a status bar whose colour is not known.
    static QIcon outlinedIcon(const QPalette& palette);
    // The quill's colour for the status bar in `area`, the item's place on screen: only its outermost pixels
    // count, where the quill never reaches, and their median lightness decides. None for an empty picture.
    static std::optional<QColor> colorForBackground(const QImage& area);
    // The quill's colour for a status bar that draws its own icons in `foreground`: light for a light one.
    static QColor colorForForeground(const QColor& foreground);
};

} // namespace quillory
