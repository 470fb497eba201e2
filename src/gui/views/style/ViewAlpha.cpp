/*
 * Keeps the alpha in the widget's own graphics effect, so of() reads back what set() stored and no
 * other state is needed. Values outside 0 to 1 are clamped.
 */
#include "gui/views/style/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <algorithm>

namespace quillory {

void ViewAlpha::set(QWidget* view, double alpha) {
    if (!view)
        return;
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha >= 1.0) {
        // Leave other kinds of effect alone; only ours is ours to drop.
        if (qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect()))
            view->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
        // A widget holds one graphics effect, and setGraphicsEffect() deletes the one it replaces,
        // so an effect of another kind ends here.
        effect = new QGraphicsOpacityEffect(view);
        view->setGraphicsEffect(effect);
    }
    effect->setOpacity(alpha);
}

double ViewAlpha::of(const QWidget* view) {
    if (!view)
        return 1.0;
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

} // namespace quillory
