#pragma once

#include "gui/views/common/DecorationView.h"

#include <QLabel>

namespace quillory {

// Read-only text in the system font at 15 points: not selectable, no frame, no background. As a decoration it
// may belong to the view it labels.
class Label : public QLabel, public DecorationView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Label)

public:
    explicit Label(QWidget* parent = nullptr);
    explicit Label(const QString& text, QWidget* parent = nullptr);
    ~Label() override = default;

    QPointer<QWidget> belongsToView() const override { return m_belongsToView; }
    void setBelongsToView(QWidget* view) { m_belongsToView = view; }

    // The text colour (the palette's window-text role).
    QColor textColor() const;
    void setTextColor(const QColor& color);

private:
    QPointer<QWidget> m_belongsToView;
};

} // namespace quillory
