#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory computers [--json]`: this computer and every other computer that shares the destination.
class ComputersCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;
};

} // namespace quillory
