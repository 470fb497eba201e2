#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace quillory::test {

// An Xvfb of our own, and optionally a window manager on it, stopped when this goes away (or when the test
// program dies). Whatever display the user has is never touched.
class XServer final {
public:
    XServer();
    ~XServer();
    Q_DISABLE_COPY_MOVE(XServer)

    // Empty when it could not be started; the reason goes to *error.
    static std::unique_ptr<XServer> start(const QStringList& extraArguments, QString* error);
    // A display name that no server answers, such as ":123".
    static QByteArray unusedDisplayName();

    // Starts openbox (--sm-disable) and waits until it manages the screen, which is when it publishes
    // _NET_ACTIVE_WINDOW and maps new windows. False with the reason in *error; needs openbox and xprop, and
    // probes with the fixture window program when $QUILLORY_FIXTURE_WINDOW names it.
    bool startWindowManager(QString* error);

    QByteArray name() const;
    // The system environment with DISPLAY set to this server, for the programs a test starts on it.
    QProcessEnvironment environment() const;
    void shutDown();

private:
    bool windowManagerIsReady();

    QProcess m_process;
    QProcess m_windowManager;
    QTemporaryDir m_windowManagerHome; // its configuration and cache folders, away from the user's
    int m_display = -1;
};

} // namespace quillory::test
