#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory backup [BUNDLE_ID...]`: backs up every application of the catalogue, or the ones named, in order.
// An application that cannot be backed up does not stop the others; it is named on err afterwards and the
// command fails.
class BackupCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;
};

} // namespace quillory
