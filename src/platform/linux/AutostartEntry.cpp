/*
 * Works out from desktop entry files whether the program starts at login, and changes that by
 * touching only the user's own file. Both isEnabled and setEnabled judge the system-wide entry
 * through systemFilePath and starts; setEnabled then either removes the user's file or builds new
 * contents for write. No state is cached, so each call sees the files as they are.
 */
#include "platform/linux/AutostartEntry.h"

#include "platform/linux/DesktopIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString configHome() {
    // An unset variable reads as an empty string, which is not absolute either and so also gives
    // the default.
    const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG desktops ignore a relative path here.
    return QDir::isAbsolutePath(home) ? home : QDir::homePath() + u"/.config"_s;
}

QStringList configDirs() {
    QStringList dirs;
    for (const QString& dir : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs.append(dir);
    return dirs.isEmpty() ? QStringList{u"/etc/xdg"_s} : dirs;
}

QString entryIn(const QString& configFolder) {
    return configFolder + u"/autostart/"_s + DesktopIdentity::desktopFileName();
}

} // namespace

AutostartEntry::AutostartEntry(QString executable) : m_executable(std::move(executable)) {}

AutostartEntry::AutostartEntry(QString executable, QString configHome, QStringList configDirs)
    : m_executable(std::move(executable)), m_configHome(std::move(configHome)),
      m_configDirs(std::move(configDirs)) {}

QString AutostartEntry::filePath() const {
    return entryIn(m_configHome.value_or(configHome()));
}

bool AutostartEntry::isEnabled() const {
    // A user's entry that says no is still an answer; only a missing or unreadable one passes the
    // question on to the system-wide entry.
    if (const std::optional<bool> own = starts(filePath()))
        return *own;
    const std::optional<QString> system = systemFilePath();
    return system && starts(*system).value_or(false);
}

std::expected<void, AutostartEntry::Error> AutostartEntry::setEnabled(bool enabled) {
    const std::optional<QString> system = systemFilePath();
    // Removing the user's file is enough only when no system-wide entry would then start the
    // program. Otherwise control falls through to writing an entry that hides it.
    if (!enabled && !(system && starts(*system).value_or(false))) {
        QFile file(filePath());
        // QFileInfo::exists follows links, so a dangling link would look absent; the extra test
        // gets it removed too. With nothing there, the entry is already off.
        if (!QFileInfo(filePath()).isSymLink() && !QFileInfo::exists(filePath()))
            return {};
        if (!file.remove())
            return std::unexpected(Error{filePath() + u": "_s + file.errorString()});
        return {};
    }
    QByteArray contents = "[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillory\n"
                          "Comment=Back up and sync your applications' preferences between your computers\n";
    if (enabled) {
        const std::optional<QString> exec = execValue(m_executable);
        if (!exec || !QDir::isAbsolutePath(m_executable))
            return std::unexpected(Error{m_executable + u": not a path an autostart entry can start"_s});
        contents += "Exec=" + exec->toUtf8() + "\nIcon=" + DesktopIdentity::iconName().toUtf8() +
                    "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    } else {
        // Only this user's entry can turn the system-wide one off.
        contents += "Exec=quillory\nHidden=true\n";
    }
    return write(contents);
}

// The three steps must run in this order. For /opt/a b$/50% the percent sign is doubled first,
// then the space and the dollar sign call for quotes and a backslash, giving "/opt/a b\$/50%%",
// and last the backslash is doubled: "/opt/a b\\$/50%%". A backslash in the path itself ends up as
// four.
std::optional<QString> AutostartEntry::execValue(const QString& executable) {
    for (const QChar character : executable)
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            return std::nullopt;
    // Field codes start with "%", in quotes or not.
    QString value = QString(executable).replace(u'%', u"%%"_s);
    static const QString reserved = u" \t\"'\\><~|&;$*?#()`"_s;
    if (std::ranges::any_of(value, [](QChar character) { return reserved.contains(character); })) {
        QString quoted;
        for (const QChar character : value) {
            if (character == u'"' || character == u'`' || character == u'$' || character == u'\\')
                quoted += u'\\';
            quoted += character;
        }
        value = u'"' + quoted + u'"';
    }
    // The file's own string escape comes on top: every backslash is written twice.
    return value.replace(u'\\', u"\\\\"_s);
}

std::optional<bool> AutostartEntry::starts(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntry = false;
    bool starts = true;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inEntry = line == u"[Desktop Entry]"_s;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Skips other groups and lines without a key. A commented-out key needs no special case,
        // since its name keeps the "#" and matches neither key below.
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Either key alone turns the entry off, and no later line sets it back to true.
        if ((key == u"Hidden"_s && value == u"true"_s) ||
            (key == u"X-GNOME-Autostart-enabled"_s && value == u"false"_s))
            starts = false;
    }
    return starts;
}

std::optional<QString> AutostartEntry::systemFilePath() const {
    // The folders are in order of precedence: the first file found is the answer even if it is
    // hidden, and later folders are not consulted.
    for (const QString& dir : m_configDirs.value_or(configDirs()))
        if (const QString path = entryIn(dir); QFileInfo(path).isFile())
            return path;
    return std::nullopt;
}

std::expected<void, AutostartEntry::Error> AutostartEntry::write(const QByteArray& contents) const {
    const QString path = filePath();
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return std::unexpected(Error{folder + u": the folder could not be made"_s});
    QSaveFile file(path);
    // The target is replaced only by commit, which runs after a complete write; on an earlier
    // failure QSaveFile drops its temporary file and the old entry stays.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() || !file.commit())
        return std::unexpected(Error{path + u": "_s + file.errorString()});
    return {};
}

} // namespace quillory
