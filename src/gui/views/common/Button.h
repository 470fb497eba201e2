#pragma once

#include "gui/views/common/CornerRadius.h"

#include <QColor>
#include <QPushButton>
#include <functional>

namespace quillory {

// A flat push button drawn as a rounded rectangle: filled with its background colour, outlined in its border
// colour. A clear button shows its title in the border colour, a coloured one in white; while pressed the
// title, the outline and the fill all take the pressed (darker) shade of the button's colour.
class Button final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Button)

public:
    Button(const QString& title, const QFont& font, const QColor& backgroundColor, const QColor& borderColor,
           CornerRadius cornerRadius, qreal borderWidth, std::function<void()> onClicked = {},
           QWidget* parent = nullptr);
    ~Button() override = default;

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    CornerRadius cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(CornerRadius radius);
    qreal borderWidth() const { return m_borderWidth; }

    // What is drawn right now, from the colours and whether the button is down.
    QColor titleColor() const;
    QColor outlineColor() const;
    QColor fillColor() const;
    // The radius at the current size (half the height for a round button).
    qreal layerCornerRadius() const { return m_cornerRadius.forHeight(height()); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool hasClearBackground() const;
    // The colour the button is known by: its border colour when clear, else its fill.
    QColor ownColor() const;

    QColor m_backgroundColor;
    QColor m_borderColor;
    CornerRadius m_cornerRadius;
    qreal m_borderWidth;
    std::function<void()> m_onClicked;
};

} // namespace quillory
