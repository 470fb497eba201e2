/*
 * Extends QLabel with eliding: elides() says whether the text qualifies, isTruncated() adds the
 * width test, and painting and the tool tip both follow that answer. The stored text is never
 * shortened; the cut version is worked out on demand from the current font and width.
 */
#include "gui/views/common/Label.h"

#include "gui/views/accessibility/ViewAccessibility.h"
#include "gui/views/style/SystemFont.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace quillory {

Label::Label(QWidget* parent) : QLabel(parent) {
    ViewAccessibility::install();
    setFont(SystemFont::regular(15));
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

Label::Label(const QString& text, QWidget* parent) : Label(parent) {
    setText(text);
}

QColor Label::textColor() const {
    return palette().color(foregroundRole());
}

// Works on a copy of the palette, so its other roles survive; the colour goes to all colour
// groups, the disabled one included.
void Label::setTextColor(const QColor& color) {
    QPalette colored = palette();
    colored.setColor(foregroundRole(), color);
    setPalette(colored);
}

// The minimum width depends on the mode, so the layout has to be told as well as the painting.
void Label::setElideMode(Qt::TextElideMode mode) {
    m_elideMode = mode;
    updateGeometry();
    update();
}

// Cutting rich text could split its markup, and wrapped or multi-line text has no single width to
// compare.
bool Label::elides() const {
    if (m_elideMode == Qt::ElideNone || wordWrap() || text().contains(u'\n'))
        return false;
    return textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
}

QRect Label::textRect() const {
    // A negative indent means automatic in QLabel and is counted as 0 here.
    const int inset = margin() + std::max(0, indent());
    return contentsRect().adjusted(inset, margin(), -inset, -margin());
}

bool Label::isTruncated() const {
    return elides() && fontMetrics().horizontalAdvance(text()) > textRect().width();
}

QString Label::shownText() const {
    return isTruncated() ? fontMetrics().elidedText(text(), m_elideMode, textRect().width()) : text();
}

QSize Label::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    if (elides() && !text().isEmpty()) {
        // Room for a character and the ellipsis: narrower than that it would say nothing.
        const int frame = std::max(0, hint.width() - fontMetrics().horizontalAdvance(text()));
        // If the hint is 120 and the text takes 110, the frame is 10; with 20 for one character
        // and the ellipsis, the minimum becomes 30. A shorter text keeps its own hint.
        const int shortest = fontMetrics().horizontalAdvance(text().left(1) + QChar(0x2026));
        hint.setWidth(std::min(hint.width(), shortest + frame));
    }
    return hint;
}

bool Label::event(QEvent* event) {
    // A tool tip set explicitly skips this branch and is shown by QLabel as usual.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (isTruncated())
            QToolTip::showText(help->globalPos(), text(), this, rect());
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent* event) {
    if (!isTruncated()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), this->alignment());
    style()->drawItemText(&painter, textRect(), static_cast<int>(alignment), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace quillory
