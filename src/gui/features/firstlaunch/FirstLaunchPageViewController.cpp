/*
 * Gives the welcome pages their common title, icon, grid of rows and buttons, and moves them in
 * and out. A derived page adds its content in viewDidLoad, after this class has made the common
 * views; PageLayout then computes the frames from rules run in the order they were added. Showing
 * the page makes its views transparent and calls animateIn. Both transitions go through
 * beginTransaction, which settles the layout first; sliding views are then held, so that the
 * layout does not move them, until the transaction finishes.
 */
#include "gui/features/firstlaunch/FirstLaunchPageViewController.h"

#include "gui/features/firstlaunch/RotatingImageView.h"
#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/common/ImageView.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/NamedImage.h"
#include "gui/views/style/SystemFont.h"
#include "gui/views/style/ViewAlpha.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QShowEvent>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int titleLineLimit = 2;

// The artwork drawn for the screen the program starts on; the welcome window never changes screens.
qreal screenPixelRatio() {
    return std::max<qreal>(1, qGuiApp->devicePixelRatio());
}

} // namespace

FirstLaunchPageViewController::FirstLaunchPageViewController(Look look, QObject* parent)
    : ViewController(parent), m_look(std::move(look)) {}

FirstLaunchPageViewController::~FirstLaunchPageViewController() {
    // The animations point into the view; they go first.
    delete m_transaction.data();
}

RotatingImageView* FirstLaunchPageViewController::iconView() {
    view();
    return m_iconView;
}

BoldLabel* FirstLaunchPageViewController::titleLabel() {
    view();
    return m_titleLabel;
}

QWidget* FirstLaunchPageViewController::gridView() {
    view();
    return m_gridView;
}

PageLayout* FirstLaunchPageViewController::pageLayout() {
    view();
    return m_pageLayout;
}

// The last line needs no leading below it. With a height of 20 and a line spacing of 24, two lines
// take 24 + 20 = 44.
int FirstLaunchPageViewController::heightOfLines(const QWidget& label, int lines) {
    const QFontMetrics metrics(label.font());
    return metrics.lineSpacing() * (lines - 1) + metrics.height();
}

void FirstLaunchPageViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    QWidget* page = view();
    // The filter is how this class learns that the page is being shown.
    page->installEventFilter(this);
    m_pageLayout = new PageLayout(page);
    addLayoutConstraint(m_pageLayout);

    m_gridView = new QWidget(page);
    m_gridLayout = new QGridLayout(m_gridView);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(gridColumnSpacing);
    m_gridLayout->setVerticalSpacing(configuredRowSpacing());
    // The minimum width keeps the texts aligned even where a row has an empty widget in place of
    // an image; the text column takes the remaining width.
    m_gridLayout->setColumnMinimumWidth(0, rowImageSize);
    m_gridLayout->setColumnStretch(1, 1);

    m_titleLabel = new BoldLabel(m_look.title, page);
    m_titleLabel->setFont(SystemFont::bold(m_look.titleSize));
    m_titleLabel->setWordWrap(true);
    // Top-aligned, so a text longer than two lines loses its end, not its beginning.
    m_titleLabel->setAlignment(m_look.titleAlignment | Qt::AlignTop);
    if (m_look.titleColor.isValid())
        m_titleLabel->setTextColor(m_look.titleColor);

    m_iconView = new RotatingImageView(page);
    m_iconView->setImage(NamedImage::image(m_look.iconImage, iconSize, screenPixelRatio()));
    if (m_look.iconTint.isValid()) {
        m_iconView->setTemplate(true);
        m_iconView->setTintColor(m_look.iconTint);
    }
    m_iconView->setAccessibleName(m_look.iconImage == u"AppIcon"_s ? u"Quillory"_s : m_look.iconImage);

    const QPointer<BoldLabel> title = m_titleLabel;
    const int maximumWidth = m_look.titleMaximumWidth;
    // The title is placed before the grid that hangs from it, though it lies above it.
    m_pageLayout->addView(m_titleLabel, [title, maximumWidth](const PageLayout::Frames& frames) {
        const QRect bounds = frames.bounds();
        // On a page too narrow for the maximum width, the title shrinks until it reaches the left
        // edge. The right margin stays at titleInset.
        const int width = std::min(maximumWidth, bounds.width() - titleInset);
        const int height = std::min(title->heightForWidth(width), heightOfLines(*title, titleLineLimit));
        // QRect::right() is the last column inside the rectangle, hence the + 1 to get the real
        // edge. The same holds for bottom() in the other rules.
        return QRect(bounds.right() + 1 - titleInset - width, bounds.top() + titleInset, width, height);
    });
    m_pageLayout->addView(m_gridView, [this](const PageLayout::Frames& frames) { return gridFrame(frames); });
    m_pageLayout->addView(
        m_iconView, [icon = QPointer<RotatingImageView>(m_iconView)](const PageLayout::Frames& frames) {
            // The view covers the page, so the turning image is clipped by the page only.
            const QRect bounds = frames.bounds();
            // The negative x pushes the image past the page's left edge, and its bottom edge ends
            // up iconOverhangBottom below the page.
            icon->setImageFrame(QRectF(
                QPointF(-iconOverhangLeading, bounds.height() + iconOverhangBottom - iconSize.height()),
                QSizeF(iconSize)));
            return bounds;
        });
}

