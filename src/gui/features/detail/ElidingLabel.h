#pragma once

#include <QLabel>

namespace quillory {

// Read-only text, as a Label shows it, that never widens its pane: a text longer than the label is cut with
// an ellipsis (at the end, or in the middle for paths) over at most `maximumLines` lines, and then shows
// whole as its tooltip. Assistive technology always reads the whole text.
class ElidingLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidingLabel)

public:
    explicit ElidingLabel(Qt::TextElideMode mode = Qt::ElideRight, int maximumLines = 1,
                          QWidget* parent = nullptr);
    ~ElidingLabel() override = default;

    const QString& fullText() const { return m_fullText; }
    void setFullText(const QString& text);
    // Whether the label shows less than the whole text at its current width.
    bool isElided() const { return text() != m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateShownText();
    QString shownText(int width) const;

    QString m_fullText;
    Qt::TextElideMode m_mode;
    int m_maximumLines;
};

} // namespace quillory
