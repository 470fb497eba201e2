// A GSettings snapshot and a GSettings apply of one application's path, each against dconf's own tool on the
// same path, measured in the same run, round for round: the snapshot (the store's read: the keys the user
// set, children nested, as a property list of GVariant texts) against `dconf dump PATH`, the apply (the
// store's write: one change set, the keys absent from the content reset) against `dconf load PATH` of the
// same values. On a private session bus whose dconf-service writes a database of its own; a schema of N keys
// in a tree of child schemas, compiled into a temporary folder, every key set. Every round's load and apply
// change every key. Medians of the rounds; for scale, a dconf process that reads one key. Usage:
// bench_gsettings_store [keys] [rounds]   (default: 200 30)
#include "platform/linux/GSettingsStore.h"
#include "support/DconfSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;
using namespace quillory::test;

namespace {

const QString schemaId = u"org.example.Bench"_s;
const QString path = u"/org/example/Bench/"_s;
constexpr int childCount = 4;

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "bench_gsettings_store: %s\n", qPrintable(why));
    std::exit(1);
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// Half the keys at the path, the others spread over its children; the types an application's keys have.
int childOf(int key) {
    return key % 2 == 0 ? -1 : key / 2 % childCount;
}

QString keyName(int key) {
    return u"key-%1"_s.arg(key);
}

QString typeOf(int key) {
    static const QStringList types{u"b"_s, u"i"_s, u"s"_s, u"d"_s, u"as"_s};
    return types.at(key % types.size());
}

// The value of a key in one of two sets of values, as GVariant text; both differ from the default.
QString valueOf(int key, int set) {
    const QString type = typeOf(key);
    if (type == u"b")
        return set == 0 ? u"true"_s : u"false"_s;
    if (type == u"i")
        return QString::number(key + 1 + set * 1000);
    if (type == u"s")
        return u"'%1-%2'"_s.arg(set == 0 ? u"light"_s : u"dark"_s).arg(key);
    if (type == u"d")
        return u"%1.5"_s.arg(key + set * 1000);
    return u"['first', 'set%1-%2']"_s.arg(set).arg(key);
}

QString defaultOf(int key) {
    const QString type = typeOf(key);
    if (type == u"b")
        return u"true"_s == valueOf(key, 0) ? u"false"_s : u"true"_s;
    if (type == u"s")
        return u"''"_s;
    if (type == u"as")
        return u"@as []"_s;
    return u"0"_s;
}

QByteArray schemaXml(int keys) {
    QString xml = u"<schemalist>\n"_s;
    for (int child = -1; child < childCount; ++child) {
        const QString id = child < 0 ? schemaId : schemaId + u".child%1"_s.arg(child);
        const QString at = child < 0 ? path : path + u"child%1/"_s.arg(child);
        xml += u"  <schema id=\"%1\" path=\"%2\">\n"_s.arg(id, at);
        for (int key = 0; key < keys; ++key) {
            if (childOf(key) == child)
                xml += u"    <key name=\"%1\" type=\"%2\"><default>%3</default></key>\n"_s.arg(
                    keyName(key), typeOf(key), defaultOf(key).toHtmlEscaped());
        }
        if (child < 0) {
            for (int other = 0; other < childCount; ++other)
                xml += u"    <child name=\"child%1\" schema=\"%2.child%1\"/>\n"_s.arg(other).arg(schemaId);
        }
        xml += u"  </schema>\n"_s;
    }
    return (xml + u"</schemalist>\n"_s).toUtf8();
}

// The values of one set as `dconf load` reads them: a group for the path and one for each child.
QByteArray keyFile(int keys, int set) {
    QString text;
    for (int child = -1; child < childCount; ++child) {
        text += child < 0 ? u"[/]\n"_s : u"[child%1]\n"_s.arg(child);
        for (int key = 0; key < keys; ++key) {
            if (childOf(key) == child)
                text += keyName(key) + u'=' + valueOf(key, set) + u'\n';
        }
        text += u'\n';
    }
    return text.toUtf8();
}

