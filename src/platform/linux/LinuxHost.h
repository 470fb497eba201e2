#pragma once

#include "core/platform/Host.h"

namespace quillory {

// The kernel's host name, and the PRETTY_HOSTNAME the desktop shows (systemd's machine-info file).
// Nothing is cached: the user may rename the computer while the program runs.
class LinuxHost final : public Host {
public:
    explicit LinuxHost(QString machineInfoPath = QStringLiteral("/etc/machine-info"));
    Q_DISABLE_COPY_MOVE(LinuxHost)

    QString name() const override;
    // PRETTY_HOSTNAME, or the host name when the file, the key or its value is missing.
    QString localizedName() const override;

private:
    QString m_machineInfoPath;
};

} // namespace quillory
