#pragma once

#include "core/platform/DirectoryChooser.h"

#include <QUrl>
#include <optional>

namespace quillory::test {

// Answers at once with the folder the test set, or as a cancelled dialog when none is set.
class ScriptedDirectoryChooser final : public DirectoryChooser {
public:
    void chooseDirectory(std::function<void(std::optional<QUrl>)> completion) override {
        ++m_requests;
        completion(m_answer);
    }

    std::optional<QUrl> m_answer;
    int m_requests = 0;
};

} // namespace quillory::test
