#pragma once

#include "core/platform/DirectoryChooser.h"

namespace quillory {

// The command line never asks for a folder: the destination is set with `quillory config set`.
class NoDirectoryChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        completion(std::nullopt);
    }
};

} // namespace quillory
