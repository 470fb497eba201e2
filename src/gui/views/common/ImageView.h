#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QPixmap;

namespace quillory {

// Shows one image scaled proportionally to fit its bounds (up or down), centred. A template image is a
// monochrome mask that is drawn in the tint colour at paint time (the window-text colour unless set), so it
// follows the palette. A named image (the program's own artwork) is drawn from its vector source at the size
// and pixel ratio it is painted at, so it stays sharp on a dense screen however large the view.
class ImageView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageView)

public:
    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QImage& image, QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    void setPixmap(const QPixmap& pixmap);
    // One of the program's named images; image() then holds it at its own size.
    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    bool isTemplate() const { return m_template; }
    void setTemplate(bool isTemplate);

    // An invalid colour means the palette's window-text colour.
    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);

    // The rectangle the image is drawn into for the current size.
    QRect imageRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The named image for a target of this size on a device of this pixel ratio, drawn once per change.
    const QImage& renderedNamedImage(QSize size, qreal devicePixelRatio);

    QImage m_image;
    QString m_imageName;
    QImage m_rendered;
    QSize m_renderedSize;
    qreal m_renderedRatio = 0;
    QColor m_tintColor;
    // Tinting allocates; a list repaints its badges often with the same colour.
    QImage m_tinted;
    QColor m_tintedWith;
    bool m_template = false;
};

} // namespace quillory
