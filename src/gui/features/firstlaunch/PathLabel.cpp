#include "gui/features/firstlaunch/PathLabel.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace quillory {

QString PathLabel::displayedText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

QSize PathLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(u"…"_s), Label::minimumSizeHint().height()};
}

void PathLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, displayedText());
}

} // namespace quillory
