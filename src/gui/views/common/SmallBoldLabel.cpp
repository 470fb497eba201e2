/*
 * The text constructor delegates to the plain one, so the bold 13-point font is set before the
 * text arrives.
 */
#include "gui/views/common/SmallBoldLabel.h"

#include "gui/views/style/SystemFont.h"

namespace quillory {

SmallBoldLabel::SmallBoldLabel(QWidget* parent) : Label(parent) {
    setFont(SystemFont::bold(13));
}

SmallBoldLabel::SmallBoldLabel(const QString& text, QWidget* parent) : SmallBoldLabel(parent) {
    setText(text);
}

} // namespace quillory