// A negative spacing in the look stands for the default.
int FirstLaunchPageViewController::configuredRowSpacing() const {
    return m_look.rowSpacing < 0 ? defaultRowSpacing : m_look.rowSpacing;
}

// Meaningful once primaryButton has stored its inset; gridFrame checks for that before it relies
// on the result.
int FirstLaunchPageViewController::primaryTop(const QRect& bounds) const {
    return bounds.bottom() + 1 - m_primaryInset - primaryButtonSize.height();
}

// Puts the grid below the title at the same width, and narrows the row spacing when the view
// hanging from the grid would come too close to the primary button. It works from the height at
// the configured spacing, so repeated passes agree. Take 2 gaps, a configured spacing of 30, a
// height of 300 and an excess of 15: each gap gives up 8, the spacing becomes 22 and the height
// 284. The next pass measures 284, adds 2 * 8 back and again starts from 300.
QRect FirstLaunchPageViewController::gridFrame(const PageLayout::Frames& frames) {
    const QRect title = frames.of(m_titleLabel);
    const int top = title.bottom() + 1 + gridTopSpacing;
    const int configured = configuredRowSpacing();
    const int gaps = std::max(0, m_gridLayout->rowCount() - 1);
    // The height at the configured spacing, whatever spacing the grid has now.
    const int current = m_gridLayout->verticalSpacing();
    const int measured = m_gridView->hasHeightForWidth() ? m_gridView->heightForWidth(title.width())
                                                         : m_gridView->sizeHint().height();
    const int natural = std::max(0, measured + gaps * (configured - current));

    int spacing = configured;
    // Narrowing needs a hanging view, a primary button, at least one gap and a configured spacing
    // above the default, which is the lower limit.
    if (m_hanging.view && m_primaryInset >= 0 && gaps > 0 && configured > defaultRowSpacing) {
        const int limit =
            primaryTop(frames.bounds()) - minimumButtonGap - m_hanging.size.height() - m_hanging.spacing;
        const int excess = top + natural - limit;
        if (excess > 0) {
            // Rounded up, so that the gaps together give up at least the whole excess, unless the
            // default spacing stops them.
            const int perGap = (excess + gaps - 1) / gaps;
            spacing = std::max(defaultRowSpacing, configured - perGap);
        }
    }
    // Changing the spacing asks for another layout pass, which arrives at the same spacing.
    if (spacing != current)
        m_gridLayout->setVerticalSpacing(spacing);
    return QRect(title.x(), top, title.width(), natural - gaps * (configured - spacing));
}

