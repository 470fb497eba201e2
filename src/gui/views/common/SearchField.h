#pragma once

#include <QColor>
#include <QLineEdit>

namespace quillory {

// A search text field: a magnifier, a "Search" placeholder, a clear button, the system font at 13 points, and
// a one-point rounded border that takes the accent colour only while the field is being edited.
class SearchField final : public QLineEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchField)

public:
    explicit SearchField(QWidget* parent = nullptr);
    ~SearchField() override = default;

    // Editing = holding the keyboard focus.
    bool isEditing() const { return m_editing; }
    QColor borderColor() const;
    static constexpr qreal cornerRadius = 4;
    static constexpr qreal borderWidth = 1;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_editing = false;
};

} // namespace quillory
