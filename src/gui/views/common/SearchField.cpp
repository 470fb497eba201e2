#include "gui/views/common/SearchField.h"

#include "gui/views/style/SystemColor.h"
#include "gui/views/style/SystemFont.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int textMargin = 2;

// Where Qt puts a leading action: a slot a quarter icon in from the left edge, a little wider than the icon.
QRect magnifierSlot(int icon, int height) {
    return {QPoint(icon / 4, (height - (icon + 2)) / 2), QSize(icon + 6, icon + 2)};
}

} // namespace

SearchField::SearchField(QWidget* parent) : QLineEdit(parent) {
    setFont(SystemFont::regular(13));
    setPlaceholderText(u"Search"_s);
    // The placeholder goes once something is typed; a screen reader keeps the field's name.
    setAccessibleName(u"Search"_s);
    setClearButtonEnabled(true);
    // Qt's clear button is a real control a pointer can press, so it is named rather than hidden; it takes no
    // focus, and Escape does the same from the keyboard. Its action is the field's only one (Qt keeps it out
    // of actions()).
    for (QAction* action : findChildren<QAction*>(Qt::FindDirectChildrenOnly))
        if (action->text().isEmpty())
            action->setText(clearTitle);
    // The border is ours; the style's frame would draw a second one.
    setFrame(false);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    updateTextMargins();
}

QRect SearchField::magnifierRect() const {
    // A small icon in the middle of its slot.
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    QRect magnifier(QPoint(0, 0), QSize(icon, icon));
    magnifier.moveCenter(magnifierSlot(icon, height()).center());
    return magnifier;
}

void SearchField::updateTextMargins() {
    // The text starts after the magnifier's slot, as beside a leading action.
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setTextMargins(textMargin + magnifierSlot(icon, height()).right() + 1, textMargin, textMargin,
                   textMargin);
}

void SearchField::paintMagnifier(QPainter& painter) const {
    // A decoration, drawn rather than added as an action: an action is a button a screen reader stops on.
    // Drawn in the palette's text colour, so a new palette draws it again.
    const QRectF box = magnifierRect();
    const qreal scale = box.width() / 16;
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(scale, scale);
    painter.setPen(
        QPen(SystemColor::withAlpha(palette().color(QPalette::Text), 0.5), 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(3, 3, 7.5, 7.5));
    painter.drawLine(QPointF(9.5, 9.5), QPointF(13, 13));
    painter.restore();
}

void SearchField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::StyleChange)
        updateTextMargins();
}

void SearchField::keyPressEvent(QKeyEvent* event) {
    // With an empty field Escape goes on to the base class, so it can still serve the
    // surroundings, such as closing a dialog.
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
    paintMagnifier(painter);
    const qreal inset = borderWidth / 2;
    painter.setPen(QPen(borderColor(), borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius,
                            cornerRadius);
}

} // namespace quillory
