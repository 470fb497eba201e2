/*
 * Words the reason an engine may not start as one line: description() answers outright when the
 * kind names the holder, and otherwise joins fixed text with what textOf() says of one guard's
 * obstacle or of both.
 */
#include "core/platform/SessionInstanceError.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

QString textOf(const SessionInstanceError::Obstacle& obstacle) {
    using Reason = SessionInstanceError::Reason;
    switch (obstacle.reason) {
    case Reason::none:
        break;
    case Reason::lockTaken:
        return obstacle.path + u" is locked by a process that does not say what it is"_s;
    case Reason::nameTaken:
        return obstacle.path + u" is held on the session bus by a process that does not say what it is"_s;
    case Reason::noRuntimeFolder:
        return u"no runtime folder for a lock file"_s;
    case Reason::lockFailed:
        return obstacle.path + u": "_s + obstacle.detail;
    case Reason::noBus:
        return obstacle.detail.isEmpty() ? u"no session bus"_s : u"no session bus: "_s + obstacle.detail;
    case Reason::objectPathTaken:
        return u"the object path "_s + obstacle.path + u" is taken"_s;
    case Reason::nameRefused:
        return obstacle.detail;
    }
    // Reached through `none`, the one case that breaks out of the switch; the caller then gets an
    // empty string.
    return {};
}

} // namespace

QString SessionInstanceError::description() const {
    switch (kind) {
    case Kind::programRunning:
        return u"the Quillory program is already running in this session"_s;
    case Kind::agentRunning:
        return u"quillory agent is already running in this session"_s;
    case Kind::unavailable:
        break;
    }
    // A taken guard settles the wording alone, since the other's obstacle may be `none` and would
    // leave an empty place in the brackets below. The lock is tried first, so it is the one named
    // if both are taken.
    for (const Obstacle* taken : {&lock, &bus}) {
        if (taken->reason == Reason::lockTaken || taken->reason == Reason::nameTaken)
            return u"another Quillory may be running in this session: "_s + textOf(*taken);
    }
    return u"cannot make sure that no other Quillory runs in this session ("_s + textOf(lock) + u"; "_s +
           textOf(bus) + u')';
}

} // namespace quillory
