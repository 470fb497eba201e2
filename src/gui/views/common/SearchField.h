#pragma once

#include <QColor>
#include <QLineEdit>

class QAction;

namespace quillory {

// A search text field: a magnifier, a "Search" placeholder, a clear button, the system font at 13 points, and
// a one-point rounded border that takes the accent colour only while the field is being edited (that is its
// focus ring). Escape clears it.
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
    void keyPressEvent(QKeyEvent* event) override;
    // The magnifier is drawn in the palette's text colour: a new palette draws it again.
    void changeEvent(QEvent* event) override;

private:
    void updateMagnifier();

    QAction* m_magnifier = nullptr;
    bool m_editing = false;
};

} // namespace quillory
