#pragma once

#include "core/controllers/ShellController.h"

#include <QStringList>
#include <functional>
#include <mutex>

namespace quillory::test {

// Runs nothing; remembers every command line it was asked for as "command argument…", from any thread.
class RecordingShellController final : public ShellController {
public:
    QString runCommand(const QString& command, const QStringList& arguments, const QString&) const override {
        const QString line = (QStringList{command} + arguments).join(u' ');
        std::function<void(const QString&)> hook;
        {
            const std::lock_guard lock(m_mutex);
            m_commands.append(line);
            hook = m_hook;
        }
        if (hook)
            hook(line);
        return {};
    }
    // Every command is there, and answers nothing.
    bool findsCommand(const QString&) const override { return true; }
    // Called with each command line while the command "runs", on the caller's thread.
    void setHook(std::function<void(const QString& commandLine)> hook) {
        const std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }
    QStringList commands() const {
        const std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_commands;
    std::function<void(const QString&)> m_hook;
};

} // namespace quillory::test
