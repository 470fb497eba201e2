/*
 * Builds paths as text from the home folder, the XDG variables and GNUstep's settings, without
 * testing that the folders exist. The GNUstep application list joins two sources: the
 * configuration files, parsed again at each call, and the answers of an external program, kept
 * from the first call on.
 */
#include "platform/linux/LinuxSystemFolders.h"

#include "platform/linux/GnustepConfiguration.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace quillory {

QString LinuxSystemFolders::homeDirectory() const {
    return QDir::homePath();
}

QString LinuxSystemFolders::libraryDirectory() const {
    return homeDirectory() + u"/Library"_s;
}

std::expected<QString, SystemFolderError> LinuxSystemFolders::userApplicationsDirectory() const {
    return homeDirectory() + u"/Applications"_s;
}

std::expected<QString, SystemFolderError> LinuxSystemFolders::localApplicationsDirectory() const {
    return u"/Applications"_s;
}

QString LinuxSystemFolders::userCachesDirectory() const {
    const QString xdg = qEnvironmentVariable("XDG_CACHE_HOME");
    // XDG: a relative path is invalid and must be ignored.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return homeDirectory() + u"/.cache"_s;
}

QString LinuxSystemFolders::userDataDirectory() const {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // With "/srv/data/" the result is "/srv/data"; with "data", an empty value or none it is
    // .local/share in the home folder.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return homeDirectory() + u"/.local/share"_s;
}

QStringList LinuxSystemFolders::gnustepApplicationsDirectories() const {
    QStringList folders =
        GnustepConfiguration::read(GnustepConfiguration::currentUser()).applicationsDirectories();
    // A GNUstep built elsewhere (under /usr/GNUstep, say) tells where it installs applications; its answer
    // does not change while the program runs.
    static const QStringList reported = reportedApplicationsDirectories(u"gnustep-config"_s);
    // Configured folders keep their place in front: A, B configured and B, C reported give A, B,
    // C. Both lists hold cleaned paths, so comparing text finds the duplicates.
    for (const QString& folder : reported) {
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

// The home folder used here comes from the passwd entry when that has an absolute one, so the
// result need not lie below homeDirectory(), which follows $HOME.
QString LinuxSystemFolders::gnustepDefaultsDirectory() const {
    return GnustepConfiguration::read(GnustepConfiguration::currentUser()).userDefaultsDirectory();
}

QStringList LinuxSystemFolders::reportedApplicationsDirectories(const QString& program) {
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty())
        return {};
    QStringList folders;
    for (const QString& variable : {u"GNUSTEP_USER_APPS"_s, u"GNUSTEP_LOCAL_APPS"_s,
                                    u"GNUSTEP_NETWORK_APPS"_s, u"GNUSTEP_SYSTEM_APPS"_s}) {
        QProcess process;
        process.setProgram(executable);
        process.setArguments({u"--variable="_s + variable});
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start();
        // False as well when the program could not start. One failure ends the questions, so a
        // hanging program costs about five seconds and not that for each variable; folders already
        // found are kept. The second wait lets the killed process end before its QProcess is
        // destroyed.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
            break;
        }
        const QString folder = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
        // trimmed() has removed the final line break, so one that remains means several lines of
        // output. An empty answer is not an absolute path and drops out too.
        if (process.exitCode() == 0 && QDir::isAbsolutePath(folder) && !folder.contains(u'\n') &&
            !folders.contains(QDir::cleanPath(folder)))
            folders.append(QDir::cleanPath(folder));
    }
    return folders;
}

} // namespace quillory
