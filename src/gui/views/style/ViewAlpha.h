#pragma once

class QWidget;

namespace quillory {

// A view's alpha value: the whole view, children included, drawn at that opacity through an opacity effect
// (removed again at 1, so opaque views cost nothing).
class ViewAlpha final {
public:
    ViewAlpha() = delete;

    static void set(QWidget* view, double alpha);
    // 1 for a view without an opacity effect.
    static double of(const QWidget* view);
};

} // namespace quillory
