/*
 * Both constructors start from an empty QLineEdit; one then fills in text.
 */
#include "gui/views/common/TextField.h"

namespace quillory {

TextField::TextField(QWidget* parent) : QLineEdit(parent) {}

TextField::TextField(const QString& text, QWidget* parent) : TextField(parent) {
    setText(text);
}

} // namespace quillory
