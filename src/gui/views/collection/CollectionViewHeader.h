#pragma once

#include <QWidget>

class QLabel;

namespace quillory {

// A section header: one line of large, dimmed text sitting on the header's bottom edge, indented 10 points.
class CollectionViewHeader final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CollectionViewHeader)

public:
    explicit CollectionViewHeader(QWidget* parent = nullptr);
    ~CollectionViewHeader() override;

    QLabel* customTextField();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeTextField();
    // The text colour is the palette's, dimmed; worked out again whenever the palette changes.
    void applyTextColor();

    QLabel* m_customTextField = nullptr;
};

} // namespace quillory
