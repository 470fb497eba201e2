#pragma once

#include "core/platform/IdleTimeSource.h"

#include <QByteArray>
#include <QtGlobal>
#include <memory>

namespace quillory {

// The X server's idle counter, read through the MIT-SCREEN-SAVER extension. The connection is opened when
// first needed and kept; without a display or without the extension there is no idle time. A connection that
// is lost or stops answering is dropped and opened again at the next question, so a server that comes up
// after us, or comes back, is found.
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
    // An open display with the extension, or nothing.
    bool connect() const;
    void disconnect() const;

    QByteArray m_displayName;
    mutable std::unique_ptr<Connection> m_connection;
    // The server answered without the extension: asking again would not change that.
    mutable bool m_unsupported = false;
};

} // namespace quillory
