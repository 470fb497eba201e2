/*
 * Shows one label at the bottom of the widget, in a dimmed copy of the widget's own text colour.
 * The constructor makes the label, so the resize handler can place it without a null check.
 * Palette and style changes recompute only the colour; resizing recomputes only the position.
 */
#include "gui/views/collection/CollectionViewHeader.h"

#include "gui/views/style/SystemFont.h"

#include <QLabel>
#include <QResizeEvent>

namespace quillory {

namespace {
constexpr int textIndent = 10;
constexpr qreal textAlpha = 0.6;
} // namespace

CollectionViewHeader::CollectionViewHeader(QWidget* parent) : QWidget(parent) {
    customTextField();
}

CollectionViewHeader::~CollectionViewHeader() = default;

QLabel* CollectionViewHeader::customTextField() {
    if (m_customTextField)
        return m_customTextField;
    m_customTextField = new QLabel(this);
    m_customTextField->setTextInteractionFlags(Qt::NoTextInteraction);
    m_customTextField->setAutoFillBackground(false);
    // Points are device-independent pixels.
    m_customTextField->setFont(SystemFont::regular(18));
    applyTextColor();
    placeTextField();
    return m_customTextField;
}

void CollectionViewHeader::applyTextColor() {
    // Dimmed through the text colour, so the header needs no offscreen pass of its own.
    QPalette colored = m_customTextField->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text}) {
        // Read from the header's palette, not the label's, which is already dimmed: an opaque
        // colour gives alpha 0.6 however often this runs.
        QColor color = palette().color(role);
        color.setAlphaF(color.alphaF() * textAlpha);
        colored.setColor(role, color);
    }
    m_customTextField->setPalette(colored);
}

void CollectionViewHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) && m_customTextField)
        applyTextColor();
}

void CollectionViewHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeTextField();
}

void CollectionViewHeader::placeTextField() {
    // Anchored to the bottom: a header 40 high with a label hint of 24 puts the label at y 16.
    const int height = m_customTextField->sizeHint().height();
    m_customTextField->setGeometry(textIndent, this->height() - height, std::max(0, width() - textIndent),
                                   height);
}

} // namespace quillory
