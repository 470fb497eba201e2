/*
 * Keeps a list of split view items and builds from it a set of decorations that are siblings of
 * the splitter under one root widget. The first view() call creates the root: loadView() adds the
 * panes, then viewDidLoad() installs the decorations and subscribes to the activation
 * notifications. Later, events on the root or a pane reach eventFilter(), and layoutDecorations()
 * moves the decorations to where the splitter has put the panes. A pane added after loading joins
 * the splitter at once but gets decorations at the next installDecorations() call.
 */
#include "gui/views/window/SplitViewController.h"

#include "core/platform/NotificationCenter.h"
#include "gui/views/common/BackgroundView.h"
#include "gui/views/common/DecorationView.h"
#include "gui/views/common/DividerView.h"
#include "gui/views/common/LightDividerView.h"
#include "gui/views/common/SmallLabel.h"
#include "gui/views/common/ViewController.h"
#include "gui/views/style/SystemColor.h"
#include "gui/views/style/ViewAlpha.h"
#include "gui/views/window/SplitView.h"
#include "gui/views/window/SplitViewContainedController.h"
#include "gui/views/window/SplitViewItem.h"

#include <QEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace quillory {

namespace {

QColor grey(double level) {
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                            1.0F);
}

const QColor lightDividerColor = grey(0.87);
const QColor lightLightDividerColor = grey(0.95);
const QColor darkDividerColor = QColor(Qt::black);
const QColor darkLightDividerColor = grey(1.0 / 3.0);

// A pane's own background colour, when it paints one.
QColor backgroundColorOf(const QWidget* view) {
    // An invalid colour means that the pane fills no background; the white-pane tests below then
    // count it as not white.
    if (!view || !view->autoFillBackground())
        return {};
    return view->palette().color(view->backgroundRole());
}

} // namespace

SplitViewController::SplitViewController(NotificationCenter& notificationCenter, QObject* parent)
    : QObject(parent), m_notificationCenter(notificationCenter) {}

SplitViewController::~SplitViewController() {
    // The observer callbacks capture this and walk the items, so their tokens are released before
    // the items are deleted.
    m_observations.clear();
    // The panes first, so that their controllers take their own views and title-bar views out of the root.
    for (const auto& item : std::as_const(m_items))
        delete item.data();
    // The root is created without a parent, so it is deleted here, and the splitter and the
    // decorations go with it. If something else has already deleted it, the QPointer is null and
    // the delete does nothing.
    delete m_view.data();
}

QWidget* SplitViewController::view() {
    // loadView() sets m_view before anything else, so the view() call inside installDecorations()
    // returns the root instead of loading it a second time.
    if (!m_view) {
        loadView();
        viewDidLoad();
    }
    return m_view;
}

SplitView* SplitViewController::splitView() {
    view();
    return m_splitView;
}

void SplitViewController::loadView() {
    m_view = new QWidget;
    m_view->installEventFilter(this);
    m_splitView = new SplitView(m_view);
    // Items added before loading had no splitter to go into; their panes join now, in the order of
    // the list.
    for (const auto& item : std::as_const(m_items))
        addPane(item);
}

void SplitViewController::viewDidLoad() {
    installDecorations();
    m_observations.push_back(m_notificationCenter.addObserver(NotificationCenter::didResign,
                                                              [this] { mainWindowDidResignKey(); }));
    m_observations.push_back(m_notificationCenter.addObserver(NotificationCenter::becomeKey,
                                                              [this] { mainWindowDidBecomeKey(); }));
}

void SplitViewController::addSplitViewItem(SplitViewItem* item) {
    // A repeated item would get a second pane entry and its signals would be connected twice.
    if (!item || m_items.contains(item))
        return;
    item->setParent(this);
    m_items.append(item);
    connect(item, &SplitViewItem::collapsedChanged, this, [this, item] { collapsedChanged(item); });
    connect(item, &SplitViewItem::thicknessChanged, this, &SplitViewController::applyThicknesses);
    if (m_view)
        addPane(item);
}

QList<SplitViewItem*> SplitViewController::splitViewItems() const {
    QList<SplitViewItem*> items;
    for (const auto& item : m_items) {
        if (item)
            items.append(item);
    }
    return items;
}

void SplitViewController::addPane(SplitViewItem* item) {
    ViewController* controller = item->viewController();
    QWidget* paneView = controller ? controller->view() : nullptr;
    if (!paneView)
        return;
    m_splitView->addWidget(paneView);
    // Overrides, for this pane, the splitter-wide setting that SplitView turns off. The index is
    // known only after addWidget().
    m_splitView->setCollapsible(m_splitView->indexOf(paneView), item->canCollapse());
    paneView->setVisible(!item->isCollapsed());
    watch(paneView);
    // Redone for the whole list, since the new pane may have the lowest holding priority and take
    // the stretch from another.
    applyThicknesses();
}

