// `quillory apply` of N waiting files (the real program, as a user runs it, with N applications that are not
// running), against a floor measured in the same run, round for round: in this process, each waiting file
// read once and written beside its target under a temporary name, then renamed over it. Beside it, for
// scale, the same floor with each file flushed to the disk before its rename (the apply keeps a copy of the
// replaced file and flushes both). The waiting files are copied in again before every floor and every run,
// with a new theme each round, so that every run replaces preferences that differ and keeps a copy of them;
// the floors write over files of their own beside the preferences, which they leave alone. Medians of the
// rounds. Beside them, for where the time goes, the same program run with nothing waiting.
// Usage: bench_apply_pending [files] [rounds] [--binary PATH]   (default: 500 3)
#include "ProgramSandbox.h"
#include "plist/PropertyListWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::bench;

namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ProgramSandbox::fail(u"cannot write "_s + path);
}

QByteArray preferences(int index, const QString& theme) {
    PlistValue::Dictionary values{{u"Theme"_s, theme}};
    for (int key = 0; key < 20 + index % 200; ++key)
        values[u"Pref%1"_s.arg(key)] = PlistValue::fromInteger(key * 7);
    return PropertyListWriter::write(values,
                                     index % 2 ? PropertyListFormat::binary : PropertyListFormat::xml);
}

