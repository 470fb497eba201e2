#include "core/controllers/MachineController.h"
#include "platform/linux/LinuxHost.h"
#include "support/DconfSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

// Only how long something that must happen is waited for: a quiet period, a tick and a busy machine.
constexpr int arrivalWait = 60000; // ms

const QByteArray schema = R"(<schemalist>
  <schema id="org.example.notes" path="/org/example/notes/">
    <key name="font-size" type="i"><default>12</default></key>
    <key name="theme" type="s"><default>'light'</default></key>
  </schema>
</schemalist>
)";

const QString otherName = u"quillory-quiet-beta"_s;

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Two computers without a display, each with its own home, session bus, dconf-service and database, sharing
// one destination, each running `quillory agent` (the second under a host name of its own, in a UTS
// namespace). Nothing says which window is in front: a `gsettings set` on the first, and a KConfig file that
// its application renames into place, go out once quiet and are applied on the other at its next tick, since
// nothing runs there; what the other applied is not sent back.
class DesktopQuietPeriodPushTest final : public QObject {
    Q_OBJECT

    DconfSession m_a;
    DconfSession m_b;
    QTemporaryDir m_destination;
    QString m_nameA;
    std::unique_ptr<QProcess> m_agentA;
    std::unique_ptr<QProcess> m_agentB;

