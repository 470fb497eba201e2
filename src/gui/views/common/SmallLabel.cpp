/*
 * The text constructor runs the plain one first, so the regular 13-point font precedes the text.
 */
#include "gui/views/common/SmallLabel.h"

#include "gui/views/style/SystemFont.h"

namespace quillory {

SmallLabel::SmallLabel(QWidget* parent) : Label(parent) {
    setFont(SystemFont::regular(13));
}

SmallLabel::SmallLabel(const QString& text, QWidget* parent) : SmallLabel(parent) {
    setText(text);
}

} // namespace quillory
