/*
 * Builds the opacity, position and rotation animations of the welcome pages and hands them back
 * unstarted. Slides join an opacity and a position animation in a parallel group. Resting
 * positions, resting angles and current alphas are read when a method is called, not when the
 * animation starts, so views must already be laid out and reset by then. Opacity runs on a
 * graphics effect that is added to the view when needed, and ViewAlpha takes over once the
 * animation has finished.
 */
#include "gui/features/firstlaunch/AnimationFactory.h"

#include "gui/features/firstlaunch/RotatingImageView.h"
#include "gui/views/style/ViewAlpha.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

namespace quillory {

namespace {

// A slide eases in and out inside a group that eases in and out as well, so its curve is applied twice.
qreal easedTwice(qreal progress) {
    // Kept static because this runs on every tick. Progress 0.25 becomes about 0.13 and then about
    // 0.03, while 0, 0.5 and 1 stay as they are.
    static const QEasingCurve curve = AnimationFactory::easeInEaseOut();
    return curve.valueForProgress(curve.valueForProgress(progress));
}

// A custom easing type takes a plain function pointer, so the function can capture nothing.
QEasingCurve groupedCurve() {
    QEasingCurve curve;
    curve.setCustomType(easedTwice);
    return curve;
}

// The effect whose opacity is the view's alpha; the view keeps showing the alpha it has.
QGraphicsOpacityEffect* opacityEffect(QWidget& view) {
    // A widget holds one graphics effect, and setting another deletes the first, along with the
    // target of an animation still running on it. An existing opacity effect is therefore reused.
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect()))
        return effect;
    const double alpha = ViewAlpha::of(&view);
    auto* effect = new QGraphicsOpacityEffect(&view);
    // A new opacity effect starts at 0.7, so it gets the view's alpha before it is installed. The
    // view owns it from then on.
    effect->setOpacity(alpha);
    view.setGraphicsEffect(effect);
    return effect;
}

QPropertyAnimation* opacityAnimation(QWidget& view, double from, double to, int duration,
                                     const QEasingCurve& curve) {
    auto* animation = new QPropertyAnimation(opacityEffect(view), "opacity");
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    animation->setEasingCurve(curve);
    // The final alpha stays once the animation is gone; at 1 the effect goes, so the view draws directly
    // again.
    QObject::connect(animation, &QAbstractAnimation::finished, &view,
                     [view = QPointer<QWidget>(&view), to] { ViewAlpha::set(view, to); });
    return animation;
}

QPropertyAnimation* positionAnimation(QWidget& view, QPoint from, QPoint to, int duration) {
    auto* animation = new QPropertyAnimation(&view, "pos");
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    animation->setEasingCurve(groupedCurve());
    return animation;
}

QPropertyAnimation* rotationAnimation(RotatingImageView& view, std::optional<double> from, double to,
                                      int duration) {
    auto* animation = new QPropertyAnimation(&view, "rotation");
    // Without a start value, the animation takes the property's value at the moment it starts.
    // That lets spinOut carry on from an interrupted sway without a jump.
    if (from)
        animation->setStartValue(*from);
    animation->setEndValue(to);
    animation->setDuration(duration);
    animation->setEasingCurve(AnimationFactory::easeInEaseOut());
    return animation;
}

} // namespace

QEasingCurve AnimationFactory::easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// Turns a bottom edge measured upwards into a top edge measured downwards. In a parent 480 high, a
// view 100 high goes to 480 - 600 - 100 = -220 for 600, and to 480 + 600 - 100 = 980 for -600,
// outside the parent both times.
int AnimationFactory::topForLayerY(const QWidget& view, int layerY) {
    const int parentHeight = view.parentWidget() ? view.parentWidget()->height() : 0;
    return parentHeight - layerY - view.height();
}

QAbstractAnimation* AnimationFactory::slideInGroup(QWidget& view, int fromY, int duration) const {
    auto* group = new QParallelAnimationGroup;
    group->addAnimation(opacityAnimation(view, 0, 1, duration, groupedCurve()));
    // The slide ends here, so the layout must have placed the view before this call.
    const QPoint resting = view.pos();
    group->addAnimation(
        positionAnimation(view, QPoint(resting.x(), topForLayerY(view, fromY)), resting, duration));
    return group;
}

QAbstractAnimation* AnimationFactory::slideOutGroup(QWidget& view, int toY, int duration) const {
    auto* group = new QParallelAnimationGroup;
    group->addAnimation(opacityAnimation(view, 1, 0, duration, groupedCurve()));
    const QPoint resting = view.pos();
    group->addAnimation(
        positionAnimation(view, resting, QPoint(resting.x(), topForLayerY(view, toY)), duration));
    return group;
}

// The present rotation becomes the end of the turn, so the view has to be at its resting angle
// when this is called.
QAbstractAnimation* AnimationFactory::swayIn(RotatingImageView& view) const {
    return rotationAnimation(view, swayAngle, view.rotation(), swayDuration);
}

QAbstractAnimation* AnimationFactory::spinOut(RotatingImageView& view) const {
    return rotationAnimation(view, std::nullopt, spinAngle, spinDuration);
}

QAbstractAnimation* AnimationFactory::fade(QWidget& view, double alpha, int duration) const {
    return opacityAnimation(view, ViewAlpha::of(&view), alpha, duration, easeInEaseOut());
}

} // namespace quillory
