#pragma once

#include <QHash>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

class QBoxLayout;

namespace quillory {

// A row or column of arranged views on a QBoxLayout, with the spacing between neighbours, the edge insets,
// the cross-axis alignment, per-view custom spacing and a distribution along the main axis.
// Explicitly hidden views leave the arrangement, together with the spacing around them. The stack paints
// nothing of its own.
class StackView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StackView)

public:
    // How the stack shares its length among the arranged views.
    enum class Distribution {
        GravityAreas,       // packed at the leading edge, the free length after them
        Fill,               // the views' own size policies decide
        FillEqually,        // equal shares
        FillProportionally, // shares in proportion to the views' size hints
        EqualSpacing,       // views keep their size hints, the free length goes into the gaps
        EqualCentering,     // as EqualSpacing; Qt has no notion of centre-to-centre gaps
    };

    explicit StackView(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);
    ~StackView() override;

    Qt::Orientation orientation() const { return m_orientation; }
    void setOrientation(Qt::Orientation orientation);

    int spacing() const { return m_spacing; }
    void setSpacing(int spacing);

    QMargins edgeInsets() const { return m_edgeInsets; }
    void setEdgeInsets(QMargins insets);
    void setEdgeInsets(int allSides) { setEdgeInsets(QMargins(allSides, allSides, allSides, allSides)); }

    // Cross-axis alignment of every arranged view (Qt::AlignTop / AlignVCenter / AlignBottom for a row,
    // Qt::AlignLeft / AlignHCenter / AlignRight for a column); no flags = the views fill across.
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment);

    Distribution distribution() const { return m_distribution; }
    void setDistribution(Distribution distribution);

    // The gap after `view` instead of spacing(); a negative value returns to spacing().
    void setCustomSpacing(int spacing, QWidget* afterView);
    int customSpacing(QWidget* afterView) const;

    void addArrangedSubview(QWidget* view);
    void insertArrangedSubview(QWidget* view, int index);
    // Takes the view out of the arrangement; it stays a child of the stack, so callers
    // that want it gone delete it or give it another parent.
    void removeArrangedSubview(QWidget* view);
    QList<QWidget*> arrangedSubviews() const;

    QBoxLayout* boxLayout() const { return m_layout; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void forget(QObject* view);

    QBoxLayout* m_layout;
    QList<QPointer<QWidget>> m_arrangedSubviews;
    QHash<const QWidget*, int> m_customSpacings;
    Qt::Orientation m_orientation;
    int m_spacing = 8;
    QMargins m_edgeInsets;
    Qt::Alignment m_alignment;
    Distribution m_distribution = Distribution::Fill;
    bool m_rebuilding = false;
};

} // namespace quillory
