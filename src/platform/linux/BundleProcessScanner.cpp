#include "platform/linux/BundleProcessScanner.h"

#include "core/platform/BundleInfo.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <algorithm>
#include <climits>
#include <dirent.h>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

std::vector<qint64> processIdentifiers() {
    std::vector<qint64> result;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return result;
    while (const dirent* entry = ::readdir(proc.get())) {
        const QByteArrayView name(entry->d_name);
        if (name.isEmpty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && pid > 0)
            result.push_back(pid);
    }
    std::ranges::sort(result);
    return result;
}

// The real user id on the "Uid:" line of /proc/<pid>/status.
std::optional<uid_t> realUser(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The status file is small; reading it whole avoids a size that /proc does not report.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
        bool ok = false;
        const qulonglong uid = fields.constFirst().toULongLong(&ok);
        if (ok)
            return static_cast<uid_t>(uid);
        return std::nullopt;
    }
    return std::nullopt;
}

// Named as the catalogue names it, GNUstep's applications without an identifier of their own included.
QString bundleIdentifier(const QString& bundle) {
    std::optional<BundleInfo> info = BundleInfo::locate(bundle);
    if (!info || !info->read())
        return {};
    return info->bundleIdentifier().value_or(QString());
}

} // namespace

std::optional<QString> BundleProcessScanner::bundleOfExecutable(const QString& executablePath) {
    if (!executablePath.startsWith(u'/'))
        return std::nullopt;
    // GNUstep's executable lies at the top of its bundle: "<name>.app/<executable>". That is the innermost
    // bundle there can be.
    const qsizetype slash = executablePath.lastIndexOf(u'/');
    const QStringView folder = QStringView(executablePath).first(slash);
    const QStringView folderName = folder.sliced(folder.lastIndexOf(u'/') + 1);
    if (slash + 1 < executablePath.size() && folderName.size() > 4 && folderName.endsWith(u".app"_s))
        return folder.toString();
    static const QString marker = u".app/Contents/MacOS/"_s;
    for (qsizetype at = executablePath.lastIndexOf(marker); at >= 0;
         at = at > 0 ? executablePath.lastIndexOf(marker, at - 1) : -1) {
        // "<name>.app" needs a name, and the executable a name inside MacOS.
        const bool named = at > 0 && executablePath.at(at - 1) != u'/';
        const bool inside = executablePath.size() > at + marker.size();
        if (named && inside && executablePath.startsWith(u'/'))
            return executablePath.left(at + 4);
    }
    return std::nullopt;
}

std::optional<QString> BundleProcessScanner::bundleOfProcess(qint64 processIdentifier,
                                                             const DesktopPrograms& programs) {
    if (processIdentifier <= 0 || processIdentifier > INT_MAX)
        return std::nullopt;
    // A zombie or a kernel thread has no executable; another user's process refuses the read, unless we are
    // root, which the user-id check below covers.
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const QByteArray link = "/proc/" + QByteArray::number(processIdentifier) + "/exe";
    const ssize_t length = ::readlink(link.constData(), target.data(), static_cast<size_t>(target.size()));
    if (length <= 0 || length >= target.size())
        return std::nullopt;
    target.truncate(length);
    const QString executable = QFile::decodeName(target);
    std::optional<QString> bundle = bundleOfExecutable(executable);
    if (!bundle) {
        const auto program = programs.constFind(executable);
        if (program == programs.cend())
            return std::nullopt;
        bundle = program->desktopFile;
    }
    if (realUser(processIdentifier) != ::getuid())
        return std::nullopt;
    return bundle;
}

QList<RunningApplication> BundleProcessScanner::runningApplications(const QString& onlyBundle,
                                                                    const DesktopPrograms& programs) {
    QList<RunningApplication> result;
    QHash<QString, qsizetype> indexOfBundle;
    QHash<QString, QString> identifierOfEntry;
    for (const DesktopProgram& program : programs)
        identifierOfEntry.insert(program.desktopFile, program.identifier);
    // Ascending identifiers make each bundle's first process its lowest, which orders the list.
    for (const qint64 pid : processIdentifiers()) {
        const std::optional<QString> bundle = bundleOfProcess(pid, programs);
        if (!bundle || (!onlyBundle.isEmpty() && *bundle != onlyBundle))
            continue;
        if (const auto found = indexOfBundle.constFind(*bundle); found != indexOfBundle.cend()) {
            result[*found].processIdentifiers.append(pid);
            continue;
        }
        indexOfBundle.insert(*bundle, result.size());
        const auto entry = identifierOfEntry.constFind(*bundle);
        result.append(RunningApplication{
            entry != identifierOfEntry.cend() ? *entry : bundleIdentifier(*bundle), *bundle, {pid}});
    }
    return result;
}

} // namespace quillory
