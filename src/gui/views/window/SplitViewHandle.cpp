/*
 * Switches off mouse input, focus and cursor in the constructor, and overrides painting because
 * QSplitterHandle would otherwise draw the style's handle.
 */
#include "gui/views/window/SplitViewHandle.h"

namespace quillory {

SplitViewHandle::SplitViewHandle(Qt::Orientation orientation, QSplitter* parent)
    : QSplitterHandle(orientation, parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    unsetCursor();
}

void SplitViewHandle::paintEvent(QPaintEvent*) {}

} // namespace quillory
