#include "core/platform/StopPoint.h"

#include <QByteArray>
#include <atomic>
#include <csignal>
#include <cstdlib>

namespace quillory {

namespace {

struct Wanted {
    QByteArray step;
    // Which time the step is reached, from 1.
    int occurrence = 1;
    bool stops = false;
};

Wanted parse(QByteArray text) {
    Wanted wanted;
    if (text.endsWith(":stop")) {
        wanted.stops = true;
        text.chop(5);
    }
    if (const qsizetype at = text.indexOf('@'); at >= 0) {
        wanted.occurrence = std::max(1, text.mid(at + 1).toInt());
        text.truncate(at);
    }
    wanted.step = text;
    return wanted;
}

} // namespace

void StopPoint::reached(const char* step) {
    // Read once: the variable belongs to the test that started the program and never changes.
    static const Wanted wanted = parse(qgetenv("QUILLORY_STOP_AT"));
    static std::atomic<int> reachedCount{0};
    if (wanted.step.isEmpty() || wanted.step != QByteArray(step))
        return;
    if (reachedCount.fetch_add(1) + 1 != wanted.occurrence)
        return;
    std::raise(wanted.stops ? SIGSTOP : SIGKILL);
}

} // namespace quillory