QString hostName() {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        ProgramSandbox::fail(u"no host name"_s);
    return QString::fromUtf8(buffer).replace(u'/', u'-');
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// The least an apply does: read each waiting file once, write it beside its target, rename it over; durable,
// each written file also reaches the disk before its rename, as the apply's own writes do.
void floorApply(const std::vector<std::pair<QByteArray, QByteArray>>& files, bool durable) {
    std::vector<char> buffer(1 << 20);
    for (const auto& [waiting, target] : files) {
        const int input = ::open(waiting.constData(), O_RDONLY | O_CLOEXEC);
        if (input < 0)
            ProgramSandbox::fail(u"cannot open a waiting file"_s);
        const QByteArray temporary = target + ".floor";
        const int output = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ssize_t count = 0;
        while ((count = ::read(input, buffer.data(), buffer.size())) > 0) {
            if (::write(output, buffer.data(), size_t(count)) != count)
                ProgramSandbox::fail(u"cannot write"_s);
        }
        ::close(input);
        if (durable && ::fdatasync(output) != 0)
            ProgramSandbox::fail(u"cannot flush"_s);
        if (::close(output) != 0 || ::rename(temporary.constData(), target.constData()) != 0)
            ProgramSandbox::fail(u"cannot rename"_s);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QStringList arguments = application.arguments().mid(1);
    QString binary = QStringLiteral(QUILLORY_BINARY);
    if (const qsizetype at = arguments.indexOf(u"--binary"_s); at >= 0 && at + 1 < arguments.size()) {
        binary = arguments.at(at + 1);
        arguments.remove(at, 2);
    }
    const int count = !arguments.isEmpty() ? arguments.at(0).toInt() : 500;
    const int rounds = arguments.size() > 1 ? arguments.at(1).toInt() : 3;

    ProgramSandbox sandbox(ProgramSandbox::Display::none);
    const QString home = sandbox.home();
    sandbox.chooseDestination(binary);
    const QString machine = hostName();
    const QString sync = sandbox.destination() + u"/Sync/"_s + machine;
    const QString staging = home + u"/staging"_s;
    std::vector<std::pair<QByteArray, QByteArray>> floorFiles;
    for (int i = 0; i < count; ++i) {
        const QString identifier = u"com.vendor%1.app%2"_s.arg(i % 97).arg(i);
        const QString bundle = home + u"/Applications/App %1.app"_s.arg(i);
        writeFile(bundle + u"/Contents/Info.plist"_s,
                  PropertyListWriter::write({{u"CFBundleIdentifier"_s, identifier},
                                             {u"CFBundleName"_s, u"App %1"_s.arg(i)},
                                             {u"CFBundleShortVersionString"_s, u"1.0"_s},
                                             {u"CFBundleVersion"_s, u"1"_s}},
                                            PropertyListFormat::xml));
        writeFile(bundle + u"/Contents/MacOS/app"_s, QByteArray(64, 'b'));
        const QString fileName = identifier + u".plist"_s;
        const QString local = home + u"/Library/Preferences/"_s + fileName;
        writeFile(local, preferences(i, u"Light"_s));
        // Synced here: the mark in the Backup folder.
        writeFile(sync + u"/Backup/"_s + fileName, preferences(i, u"Light"_s));
        const QString floorTarget = home + u"/Library/Preferences/floor."_s + fileName;
        writeFile(floorTarget, preferences(i, u"Light"_s));
        floorFiles.emplace_back(QFile::encodeName(sync + u"/Pending/"_s + fileName),
                                QFile::encodeName(floorTarget));
    }
    const auto copyIn = [&](int round) {
        QDir().mkpath(sync + u"/Pending"_s);
        for (int i = 0; i < count; ++i) {
            const QString fileName = u"com.vendor%1.app%2.plist"_s.arg(i % 97).arg(i);
            const QString staged = staging + u'/' + fileName;
            QFile::remove(staged);
            writeFile(staged, preferences(i, u"Dark %1"_s.arg(round)));
            QFile::remove(sync + u"/Pending/"_s + fileName);
            if (!QFile::copy(staged, sync + u"/Pending/"_s + fileName))
                ProgramSandbox::fail(u"cannot copy a waiting file in"_s);
        }
        ::sync();
    };

    std::vector<double> floors;
    std::vector<double> durableFloors;
    std::vector<double> applies;
    std::vector<double> starts;
    for (int round = 0; round < rounds; ++round) {
        copyIn(round);
        QElapsedTimer timer;
        timer.start();
        floorApply(floorFiles, false);
        floors.push_back(double(timer.nsecsElapsed()) / 1e6);
        copyIn(round);
        timer.start();
        floorApply(floorFiles, true);
        durableFloors.push_back(double(timer.nsecsElapsed()) / 1e6);
        copyIn(round);

        QProcess apply;
        timer.start();
        sandbox.start(apply, binary, {u"apply"_s});
        if (!apply.waitForFinished(600000) || apply.exitStatus() != QProcess::NormalExit)
            ProgramSandbox::fail(u"apply did not finish"_s);
        applies.push_back(double(timer.nsecsElapsed()) / 1e6);
        const QString out = QString::fromUtf8(apply.readAllStandardOutput());
        if (apply.exitCode() != 0 || !QDir(sync + u"/Pending"_s).isEmpty(QDir::Files | QDir::NoDotAndDotDot))
            ProgramSandbox::fail(u"apply left files waiting (status %1): "_s.arg(apply.exitCode()) + out +
                                 QString::fromUtf8(apply.readAllStandardError()).left(2000));

        // The same program with nothing waiting: what starting it and loading the catalogue cost alone.
        QProcess idle;
        timer.start();
        sandbox.start(idle, binary, {u"apply"_s});
        if (!idle.waitForFinished(600000) || idle.exitStatus() != QProcess::NormalExit ||
            idle.exitCode() != 0)
            ProgramSandbox::fail(u"apply with nothing waiting failed"_s);
        starts.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double floor = median(floors);
    const double durable = median(durableFloors);
    const double run = median(applies);
    std::printf(
        "quillory apply of %d waiting files, %d rounds: median %.0f ms (%.2f ms a file); floor (read each "
        "file once, write it beside its target, rename) median %.1f ms: ratio %.2fx (target at most 2x); "
        "durable floor (the same, each file flushed before its rename) median %.1f ms: ratio %.2fx\n",
        count, rounds, run, run / count, floor, run / floor, durable, run / durable);
    std::printf(
        "quillory apply with nothing waiting (start, catalogue of %d applications, exit) median %.0f ms\n",
        count, median(starts));
    return 0;
}
