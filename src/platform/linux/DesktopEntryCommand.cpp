/*
 * Turns a desktop entry into an argument list that can be started without files. GIO reads the
 * entry, GLib splits its command line by shell quoting rules, and PATH supplies the program's full
 * path. A step that fails gives nullopt, not a partial command.
 */
#include "platform/linux/DesktopEntryCommand.h"

#include "platform/linux/DesktopApplicationFinder.h"
#include "platform/linux/InstalledFileCheck.h"

#include <QFile>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

using namespace Qt::StringLiterals;

namespace quillory {

std::optional<QStringList> DesktopEntryCommand::of(const QString& desktopFile) {
    if (InstalledFileCheck::refusal(desktopFile, DesktopApplicationFinder::maxEntrySize))
        return std::nullopt;
    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(QFile::encodeName(desktopFile).constData());
    if (!info)
        return std::nullopt;
    // The string belongs to info, so it is split into words before info is released.
    const char* commandLine = g_app_info_get_commandline(G_APP_INFO(info));
    gchar** words = nullptr;
    const bool parsed = commandLine && g_shell_parse_argv(commandLine, nullptr, &words, nullptr);
    g_object_unref(info);
    if (!parsed)
        return std::nullopt;
    QStringList command;
    for (gchar** word = words; *word; ++word) {
        const QString text = QString::fromUtf8(*word);
        // A field code stands for files or the entry itself; started without files, it is dropped.
        if (text.size() == 2 && text.startsWith(u'%'))
            continue;
        command.append(text);
    }
    g_strfreev(words);
    if (command.isEmpty())
        return std::nullopt;
    // With gedit installed in /usr/bin, "gedit --wait %U" ends as "/usr/bin/gedit", "--wait"; a
    // program that PATH does not lead to gives nullopt.
    gchar* program = g_find_program_in_path(QFile::encodeName(command.constFirst()).constData());
    if (!program)
        return std::nullopt;
    command.first() = QFile::decodeName(program);
    g_free(program);
    return command;
}

} // namespace quillory