    // The program as computer B: its own host name.
    QStringList onB(const QStringList& command) const {
        return QStringList{u"--uts"_s,   u"--fork"_s, u"--kill-child=SIGTERM"_s,
                           u"/bin/sh"_s, u"-c"_s,     u"hostname \"$1\" && shift && exec \"$@\""_s,
                           u"sh"_s,      otherName} +
               command;
    }
    QByteArray quillory(const DconfSession& session, const QStringList& arguments, int* status) const {
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        QByteArray errors;
        const QByteArray out =
            &session == &m_b
                ? session.run(u"unshare"_s, onB(QStringList{binary} + arguments), status, &errors)
                : session.run(binary, arguments, status, &errors);
        return out + errors;
    }
    std::unique_ptr<QProcess> startAgent(const DconfSession& session) const {
        auto agent = std::make_unique<QProcess>();
        agent->setProcessEnvironment(session.environment());
        agent->setStandardInputFile(QProcess::nullDevice());
        agent->setProcessChannelMode(QProcess::MergedChannels);
        const QString binary = qEnvironmentVariable("QUILLORY_BINARY");
        if (&session == &m_b)
            agent->start(u"unshare"_s, onB({binary, u"agent"_s}));
        else
            agent->start(binary, {u"agent"_s});
        return agent;
    }
    static bool waitForLine(QProcess& process, const QByteArray& text, QByteArray& seen) {
        while (!seen.contains(text)) {
            if (!process.waitForReadyRead(arrivalWait))
                return false;
            seen += process.readAllStandardOutput();
        }
        return true;
    }
    QString syncFolder() const { return m_destination.path() + u"/Sync/"_s; }
    QString gsettingsOn(const DconfSession& session, const QString& key) const {
        return QString::fromUtf8(session.run(u"gsettings"_s, {u"get"_s, u"org.example.notes"_s, key}))
            .trimmed();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUILLORY_BINARY"), "CTest sets QUILLORY_BINARY");
        int status = -1;
        QProcess probe;
        probe.start(u"unshare"_s, {u"--uts"_s, u"true"_s});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP("unshare --uts is refused: a second computer needs a host name of its own (run as root)");
        QVERIFY(m_destination.isValid());
        m_nameA = MachineController::machineName(LinuxHost().name());
        QVERIFY(m_nameA != otherName);
        for (DconfSession* session : {&m_a, &m_b}) {
            QString error;
            QVERIFY2(session->start(&error), qPrintable(error));
            QVERIFY2(session->addSchema(u"org.example.notes"_s, schema, &error), qPrintable(error));
            session->addProgram(u"notesfixture"_s);
            session->addProgram(u"kalcfixture"_s);
            const QString applications = session->systemData(0) + u"/applications/"_s;
            writeFile(applications + u"org.example.Notes.desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Notes\nExec=notesfixture 600\n");
            writeFile(applications + u"org.example.Kalc.desktop"_s,
                      "[Desktop Entry]\nType=Application\nName=Kalc\nExec=kalcfixture 600\n");
            session->run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"font-size"_s, u"14"_s},
                         &status);
            QCOMPARE(status, 0);
            writeFile(session->config() + u"/kalcfixturerc"_s, "[General]\nShowHistory=true\n");
            QByteArray output =
                quillory(*session, {u"config"_s, u"set"_s, u"quilloryUrl"_s, m_destination.path()}, &status);
            QVERIFY2(status == 0, output.constData());
            for (const QString& identifier : {u"org.example.Notes"_s, u"org.example.Kalc"_s}) {
                output = quillory(*session, {u"sync"_s, identifier}, &status);
                QVERIFY2(status == 0, output.constData());
            }
        }
        QVERIFY(QFileInfo(syncFolder() + otherName + u"/Backup/org.example.Notes.gsettings"_s).isFile());
        QVERIFY(QFileInfo(syncFolder() + m_nameA + u"/Backup/kalcfixturerc"_s).isFile());
        m_agentA = startAgent(m_a);
        m_agentB = startAgent(m_b);
        QByteArray logA;
        QByteArray logB;
        // Each follows both applications once its catalogue is loaded.
        for (const QByteArray& line :
             {"running as"_ba, "Following the preferences of Notes at dconf:/org/example/notes/"_ba,
              "Following the preferences of Kalc at "_ba}) {
            QVERIFY2(waitForLine(*m_agentA, line, logA), logA.constData());
            QVERIFY2(waitForLine(*m_agentB, line, logB), logB.constData());
        }
        // Without a display, each says once how it pushes.
        QVERIFY2(logA.contains("does not show which window has the focus"), logA.constData());
    }

    void cleanupTestCase() {
        for (auto* agent : {&m_agentA, &m_agentB}) {
            if (!*agent)
                continue;
            (*agent)->terminate();
            if (!(*agent)->waitForFinished(30000))
                (*agent)->kill();
        }
    }

    void aGsettingsSetArrivesOnTheOtherComputer() {
        int status = -1;
        m_a.run(u"gsettings"_s, {u"set"_s, u"org.example.notes"_s, u"theme"_s, u"'dark'"_s}, &status);
        QCOMPARE(status, 0);
        // B's agent applies it at a tick, as Notes does not run there.
        QTRY_COMPARE_WITH_TIMEOUT(gsettingsOn(m_b, u"theme"_s), u"'dark'"_s, arrivalWait);
        QCOMPARE(gsettingsOn(m_b, u"font-size"_s), u"14"_s);
        QTRY_VERIFY_WITH_TIMEOUT(
            !QFile::exists(syncFolder() + otherName + u"/Pending/org.example.Notes.gsettings"_s),
            arrivalWait);
    }

    void aKConfigFileRenamedIntoPlaceArrivesOnTheOtherComputer() {
        const QByteArray content = "[General]\nShowHistory=false\nPrecision=12\n";
        const QString path = m_a.config() + u"/kalcfixturerc"_s;
        writeFile(path + u".new"_s, content);
        QVERIFY(::rename(QFile::encodeName(path + u".new"_s).constData(),
                         QFile::encodeName(path).constData()) == 0);
        QTRY_COMPARE_WITH_TIMEOUT(readFile(m_b.config() + u"/kalcfixturerc"_s), content, arrivalWait);
    }

    // B's own store changed with each apply; once that settled, B found nothing of its own to send.
    void whatTheOtherAppliedIsNotSentBack() {
        QByteArray logB;
        // Once for each of the two applications.
        const auto settledTwice = [&] {
            logB += m_agentB->readAllStandardOutput();
            return logB.count("Nothing changed ") >= 2;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(settledTwice(), logB.constData(), arrivalWait);
        QCOMPARE(QDir(syncFolder() + m_nameA + u"/Pending"_s).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }
};

QTEST_GUILESS_MAIN(DesktopQuietPeriodPushTest)
#include "tst_DesktopQuietPeriodPush.moc"
