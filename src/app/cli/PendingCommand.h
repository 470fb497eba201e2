#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory pending [--json]`: the preferences files other computers left for this one, in listing order.
class PendingCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;
};

} // namespace quillory
