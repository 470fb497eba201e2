#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

namespace quillory {

// The program's own artwork, looked up by name ("StatusMenu", "Synced", "Backup", "AppIcon", "Preferences",
// "Cloud", "Hand", "Unlock") from the compiled-in resources, and the tinting of template images.
class NamedImage final {
public:
    NamedImage() = delete;

    // The resource path of a named image (":/images/<name>.svg").
    static QString resourcePath(const QString& name);
    static bool exists(const QString& name);

    // The artwork rendered at `size` points (its own size when empty) for a screen of the given pixel ratio;
    // the image carries that ratio, so it draws at `size` points. A null image for an unknown name.
    static QImage image(const QString& name, QSize size = {}, qreal devicePixelRatio = 2.0);

    // A template image is a mask: only its alpha counts. The result is `color` wherever the mask is drawn,
    // at the mask's coverage times the colour's own alpha.
    static QImage tinted(const QImage& mask, const QColor& color);
    static QImage templateImage(const QString& name, const QColor& color, QSize size = {},
                                qreal devicePixelRatio = 2.0);
    // A template image for a background the program cannot see, such as a status bar whose colour need not
    // follow the program's palette: `color` over an outline of one pixel in `outlineColor`, so that it reads
    // on light and dark alike.
    static QImage outlinedTemplateImage(const QString& name, const QColor& color, const QColor& outlineColor,
                                        QSize size, qreal devicePixelRatio = 1.0);
};

} // namespace quillory
