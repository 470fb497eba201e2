#pragma once

#include "core/controllers/PendingFile.h"

#include <QString>
#include <cstddef>
#include <expected>
#include <vector>

namespace quillory {

// Several pending files applied together, each as PendingFile::apply() applies one and in the same order for
// every file: claimed, its local content kept in the history, its new content in place, its claim used up,
// what it leaves to remember written. The durable writes of one step are flushed together for all the files
// before any of the next step begins, so that a pass of many files waits for the disk a few times instead of
// six times a file. A kill or a power cut at any point loses nothing: until its new content is in place a
// file's history copy is already on the disk, and until its claim is used up the next run applies it again,
// finds its own content in place and keeps no second copy.
class PendingFileGroup final {
public:
    using Error = FileSystem::Error;

    struct Item {
        PendingFile file;
        // The preferences file the content goes over (see PendingFile::apply).
        QString preferencesPath;
        PendingFile::Preparation prepare;
    };

    // The files applied at once, at most: each holds two open descriptors (its claim's lock and one
    // temporary file) until the group is done with it, well within the usual limit of 1,024 a process; each
    // group of them flushes six times.
    static constexpr std::size_t maxHeld = 128;

    // Each file's result, in the order of `items`, as PendingFile::apply() gives it.
    static std::vector<std::expected<void, Error>> apply(const std::vector<Item>& items);

private:
    struct State;
    static void applyHeld(std::vector<State>& states);
};

} // namespace quillory