// Besides placing the view, this records it in m_hanging, from which gridFrame and the primary
// button's rule reserve room for it. A second call replaces the record, so room is kept for one
// such view.
void FirstLaunchPageViewController::hangBelowGrid(QWidget* view, int leading, int spacing, QSize size) {
    m_hanging = {view, spacing, size};
    addView(view, [this, leading, spacing, size](const PageLayout::Frames& frames) {
        const QRect grid = frames.of(m_gridView);
        return QRect(QPoint(grid.x() + leading, grid.bottom() + 1 + spacing), size);
    });
}

void FirstLaunchPageViewController::addRow(QWidget* image, QWidget* text) {
    // An empty QGridLayout already reports one row, so the first cell is checked as well;
    // otherwise the first row would land at index 1 and leave an empty gap above it.
    const int row =
        m_gridLayout->rowCount() == 1 && !m_gridLayout->itemAtPosition(0, 0) ? 0 : m_gridLayout->rowCount();
    // Horizontal flags are dropped, because a text aligned horizontally would no longer fill its
    // column.
    const Qt::Alignment alignment = m_look.rowAlignment & Qt::AlignVertical_Mask;
    m_gridLayout->addWidget(image, row, 0, alignment);
    m_gridLayout->addWidget(text, row, 1, alignment);
}

QWidget* FirstLaunchPageViewController::rowImage(const QString& name, const QColor& tint) {
    auto* image =
        new ImageView(NamedImage::image(name, QSize(rowImageSize, rowImageSize), screenPixelRatio()));
    image->setFixedSize(rowImageSize, rowImageSize);
    // Without a valid tint, the image is not turned into a template and keeps its own colours.
    if (tint.isValid()) {
        image->setTemplate(true);
        image->setTintColor(tint);
    }
    image->setAccessibleName(name);
    return image;
}

// A maximumLines of 0 sets no limit. The limit is worked out from the font the label has now, so a
// font set later would not be taken into account.
Label* FirstLaunchPageViewController::rowText(const QString& text, const QColor& color, int maximumLines) {
    auto* label = new Label(text);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (color.isValid())
        label->setTextColor(color);
    if (maximumLines > 0)
        label->setMaximumHeight(heightOfLines(*label, maximumLines));
    return label;
}

Button* FirstLaunchPageViewController::primaryButton(const QString& title, int bottomInset,
                                                     std::function<void()> onClicked) {
    // The red border does not show: its width is 0.
    auto* button = new Button(title, SystemFont::regular(13), NamedColor::color(u"Green"_s), QColor(Qt::red),
                              CornerRadius::custom(18), 0, std::move(onClicked));
    button->setFixedSize(primaryButtonSize);
    // Stored before any layout pass, since primaryTop and gridFrame both depend on it.
    m_primaryInset = bottomInset;
    addView(button, [this](const PageLayout::Frames& frames) {
        const QRect title = frames.of(m_titleLabel);
        // Centred under the title's column, not on the page.
        const int x = title.x() + (title.width() - primaryButtonSize.width()) / 2;
        int y = primaryTop(frames.bounds());
        if (m_hanging.view) {
            // When the rows do not fit even at the default spacing, the button gives way: it moves
            // below its usual place to keep minimumButtonGap under the hanging view.
            const int hangingBottom =
                frames.of(m_gridView).bottom() + 1 + m_hanging.spacing + m_hanging.size.height();
            y = std::max(y, hangingBottom + minimumButtonGap);
        }
        return QRect(QPoint(x, y), primaryButtonSize);
    });
    return button;
}

// The view becomes a child of the page before its rule is added. Rules run in the order of these
// calls, so one that asks for another view's frame has to be added after that view.
void FirstLaunchPageViewController::addView(QWidget* view, PageLayout::Rule rule) {
    view->setParent(this->view());
    m_pageLayout->addView(view, std::move(rule));
}

