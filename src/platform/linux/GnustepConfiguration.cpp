#include "platform/linux/GnustepConfiguration.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Configuration files are a few kilobytes; anything far larger is no configuration file.
constexpr qint64 maxFileSize = 1 << 20;

// The text of a configuration file GNUstep would trust: a regular file that no one but its owner may
// write, and, for a user's own file, owned by that user.
std::optional<QString> trustedText(const QString& path, std::optional<uid_t> owner) {
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    QFile file;
    struct stat status {};
    const bool trusted = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                         (status.st_mode & (S_IWGRP | S_IWOTH)) == 0 && (!owner || status.st_uid == *owner) &&
                         status.st_size <= maxFileSize;
    if (!trusted || !file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    return QString::fromUtf8(file.read(maxFileSize));
}

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r';
}

// A folder of the configuration: absolute as it is, "~" for the home folder, anything else below it.
QString folder(const QString& value, const QString& home) {
    if (QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    QString relative = value;
    if (relative == u"~"_s || relative.startsWith(u"~/"_s))
        relative.remove(0, 1);
    return QDir::cleanPath(home + u'/' + relative);
}

} // namespace

GnustepConfiguration::Sources GnustepConfiguration::currentUser() {
    Sources sources;
    sources.user = ::getuid();
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(sources.user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        sources.home = QFile::decodeName(found->pw_dir);
    else
        sources.home = QDir::homePath();
    // A relative name would depend on the folder each program happens to run in.
    const QString named = qEnvironmentVariable("GNUSTEP_CONFIG_FILE");
    sources.systemFile = QDir::isAbsolutePath(named) ? named : u"/etc/GNUstep/GNUstep.conf"_s;
    return sources;
}

GnustepConfiguration GnustepConfiguration::read(const Sources& sources) {
    // GNUstep's own defaults where no file says otherwise, as Debian builds it.
    QString defaults = u"GNUstep/Defaults"_s;
    QString userFile = u".GNUstep.conf"_s;
    QString userApplications = u"GNUstep/Applications"_s;
    QString localApplications = u"/usr/local/lib/GNUstep/Applications"_s;
    std::optional<QString> networkApplications;
    QString systemApplications = u"/usr/lib/GNUstep/Applications"_s;

    if (const std::optional<QString> text = trustedText(sources.systemFile, std::nullopt)) {
        defaults = value(*text, u"GNUSTEP_USER_DEFAULTS_DIR").value_or(defaults);
        userFile = value(*text, u"GNUSTEP_USER_CONFIG_FILE").value_or(userFile);
        userApplications = value(*text, u"GNUSTEP_USER_DIR_APPS").value_or(userApplications);
        localApplications = value(*text, u"GNUSTEP_LOCAL_APPS").value_or(localApplications);
        networkApplications = value(*text, u"GNUSTEP_NETWORK_APPS");
        systemApplications = value(*text, u"GNUSTEP_SYSTEM_APPS").value_or(systemApplications);
    }
    // The user's file may move the user's own folders, and only those; it lies in the home folder.
    if (!userFile.isEmpty() && !QDir::isAbsolutePath(userFile)) {
        if (const std::optional<QString> text = trustedText(sources.home + u'/' + userFile, sources.user)) {
            defaults = value(*text, u"GNUSTEP_USER_DEFAULTS_DIR").value_or(defaults);
            userApplications = value(*text, u"GNUSTEP_USER_DIR_APPS").value_or(userApplications);
        }
    }

    GnustepConfiguration configuration;
    configuration.m_userDefaultsDirectory = folder(defaults, sources.home);
    QStringList applications{folder(userApplications, sources.home), folder(localApplications, sources.home)};
    if (networkApplications)
        applications.append(folder(*networkApplications, sources.home));
    applications.append(folder(systemApplications, sources.home));
    for (const QString& path : applications) {
        if (!configuration.m_applicationsDirectories.contains(path))
            configuration.m_applicationsDirectories.append(path);
    }
    return configuration;
}

std::optional<QString> GnustepConfiguration::value(QStringView text, QStringView key) {
    std::optional<QString> found;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0 || line.first(equals).trimmed() != key)
            continue;
        QStringView rest = line.sliced(equals + 1);
        while (!rest.isEmpty() && isBlank(rest.front()))
            rest = rest.sliced(1);
        if (!rest.isEmpty() && (rest.front() == u'"' || rest.front() == u'\'')) {
            const qsizetype close = rest.indexOf(rest.front(), 1);
            if (close < 0)
                continue; // an unterminated quote assigns nothing
            found = rest.sliced(1, close - 1).toString();
            continue;
        }
        qsizetype end = 0;
        while (end < rest.size() && !isBlank(rest[end]) && rest[end] != u'\\')
            ++end;
        found = rest.first(end).toString();
    }
    return found;
}

} // namespace quillory
