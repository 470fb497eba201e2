#pragma once

#include "app/cli/Command.h"

#include <chrono>

namespace quillory {

// `quillory undo BUNDLE_ID [--dry-run]` puts back the version the last replace kept;
// `quillory restore BUNDLE_ID (--version N | --from COMPUTER | --backup COMPUTER) [--dry-run]` puts back a
// version of the history, another computer's synced copy or its backup. Either goes the way of an applied
// file (PreferencesRestorer); with --dry-run it prints the key-level difference and changes nothing.
class RestoreCommand final : public Command {
public:
    enum class Kind { undo, restore };
    static constexpr std::chrono::milliseconds timeout{60000};

    explicit RestoreCommand(Kind kind) : m_kind(kind) {}

    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;

private:
    Kind m_kind;
};

} // namespace quillory
