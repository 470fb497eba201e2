/*
 * Finds the picture for a desktop entry and loads it, with a built-in generic picture when no file
 * is found or the file cannot be decoded. image() lets GIO read the entry and tell a themed icon
 * from a file icon; the names of a themed icon go one by one through iconFile(), which searches
 * the data folders. Each candidate file has to pass usable() before it is chosen.
 */
#include "platform/linux/DesktopEntryIcon.h"

#include "core/platform/FileSystem.h"
#include "platform/linux/DesktopApplicationFinder.h"
#include "platform/linux/InstalledFileCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Largest first, because inTheme() takes the first file that passes.
const QStringList bitmapSizes{u"512x512"_s, u"256x256"_s, u"192x192"_s, u"128x128"_s, u"96x96"_s,
                              u"72x72"_s,   u"64x64"_s,   u"48x48"_s,   u"36x36"_s,   u"32x32"_s,
                              u"24x24"_s,   u"22x22"_s,   u"16x16"_s};

bool usable(const QString& path) {
    return QFileInfo::exists(path) && !InstalledFileCheck::refusal(path, DesktopEntryIcon::maxFileSize);
}

QString inTheme(const QString& theme, const QString& name) {
    // Adwaita keeps the full-colour icons of the older names, such as KDE's accessories-calculator, in
    // legacy.
    for (const QString& context : {u"apps"_s, u"categories"_s, u"legacy"_s}) {
        // The context is the outer loop, so a 16x16 bitmap in apps is preferred to a scalable
        // picture in categories.
        if (const QString svg = theme + u"/scalable/"_s + context + u'/' + name + u".svg"_s; usable(svg))
            return svg;
        for (const QString& size : bitmapSizes)
            if (const QString png = theme + u'/' + size + u'/' + context + u'/' + name + u".png"_s;
                usable(png))
                return png;
    }
    return {};
}

} // namespace

QString DesktopEntryIcon::iconFile(const QString& name, const QStringList& dataFolders) {
    // The name is joined into file paths below, so it has to be a single path component.
    if (name.isEmpty() || !FileSystem::isSinglePathComponent(name))
        return {};
    for (const QString& folder : dataFolders)
        if (const QString found = inTheme(folder + u"/icons/hicolor"_s, name); !found.isEmpty())
            return found;
    for (const QString& folder : dataFolders) {
        const auto themes = FileSystem::listDirectory(folder + u"/icons"_s);
        // A folder whose icons cannot be listed counts as having no themes, and the search goes
        // on.
        for (const QString& theme : themes.value_or(std::vector<QString>())) {
            // The first loop already searched hicolor in all the data folders.
            if (theme == u"hicolor"_s)
                continue;
            if (const QString found = inTheme(folder + u"/icons/"_s + theme, name); !found.isEmpty())
                return found;
        }
    }
    for (const QString& folder : dataFolders)
        for (const QString& suffix : {u".svg"_s, u".png"_s, u".xpm"_s})
            if (const QString pixmap = folder + u"/pixmaps/"_s + name + suffix; usable(pixmap))
                return pixmap;
    return {};
}

QImage DesktopEntryIcon::image(const QString& desktopFile) {
    QString file;
    if (!InstalledFileCheck::refusal(desktopFile, DesktopApplicationFinder::maxEntrySize)) {
        GDesktopAppInfo* info =
            g_desktop_app_info_new_from_filename(QFile::encodeName(desktopFile).constData());
        if (info) {
            if (GIcon* icon = g_app_info_get_icon(G_APP_INFO(info))) {
                if (G_IS_THEMED_ICON(icon)) {
                    const QStringList folders = DesktopApplicationFinder::dataFolders();
                    // The names come in order of preference and end with a null; the loop stops at
                    // the first one that has a file.
                    for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon));
                         name && *name && file.isEmpty(); ++name)
                        file = iconFile(QString::fromUtf8(*name), folders);
                } else if (G_IS_FILE_ICON(icon)) {
                    // The path is null for a location that has no local file, and g_free() accepts
                    // that.
                    gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
                    if (path && usable(QFile::decodeName(path)))
                        file = QFile::decodeName(path);
                    g_free(path);
                }
            }
            // The icon and its names belong to info, so this release comes after their last use.
            g_object_unref(info);
        }
    }
    if (file.isEmpty())
        return QImage(u":/icons/GenericApplication.png"_s);
    QImageReader reader(file);
    // A vector picture is rendered at 512x512 directly; a bitmap keeps the size it has.
    if (file.endsWith(u".svg"_s))
        reader.setScaledSize(QSize(scalableSize, scalableSize));
    const QImage image = reader.read();
    return image.isNull() ? QImage(u":/icons/GenericApplication.png"_s) : image;
}

} // namespace quillory
