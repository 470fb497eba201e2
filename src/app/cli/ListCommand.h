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

    // What --json prints: every field of every application, in catalogue order.
    static void printJson(const QList<Application>& applications,
                          const std::function<bool(const Application&)>& isSynced, QTextStream& out);

private:
    // "synced" or "unsynced", a tab and the bundle identifier, one line per application, in the list's order.
    static void printCompletion(const QList<Application>& applications,
                                const std::function<bool(const Application&)>& isSynced, QTextStream& out);
    static void printTable(const QList<Application>& applications,
                           const std::function<bool(const Application&)>& isSynced, const QString& home,
                           QTextStream& out);
};

} // namespace quillory
