#pragma once

#include "core/controllers/ShellController.h"

#include <atomic>
#include <mutex>

namespace quillory::test {

// Answers every command with a fixed output, counts the calls and records the last one. Any thread.
class FakeShellController final : public ShellController {
public:
    explicit FakeShellController(QString output = {}) : m_output(std::move(output)) {}

    QString runCommand(const QString& command, const QStringList& arguments,
                       const QString& path) const override {
        {
            const std::lock_guard lock(m_mutex);
            m_lastCommand = command;
            m_lastArguments = arguments;
            m_lastPath = path;
        }
        ++m_calls;
        return m_output;
    }
    // Where the command is not found, as the protection check's is not on Linux, nothing answers it.
    bool findsCommand(const QString&) const override {
        ++m_lookups;
        return m_findsCommands;
    }
    int calls() const { return m_calls; }
    int lookups() const { return m_lookups; }
    bool m_findsCommands = true;
    QString lastCommand() const {
        const std::lock_guard lock(m_mutex);
        return m_lastCommand;
    }
    QStringList lastArguments() const {
        const std::lock_guard lock(m_mutex);
        return m_lastArguments;
    }
    QString lastPath() const {
        const std::lock_guard lock(m_mutex);
        return m_lastPath;
    }

private:
    QString m_output;
    mutable std::atomic<int> m_calls = 0;
    mutable std::atomic<int> m_lookups = 0;
    mutable std::mutex m_mutex;
    mutable QString m_lastCommand;
    mutable QStringList m_lastArguments;
    mutable QString m_lastPath;
};

} // namespace quillory::test
