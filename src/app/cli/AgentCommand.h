#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory agent`: the program's engine without a window, until SIGTERM or SIGINT. It publishes this
// computer, follows the frontmost application to push changed preferences, applies what other computers send,
// keeps the launcher badge and posts notifications; stopping writes this computer's record as turned off.
class AgentCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;
};

} // namespace quillory
