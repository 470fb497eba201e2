#include "platform/linux/X11ErrorHandlers.h"

#include <mutex>
#include <set>

// Xlib's macros (None, Bool, Status...) clash with Qt's headers, so it comes last.
#include <X11/Xlib.h>

namespace quillory {

namespace {

struct OurDisplays {
    std::mutex mutex;
    std::set<Display*> displays;
    XErrorHandler previousError = nullptr;
    XIOErrorHandler previousIOError = nullptr;
};

OurDisplays& ourDisplays() {
    static OurDisplays instance;
    return instance;
}

bool isOurs(Display* display) {
    OurDisplays& state = ourDisplays();
    const std::lock_guard lock(state.mutex);
    return state.displays.contains(display);
}

int errorHandler(Display* display, XErrorEvent* event) {
    // The request that failed reports it through its own return value.
    if (isOurs(display))
        return 0;
    XErrorHandler previous = nullptr;
    {
        OurDisplays& state = ourDisplays();
        const std::lock_guard lock(state.mutex);
        previous = state.previousError;
    }
    return previous != nullptr ? previous(display, event) : 0;
}

int ioErrorHandler(Display* display) {
    if (isOurs(display))
        return 0;
    XIOErrorHandler previous = nullptr;
    {
        OurDisplays& state = ourDisplays();
        const std::lock_guard lock(state.mutex);
        previous = state.previousIOError;
    }
    return previous != nullptr ? previous(display) : 0;
}

} // namespace

void X11ErrorHandlers::adopt(Display* display) {
    OurDisplays& state = ourDisplays();
    static std::once_flag installed;
    // Never taken out again: a handler installed after ours may have kept ours to chain to.
    std::call_once(installed, [&state] {
        const std::lock_guard lock(state.mutex);
        state.previousError = XSetErrorHandler(errorHandler);
        state.previousIOError = XSetIOErrorHandler(ioErrorHandler);
    });
    const std::lock_guard lock(state.mutex);
    state.displays.insert(display);
}

void X11ErrorHandlers::release(Display* display) {
    OurDisplays& state = ourDisplays();
    const std::lock_guard lock(state.mutex);
    state.displays.erase(display);
}

} // namespace quillory
