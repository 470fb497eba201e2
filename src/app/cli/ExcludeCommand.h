#pragma once

#include "app/cli/Command.h"

namespace quillory {

// `quillory exclude BUNDLE_ID [KEY...] [--json]` lists an application's excluded keys, or adds to them;
// `quillory include BUNDLE_ID KEY...` takes names off the list. An excluded key keeps this computer's value
// on every apply, restore and undo (ExcludedKeys).
class ExcludeCommand final : public Command {
public:
    enum class Kind { exclude, include };

    explicit ExcludeCommand(Kind kind) : m_kind(kind) {}

    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;

private:
    Kind m_kind;
};

} // namespace quillory
