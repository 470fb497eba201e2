// The idle cost of a real `quillory agent`: the CPU time it takes while nothing happens, against a budget of
// 0.05 % of one core. The agent runs with a temporary HOME and destination, its own session bus and no X
// display (or, with --xvfb, its own virtual X server): nothing here touches the desktop. Usage:
// bench_agent_idle [seconds] [--xvfb]   (default: 60 seconds)
#include "ProcessSample.h"
#include "ProgramSandbox.h"

#include <QCoreApplication>
#include <QProcess>
#include <csignal>
#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;
using namespace quillory::bench;

namespace {

constexpr double budgetPercent = 0.05;
constexpr int settleSeconds = 3; // the catalogue load and the first refresh at start are not idle time

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    int seconds = 60;
    bool xvfb = false;
    QString binary = QStringLiteral(QUILLORY_BINARY);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        bool ok = true;
        if (arguments[index] == u"--xvfb"_s)
            xvfb = true;
        else if (arguments[index] == u"--binary"_s && index + 1 < arguments.size())
            binary = arguments[++index];
        else if (seconds = arguments[index].toInt(&ok); !ok || seconds < 1)
            ProgramSandbox::fail(u"usage: bench_agent_idle [seconds] [--xvfb] [--binary PATH]"_s);
    }

    ProgramSandbox sandbox(xvfb ? ProgramSandbox::Display::xvfb : ProgramSandbox::Display::none);
    sandbox.chooseDestination(binary);

    QProcess agent;
    agent.setReadChannel(QProcess::StandardError);
    sandbox.start(agent, binary, {u"agent"_s});
    QByteArray err;
    while (!err.contains("running as") && agent.waitForReadyRead(30000))
        err += agent.readAllStandardError();
    if (!err.contains("running as"))
        ProgramSandbox::fail(u"the agent did not start: "_s + QString::fromUtf8(err));
    const qint64 pid = agent.processId();
    std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));

    const std::optional<ProcessSample> start = ProcessSample::of(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::optional<ProcessSample> end = ProcessSample::of(pid);
    if (!start || !end)
        ProgramSandbox::fail(u"the agent ended while idle: "_s +
                             QString::fromUtf8(err + agent.readAllStandardError()));

    ::kill(pid_t(pid), SIGTERM);
    const bool stopped =
        agent.waitForFinished(10000) && agent.exitStatus() == QProcess::NormalExit && agent.exitCode() == 0;
    ProgramSandbox::stop(agent);

    const double percent = end->cpuPercentSince(*start);
    std::printf(
        "agent idle CPU over %.0f s%s: %.4f %% of one core (budget %.2f %%, %.2f of it; stat resolution"
        " %.4f %%, scheduler reading %.4f %%); %.2f wakeups/s over %d threads; stopped on SIGTERM: %s\n",
        end->secondsSince(*start), xvfb ? " (own Xvfb)" : " (no display)", percent, budgetPercent,
        percent / budgetPercent, end->tickPercentSince(*start), end->schedulerPercentSince(*start),
        end->wakeupsPerSecondSince(*start), int(end->threads.size()), stopped ? "yes" : "no");
    return stopped ? 0 : 1;
}
