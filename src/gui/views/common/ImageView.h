#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

class QPixmap;

namespace quillory {

// Shows one image scaled proportionally to fit its bounds (up or down), centred. A template image is a
// monochrome mask that is drawn in the tint colour at paint time (the window-text colour unless set), so it
// follows the palette.
class ImageView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageView)

public:
    explicit ImageView(QWidget* parent = nullptr);
    explicit ImageView(const QImage& image, QWidget* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    void setPixmap(const QPixmap& pixmap);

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
    QImage m_image;
    QColor m_tintColor;
    // Tinting allocates; a list repaints its badges often with the same colour.
    QImage m_tinted;
    QColor m_tintedWith;
    bool m_template = false;
};

} // namespace quillory
