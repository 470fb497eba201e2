#pragma once

#include "gui/features/firstlaunch/AnimationFactory.h"
#include "gui/features/firstlaunch/PageLayout.h"
#include "gui/views/common/ViewController.h"

#include <QColor>
#include <QList>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <functional>

class QGridLayout;

namespace quillory {

class BoldLabel;
class Button;
class Label;
class RotatingImageView;

// What the three welcome pages share: a huge icon bleeding off the bottom-left corner, a bold title at the
// top right, a grid of icon-and-text rows below the title, pill-shaped buttons, and entrance and exit
// animations that run together in one transaction. A page only reports its buttons to its delegate.
class FirstLaunchPageViewController : public ViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FirstLaunchPageViewController)

public:
    static constexpr QSize iconSize{512, 512};
    // The icon's leading edge lies this far left of the page, its bottom edge this far below it.
    static constexpr int iconOverhangLeading = 120;
    static constexpr int iconOverhangBottom = 72;
    static constexpr int titleInset = 64;
    static constexpr int gridTopSpacing = 32;
    static constexpr int rowImageSize = 48;
    static constexpr int gridColumnSpacing = 6;
    static constexpr int defaultRowSpacing = 6;
    static constexpr QSize primaryButtonSize{120, 36};
    // The least room between the view hanging below the grid and the primary button.
    static constexpr int minimumButtonGap = 10;

    ~FirstLaunchPageViewController() override;

    // Each loads the view first.
    RotatingImageView* iconView();
    BoldLabel* titleLabel();
    QWidget* gridView();
    PageLayout* pageLayout();
    const AnimationFactory& factory() const { return m_factory; }

    // The animations started together by the last entrance or exit; null before the first. Driving its
    // current time drives the page (tests and screenshots).
    QParallelAnimationGroup* transaction() const { return m_transaction; }

    // Runs after the page's view has appeared in a window.
    virtual void animateIn() = 0;

protected:
    struct Look {
        QString iconImage;
        // Invalid: the image keeps its own colours; otherwise it is a template drawn in this tint.
        QColor iconTint;
        QString title;
        int titleSize;
        // Invalid: the palette's text colour.
        QColor titleColor;
        Qt::Alignment titleAlignment;
        int titleMaximumWidth;
        // Negative: the grid's default spacing.
        int rowSpacing;
        Qt::Alignment rowAlignment;
    };
    // A view and the layer position it slides from or to.
    struct Slide {
        QWidget* view;
        int y;
    };

    FirstLaunchPageViewController(Look look, QObject* parent);

    // Builds grid, title and icon, in that order (later views lie above earlier ones); subclasses add their
    // rows and buttons after calling this, then activate the layout constraints.
    void viewDidLoad() override;

    // A row of the grid: an image (or any view) and a text.
    void addRow(QWidget* image, QWidget* text);
    // A 48-point image, drawn in the tint when one is given.
    QWidget* rowImage(const QString& name, const QColor& tint = {});
    // An explanation text: wrapping by words, at most `maximumLines` lines (0: no limit).
    Label* rowText(const QString& text, const QColor& color, int maximumLines);
    // The button of the page's last step, green, `bottomInset` points above the page's bottom edge and
    // centred on the title.
    Button* primaryButton(const QString& title, int bottomInset, std::function<void()> onClicked);
    // Added above everything built so far.
    void addView(QWidget* view, PageLayout::Rule rule);
    // A view of `size` hanging `spacing` points below the grid, `leading` points in from the grid's leading
    // edge. Where the texts run long (wide fonts), the grid's rows move closer together, down to the default
    // spacing, so that the view stays clear of the primary button; only what is still missing moves the
    // primary button down.
    void hangBelowGrid(QWidget* view, int leading, int spacing, QSize size);

    // The buttons, which like title, icon and grid are invisible until the page has appeared.
    virtual QList<QWidget*> buttons() const = 0;
    // Alpha 0 for the views that slide in, just before the page appears.
    virtual void viewWillAppear();

    // `slides` slide in within one transaction while the icon sways in and fades in.
    void runEntrance(const QList<Slide>& slides, const QList<QWidget*>& fades = {});
    // `slides` slide out while the icon spins out and fades out; `completion` runs once all of it has ended.
    void runExit(const QList<Slide>& slides, std::function<void()> completion);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Hanging {
        QPointer<QWidget> view;
        int spacing = 0;
        QSize size;
    };

    QParallelAnimationGroup* beginTransaction();
    static int heightOfLines(const QWidget& label, int lines);
    QRect gridFrame(const PageLayout::Frames& frames);
    int configuredRowSpacing() const;
    // Where the primary button's top lies without any view in its way.
    int primaryTop(const QRect& bounds) const;

    Look m_look;
    int m_primaryInset = -1;
    Hanging m_hanging;
    QPointer<RotatingImageView> m_iconView;
    QPointer<BoldLabel> m_titleLabel;
    QPointer<QWidget> m_gridView;
    QPointer<QGridLayout> m_gridLayout;
    QPointer<PageLayout> m_pageLayout;
    AnimationFactory m_factory;
    QPointer<QParallelAnimationGroup> m_transaction;
};

} // namespace quillory
