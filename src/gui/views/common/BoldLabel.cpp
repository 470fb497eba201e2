/*
 * Relies on the base constructor having set the label font first, then swaps in a bold font built
 * from it.
 */
#include "gui/views/common/BoldLabel.h"

#include "gui/views/style/SystemFont.h"

namespace quillory {

BoldLabel::BoldLabel(QWidget* parent) : Label(parent) {
    setFont(SystemFont::bold(SystemFont::points(font(), 13)));
}

BoldLabel::BoldLabel(const QString& text, QWidget* parent) : BoldLabel(parent) {
    setText(text);
}

} // namespace quillory
