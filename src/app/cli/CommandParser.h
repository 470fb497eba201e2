#pragma once

#include "app/cli/CommandEnvironment.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QStringList>
#include <optional>
#include <utility>

namespace quillory {

// The options and arguments of one subcommand, read by a QCommandLineParser of its own: `--help` and `-h`
// print the subcommand's usage and options on out, and a usage error is one line on err with exit status 2,
// as everywhere on the command line.
class CommandParser final {
public:
    // synopsis follows "quillory <command>" in the usage line; description is a paragraph or more, broken
    // into lines for the help (a line feed in it starts a new line).
    CommandParser(QString command, QString synopsis, QString description);
    Q_DISABLE_COPY_MOVE(CommandParser)

    void addOption(const QCommandLineOption& option);
    // A positional argument as the help names it ("BUNDLE_ID...").
    void addArgument(const QString& name, const QString& description);
    // Everything after the first positional argument is one too, even when it starts with "-".
    void setOptionsEndAtFirstArgument();

    // Nothing when the command goes on; else its exit status: 0 once the help is printed, 2 after a usage
    // error.
    std::optional<int> parse(const QStringList& arguments, CommandEnvironment& environment);
    bool isSet(const QCommandLineOption& option) const { return m_parser.isSet(option); }
    QString value(const QCommandLineOption& option) const { return m_parser.value(option); }
    QStringList arguments() const { return m_parser.positionalArguments(); }
    // A usage error found after parsing: "quillory <command>: <message>" on err; returns 2.
    int usageError(CommandEnvironment& environment, const QString& message) const;
    QString helpText() const;

private:
    // Help lines are broken between words before this many characters, as a terminal's 80 columns want.
    static constexpr qsizetype lineWidth = 79;

    static QString wrapped(const QString& text);
    static QString optionText(const QCommandLineOption& option);
    QString acceptedOptions() const;

    QString m_command;
    QString m_synopsis;
    QString m_description;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QList<QCommandLineOption> m_options;
    QList<std::pair<QString, QString>> m_arguments;
};

} // namespace quillory
