#pragma once

#include <QHash>
#include <QLayout>
#include <QList>
#include <QRect>
#include <QSet>
#include <functional>

namespace quillory {

// Places each view by a rule of its own, the way constraints between edges would: a rule sees the page's
// bounds and the frames of the views placed before it, never a view's current geometry, so an animation that
// moves a view does not move the views placed after it. Frames may reach past the bounds.
class PageLayout final : public QLayout {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageLayout)

public:
    class Frames final {
    public:
        explicit Frames(const QRect& bounds) : m_bounds(bounds) {}
        QRect bounds() const { return m_bounds; }
        // The frame of a view placed before; an empty rectangle for any other.
        QRect of(const QWidget* view) const { return m_frames.value(view); }

    private:
        friend class PageLayout;
        QRect m_bounds;
        QHash<const QWidget*, QRect> m_frames;
    };
    using Rule = std::function<QRect(const Frames&)>;

    explicit PageLayout(QWidget* parent = nullptr);
    ~PageLayout() override;

    void addView(QWidget* view, Rule rule);
    // Every view's frame for the given bounds.
    Frames frames(const QRect& bounds) const;
    // Where the rules put a view in the current bounds: its resting place.
    QRect restingFrame(const QWidget* view) const;
    // Moves every view back to its resting place now, except the held ones.
    void placeViews();
    // Views that an animation moves: a layout pass in the meantime (a text that changed, the rows closing up)
    // leaves them where the animation has them.
    void hold(const QList<QWidget*>& views);
    void release();
    bool isHeld(const QWidget* view) const { return m_held.contains(view); }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Rule rule;
    };
    QList<Entry> m_entries;
    QSet<const QWidget*> m_held;
};

} // namespace quillory
