#pragma once

using Display = struct _XDisplay;

namespace quillory {

// Xlib's error handlers are process-wide and their defaults end the process: a protocol error (BadWindow, for
// an active window that has just been destroyed) and a lost connection alike. Ours let the failed call return
// for the displays adopted here and hand every other display to the handler that was there before, so other
// X code in the process sees no change.
class X11ErrorHandlers final {
public:
    // From now until release(), errors on this display are reported only by the calls that failed.
    static void adopt(Display* display);
    static void release(Display* display);
};

} // namespace quillory
