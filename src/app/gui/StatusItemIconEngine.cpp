/*
 * Draws the status item's picture on request from one colour and an optional outline colour,
 * keeping no pixmap of its own. Painting and pixmap requests both end in scaledPixmap, which alone
 * chooses between the outlined and the plain template image, so the two cannot differ. Mode and
 * state are ignored there: a disabled icon looks like a normal one.
 */
#include "app/gui/StatusItemIconEngine.h"

#include "gui/views/style/NamedImage.h"

#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace quillory {

StatusItemIconEngine::StatusItemIconEngine(QString themeName, QColor color, std::optional<QColor> outline)
    : m_themeName(std::move(themeName)), m_color(std::move(color)), m_outline(std::move(outline)) {}

QString StatusItemIconEngine::key() const {
    return u"StatusItemIconEngine"_s;
}

QIconEngine* StatusItemIconEngine::clone() const {
    return new StatusItemIconEngine(m_themeName, m_color, m_outline);
}

QPixmap StatusItemIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                                           qreal scale) {
    Q_UNUSED(mode);
    Q_UNUSED(state);
    const QImage image =
        m_outline ? NamedImage::outlinedTemplateImage(u"StatusMenu"_s, m_color, *m_outline, size, scale)
                  : NamedImage::templateImage(u"StatusMenu"_s, m_color, size, scale);
    return QPixmap::fromImage(image);
}

QPixmap StatusItemIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

void StatusItemIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    // The rectangle's size is passed on unchanged with the ratio beside it: 22 by 22 at ratio 2
    // asks for 22 by 22 at scale 2.0. A painter without a device counts as 1.0.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, scale));
}

QList<QSize> StatusItemIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
    Q_UNUSED(mode);
    Q_UNUSED(state);
    // What status bars ask for; any other size is drawn as asked.
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
}

} // namespace quillory
