/*
 * Keeps a text in full and hands QLabel only the part that fits. A new text, a resize and a change
 * of font or style each lead to updateShownText, which works the part out for the current width
 * and sets the tooltip to match. The size hint asks for the full text's width, so the label grows
 * back where the layout has room.
 */
#include "gui/features/detail/ElidingLabel.h"

#include "gui/views/style/SystemFont.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

namespace quillory {

// The maximum is held to at least one line: 0 or -2 counts as 1, so shownText has a last line to
// cut.
ElidingLabel::ElidingLabel(Qt::TextElideMode mode, int maximumLines, QWidget* parent)
    : QLabel(parent), m_mode(mode), m_maximumLines(std::max(1, maximumLines)) {
    setFont(SystemFont::regular(15));
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidingLabel::setFullText(const QString& text) {
    m_fullText = text;
    setAccessibleName(text);
    updateGeometry();
    updateShownText();
}

QSize ElidingLabel::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The width comes from the full text but the height from the shown one: a single break there
    // makes 2 lines, twice the font's height.
    const int lines = std::min(m_maximumLines, static_cast<int>(text().count(QLatin1Char('\n'))) + 1);
    const int margins = contentsMargins().left() + contentsMargins().right();
    return {metrics.horizontalAdvance(m_fullText) + margins, lines * metrics.height()};
}

QSize ElidingLabel::minimumSizeHint() const {
    // Room for the ellipsis alone; the layout may give it no more than that.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")), fontMetrics().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateShownText();
}

void ElidingLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        updateGeometry();
        updateShownText();
    }
}

void ElidingLabel::updateShownText() {
    const QString shown = shownText(contentsRect().width());
    // Setting a QLabel's text asks for a new layout, so an unchanged text is not set again.
    if (text() != shown)
        setText(shown);
    setToolTip(shown == m_fullText ? QString() : m_fullText);
}

QString ElidingLabel::shownText(int width) const {
    const QFontMetrics metrics = fontMetrics();
    // Without a width yet there is nothing to cut to, so the whole text stands.
    if (width <= 0 || metrics.horizontalAdvance(m_fullText) <= width)
        return m_fullText;
    if (m_maximumLines == 1)
        return metrics.elidedText(m_fullText, m_mode, width);

    // Whole lines as the text wraps, the last one cut.
    QTextLayout layout(m_fullText, font());
    layout.beginLayout();
    QStringList lines;
    for (int line = 0; line < m_maximumLines; ++line) {
        QTextLine textLine = layout.createLine();
        // The text ran out before the maximum number of lines.
        if (!textLine.isValid())
            break;
        // The width decides where the line breaks, so it comes before the start and length are
        // read.
        textLine.setLineWidth(width);
        if (line + 1 == m_maximumLines) {
            // Elides all that remains, not just this line's share: with a maximum of 2, the second
            // line stands for everything the first left over.
            lines.append(metrics.elidedText(m_fullText.mid(textLine.textStart()), m_mode, width));
            break;
        }
        // Trimming drops the space that a wrap leaves at the line's end.
        lines.append(m_fullText.mid(textLine.textStart(), textLine.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace quillory
