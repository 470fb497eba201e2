#pragma once

#include "core/controllers/ShellController.h"

#include <atomic>

namespace quillory::test {

// Answers every command with a fixed output and counts the calls.
class FakeShellController final : public ShellController {
public:
    explicit FakeShellController(QString output = {}) : m_output(std::move(output)) {}

    QString runCommand(const QString& command, const QStringList&, const QString&) const override {
        ++m_calls;
        m_lastCommand = command;
        return m_output;
    }
    int calls() const { return m_calls; }
    QString lastCommand() const { return m_lastCommand; }

private:
    QString m_output;
    mutable std::atomic<int> m_calls = 0;
    mutable QString m_lastCommand;
};

} // namespace quillory::test
