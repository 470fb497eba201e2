#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>
#include <optional>

namespace quillory {

// The status item's quill: drawn in one colour (with an outline where the status bar's colour is unknown),
// and known by the name of the symbolic icon installed in the icon theme, so that a status bar that looks
// icons up by name can draw it in its own colour instead.
class StatusItemIconEngine final : public QIconEngine {
public:
    // `themeName` empty where the icon theme does not hold the icon.
    StatusItemIconEngine(QString themeName, QColor color, std::optional<QColor> outline);

    QString iconName() override { return m_themeName; }
    QString key() const override;
    QIconEngine* clone() const override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;

private:
    QString m_themeName;
    QColor m_color;
    std::optional<QColor> m_outline;
};

} // namespace quillory
