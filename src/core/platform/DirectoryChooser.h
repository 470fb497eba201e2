#pragma once

#include <QUrl>
#include <functional>
#include <optional>

namespace quillory {

// A panel in which the user picks one folder (files cannot be chosen; new folders can be made). It does not
// block: the answer, or nothing when cancelled, arrives later on the main thread.
class DirectoryChooser {
public:
    virtual ~DirectoryChooser() = default;
    virtual void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) = 0;
};

} // namespace quillory
