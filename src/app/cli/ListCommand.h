/*
 * Declares the command that lists the catalogue: execute gathers the applications and the synced
 * test, then passes both to one of two static printers.
 */
#pragma once

#include "app/cli/Command.h"
#include "core/models/Application.h"

namespace quillory {

// `quillory list [--json]`: the catalogue as the program's list knows it.
class ListCommand final : public Command {
public:
    QString name() const override;
    QStringList usage() const override;
    int execute(const QStringList& arguments, CommandEnvironment& environment) override;

private:
    // Both printers keep the order they are given, so any sorting has to be done before the call.
    static void printJson(const QList<Application>& applications,
                          const std::function<bool(const Application&)>& isSynced, QTextStream& out);
    static void printTable(const QList<Application>& applications,
                           const std::function<bool(const Application&)>& isSynced, QTextStream& out);
};

} // namespace quillory
