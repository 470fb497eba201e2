#pragma once

#include <QProcess>
#include <QString>

namespace quillory::test {

// A session bus of the test's own. The only services it may start on demand are the ones whose files lie in
// <directory>/dbus-1/services, so nothing of the user's desktop is ever started or touched.
class SessionBusDaemon final {
public:
    explicit SessionBusDaemon(QString directory) : m_directory(std::move(directory)) {}
    ~SessionBusDaemon();
    Q_DISABLE_COPY_MOVE(SessionBusDaemon)

    // False, with the reason in *error, when dbus-daemon cannot be started.
    bool start(QString* error);
    // The bus's address once started ("unix:path=…"), else empty.
    const QString& address() const { return m_address; }

private:
    QString m_directory;
    QProcess m_process;
    QString m_address;
};

} // namespace quillory::test
