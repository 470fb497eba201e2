#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <optional>

namespace quillory {

// The "Start at login" entry as XDG desktops read it: com.quillory.Quillory.desktop in
// $XDG_CONFIG_HOME/autostart (default ~/.config/autostart) starts the program when the user logs in to a
// desktop session. A system-wide entry ($XDG_CONFIG_DIRS/autostart, default /etc/xdg/autostart) counts too,
// and is turned off for this user by an entry that hides it.
class AutostartEntry final {
public:
    struct Error {
        QString description; // names the file and what went wrong
    };

    // An entry that starts the executable at that absolute path (the running program's,
    // QCoreApplication::applicationFilePath()); the folders come from the environment at each call.
    explicit AutostartEntry(QString executable);
    // The same with the folders given: configHome stands for $XDG_CONFIG_HOME, configDirs for
    // $XDG_CONFIG_DIRS.
    AutostartEntry(QString executable, QString configHome, QStringList configDirs);

    // This user's entry.
    QString filePath() const;
    // Whether the desktop starts Quillory at login: this user's entry decides, else a system-wide one; an
    // entry that is hidden or disabled does not start it.
    bool isEnabled() const;
    // Writes this user's entry, or removes it (hides a system-wide one instead); the file is replaced whole.
    [[nodiscard]] std::expected<void, Error> setEnabled(bool enabled);

    // The Exec value that runs the executable, quoted and escaped as desktop entries want; nothing for a path
    // that a desktop entry cannot hold (a control character).
    static std::optional<QString> execValue(const QString& executable);

private:
    // Whether the file is an entry that starts its program; nothing when there is no file.
    static std::optional<bool> starts(const QString& path);
    std::optional<QString> systemFilePath() const;
    std::expected<void, Error> write(const QByteArray& contents) const;

    QString m_executable;
    std::optional<QString> m_configHome;
    std::optional<QStringList> m_configDirs;
};

} // namespace quillory
