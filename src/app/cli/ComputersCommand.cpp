/*
 * Prints this computer and the others at the destination, as JSON or as a table. Both forms read
 * the same MachineController after one refresh of the other computers, and they differ in wording:
 * JSON carries the raw state values, the table the display names. Nothing is written to out until
 * the refresh has succeeded, so a failure leaves only a message on err and status 1.
 */
#include "app/cli/ComputersCommand.h"

#include "app/cli/CommandParser.h"
#include "app/cli/MachineContext.h"
#include "app/cli/TerminalJson.h"
#include "app/cli/TerminalText.h"
#include "app/cli/TextTable.h"
#include "core/platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace quillory {

QString ComputersCommand::name() const {
    return u"computers"_s;
}

QStringList ComputersCommand::usage() const {
    return {u"quillory computers [--json]   this computer and the others sharing the destination"_s};
}

int ComputersCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(
        name(), u"[--json]"_s,
        u"This computer and the other computers that share the destination, with their state "
        u"(active, idle or turned off) as their records say."_s);
    const QCommandLineOption jsonOption(u"json"_s, u"the computers as JSON"_s);
    parser.addOption(jsonOption);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    const bool json = parser.isSet(jsonOption);
    // Needs the parsed flag, so it follows the parser, and it comes before the context so that it
    // already holds while the context is made and the records are read. It lasts until execute()
    // returns.
    const Log::StandardErrorScope logToStandardError(json);
    const std::unique_ptr<MachineContext> context = MachineContext::make(environment, name());
    if (!context)
        return 1;
    MachineController& machines = context->machines();
    // Has to come before otherMachines() is read in either branch, so that the states shown are
    // those of this refresh.
    if (const auto refreshed = machines.refreshOtherMachines(); !refreshed) {
        environment.err << "quillory computers: " << TerminalText::escaped(refreshed.error().description)
                        << '\n';
        return 1;
    }
    const Machine& self = machines.machine();
    // The JSON keeps this computer apart under "this", without a state. "others" is present even
    // when there are none, as an empty array.
    if (json) {
        QJsonArray others;
        for (const Machine& machine : machines.otherMachines())
            others.append(QJsonObject{{u"name"_s, machine.name()},
                                      {u"localizedName"_s, machine.localizedName()},
                                      {u"state"_s, Machine::rawValue(machine.state())}});
        const QJsonObject document{
            {u"this"_s, QJsonObject{{u"name"_s, self.name()}, {u"localizedName"_s, self.localizedName()}}},
            {u"others"_s, others}};
        environment.out << TerminalJson::indented(QJsonDocument(document));
        return 0;
    }
    // The first row is the heading. Every row needs the same three cells, so this computer, whose
    // state is not asked for, gets a fixed text in the last one.
    QList<QStringList> rows{{u"NAME"_s, u"COMPUTER"_s, u"STATE"_s}};
    rows.append({self.name(), self.localizedName(), u"this computer"_s});
    for (const Machine& machine : machines.otherMachines())
        rows.append({machine.name(), machine.localizedName(), Machine::displayName(machine.state())});
    TextTable::print(rows, environment.out);
    return 0;
}

} // namespace quillory
