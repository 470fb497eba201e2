#pragma once

#include "app/cli/Command.h"

#include <chrono>

namespace quillory {

class SyncController;

// `quillory apply`: moves the files waiting for applications that are not running into place, once, and waits
// for that to finish.
class ApplyCommand final : public Command {
public:
    static constexpr std::chrono::milliseconds timeout{60000};

    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;

private:
    // Each file still waiting, and why.
    static void printWaiting(const SyncController& engine, CommandEnvironment& environment);
};

} // namespace quillory
