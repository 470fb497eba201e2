/*
 * Prints and changes the settings that quillory keeps in the user defaults. execute checks the
 * action, the number of words and the key, then hands a known key to value for reading or to set
 * for writing. Both of these take a key that is neither of the first two for listSort, so they
 * rely on that check. Apart from a status that the parser returns, the exit status is 2 for wrong
 * usage, 1 for an unset setting or a failed write, and 0 otherwise.
 */
#include "app/cli/ConfigCommand.h"

#include "app/cli/CommandParser.h"
#include "app/cli/TerminalText.h"
#include "core/models/Settings.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString& destinationKey = Settings::destinationKey;
const QString& backupWhenIdleKey = Settings::backupWhenIdleKey;
const QString& listSortKey = Settings::listSortKey;
// The order here is the order of the listing and of the keys named in error messages. A key added
// here also needs a branch in value and in set, or both take it for listSort.
const QStringList keys{Settings::destinationKey, Settings::backupWhenIdleKey, Settings::listSortKey};

int usageError(CommandEnvironment& environment, const QString& message) {
    environment.err << "quillory config: " << message << '\n';
    return 2;
}

// A setting that could not be written is a failure of the command, with the reason.
int stored(const std::expected<void, UserDefaults::Error>& result, CommandEnvironment& environment) {
    if (result)
        return 0;
    environment.err << "quillory config: " << result.error().description << '\n';
    return 1;
}

} // namespace

QString ConfigCommand::name() const {
    return u"config"_s;
}

QStringList ConfigCommand::usage() const {
    return {u"quillory config               show the settings"_s,
            u"quillory config get KEY       show one setting (quilloryUrl, backupWhenIdle, listSort)"_s,
            u"quillory config set KEY VALUE change one setting"_s};
}

std::optional<QString> ConfigCommand::value(const Settings& settings, const QString& key) {
    if (key == destinationKey) {
        const std::optional<QUrl> destination = settings.destination();
        if (!destination)
            return std::nullopt;
        // A path, as set takes one; an address only when the file holds one that is not a local file.
        return TerminalText::escaped(destination->isLocalFile() ? destination->toLocalFile()
                                                                : destination->toString(QUrl::FullyEncoded));
    }
    if (key == backupWhenIdleKey)
        return settings.backupWhenIdle() ? u"true"_s : u"false"_s;
    // With no sort order stored this gives the name order, which is the one in effect, so listSort
    // never shows as not set.
    return rawValue(settings.listSort().value_or(ListSort::name));
}

int ConfigCommand::execute(const QStringList& arguments, CommandEnvironment& environment) {
    CommandParser parser(name(), u"[get KEY | set KEY VALUE]"_s,
                         u"Shows the settings, shows one, or changes one. The keys and their values:\n"
                         u"  quilloryUrl     the destination folder; set takes an existing directory\n"
                         u"  backupWhenIdle  true or false: back up again on each change of idle or active\n"
                         u"  listSort        Name or Synced: the order of the list"_s);
    parser.addArgument(u"get KEY"_s, u"print the value of one setting"_s);
    parser.addArgument(u"set KEY VALUE"_s, u"change one setting"_s);
    // A value may start with "-", as a folder's name may.
    parser.setOptionsEndAtFirstArgument();
    // A returned status means that the parser has already settled the command, so nothing below
    // runs.
    if (const std::optional<int> status = parser.parse(arguments, environment))
        return *status;
    const QStringList words = parser.arguments();
    Settings settings(environment.defaults);
    const QString keyList = keys.join(u", "_s);
    if (words.isEmpty()) {
        for (const QString& key : keys)
            environment.out << key << " = " << value(settings, key).value_or(u"(not set)"_s) << '\n';
        return 0;
    }
    const QString& action = words.front();
    if (action == u"get"_s) {
        // The size is tested first: a lone get has one word, and words[1] would be out of range.
        if (words.size() != 2 || !keys.contains(words[1]))
            return usageError(environment, u"get takes one key: "_s + keyList);
        const std::optional<QString> current = value(settings, words[1]);
        // The message goes to the error stream and nothing to the output, so a script that
        // captures the output cannot take "(not set)" for a path.
        if (!current) {
            environment.err << "quillory config: " << words[1] << " is not set\n";
            return 1;
        }
        environment.out << *current << '\n';
        return 0;
    }
    if (action == u"set"_s) {
        if (words.size() != 3 || !keys.contains(words[1]))
            return usageError(environment, u"set takes a key and a value: "_s + keyList);
        return set(settings, words[1], words[2], environment);
    }
    return usageError(environment, u"unknown action "_s + action + u" (accepted: get, set)"_s);
}

int ConfigCommand::set(Settings& settings, const QString& key, const QString& value,
                       CommandEnvironment& environment) {
    if (key == destinationKey) {
        const QFileInfo folder(value);
        if (value.isEmpty() || !folder.isDir())
            return usageError(environment, u"quilloryUrl takes an existing directory"_s);
        // A relative folder is stored as an absolute path, which holds whatever directory a later
        // run starts in: from /srv/data, ../backup/ becomes /srv/backup. cleanPath works on the
        // text alone and resolves no links.
        return stored(
            settings.setDestination(QUrl::fromLocalFile(QDir::cleanPath(folder.absoluteFilePath()))),
            environment);
    }
    if (key == backupWhenIdleKey) {
        // The match is exact, so True, yes and 1 are refused. After this test the comparison below
        // gives false for the word false alone.
        if (value != u"true"_s && value != u"false"_s)
            return usageError(environment, u"backupWhenIdle takes true or false"_s);
        return stored(settings.setBackupWhenIdle(value == u"true"_s), environment);
    }
    const std::optional<ListSort> sort = listSortFromRawValue(value);
    if (!sort)
        return usageError(environment, u"listSort takes Name or Synced"_s);
    return stored(settings.setListSort(*sort), environment);
}

} // namespace quillory