void FirstLaunchPageViewController::viewWillAppear() {
    for (QWidget* view : QList<QWidget*>{m_titleLabel, m_iconView, m_gridView} + buttons())
        ViewAlpha::set(view, 0);
    // An exit leaves the icon turned to 45°. swayIn takes the present angle as its end, so without
    // this reset the icon would come to rest tilted.
    m_iconView->setRotation(0);
}

bool FirstLaunchPageViewController::eventFilter(QObject* watched, QEvent* event) {
    // A window coming back from the taskbar shows its views again, spontaneously: that is no new appearance.
    if (watched == view() && event->type() == QEvent::Show && !event->spontaneous()) {
        // Hiding comes first: the entrance fades some views from the alpha they have now, and its
        // slides read positions that beginTransaction settles.
        viewWillAppear();
        animateIn();
    }
    return ViewController::eventFilter(watched, event);
}

QParallelAnimationGroup* FirstLaunchPageViewController::beginTransaction() {
    // A new transaction takes over from a running one, from the views' resting places, as layers take a new
    // animation from their model values.
    if (m_transaction) {
        // Stopping a transaction midway does not emit finished, so the completion of an
        // interrupted exit is not called. Deleting the group also deletes the animations in it.
        m_transaction->stop();
        delete m_transaction.data();
    }
    // Views held by the earlier transaction are let go and placed at once, because the slides
    // built next read their resting positions from pos().
    m_pageLayout->release();
    m_pageLayout->setGeometry(view()->rect());
    m_transaction = new QParallelAnimationGroup(this);
    // Whatever moved the resting places while the views were held, they end up there.
    connect(m_transaction, &QAbstractAnimation::finished, this, [this] {
        if (!m_pageLayout)
            return;
        m_pageLayout->release();
        m_pageLayout->placeViews();
    });
    return m_transaction;
}

// The sway lasts 7500 ms against 1000 ms for the slides, so the transaction finishes, and the held
// views are released, well after they have come to rest.
void FirstLaunchPageViewController::runEntrance(const QList<Slide>& slides, const QList<QWidget*>& fades) {
    QParallelAnimationGroup* transaction = beginTransaction();
    for (const Slide& slide : slides) {
        transaction->addAnimation(m_factory.slideInGroup(*slide.view, slide.y));
        // Held after its slide has been built, so that the layout leaves the view alone while the
        // animation moves it.
        m_pageLayout->hold({slide.view});
    }
    for (QWidget* view : fades)
        transaction->addAnimation(m_factory.fade(*view, 1, AnimationFactory::transactionDuration));
    transaction->addAnimation(m_factory.swayIn(*m_iconView));
    transaction->addAnimation(m_factory.fade(*m_iconView, 1, AnimationFactory::transactionDuration));
    transaction->start();
}

// The spin lasts 1250 ms and the slides 1000 ms, so the completion runs after the longer of the
// two.
void FirstLaunchPageViewController::runExit(const QList<Slide>& slides, std::function<void()> completion) {
    QParallelAnimationGroup* transaction = beginTransaction();
    for (const Slide& slide : slides) {
        transaction->addAnimation(m_factory.slideOutGroup(*slide.view, slide.y));
        m_pageLayout->hold({slide.view});
    }
    transaction->addAnimation(m_factory.spinOut(*m_iconView));
    transaction->addAnimation(m_factory.fade(*m_iconView, 0, AnimationFactory::transactionDuration));
    // Connected after the handler in beginTransaction, so the views are back at their resting
    // places, still transparent, when the completion runs. An empty function is skipped, as
    // calling it would throw.
    if (completion)
        connect(transaction, &QAbstractAnimation::finished, this, std::move(completion));
    transaction->start();
}

} // namespace quillory
