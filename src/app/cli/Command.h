#pragma once

#include "app/cli/CommandEnvironment.h"

#include <QStringList>

namespace quillory {

// One subcommand of the command line.
class Command {
public:
    virtual ~Command() = default;
    virtual QString name() const = 0;
    // The usage lines this command adds to the help text.
    virtual QStringList usage() const = 0;
    // Exit status: 0 success, 1 failure, 2 a usage error (already reported on err).
    virtual int execute(const QStringList& arguments, CommandEnvironment& environment) = 0;
};

} // namespace quillory
