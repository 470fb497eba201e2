#pragma once

#include <QEasingCurve>

class QAbstractAnimation;
class QWidget;

namespace quillory {

class RotatingImageView;

// The animations of the welcome pages. Vertical positions are given as a layer has them: the view's bottom
// edge, in points above its parent's bottom edge (600 lies above a 480-point page, -600 below it). Angles are
// in degrees, counter-clockwise. Every animation eases in and out. The caller owns what it gets and starts
// it, usually inside one transaction (a parallel group) with the others.
class AnimationFactory final {
public:
    // A transaction's length, which every animation without a length of its own takes.
    static constexpr int transactionDuration = 1000;
    // A view's alpha animated outside any transaction.
    static constexpr int fadeDuration = 250;
    static constexpr int swayDuration = 7500;
    static constexpr int spinDuration = 1250;
    static constexpr double swayAngle = 5;
    static constexpr double spinAngle = 45;

    static QEasingCurve easeInEaseOut();
    // Where a view's top edge lies, in its parent's coordinates, when its bottom edge lies `layerY` points
    // above the parent's bottom edge.
    static int topForLayerY(const QWidget& view, int layerY);

    // Opacity from 0 to 1 and the vertical position from fromY to where the view is now.
    QAbstractAnimation* slideInGroup(QWidget& view, int fromY, int duration = transactionDuration) const;
    // Opacity from 1 to 0 and the vertical position from where the view is now to toY.
    QAbstractAnimation* slideOutGroup(QWidget& view, int toY, int duration = transactionDuration) const;
    // Turns from 5° back to the view's resting angle.
    QAbstractAnimation* swayIn(RotatingImageView& view) const;
    // Turns on from the current angle to 45°.
    QAbstractAnimation* spinOut(RotatingImageView& view) const;
    // The view's alpha from what it is now to `alpha`; it keeps that alpha afterwards.
    QAbstractAnimation* fade(QWidget& view, double alpha, int duration) const;
};

} // namespace quillory
