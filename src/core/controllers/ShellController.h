#pragma once

#include <QString>
#include <QStringList>

namespace quillory {

// Runs command lines through a shell and hands back their standard output.
// Safe to call from any thread, with or without an event loop.
class ShellController {
public:
    explicit ShellController(QString shellPath = QStringLiteral("/bin/bash"));
    virtual ~ShellController();
    Q_DISABLE_COPY_MOVE(ShellController)

    // Runs `command` (a constant of the program) followed by the quoted arguments in working directory
    // `path`. Nothing runs when the directory cannot be entered.
    virtual QString runCommand(const QString& command, const QStringList& arguments,
                               const QString& path) const;
    // Whether the shell finds a command of this name (a program on its PATH, a builtin, a function).
    virtual bool findsCommand(const QString& name) const;
    // Runs `<shellPath> -c <commandLine>` and returns its standard output without one trailing line feed;
    // "" when the shell cannot be started, the line cannot be passed on intact, or the output is not UTF-8.
    QString shell(const QString& commandLine) const;
    // One literal shell word, whatever it holds.
    static QString quoted(const QString& word);

private:
    QString m_shellPath;
};

} // namespace quillory