void SplitViewController::applyThicknesses() {
    if (!m_splitView)
        return;
    // QSplitter gives extra width by stretch factor: only the resizable panes that hold their width least
    // firmly take it, as the lowest holding priority gives way first.
    float lowest = std::numeric_limits<float>::max();
    // Fixed panes are left out: one with a low priority would otherwise set a minimum that no
    // resizable pane matches, and nothing would stretch.
    for (const auto& item : std::as_const(m_items)) {
        if (item && item->maximumThickness() > item->minimumThickness())
            lowest = std::min(lowest, item->holdingPriority());
    }
    for (const auto& item : std::as_const(m_items)) {
        if (!item || !item->viewController() || !item->viewController()->isViewLoaded())
            continue;
        QWidget* paneView = item->viewController()->view();
        const int index = m_splitView->indexOf(paneView);
        // While loadView() is still adding panes, the later ones are not in the splitter yet and
        // have index -1.
        if (index < 0)
            continue;
        paneView->setMinimumWidth(item->minimumThickness());
        paneView->setMaximumWidth(item->maximumThickness());
        const bool resizable = item->maximumThickness() > item->minimumThickness();
        // With resizable panes at priorities 250 and 260, lowest is 250, so the first gets factor
        // 1 and the second 0. Panes that tie for the lowest all stretch.
        m_splitView->setStretchFactor(index, resizable && item->holdingPriority() <= lowest ? 1 : 0);
    }
    // The splitter sized each slot from its pane's size hint when the pane arrived; a fixed pane's slot is
    // its width, whatever its content would like, and the resizable panes share the rest from there.
    QList<int> sizes = m_splitView->sizes();
    for (const auto& item : std::as_const(m_items)) {
        if (!item || !item->viewController() || !item->viewController()->isViewLoaded())
            continue;
        const int index = m_splitView->indexOf(item->viewController()->view());
        // If the slots are 300, 500 and 700 and the first pane is fixed at 200, the list becomes
        // 200, 500, 700, and setSizes() spreads the space left over. A collapsed fixed pane asks
        // for 0, so it reserves no width.
        if (index >= 0 && index < sizes.size() && item->maximumThickness() == item->minimumThickness())
            sizes[index] = item->isCollapsed() ? 0 : item->minimumThickness();
    }
    m_splitView->setSizes(sizes);
}

void SplitViewController::watch(QWidget* view) {
    if (view)
        view->installEventFilter(this);
}

QWidget* SplitViewController::titlebarViewOf(const SplitViewItem* item) {
    // The strip interface is a separate base class that a controller may also derive from, so this
    // is a cross-cast that needs dynamic_cast; it gives null for a controller without it.
    auto* contained = item ? dynamic_cast<SplitViewContainedController*>(item->viewController()) : nullptr;
    return contained ? contained->titlebarView() : nullptr;
}

QList<QWidget*> SplitViewController::decorationViews() const {
    QList<QWidget*> decorations;
    if (!m_view)
        return decorations;
    // Direct children only, so a decoration view inside a pane is not picked up. Since raise()
    // moves a widget to the end of its parent's child list, the result is in stacking order.
    const auto children = m_view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (dynamic_cast<DecorationView*>(child))
            decorations.append(child);
    }
    return decorations;
}

void SplitViewController::removeDecorations() {
    // Collected before the loop, because deleting a child changes the root's own child list.
    const auto decorations = decorationViews();
    for (QWidget* decoration : decorations)
        delete decoration;
    // This drops only the QPointers to the title-bar views; those views belong to their
    // controllers and can be used again by the next installation.
    m_panes.clear();
}

