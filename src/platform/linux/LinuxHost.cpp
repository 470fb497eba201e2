#include "platform/linux/LinuxHost.h"

#include "platform/linux/EnvironmentFile.h"

#include <QFile>
#include <array>
#include <climits>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// machine-info is a few lines; a bound keeps a misplaced path (a device, a huge file) harmless.
constexpr qint64 machineInfoSizeLimit = 64 * 1024;

} // namespace

LinuxHost::LinuxHost(QString machineInfoPath) : m_machineInfoPath(std::move(machineInfoPath)) {}

QString LinuxHost::name() const {
    std::array<char, HOST_NAME_MAX + 1> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0)
        return {};
    return QString::fromUtf8(buffer.data()); // the zeroed last byte ends even a truncated name
}

QString LinuxHost::localizedName() const {
    QFile file(m_machineInfoPath);
    if (file.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(file.read(machineInfoSizeLimit));
        const std::optional<QString> prettyName = EnvironmentFile::value(text, u"PRETTY_HOSTNAME");
        if (prettyName && !prettyName->isEmpty())
            return *prettyName;
    }
    return name();
}

} // namespace quillory
