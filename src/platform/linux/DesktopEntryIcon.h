#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace quillory {

// The icon a desktop entry names, from the icon themes of the data folders: a scalable picture first (drawn
// large, so it stays sharp at every scale), else the biggest bitmap, from the apps, categories or legacy
// icons; hicolor before the other themes, then the pixmaps folder. An entry whose Icon is a path uses that
// file.
class DesktopEntryIcon final {
public:
    static constexpr qint64 maxFileSize = qint64{8} << 20;
    static constexpr int scalableSize = 512;

    static QImage image(const QString& desktopFile);
    // The file of the named icon, or empty.
    static QString iconFile(const QString& name, const QStringList& dataFolders);
};

} // namespace quillory
