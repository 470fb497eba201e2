#include "platform/linux/DesktopApplicationFinder.h"

#include "core/platform/FileSystem.h"
#include "core/platform/KConfigFileStore.h"
#include "core/platform/Log.h"
#include "platform/linux/AppStreamMetainfo.h"
#include "platform/linux/GSettingsStore.h"
#include "platform/linux/InstalledFileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Deeper folders of desktop entries than any desktop makes are not walked.
constexpr int maxDepth = 4;

QString text(const char* string) {
    return string ? QString::fromUtf8(string) : QString();
}

// The desktop entries below `folder`, with their desktop ids (subfolders joined with "-"), sorted by name.
void collectEntries(const QString& folder, const QString& prefix, int depth,
                    QList<std::pair<QString, QString>>& entries) {
    const auto names = FileSystem::listDirectory(folder);
    if (!names)
        return;
    for (const QString& name : *names) {
        const QString path = folder + u'/' + name;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink()) {
            if (depth < maxDepth)
                collectEntries(path, prefix + name + u'-', depth + 1, entries);
            continue;
        }
        if (name.endsWith(u".desktop"_s))
            entries.append({prefix + name, path});
    }
}

// The program an entry runs, resolved through PATH: its TryExec, else the first word of its Exec.
QString program(GDesktopAppInfo* info) {
    gchar* tryExec = g_desktop_app_info_get_string(info, "TryExec");
    QString name = text(tryExec);
    g_free(tryExec);
    if (name.isEmpty())
        name = text(g_app_info_get_executable(G_APP_INFO(info)));
    if (name.isEmpty())
        return {};
    gchar* found = g_find_program_in_path(QFile::encodeName(name).constData());
    const QString path = found ? QFile::decodeName(found) : QString();
    g_free(found);
    return path.isEmpty() ? QString() : FileSystem::resolvingSymlinks(path);
}

// The Exec program's own name, which names its KConfig file.
QString execName(GDesktopAppInfo* info) {
    return QFileInfo(text(g_app_info_get_executable(G_APP_INFO(info)))).fileName();
}

// Why an entry that GIO does not take is left out: a damaged file is worth a line, the XDG rules are not.
void logIfDamaged(const QString& path) {
    GKeyFile* file = g_key_file_new();
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file, QFile::encodeName(path).constData(), G_KEY_FILE_NONE, &error)) {
        Log::write(Log::general(), u"Refused the desktop entry "_s + path + u": "_s +
                                       text(error ? error->message : "unreadable"));
        g_clear_error(&error);
    }
    g_key_file_free(file);
}

} // namespace

QStringList DesktopApplicationFinder::dataFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + u"/.local/share"_s;
    folders.append(dataHome);
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = u"/usr/local/share:/usr/share"_s;
    folders.append(dataDirs.split(u':', Qt::SkipEmptyParts));
    // Flatpak adds its exported folders to the session's XDG_DATA_DIRS; a session started otherwise has them
    // too.
    for (const QString& exports :
         {dataHome + u"/flatpak/exports/share"_s, u"/var/lib/flatpak/exports/share"_s})
        if (QFileInfo(exports).isDir())
            folders.append(exports);
    folders.removeDuplicates();
    return folders;
}

QString DesktopApplicationFinder::configFolder() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    return config.isEmpty() ? QDir::homePath() + u"/.config"_s : config;
}

QList<DesktopApplication> DesktopApplicationFinder::applications() {
    const QStringList folders = dataFolders();
    const std::shared_ptr<GSettingsStore>& gsettings = GSettingsStore::shared();
    gsettings->refresh();
    static const std::shared_ptr<const PreferencesStore> kconfig = std::make_shared<KConfigFileStore>();
    const QString config = configFolder();
    const GSettingsStore::Database database;

    QList<DesktopApplication> result;
    QSet<QString> seen;
    for (const QString& folder : folders) {
        QList<std::pair<QString, QString>> entries;
        collectEntries(folder + u"/applications"_s, QString(), 0, entries);
        for (const auto& [desktopId, path] : std::as_const(entries)) {
            // The first entry with an id hides the later ones, also when it is itself left out.
            if (seen.contains(desktopId))
                continue;
            seen.insert(desktopId);
            if (const auto refusal = InstalledFileCheck::refusal(path, maxEntrySize)) {
                Log::write(Log::general(), u"Refused the desktop entry "_s + path + u": "_s + *refusal);
                continue;
            }
            // Hidden entries, other types and a failing TryExec give none.
            const std::unique_ptr<GDesktopAppInfo, void (*)(gpointer)> info(
                g_desktop_app_info_new_from_filename(QFile::encodeName(path).constData()), g_object_unref);
            if (!info) {
                logIfDamaged(path);
                continue;
            }
            const bool shown = !g_desktop_app_info_get_nodisplay(info.get()) &&
                               !g_desktop_app_info_get_is_hidden(info.get());
            DesktopApplication application;
            application.identifier = desktopId.chopped(int(qstrlen(".desktop")));
            application.name = text(g_app_info_get_name(G_APP_INFO(info.get())));
            application.desktopFile = path;
            const QString exec = execName(info.get());
            if (!shown || application.identifier.isEmpty() ||
                !FileSystem::isSinglePathComponent(application.identifier))
                continue;

            if (const auto schema = gsettings->schemaForDesktopId(application.identifier);
                schema && database.holdsKeys(schema->path)) {
                application.kind = DesktopApplication::Store::gsettings;
                application.preferencesDomain = schema->id;
                application.preferencesUrl = GSettingsStore::url(schema->id, schema->path);
                application.fileName = application.identifier + u".gsettings"_s;
                application.store = gsettings;
            } else if (const QString rc = exec + u"rc"_s;
                       FileSystem::isSinglePathComponent(exec) &&
                       (QFileInfo::exists(config + u'/' + rc) || QFileInfo(config + u'/' + rc).isSymLink())) {
                const QString file = config + u'/' + rc;
                if (const auto refusal = InstalledFileCheck::refusal(file, KConfigFileStore::maxFileSize)) {
                    Log::write(Log::general(), u"Refused the KConfig file "_s + file + u": "_s + *refusal);
                    continue;
                }
                application.kind = DesktopApplication::Store::kconfig;
                application.preferencesDomain = rc;
                application.preferencesUrl = QUrl::fromLocalFile(FileSystem::resolvingSymlinks(file));
                application.fileName = rc;
                application.store = kconfig;
            } else {
                continue;
            }
            // Looked for through PATH only for an entry that is listed: most entries have no preferences.
            application.executable = program(info.get());
            application.version = AppStreamMetainfo::newestReleaseVersion(application.identifier, folders);
            result.append(std::move(application));
        }
    }
    return result;
}

} // namespace quillory
