#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory history [BUNDLE_ID] [--json]`: the versions this computer kept of each application's
// preferences, newest first.
class HistoryCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;
};

} // namespace quillory
