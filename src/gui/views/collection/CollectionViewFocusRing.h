#pragma once

#include <QWidget>

namespace quillory {

// The ring a collection view draws around its selected item while the keyboard works in it: a rounded
// outline in the accent colour, above the items, taking no clicks.
class CollectionViewFocusRing final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectionViewFocusRing)

public:
    static constexpr qreal width = 2;
    static constexpr qreal cornerRadius = 4;

    explicit CollectionViewFocusRing(QWidget* parent = nullptr);
    ~CollectionViewFocusRing() override = default;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace quillory
