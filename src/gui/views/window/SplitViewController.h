#pragma once

#include "core/platform/ObservationToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QLayout;

namespace quillory {

class BackgroundView;
class DividerView;
class LightDividerView;
class NotificationCenter;
class SmallLabel;
class SplitView;
class SplitViewItem;

// Lays out the panes side by side under a 38-point title-bar strip that it draws itself: per pane a strip
// background, a pane background, a divider at the pane's trailing edge, a light divider along the strip's
// bottom, and the pane's own title-bar view (or a centred label with the pane's title). The strip fades while
// the main window is not the active one.
class SplitViewController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplitViewController)

public:
    static constexpr int titlebarHeight = 38;
    static constexpr double inactiveTitlebarAlpha = 0.75;

    explicit SplitViewController(NotificationCenter& notificationCenter, QObject* parent = nullptr);
    ~SplitViewController() override;

    // The root view, created on first use; loading it installs the decorations for the panes present then.
    QWidget* view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    SplitView* splitView();

    // Takes ownership of the item and adds its controller's view as the next pane.
    void addSplitViewItem(SplitViewItem* item);
    QList<SplitViewItem*> splitViewItems() const;

    // Replaces every decoration of the root view with fresh ones for the current panes.
    void installDecorations();
    // The alpha of every direct child of each pane's title-bar view.
    void setTitlebarAlpha(double alpha);
    // Places the decorations along the panes and colours the dividers for the palette in use.
    void layoutDecorations();

    void mainWindowDidResignKey();
    void mainWindowDidBecomeKey();

    // The layouts installed for the split view; the decorations follow the panes by hand.
    const QList<QPointer<QLayout>>& layoutConstraints() const { return m_layoutConstraints; }
    // Every decoration view on the root view, bottom to top.
    QList<QWidget*> decorationViews() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QPointer<SplitViewItem> item;
        QPointer<QWidget> view;
        QPointer<BackgroundView> titlebarBackground;
        QPointer<BackgroundView> background;
        QPointer<DividerView> divider;
        QPointer<LightDividerView> lightDivider;
        QPointer<QWidget> titlebarView;
        QPointer<SmallLabel> titleLabel;
    };

    void loadView();
    void viewDidLoad();
    void addPane(SplitViewItem* item);
    void applyThicknesses();
    void collapsedChanged(SplitViewItem* item);
    void updateDecorationVisibility(const SplitViewItem* item);
    void removeDecorations();
    void watch(QWidget* view);
    static QWidget* titlebarViewOf(const SplitViewItem* item);

    NotificationCenter& m_notificationCenter;
    QPointer<QWidget> m_view;
    QPointer<SplitView> m_splitView;
    QList<QPointer<SplitViewItem>> m_items;
    std::vector<Pane> m_panes;
    QList<QPointer<QLayout>> m_layoutConstraints;
    std::vector<std::unique_ptr<ObservationToken>> m_observations;
    bool m_layingOut = false;
};

} // namespace quillory
