#include "core/platform/StopPoint.h"

#include <QByteArray>
#include <csignal>
#include <cstdlib>

namespace quillory {

void StopPoint::reached(const char* step) {
    // Read once: the variable belongs to the test that started the program and never changes.
    static const QByteArray wanted = qgetenv("QUILLORY_STOP_AT");
    if (wanted.isEmpty())
        return;
    const QByteArray name(step);
    if (wanted == name)
        std::raise(SIGKILL);
    else if (wanted == name + ":stop")
        std::raise(SIGSTOP);
}

} // namespace quillory
