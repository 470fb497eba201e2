/*
 * Wraps QCommandLineParser so that subcommands share one form of help and one form of usage error.
 * A command first declares its options and arguments, then calls parse(), and goes on to read
 * values only if that returned nothing. The wrapper keeps its own lists of what was declared, and
 * from them it lays out the help text and names the accepted options in an error.
 */
#include "app/cli/CommandParser.h"

#include "app/cli/TerminalText.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

CommandParser::CommandParser(QString command, QString synopsis, QString description)
    : m_command(std::move(command)), m_synopsis(std::move(synopsis)), m_description(std::move(description)),
      m_help(QStringList{u"h"_s, u"help"_s}, u"show this help"_s) {
    // Letters after a single dash are read as separate short options, so "-ab" means "-a -b" and a
    // long name needs two dashes.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
}

void CommandParser::addOption(const QCommandLineOption& option) {
    m_parser.addOption(option);
    // A hidden option serves a program (the shell's completion), not a reader of the help.
    if (!option.flags().testFlag(QCommandLineOption::HiddenFromHelp))
        m_options.append(option);
}

// Serves the help, and tells parse() that positional arguments are allowed at all. How many are
// given is not checked against it.
void CommandParser::addArgument(const QString& name, const QString& description) {
    m_arguments.append({name, description});
}

void CommandParser::setOptionsEndAtFirstArgument() {
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

std::optional<int> CommandParser::parse(const QStringList& arguments, CommandEnvironment& environment) {
    // Added straight to the Qt parser, not through addOption(), so that m_options holds only the
    // command's own options and the help option can be listed after them.
    m_parser.addOption(m_help);
    // QCommandLineParser takes the first entry for the program name and skips it. Without this one
    // the first real argument would be lost.
    const bool parsed = m_parser.parse(QStringList{u"quillory "_s + m_command} + arguments);
    // Asked before the parse result is looked at, so `--help` next to an unknown option still
    // prints the help and gives 0.
    if (m_parser.isSet(m_help)) {
        environment.out << helpText();
        return 0;
    }
    if (!parsed) {
        const QStringList unknown = m_parser.unknownOptionNames();
        // Qt reports the names without dashes, so they are put back by length: "x" becomes "-x"
        // and "jsno" becomes "--jsno". Only the first unknown name is reported.
        if (!unknown.isEmpty())
            return usageError(environment, u"unknown option "_s +
                                               (unknown.first().size() == 1 ? u"-"_s : u"--"_s) +
                                               TerminalText::escaped(unknown.first()) + u" (accepted: "_s +
                                               acceptedOptions() + u')');
        // Qt's text is a sentence of its own. It loses its full stop and its capital to fit behind
        // "quillory <command>: ".
        QString error = m_parser.errorText();
        if (error.endsWith(u'.'))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        return usageError(environment, TerminalText::escaped(error));
    }
    if (m_arguments.isEmpty() && !m_parser.positionalArguments().isEmpty())
        return usageError(environment, u"unknown argument "_s +
                                           TerminalText::escaped(m_parser.positionalArguments().first()) +
                                           u" (it takes none)"_s);
    return std::nullopt;
}

// Prints the message as it stands, so text that came from the user has to be escaped by the
// caller, as parse() does. The status is returned so that a caller can report and return in one
// statement.
int CommandParser::usageError(CommandEnvironment& environment, const QString& message) const {
    environment.err << "quillory " << m_command << ": " << message << '\n';
    return 2;
}

QString CommandParser::helpText() const {
    QString text = u"Usage: quillory "_s + m_command;
    if (!m_synopsis.isEmpty())
        text += u' ' + m_synopsis;
    text += u"\n\n"_s + wrapped(m_description) + u'\n';

    QList<std::pair<QString, QString>> options;
    for (const QCommandLineOption& option : m_options + QList{m_help})
        options.append({optionText(option), option.description()});
    // One column for the descriptions of both sections.
    qsizetype width = 0;
    // With "BUNDLE_ID" (9 characters) and "-h, --help" (10) the width is 10. Each name is then
    // padded to 12 behind an indent of 2, and all descriptions start after 14 characters.
    for (const auto& row : m_arguments + options)
        width = std::max(width, row.first.size());
    const auto section = [&text, width](const QString& title,
                                        const QList<std::pair<QString, QString>>& rows) {
        if (rows.isEmpty())
            return;
        text += u'\n' + title + u":\n"_s;
        for (const auto& [name, description] : rows)
            text += u"  "_s + name.leftJustified(width + 2) + description + u'\n';
    };
    section(u"Arguments"_s, m_arguments);
    section(u"Options"_s, options);
    return text;
}

QString CommandParser::wrapped(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (line.size() <= lineWidth) {
            lines.append(line);
            continue;
        }
        QString current;
        for (const QString& word : line.split(u' ')) {
            // The 1 is the space between words: after 70 characters a word of 8 still fits, making
            // 79, and one of 9 starts a new line. A word longer than the limit is not split but
            // gets a line to itself.
            if (!current.isEmpty() && current.size() + 1 + word.size() > lineWidth) {
                lines.append(current);
                current.clear();
            }
            current += (current.isEmpty() ? QString() : u" "_s) + word;
        }
        lines.append(current);
    }
    return lines.join(u'\n');
}

QString CommandParser::optionText(const QCommandLineOption& option) {
    QStringList names;
    for (const QString& name : option.names())
        names.append((name.size() == 1 ? u"-"_s : u"--"_s) + name);
    QString text = names.join(u", "_s);
    if (!option.valueName().isEmpty())
        text += u' ' + option.valueName();
    return text;
}

// Takes the last name of each option and puts two dashes before it, so an option has to list its
// long name last, as the help option does with "h", "help".
QString CommandParser::acceptedOptions() const {
    QStringList names;
    for (const QCommandLineOption& option : m_options + QList{m_help})
        names.append(u"--"_s + option.names().constLast());
    return names.join(u", "_s);
}

} // namespace quillory