void SplitViewController::installDecorations() {
    QWidget* root = view();
    removeDecorations();
    // A widget accepts a new layout only when it has none, so the old one must go before the
    // QVBoxLayout below is created. Deleting a layout leaves its widgets alive, and the splitter
    // is simply added again.
    for (const auto& layout : std::exchange(m_layoutConstraints, {}))
        delete layout.data();

    // The split view fills the root below the strip.
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, titlebarHeight, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_splitView);
    m_layoutConstraints.append(layout);

    for (const auto& item : std::as_const(m_items)) {
        if (!item || !item->viewController())
            continue;
        Pane pane;
        pane.item = item;
        pane.view = item->viewController()->view();

        pane.titlebarBackground = new BackgroundView(root);
        // The tag by which updateDecorationVisibility() later finds the decorations of one pane.
        pane.titlebarBackground->setBelongsToView(pane.view);
        pane.titlebarBackground->setColor(SystemColor::windowFrame(root->palette()));

        pane.background = new BackgroundView(root);
        pane.background->setBelongsToView(pane.view);
        pane.background->setColor(backgroundColorOf(pane.view));

        pane.divider = new DividerView(root);
        pane.divider->setBelongsToView(pane.view);
        // A starting colour; the layoutDecorations() call at the end chooses between the light and
        // dark ones.
        pane.divider->setColor(lightDividerColor);

        pane.lightDivider = new LightDividerView(root);
        pane.lightDivider->setBelongsToView(pane.view);
        pane.lightDivider->setColor(lightLightDividerColor);
        // A white pane needs no line between its strip and its content.
        const QColor paneColor = backgroundColorOf(pane.view);
        pane.lightDivider->setLayerBacked(!(paneColor.isValid() && paneColor.redF() == 1.0F));

        if (QWidget* titlebarView = titlebarViewOf(item)) {
            pane.titlebarView = titlebarView;
            // As a child of the root the view shares coordinates and stacking with the
            // decorations. A change of parent hides a widget, so it is shown again further down.
            titlebarView->setParent(root);
        } else {
            pane.titleLabel = new SmallLabel(item->viewController()->title(), root);
            pane.titleLabel->setBelongsToView(pane.view);
            pane.titleLabel->setTextColor(SystemColor::windowFrameText(root->palette()));
            pane.titleLabel->setAlignment(Qt::AlignCenter);
            // The label is the context object, so the connection ends when removeDecorations()
            // deletes it and the captured pointer is never used afterwards.
            connect(item->viewController(), &ViewController::titleChanged, pane.titleLabel.data(),
                    [label = pane.titleLabel.data()](const QString& title) { label->setText(title); });
        }
        m_panes.push_back(pane);
    }

    // Bottom to top: strip and pane backgrounds under the split view, the dividers over it, then the strip's
    // line and contents. Title-bar views run from the window's left edge, so a later pane's would cover an
    // earlier one's controls: earlier panes' views go on top.
    for (const Pane& pane : m_panes) {
        pane.titlebarBackground->raise();
        pane.background->raise();
    }
    m_splitView->raise();
    // Each raise() puts a widget on top of its siblings, so walking backwards leaves the first
    // pane's divider highest.
    for (auto pane = m_panes.rbegin(); pane != m_panes.rend(); ++pane)
        pane->divider->raise();
    for (const Pane& pane : m_panes)
        pane.lightDivider->raise();
    for (auto pane = m_panes.rbegin(); pane != m_panes.rend(); ++pane) {
        if (pane->titlebarView)
            pane->titlebarView->raise();
        if (pane->titleLabel)
            pane->titleLabel->raise();
    }

    // Children added to a parent that is already visible stay hidden until they are shown.
    for (const Pane& pane : m_panes) {
        for (QWidget* decoration :
             {static_cast<QWidget*>(pane.titlebarBackground.data()),
              static_cast<QWidget*>(pane.background.data()), static_cast<QWidget*>(pane.divider.data()),
              static_cast<QWidget*>(pane.lightDivider.data()),
              static_cast<QWidget*>(pane.titleLabel.data())}) {
            if (decoration)
                decoration->show();
        }
        if (pane.titlebarView)
            pane.titlebarView->show();
        // Comes after the show() calls, which would otherwise reveal the decorations of a
        // collapsed pane.
        updateDecorationVisibility(pane.item);
    }

    // Gives the splitter its geometry now, as layoutDecorations() reads the panes' positions and
    // would otherwise see old ones.
    for (const auto& installed : std::as_const(m_layoutConstraints)) {
        if (installed)
            installed->activate();
    }
    layoutDecorations();
}

