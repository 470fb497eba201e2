#pragma once

namespace quillory {

// Where the tests stop the program in the middle of moving a file, as a kill or a power cut would, to prove
// that every step survives it: with QUILLORY_STOP_AT=<step> the process raises SIGKILL when it reaches that
// step, with QUILLORY_STOP_AT=<step>:stop SIGSTOP (it then waits, still holding what it holds, until it is
// continued or killed). <step>@<n> stops at the n-th time the step is reached instead of the first (a step
// that every atomic write reaches, say). Without the variable nothing happens.
class StopPoint final {
public:
    static void reached(const char* step);
};

} // namespace quillory
