#pragma once

#include "core/platform/IdleTimeSource.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>

namespace quillory {

// The X server's idle counter, read through the MIT-SCREEN-SAVER extension. The connection is opened once and
// kept; without a display, without the extension, or once the server has gone away, there is no idle time.
class X11IdleTimeSource final : public IdleTimeSource {
public:
    // The display named by $DISPLAY.
    X11IdleTimeSource();
    // A display by name, such as ":1".
    explicit X11IdleTimeSource(const QByteArray& displayName);
    ~X11IdleTimeSource() override;
    Q_DISABLE_COPY_MOVE(X11IdleTimeSource)

    std::optional<double> systemIdleTime() const override;

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection; // null when no usable display was found
};

} // namespace quillory
