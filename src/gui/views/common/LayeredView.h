#pragma once

#include <QColor>
#include <QWidget>

namespace quillory {

// A view drawn as one flat colour, the counterpart of a layer with a background colour. It paints only while
// it is layer-backed and has a valid colour; a fully opaque colour makes it opaque to Qt as well.
class LayeredView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayeredView)

public:
    explicit LayeredView(QWidget* parent = nullptr);

    // The layer colour; invalid = none.
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    bool isLayerBacked() const { return m_layerBacked; }
    void setLayerBacked(bool layerBacked);

    // Whether it draws anything at all: layer-backed with a visible colour.
    bool drawsColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Views that let what lies beneath show through (a pane background) answer false.
    virtual bool mayBeOpaque() const { return true; }
    void updateOpacity();

private:
    QColor m_color;
    bool m_layerBacked = true;
};

} // namespace quillory
