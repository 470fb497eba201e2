#pragma once

#include "support/SessionBusDaemon.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace quillory::test {

// A desktop of the test's own: a home folder, $XDG_CONFIG_HOME (so the user's dconf database is never
// touched), data folders for desktop entries, a folder of schemas compiled by glib-compile-schemas, and a
// session bus that starts dconf-service on demand. Everything it runs sees only these.
class DconfSession final {
public:
    DconfSession();
    ~DconfSession();
    Q_DISABLE_COPY_MOVE(DconfSession)

    // Starts the bus; false, with the reason in *error, when it or the schema compiler cannot run.
    bool start(QString* error);

    QString home() const { return m_root.path() + QStringLiteral("/home"); }
    QString config() const { return home() + QStringLiteral("/.config"); }
    QString dataHome() const { return home() + QStringLiteral("/.local/share"); }
    // The first of the data folders after the data home; the second is systemData(1).
    QString systemData(int index = 0) const;
    QString schemas() const { return m_root.path() + QStringLiteral("/schemas"); }
    // First in PATH: the programs the generated entries run.
    QString bin() const { return m_root.path() + QStringLiteral("/bin"); }
    // A program there that sleeps for the seconds it is given; returns its path.
    QString addProgram(const QString& name) const;

    // Writes <id>.gschema.xml into the schema folder and compiles the folder again.
    bool addSchema(const QString& id, const QByteArray& xml, QString* error);
    // Real installed schemas and entries instead of generated ones: XDG_DATA_DIRS gets the system's folders.
    void useSystemData() { m_systemData = true; }

    // For the programs the test runs (quillory, gsettings, dconf): the bus, the folders, no display.
    QProcessEnvironment environment() const;
    // Runs a program in that environment and returns its standard output; *status gets its exit status.
    QByteArray run(const QString& program, const QStringList& arguments, int* status = nullptr,
                   QByteArray* errors = nullptr) const;
    // Sets the same variables in this process, for a test that asks GIO and dconf itself.
    void exportToThisProcess();

private:
    QTemporaryDir m_root;
    std::unique_ptr<SessionBusDaemon> m_bus;
    bool m_systemData = false;
    bool m_exported = false;
};

} // namespace quillory::test
