#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace quillory {

// An application's AppStream metainfo, for the version it shows.
class AppStreamMetainfo final {
public:
    static constexpr qint64 maxFileSize = qint64{1} << 20;

    // The version of the newest release in the first metainfo file found for the desktop id in the data
    // folders (metainfo/, then the older appdata/); empty when none is found or it lists no release.
    static QString newestReleaseVersion(const QString& desktopId, const QStringList& dataFolders);
    // The newest release: the latest timestamp or date; of equal ones, or without any, the first listed.
    static QString newestReleaseVersion(QByteArrayView document);
};

} // namespace quillory
