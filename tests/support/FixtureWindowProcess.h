#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace quillory::test {

// One running copy of the fixture window program (tests/fixtures/FixtureWindow.c), which stands in for an
// application: copied into a bundle, its process belongs to that bundle. Killed when this goes away.
class FixtureWindowProcess final {
public:
    FixtureWindowProcess();
    ~FixtureWindowProcess();
    Q_DISABLE_COPY_MOVE(FixtureWindowProcess)

    // The built program, from $QUILLORY_FIXTURE_WINDOW (CTest sets it); empty when unknown.
    static QString program();
    // Copies the program to the path (parents created, executable); false when that fails.
    static bool install(const QString& path);

    // Starts the program at the path on the environment's display and waits until its window is mapped.
    // False with the reason in *error.
    bool start(const QString& path, const QStringList& arguments, const QProcessEnvironment& environment,
               QString* error, int timeoutMs = 10000);
    qint64 processIdentifier() const;
    // The (first) window as xprop and xdotool take it, "0x…".
    QString windowId() const { return m_windowIds.value(0); }
    // Every window, in the order the program opened them (started with --windows COUNT).
    QStringList windowIds() const { return m_windowIds; }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QStringList m_windowIds;
};

} // namespace quillory::test
