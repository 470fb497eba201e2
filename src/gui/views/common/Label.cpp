#include "gui/views/common/Label.h"

#include "gui/views/style/SystemFont.h"

namespace quillory {

Label::Label(QWidget* parent) : QLabel(parent) {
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

void Label::setTextColor(const QColor& color) {
    QPalette colored = palette();
    colored.setColor(foregroundRole(), color);
    setPalette(colored);
}

} // namespace quillory