// Runs dconf in the session: its standard output; fails unless it exits with 0.
QByteArray dconf(const DconfSession& session, const QStringList& arguments, const QByteArray& input = {}) {
    QProcess process;
    process.setProcessEnvironment(session.environment());
    process.start(u"dconf"_s, arguments);
    if (!process.waitForStarted(30000))
        fail(u"dconf (Debian package dconf-cli) cannot run"_s);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        fail(u"dconf "_s + arguments.join(u' ') + u" failed: "_s +
             QString::fromUtf8(process.readAllStandardError()));
    return process.readAllStandardOutput();
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    const int keys = !arguments.isEmpty() ? arguments.at(0).toInt() : 200;
    const int rounds = arguments.size() > 1 ? arguments.at(1).toInt() : 30;
    if (keys < 2 || rounds < 1)
        fail(u"usage: bench_gsettings_store [keys] [rounds]"_s);

    DconfSession session;
    QString error;
    if (!session.start(&error) || !session.addSchema(schemaId, schemaXml(keys), &error))
        fail(error);
    // The store asks GIO and dconf in this process: they see the session's bus, database and schemas.
    session.exportToThisProcess();
    const GSettingsStore store;
    const QUrl url = GSettingsStore::url(schemaId, path);

    // What the store writes for each set of values, as it reads them back once dconf holds them.
    const QByteArray keyFiles[2] = {keyFile(keys, 0), keyFile(keys, 1)};
    QByteArray contents[2];
    for (int set : {1, 0}) {
        dconf(session, {u"load"_s, path}, keyFiles[set]);
        const auto content = store.read(url);
        if (!content)
            fail(u"the store cannot read "_s + path + u": "_s + content.error().description);
        contents[set] = *content;
    }
    const QByteArray dumped = dconf(session, {u"dump"_s, path});
    if (dumped.count("=") != keys)
        fail(u"dconf dump shows %1 keys, not %2"_s.arg(dumped.count("=")).arg(keys));

    std::vector<double> dumps, snapshots, loads, applies, starts;
    QElapsedTimer timer;
    for (int round = 0; round < rounds; ++round) {
        // Set 0 is in the database as every round starts.
        timer.start();
        const QByteArray dump = dconf(session, {u"dump"_s, path});
        dumps.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        const auto snapshot = store.read(url);
        snapshots.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (dump.isEmpty() || !snapshot || *snapshot != contents[0])
            fail(u"the snapshot of round %1 is not the values in the database"_s.arg(round));

        timer.start();
        dconf(session, {u"load"_s, path}, keyFiles[1]);
        loads.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.start();
        const auto applied = store.write(url, contents[0]);
        applies.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!applied)
            fail(u"the apply of round %1 failed: "_s.arg(round) + applied.error().description);

        timer.start();
        dconf(session, {u"read"_s, path + keyName(0)});
        starts.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const auto after = store.read(url);
    if (!after || *after != contents[0])
        fail(u"the last apply did not leave its values in the database"_s);

    const double dump = median(dumps), snapshot = median(snapshots), load = median(loads),
                 apply = median(applies), start = median(starts);
    std::printf("GSettings path of %d keys (%d child schemas), %d rounds, medians:\n", keys, childCount,
                rounds);
    std::printf("  snapshot (the store's read) %.2f ms; dconf dump %s %.2f ms: ratio %.2fx\n", snapshot,
                qPrintable(path), dump, snapshot / dump);
    std::printf("  apply (the store's write, one change set) %.2f ms; dconf load %s %.2f ms: ratio %.2fx\n",
                apply, qPrintable(path), load, apply / load);
    std::printf("  for scale: a dconf process that reads one key %.2f ms\n", start);
    std::fflush(stdout);
    // GIO's connection to the session bus raises SIGTERM when the bus goes away, as it does now: the private
    // bus ends with the session, and this run has nothing left to do.
    std::signal(SIGTERM, SIG_IGN);
    return 0;
}
