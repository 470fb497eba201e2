/*
 * Makes a label drop the start of a text that is too long, and lets layouts shrink it to one
 * ellipsis.
 */
#include "gui/features/firstlaunch/PathLabel.h"

using namespace Qt::StringLiterals;

namespace quillory {

PathLabel::PathLabel(QWidget* parent) : Label(parent) {
    setElideMode(Qt::ElideLeft);
}

PathLabel::PathLabel(const QString& text, QWidget* parent) : Label(text, parent) {
    setElideMode(Qt::ElideLeft);
}

QSize PathLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(u"…"_s), Label::minimumSizeHint().height()};
}

} // namespace quillory
