// What merging costs beside reading the preferences file once. On a generated 10,000-key preferences
// dictionary (strings, numbers, booleans, small arrays and nested groups) written as a binary property list:
// the key-level difference of two versions (DictionaryDifference) and the three-way merge of two changed
// versions over their base (DictionaryMerge, 1% of the keys changed on each side, some on both), each as the
// median of the runs and as a ratio to reading that file once (read and parsed, which any comparison of it
// pays at least). Then the history's write on an apply of a 1 MB file (PreferencesHistory::keep, written
// whole and flushed to the disk), into an empty history and into one that holds its 20 MB already, as a ratio
// to reading that 1 MB file once. All floors are measured in the same run, on the same files.
// Usage: bench_merge [runs]
#include "core/controllers/PreferencesHistory.h"
#include "core/models/DictionaryDifference.h"
#include "core/models/DictionaryMerge.h"
#include "core/models/HistoryRetention.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;
using namespace quillory;

namespace {

using Dictionary = PlistValue::Dictionary;

constexpr int keyCount = 10000;

PlistValue valueFor(int index, int generation) {
    switch (index % 6) {
    case 0:
        return PlistValue(u"Value %1 of generation %2"_s.arg(index).arg(generation));
    case 1:
        return PlistValue::fromInteger(index * 7 + generation);
    case 2:
        return PlistValue::fromReal(index / 3.0 + generation);
    case 3:
        return PlistValue((index + generation) % 2 == 0);
    case 4:
        return PlistValue(
            PlistValue::Array{PlistValue::fromInteger(index), PlistValue(u"recent %1"_s.arg(generation))});
    default:
        return PlistValue(Dictionary{{u"Width"_s, PlistValue::fromInteger(800 + generation)},
                                     {u"Height"_s, PlistValue::fromInteger(600)},
                                     {u"Name"_s, PlistValue(u"group %1"_s.arg(index))}});
    }
}

Dictionary base() {
    Dictionary dictionary;
    for (int index = 0; index < keyCount; ++index)
        dictionary.emplace(u"Key %1"_s.arg(index, 5, 10, QChar(u'0')), valueFor(index, 0));
    return dictionary;
}

// Every hundredth key from `offset` on, changed; each tenth of those also removed or added.
Dictionary changed(const Dictionary& from, int offset, int generation) {
    Dictionary dictionary = from;
    for (int index = offset; index < keyCount; index += 100) {
        const QString key = u"Key %1"_s.arg(index, 5, 10, QChar(u'0'));
        if (index % 1000 == offset)
            dictionary.erase(key);
        else
            dictionary.insert_or_assign(key, valueFor(index, generation));
    }
    dictionary.emplace(u"Added %1"_s.arg(generation), valueFor(offset, generation));
    return dictionary;
}

double medianMilliseconds(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    times.reserve(std::size_t(runs));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QByteArray readBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(3, atoi(argv[1])) : 21;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::printf("no temporary folder\n");
        return 1;
    }

