#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace quillory::bench {

// A throw-away user for running the real program: its own HOME, XDG folders, destination, session bus and,
// when asked, its own virtual X server. Nothing of the desktop the benchmark runs on is touched. The helpers
// end when the sandbox goes, and when the benchmark is killed.
class ProgramSandbox {
public:
    enum class Display { none, xvfb };

    ProgramSandbox(Display display, const QString& screen = QStringLiteral("640x480x24"));
    ~ProgramSandbox();
    ProgramSandbox(const ProgramSandbox&) = delete;
    ProgramSandbox& operator=(const ProgramSandbox&) = delete;

    QString home() const { return m_home; }
    QString destination() const { return m_destination; }
    QString busAddress() const { return m_environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); }
    QProcessEnvironment& environment() { return m_environment; }

    // `quillory config set quilloryUrl <destination>`, so that the program starts on a destination.
    void chooseDestination(const QString& binary);

    // Starts `process` with the sandbox's environment, ending it with the benchmark.
    void start(QProcess& process, const QString& program, const QStringList& arguments);

    [[noreturn]] static void fail(const QString& message);
    // Ends `process`: SIGTERM, then SIGKILL after five seconds.
    static void stop(QProcess& process);

private:
    QString firstLine(QProcess& process, const QString& what);

    QTemporaryDir m_root;
    QString m_home;
    QString m_destination;
    QProcessEnvironment m_environment;
    QProcess m_bus;
    QProcess m_display;
};

} // namespace quillory::bench
