/*
 * Turns the arguments of one `quillory backup` line into a single call of BackupController. Before
 * that call the command needs, in this order, a clean parse, a destination, the catalogue, the
 * applications named and the computer's context. Whatever is lacking ends it early, with the
 * parser's own status or with 1. The outcome then has two levels: an error for the run as a whole,
 * or a report of the applications that failed one by one.
 */
#include "app/cli/BackupCommand.h"

#include "app/cli/CatalogueLoader.h"
#include "app/cli/CommandParser.h"
#include "app/cli/MachineContext.h"
#include "app/cli/NoDirectoryChooser.h"
#include "app/cli/TerminalText.h"
#include "core/controllers/BackupController.h"
#include "core/controllers/NotificationController.h"
#include "core/models/Settings.h"
#include "core/platform/UserNotificationCenter.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Only the running program shows notifications.
class SilentNotificationCenter final : public UserNotificationCenter {
public:
    void add(const UserNotification&) override {}
};

} // namespace

QString BackupCommand::name() const {
    return u"backup"_s;
}

QStringList BackupCommand::usage() const {
    return {u"quillory backup [BUNDLE_ID...] back up every application, or the ones named"_s};
}

int BackupCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(
        name(), u"[BUNDLE_ID...]"_s,
        u"Backs up the preferences files of every application, or of the ones named, into this "
        u"computer's folder of the destination. An application that cannot be backed up does not "
        u"stop the others; it is named afterwards and the command fails."_s);
    parser.addArgument(u"BUNDLE_ID"_s, u"the bundle identifier of an application to back up"_s);
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    const QStringList identifiers = parser.arguments();
    // A destination that is set but does not name a local file is refused like one that was never
    // set.
    const std::optional<QUrl> destination = Settings(environment.defaults).destination();
    if (!destination || !destination->isLocalFile()) {
        environment.err << "You need to pick a backup destination before you can make a backup.\n";
        return 1;
    }
    const std::optional<QList<Application>> catalogue = CatalogueLoader::load(environment, name());
    if (!catalogue)
        return 1;
    QList<Application> chosen;
    // Every identifier is looked up before the first backup starts, so one unknown name ends the
    // command with nothing backed up. The order typed is kept, and a name typed twice is appended
    // twice.
    for (const QString& identifier : identifiers) {
        const std::optional<Application> found =
            CatalogueLoader::find(*catalogue, identifier, environment, name());
        if (!found)
            return 1;
        chosen.append(*found);
    }

    const std::unique_ptr<MachineContext> context = MachineContext::make(environment, name());
    if (!context)
        return 1;
    // The controller is built from these objects, so they are declared before it and destroyed
    // after it.
    SilentNotificationCenter center;
    const NotificationController notifications(context->icons(), center);
    NoDirectoryChooser chooser;
    BackupController backup(context->machines(), notifications, chooser);
    backup.setApplications(*catalogue);
    // chosen is empty here only when no identifier was typed, since an unknown one has already
    // returned. That case means every application, not none.
    const auto result =
        identifiers.isEmpty() ? backup.backupAll(*destination) : backup.backup(chosen, *destination);
    if (!result) {
        environment.err << TerminalText::escaped(result.error().description()) << '\n';
        return 1;
    }
    // The others were backed up; the ones that were not are named after them.
    for (const BackupReport::Failure& failure : result->failures)
        environment.err << "Could not back up "
                        << TerminalText::escaped(failure.application.propertyList().bundleName()) << " ("
                        << TerminalText::escaped(failure.application.propertyList().bundleIdentifier())
                        << "): " << TerminalText::escaped(failure.reason) << '\n';
    // A partial failure counts as a failure: if one of ten applications fails, the status is 1
    // although the run itself gave a report.
    return result->failures.isEmpty() ? 0 : 1;
}

} // namespace quillory