    // The difference and the merge.
    const Dictionary original = base();
    const Dictionary local = changed(original, 1, 1);
    // Some keys also changed here, to other values: conflicts, which incoming wins.
    Dictionary incoming = changed(original, 2, 2);
    for (int index = 1; index < keyCount; index += 500)
        incoming.insert_or_assign(u"Key %1"_s.arg(index, 5, 10, QChar(u'0')), valueFor(index, 3));
    const QString file = folder.filePath(u"preferences.plist"_s);
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) ||
            out.write(PropertyListWriter::write(local, PropertyListFormat::binary)) < 0) {
            std::printf("cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    const qint64 fileSize = QFile(file).size();
    std::size_t sink = 0;
    const double bytesRead = medianMilliseconds(runs, [&] { sink += std::size_t(readBytes(file).size()); });
    const double fileRead = medianMilliseconds(runs, [&] {
        const auto read = PropertyListReader::readFile(file);
        sink += read && read->isDictionary() ? read->dictionary().size() : 0;
    });
    std::size_t changes = 0;
    const double difference = medianMilliseconds(runs, [&] {
        changes = DictionaryDifference::between(original, local).size();
        sink += changes;
    });
    DictionaryMerge::Result merged;
    const double merge = medianMilliseconds(runs, [&] {
        merged = DictionaryMerge::merge(original, local, incoming);
        sink += merged.merged.size();
    });
    std::printf("a %d-key preferences file, binary, %lld bytes\n", keyCount,
                static_cast<long long>(fileSize));
    std::printf("  floor: reading it once (read and parsed): %.3f ms (its bytes alone: %.3f ms)\n", fileRead,
                bytesRead);
    std::printf("  key-level difference of two versions (%zu changes): %.3f ms, %.2fx reading the file\n",
                changes, difference, difference / fileRead);
    std::printf(
        "  three-way merge of two changed versions (%zu kept, %zu replaced, %zu taken): %.3f ms, %.2fx "
        "reading the file\n",
        merged.kept.size(), merged.replaced.size(), merged.taken.size(), merge, merge / fileRead);

    // The history's write on an apply of a 1 MB file.
    QByteArray megabyte;
    {
        Dictionary large;
        for (int index = 0; megabyte.size() < (1 << 20); ++index) {
            large.emplace(u"Entry %1"_s.arg(index, 6, 10, QChar(u'0')),
                          PlistValue(QByteArray(1000, char('a' + index % 26))));
            if (index % 64 == 0)
                megabyte = PropertyListWriter::write(large, PropertyListFormat::binary);
        }
    }
    const QString largeFile = folder.filePath(u"large.plist"_s);
    {
        QFile out(largeFile);
        if (!out.open(QIODevice::WriteOnly) || out.write(megabyte) < 0) {
            std::printf("cannot write %s\n", qPrintable(largeFile));
            return 1;
        }
    }
    const double largeRead =
        medianMilliseconds(runs, [&] { sink += std::size_t(readBytes(largeFile).size()); });
    // Versions a second apart, so that the retention rule keeps each of the last hour.
    QDateTime now = QDateTime::currentDateTimeUtc();
    int version = 0;
    const auto keepOne = [&](const PreferencesHistory& history) {
        QByteArray content = megabyte;
        // Each apply replaces other content: an equal one is not kept twice.
        content.replace(content.size() - 8, 8, QByteArray::number(++version).rightJustified(8, '0'));
        now = now.addSecs(1);
        if (!history.keep(u"com.example.large"_s, content, u"applied from studio"_s))
            std::printf("could not keep a version\n");
    };
    double emptyKeep = 0;
    {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            const PreferencesHistory history(folder.filePath(u"empty%1/Quillory/History"_s.arg(run)),
                                             [&] { return now; });
            QElapsedTimer timer;
            timer.start();
            keepOne(history);
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        emptyKeep = times[times.size() / 2];
    }
    const PreferencesHistory full(folder.filePath(u"full/Quillory/History"_s), [&] { return now; });
    for (qint64 kept = 0; kept < HistoryRetention::maxBytes; kept += megabyte.size())
        keepOne(full);
    const double fullKeep = medianMilliseconds(runs, [&] { keepOne(full); });
    const std::size_t versions =
        full.versions(u"com.example.large"_s).value_or(std::vector<HistoryVersion>()).size();
    std::printf(
        "the history's write on an apply of a %lld-byte file (written whole and flushed to the disk)\n",
        static_cast<long long>(megabyte.size()));
    std::printf("  floor: reading that file once: %.3f ms\n", largeRead);
    std::printf("  into an empty history: %.3f ms, %.1fx reading the file\n", emptyKeep,
                emptyKeep / largeRead);
    std::printf("  into a full history (%zu versions, at most %lld MB): %.3f ms, %.1fx reading the file\n",
                versions, static_cast<long long>(HistoryRetention::maxBytes >> 20), fullKeep,
                fullKeep / largeRead);
    return sink == 0 ? 1 : 0;
}
