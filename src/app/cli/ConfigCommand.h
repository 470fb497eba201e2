#pragma once

#include "app/cli/Command.h"

namespace quillory {

class Settings;

// `quillory config [get KEY | set KEY VALUE]`: the program's three settings.
class ConfigCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;

private:
    // The effective value of a setting: what the program acts on; nothing for an absent destination.
    static std::optional<QString> value(const Settings& settings, const QString& key);
    static int set(Settings& settings, const QString& key, const QString& value,
                   CommandEnvironment& environment);
};

} // namespace quillory
