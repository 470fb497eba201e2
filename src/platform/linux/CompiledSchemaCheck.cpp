#include "platform/linux/CompiledSchemaCheck.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quillory {

std::optional<QString> CompiledSchemaCheck::refusal(const QString& folder) {
    const QString tool = QStandardPaths::findExecutable(u"gsettings"_s);
    if (tool.isEmpty())
        return std::nullopt;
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
    if (!process.waitForFinished(int(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        return process.error() == QProcess::FailedToStart
                   ? std::nullopt
                   : std::optional(u"listing it took longer than "_s + QString::number(timeout.count()) +
                                   u" ms"_s);
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return std::nullopt;
    return u"it is damaged: GLib could not list its schemas"_s;
}

} // namespace quillory
