#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory sync BUNDLE_ID` marks an application as synced on this computer; `quillory unsync BUNDLE_ID`
// takes the mark away again.
class SyncCommand final : public Command {
public:
    enum class Direction { sync, unsync };

    explicit SyncCommand(Direction direction) : m_direction(direction) {}

    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;

private:
    Direction m_direction;
};

} // namespace quillory
