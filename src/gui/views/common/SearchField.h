#pragma once

#include <QColor>
#include <QLineEdit>
#include <QRect>
#include <QString>

class QPainter;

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
    static inline const QString clearTitle = QStringLiteral("Clear");
    // Where the magnifier is drawn, in the field's coordinates.
    QRect magnifierRect() const;

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A new style can change the magnifier's size, and so where the text starts.
    void changeEvent(QEvent* event) override;

private:
    void updateTextMargins();
    void paintMagnifier(QPainter& painter) const;

    bool m_editing = false;
};

} // namespace quillory
