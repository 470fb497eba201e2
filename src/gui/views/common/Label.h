#pragma once

#include "gui/views/common/DecorationView.h"

#include <QLabel>

namespace quillory {

// Read-only text in the system font at 15 points: not selectable, no frame, no background. As a decoration it
// may belong to the view it labels. One line of plain text that does not fit is cut short with an ellipsis
// (at the end unless told otherwise) rather than clipped, lets its layout shrink it, and shows its whole text
// as its tool tip; assistive technology always reads the whole text.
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

    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);
    // Whether the text is cut short at the current width.
    bool isTruncated() const;
    // What the label shows: the text, or the text cut short.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // One line of plain text: the only kind that is cut short.
    bool elides() const;
    QRect textRect() const;

    QPointer<QWidget> m_belongsToView;
    Qt::TextElideMode m_elideMode = Qt::ElideRight;
};

} // namespace quillory
