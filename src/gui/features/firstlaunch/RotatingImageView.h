#pragma once

#include "gui/views/common/ImageView.h"

#include <QRectF>
#include <QTransform>

namespace quillory {

// An image stretched into a frame of its own and turned about the frame's bottom-left corner, the point a
// layer-backed view turns about. The view may be larger than the frame (a whole page), so a turned image is
// not clipped at the frame's edges; it never takes the mouse from the views beneath it.
class RotatingImageView final : public ImageView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RotatingImageView)
    Q_PROPERTY(double rotation READ rotation WRITE setRotation)

public:
    explicit RotatingImageView(QWidget* parent = nullptr);
    ~RotatingImageView() override = default;

    // In the view's coordinates; it may reach past the view's bounds.
    QRectF imageFrame() const { return m_imageFrame; }
    void setImageFrame(const QRectF& frame);

    // Degrees, counter-clockwise on screen.
    double rotation() const { return m_rotation; }
    void setRotation(double degrees);

    // Maps the unturned frame to where the image is drawn.
    QTransform imageTransform() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF m_imageFrame;
    double m_rotation = 0;
    // Tinting allocates; the cache is keyed by image and colour, as the image may be replaced.
    QImage m_tinted;
    qint64 m_tintedImage = 0;
    QColor m_tintedWith;
};

} // namespace quillory