void SplitViewController::layoutDecorations() {
    // Changing decorations can raise events that come back through eventFilter(); the flag turns
    // such nested calls into no-ops.
    if (!m_view || m_layingOut)
        return;
    m_layingOut = true;
    QWidget* root = m_view;
    const bool dark = SystemColor::isDark(root->palette());

    for (const Pane& pane : m_panes) {
        // The strip's colours follow the palette, as the desktop's own window-frame colours do.
        if (pane.titlebarBackground)
            pane.titlebarBackground->setColor(SystemColor::windowFrame(root->palette()));
        if (pane.titleLabel)
            pane.titleLabel->setTextColor(SystemColor::windowFrameText(root->palette()));
        if (pane.divider)
            pane.divider->setColor(dark ? darkDividerColor : lightDividerColor);
        if (pane.lightDivider)
            pane.lightDivider->setColor(dark ? darkLightDividerColor : lightLightDividerColor);
        // A pane may change its own colour with the palette (white in light, the window's in dark).
        const QColor paneColor = backgroundColorOf(pane.view);
        if (pane.background)
            pane.background->setColor(paneColor);
        // A white pane needs no line between its strip and its content.
        if (pane.lightDivider)
            pane.lightDivider->setLayerBacked(!(paneColor.isValid() && paneColor.redF() == 1.0F));
        // Colours are set before this check, so a hidden pane's decorations are up to date when it
        // returns. isHidden() looks at the pane's own state, not its ancestors', so placing also
        // works before the window is shown.
        if (!pane.view || pane.view->isHidden())
            continue;

        // The pane's parent is the splitter, so its position has to be mapped to the root. A pane
        // at x 200 and 600 wide has trailing 800: its divider takes column 800, over the next pane
        // as the handles have no width, and its title-bar view covers 0 to 799.
        const int leading = pane.view->mapTo(root, QPoint(0, 0)).x();
        const int width = pane.view->width();
        const int trailing = leading + width;
        const QRect strip(leading, 0, width, titlebarHeight);
        if (pane.titlebarBackground)
            pane.titlebarBackground->setGeometry(strip);
        // Starts at the top of the root, so the pane's colour also lies behind the strip.
        if (pane.background)
            pane.background->setGeometry(leading, 0, width, root->height());
        // Centred on the trailing edge plus half a point: the line is the first point after the pane.
        if (pane.divider)
            pane.divider->setGeometry(trailing, 0, 1, root->height());
        // bottom() is the strip's last row, 37 for a height of 38, so the line lies inside the
        // strip and covers none of the content.
        if (pane.lightDivider)
            pane.lightDivider->setGeometry(leading, strip.bottom(), width, 1);
        if (pane.titlebarView)
            pane.titlebarView->setGeometry(0, 0, trailing, titlebarHeight);
        if (pane.titleLabel) {
            // A title wider than the strip is limited to the strip's width, so the label cannot
            // reach into a neighbouring pane's strip.
            const QSize hint = pane.titleLabel->sizeHint().boundedTo(strip.size());
            QRect label(QPoint(0, 0), hint);
            label.moveCenter(strip.center());
            pane.titleLabel->setGeometry(label);
        }
    }
    m_layingOut = false;
}

void SplitViewController::collapsedChanged(SplitViewItem* item) {
    // The pane changes first, because layoutDecorations() skips hidden panes. If the splitter
    // moves the remaining panes later, their own events bring another layout pass.
    if (item->viewController() && item->viewController()->isViewLoaded())
        item->viewController()->view()->setVisible(!item->isCollapsed());
    updateDecorationVisibility(item);
    layoutDecorations();
}

void SplitViewController::updateDecorationVisibility(const SplitViewItem* item) {
    if (!item || !item->viewController() || !item->viewController()->isViewLoaded())
        return;
    const QWidget* paneView = item->viewController()->view();
    const bool hidden = item->isCollapsed();
    const auto decorations = decorationViews();
    for (QWidget* decoration : decorations) {
        // decorationViews() returns only widgets that passed this same cast, so the result is not
        // null here.
        if (dynamic_cast<DecorationView*>(decoration)->belongsToView() == paneView)
            decoration->setHidden(hidden);
    }
    // Handled apart from the loop, as a controller's view need not be a DecorationView and so may
    // carry no tag.
    if (QWidget* titlebarView = titlebarViewOf(item))
        titlebarView->setHidden(hidden);
}

void SplitViewController::setTitlebarAlpha(double alpha) {
    for (const auto& item : std::as_const(m_items)) {
        QWidget* titlebarView = titlebarViewOf(item);
        if (!titlebarView)
            continue;
        // An opacity effect covers a widget's whole subtree, so fading the direct children is
        // enough and the title-bar view's own background keeps its strength. Panes with a plain
        // title label are skipped.
        const auto children = titlebarView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (QWidget* child : children)
            ViewAlpha::set(child, alpha);
    }
}

void SplitViewController::mainWindowDidResignKey() {
    setTitlebarAlpha(inactiveTitlebarAlpha);
}

void SplitViewController::mainWindowDidBecomeKey() {
    setTitlebarAlpha(1.0);
}

bool SplitViewController::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        // A filter runs before the widget handles the event, so on a root resize the layout has
        // not moved the splitter yet. The panes' own Resize and Move events follow and bring the
        // decorations to the final positions.
        layoutDecorations();
        break;
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
        // The root's for the strip and the dividers, a pane's for its own background.
        layoutDecorations();
        break;
    default:
        break;
    }
    // The base implementation returns false, so the watched widget still receives the event.
    return QObject::eventFilter(watched, event);
}

} // namespace quillory
