#include "gui/views/common/SearchField.h"

#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QAction>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Drawn rather than loaded, so it follows the palette's text colour.
QIcon magnifierIcon(const QColor& color) {
    constexpr int size = 16;
    // Drawn for the densest common screens; Qt scales it down for the others.
    constexpr int ratio = 3;
    QPixmap pixmap(size * ratio, size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(QRectF(3, 3, 7.5, 7.5));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(13, 13));
    return QIcon(pixmap);
}

} // namespace

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    setFont(SystemFont::regular(13));
    setPlaceholderText(u"Search"_s);
    // The placeholder goes once something is typed; a screen reader keeps the field's name.
    setAccessibleName(u"Search"_s);
    setClearButtonEnabled(true);
    // The border is ours; the style's frame would draw a second one.
    setFrame(false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setTextMargins(2, 2, 2, 2);
    m_magnifier = addAction(QIcon(), QLineEdit::LeadingPosition);
    updateMagnifier();
}

void SearchField::updateMagnifier() {
    m_magnifier->setIcon(magnifierIcon(SystemColor::withAlpha(palette().color(QPalette::Text), 0.5)));
}

void SearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (m_magnifier && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange))
        updateMagnifier();
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QColor SearchField::borderColor() const {
    if (m_editing)
        return SystemColor::accent(palette());
    return SystemColor::withAlpha(SystemColor::windowFrameText(palette()), 0.1);
}

void SearchField::focusInEvent(QFocusEvent* event) {
    m_editing = true;
    QLineEdit::focusInEvent(event);
    update();
}

void SearchField::focusOutEvent(QFocusEvent* event) {
    m_editing = false;
    QLineEdit::focusOutEvent(event);
    update();
}

void SearchField::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = borderWidth / 2;
    painter.setPen(QPen(borderColor(), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius,
                            cornerRadius);
}

} // namespace quillory
