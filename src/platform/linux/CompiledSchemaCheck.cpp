#include "platform/linux/CompiledSchemaCheck.h"

#include "core/platform/FileSystem.h"

#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <mutex>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Bigger compiled files are listed by the tool every time instead of being kept here, and so are the folders
// after the first few (a process that sees many sessions' folders keeps the latest ones).
constexpr qint64 maxRememberedSize = qint64{8} << 20;
constexpr qsizetype maxRememberedFolders = 32;

// What the tool said of each folder's compiled file, with the bytes it was said of: the listing depends on
// those bytes alone, so the same bytes need no second process. A catalogue load asks once per folder.
struct Verdict {
    QByteArray compiled;
    std::optional<QString> refusal;
};

std::mutex verdictsMutex;
QHash<QString, Verdict> verdicts;

std::optional<QByteArray> compiledBytes(const QString& folder) {
    auto bytes = FileSystem::readRegularFile(folder + u"/gschemas.compiled"_s, maxRememberedSize);
    return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

enum class Listing { listed, damaged, tooSlow, noTool };

Listing listing(const QString& folder) {
    const QString tool = QStandardPaths::findExecutable(u"gsettings"_s);
    if (tool.isEmpty())
        return Listing::noTool;
    // The folder alone: no data folder of the session, no database.
    QProcessEnvironment environment;
    environment.insert(u"GSETTINGS_SCHEMA_DIR"_s, folder);
    environment.insert(u"XDG_DATA_DIRS"_s, u"/nonexistent"_s);
    environment.insert(u"XDG_DATA_HOME"_s, u"/nonexistent"_s);
    environment.insert(u"GSETTINGS_BACKEND"_s, u"memory"_s);
    environment.insert(u"LC_ALL"_s, u"C"_s);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(tool, {u"list-schemas"_s});
    if (!process.waitForFinished(int(CompiledSchemaCheck::timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return process.error() == QProcess::FailedToStart ? Listing::noTool : Listing::tooSlow;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return Listing::listed;
    return Listing::damaged;
}

std::optional<QString> refusalOf(Listing listed) {
    switch (listed) {
    case Listing::listed:
    case Listing::noTool:
        return std::nullopt;
    case Listing::damaged:
        return u"it is damaged: GLib could not list its schemas"_s;
    case Listing::tooSlow:
        break;
    }
    return u"listing it took longer than "_s + QString::number(CompiledSchemaCheck::timeout.count()) +
           u" ms"_s;
}

} // namespace

std::optional<QString> CompiledSchemaCheck::refusal(const QString& folder) {
    const std::optional<QByteArray> before = compiledBytes(folder);
    if (before) {
        const std::lock_guard lock(verdictsMutex);
        const auto known = verdicts.constFind(folder);
        if (known != verdicts.constEnd() && known->compiled == *before)
            return known->refusal;
    }
    const Listing listed = listing(folder);
    // Only the tool's own verdict is kept, and only when the file did not change while the tool read it.
    const bool verdict = listed == Listing::listed || listed == Listing::damaged;
    if (verdict && before && compiledBytes(folder) == before) {
        const std::lock_guard lock(verdictsMutex);
        if (verdicts.size() >= maxRememberedFolders && !verdicts.contains(folder))
            verdicts.clear();
        verdicts.insert(folder, Verdict{*before, refusalOf(listed)});
    }
    return refusalOf(listed);
}

} // namespace quillory
