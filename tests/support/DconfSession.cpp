/*
 * Builds a throwaway desktop under one temporary folder and runs programs against it. The
 * constructor lays out the folders and start() brings up the session bus; schemas and programs are
 * then written to disk, where later processes find them. environment() is the one place that turns
 * these folders and the bus address into variables: run() gives them to a child process,
 * exportToThisProcess() to the test itself. Call start() before either, since the address comes
 * from the running bus.
 */
#include "support/DconfSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gio/gio.h>

using namespace Qt::StringLiterals;

namespace quillory::test {

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

} // namespace

DconfSession::DconfSession() {
    // Making config() also makes home(), its parent.
    for (const QString& folder :
         {config(), dataHome(), systemData(0), systemData(1), schemas(), bin(), m_root.path() + u"/bus"_s})
        QDir().mkpath(folder);
    // The folder doubles as XDG_RUNTIME_DIR, which has to be accessible to its owner alone.
    QFile::setPermissions(m_root.path() + u"/bus"_s,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The one service this bus may start.
    writeFile(m_root.path() + u"/bus/dbus-1/services/ca.desrt.dconf.service"_s,
              "[D-BUS Service]\nName=ca.desrt.dconf\nExec=/usr/libexec/dconf-service\n");
}

DconfSession::~DconfSession() {
    if (!m_exported || !m_bus)
        return;
    // dconf reaches the bus through GIO's shared connection of this process, which raises SIGTERM in the
    // process once its bus has gone; this bus goes on purpose, before the process ends.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    // GIO hands out the same shared connection that dconf uses, so clearing the flag here covers
    // dconf too. It has to be cleared before the bus stops.
    if (connection != nullptr)
        g_dbus_connection_set_exit_on_close(connection, FALSE);
    m_bus.reset();
    if (connection != nullptr)
        g_object_unref(connection);
}

QString DconfSession::systemData(int index) const {
    return m_root.path() + u"/system"_s + QString::number(index);
}

bool DconfSession::start(QString* error) {
    // dconf-service inherits the bus's environment: it must write this session's database.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config()));
    qputenv("HOME", QFile::encodeName(home()));
    m_bus = std::make_unique<SessionBusDaemon>(m_root.path() + u"/bus"_s);
    const bool started = m_bus->start(error);
    // Put back before the result is looked at, so a failed start does not leave this process with
    // the temporary home either.
    qputenv("XDG_CONFIG_HOME", oldConfig);
    qputenv("HOME", oldHome);
    if (!started)
        return false;
    // Asking for the version only proves that the tool runs, so a missing compiler is reported
    // here and not at the first addSchema().
    QProcess compiler;
    compiler.start(u"glib-compile-schemas"_s, {u"--version"_s});
    if (!compiler.waitForFinished(30000) || compiler.exitCode() != 0) {
        *error = u"glib-compile-schemas (Debian package libglib2.0-bin) cannot run"_s;
        return false;
    }
    return true;
}

// The whole folder is compiled each time, and with --strict an error in any schema fails the call,
// including one added earlier.
bool DconfSession::addSchema(const QString& id, const QByteArray& xml, QString* error) {
    writeFile(schemas() + u'/' + id + u".gschema.xml"_s, xml);
    QProcess compiler;
    compiler.start(u"glib-compile-schemas"_s, {u"--strict"_s, schemas()});
    if (!compiler.waitForFinished(30000) || compiler.exitStatus() != QProcess::NormalExit ||
        compiler.exitCode() != 0) {
        *error = u"glib-compile-schemas failed: "_s + QString::fromUtf8(compiler.readAllStandardError());
        return false;
    }
    return true;
}

QString DconfSession::addProgram(const QString& name) const {
    // A copy of sleep, not a script: its processes run this very executable, as an application's do.
    const QString path = bin() + u'/' + name;
    // QFile::copy() does not overwrite, so an older program of this name has to go first.
    QFile::remove(path);
    QFile::copy(u"/bin/sleep"_s, path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

QProcessEnvironment DconfSession::environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An inherited PATH of /usr/bin becomes <root>/bin:/usr/bin, so a program from addProgram()
    // wins over an installed one of the same name.
    environment.insert(u"PATH"_s, bin() + u':' + environment.value(u"PATH"_s, u"/usr/bin:/bin"_s));
    environment.insert(u"HOME"_s, home());
    environment.insert(u"XDG_CONFIG_HOME"_s, config());
    environment.insert(u"XDG_DATA_HOME"_s, dataHome());
    // Earlier folders take precedence: an entry in systemData(0) hides its namesake in
    // systemData(1).
    environment.insert(u"XDG_DATA_DIRS"_s, m_systemData ? u"/usr/local/share:/usr/share"_s
                                                        : systemData(0) + u':' + systemData(1));
    environment.insert(u"XDG_CACHE_HOME"_s, home() + u"/.cache"_s);
    environment.insert(u"XDG_RUNTIME_DIR"_s, m_root.path() + u"/bus"_s);
    if (!m_systemData)
        environment.insert(u"GSETTINGS_SCHEMA_DIR"_s, schemas());
    else
        environment.remove(u"GSETTINGS_SCHEMA_DIR"_s);
    environment.insert(u"GSETTINGS_BACKEND"_s, u"dconf"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus ? m_bus->address() : QString());
    // An inherited display would let programs open windows on the user's desktop, and an inherited
    // profile could point dconf at other databases.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"DCONF_PROFILE"_s);
    return environment;
}

QByteArray DconfSession::run(const QString& program, const QStringList& arguments, int* status,
                             QByteArray* errors) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000);
    // An exit code of 3 gives 3; a program that cannot start, crashes or runs longer than a minute
    // gives -1.
    if (status)
        *status = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors)
        *errors = process.readAllStandardError();
    return process.readAllStandardOutput();
}

void DconfSession::exportToThisProcess() {
    // Tells the destructor that GIO in this process may hold a connection to the bus.
    m_exported = true;
    // Call this before the process first uses GIO settings or the session bus, because GIO keeps
    // the backend and connection it chose then. PATH and the display variables of this process
    // stay as they are.
    const QProcessEnvironment values = environment();
    for (const QString& name :
         {u"HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_DATA_DIRS"_s, u"XDG_CACHE_HOME"_s,
          u"XDG_RUNTIME_DIR"_s, u"GSETTINGS_BACKEND"_s, u"DBUS_SESSION_BUS_ADDRESS"_s}) {
        qputenv(name.toUtf8().constData(), values.value(name).toUtf8());
    }
    if (values.contains(u"GSETTINGS_SCHEMA_DIR"_s))
        qputenv("GSETTINGS_SCHEMA_DIR", values.value(u"GSETTINGS_SCHEMA_DIR"_s).toUtf8());
    else
        qunsetenv("GSETTINGS_SCHEMA_DIR");
}

} // namespace quillory::test
