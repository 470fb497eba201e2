#include "core/controllers/ShellController.h"

#include "core/platform/ChildProcess.h"

#include <QFile>
#include <QStringDecoder>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

std::optional<QByteArray> runShell(const QString& shellPath, const QString& commandLine) {
    // A NUL would cut the line short and a lone surrogate would be mangled in UTF-8: the command would
    // see something other than what was asked for, so nothing runs.
    const auto representable = [](const QString& text) {
        return !text.contains(QChar(u'\0')) && text.isValidUtf16();
    };
    if (!representable(commandLine) || !representable(shellPath))
        return std::nullopt;

    const auto output = ChildProcess::run(QFile::encodeName(shellPath), {"-c", commandLine.toUtf8()});
    if (!output)
        return std::nullopt;
    return *output;
}

// "./" keeps cd from taking a leading dash as an option or "-" as the previous directory, and from
// searching CDPATH, which would also print the directory on standard output.
QString workingDirectoryWord(const QString& path) {
    if (path.isEmpty() || path.startsWith(u'/'))
        return path;
    return u"./"_s + path;
}

} // namespace

ShellController::ShellController(QString shellPath) : m_shellPath(std::move(shellPath)) {}

ShellController::~ShellController() = default;

QString ShellController::runCommand(const QString& command, const QStringList& arguments,
                                    const QString& path) const {
    QString line = u"cd "_s + quoted(workingDirectoryWord(path)) + u" && "_s + command;
    for (const QString& argument : arguments)
        line += u' ' + quoted(argument);
    return shell(line);
}

bool ShellController::findsCommand(const QString& name) const {
    return !shell(u"command -v "_s + quoted(name)).isEmpty();
}

QString ShellController::shell(const QString& commandLine) const {
    std::optional<QByteArray> output = runShell(m_shellPath, commandLine);
    if (!output)
        return {};
    if (output->endsWith('\n'))
        output->chop(1);
    // The BOM flag keeps a leading U+FEFF: the output is returned as the command wrote it.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(*output);
    if (decoder.hasError())
        return {};
    return text;
}

QString ShellController::quoted(const QString& word) {
    // Inside single quotes only the closing quote is special; a quote in the word is spelled '\''.
    // A NUL is kept as it is, so that shell() refuses the line instead of running a shortened word.
    return u'\'' + QString(word).replace(u'\'', u"'\\''"_s) + u'\'';
}

} // namespace quillory
