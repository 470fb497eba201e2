#pragma once

#include "core/controllers/ShellController.h"

#include <QStringList>

#include <mutex>

namespace quillory::test {

// Runs nothing; remembers every command line it was asked for as "command argument…", from any thread.
class RecordingShellController final : public ShellController {
public:
    QString runCommand(const QString& command, const QStringList& arguments, const QString&) const override {
        const std::lock_guard lock(m_mutex);
        m_commands.append((QStringList{command} + arguments).join(u' '));
        return {};
    }
    QStringList commands() const {
        const std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    mutable std::mutex m_mutex;
    mutable QStringList m_commands;
};

} // namespace quillory::test
