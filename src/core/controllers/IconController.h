#pragma once

#include "core/platform/Dispatch.h"
#include "core/platform/SystemFolders.h"
#include "core/platform/Workspace.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <variant>

namespace quillory {

class ConfinedFolder;

struct IconSaveFailure {
    QUrl url; // the file that could not be removed or written
    friend bool operator==(const IconSaveFailure&, const IconSaveFailure&) = default;
};

// saveImageToDestinationFailed carries the target URL; the other cases have no payload.
enum class IconEncodingError {
    tiffRepresentationFailed,
    bitmapImageRepFailed,
    representationUsingTiffFailed
};
using IconControllerError = std::variant<IconSaveFailure, IconEncodingError>;

enum class IconCacheError { cachesFolderUnavailable, unableToCreateFolder };

// Icons of applications and computers: a memory cache, then a disk cache of PNG files, then the source.
class IconController final {
public:
    // Bound on an image file read as an icon from other computers or the disk cache: far above any icon, far
    // below what would hurt. Decoding is bounded by BundleIconLocator::maxDecodedMegabytes.
    static constexpr qint64 maxIconFileSize = qint64{8} << 20;
    static constexpr int iconSize = 128;

    IconController(const SystemFolders& folders, const Workspace& workspace, Dispatch& dispatch);
    ~IconController();
    Q_DISABLE_COPY_MOVE(IconController)

    // Synchronous; any thread, though views ask loadIcon(): a bundle's icon file may be slow to read.
    QImage icon(const QUrl& url, const QString& identifier);
    // icon() on the user-interactive pool, the image handed to completion on the main queue.
    void loadIcon(const QUrl& url, const QString& identifier, std::function<void(const QImage&)> completion);
    // The icon a computer published in the destination, read without following a link anywhere below
    // `destination`; cached under the computer's name. Synchronous; any thread.
    QImage computerIcon(const QString& destination, const QString& machineName);
    // computerIcon() as loadIcon() runs icon().
    void loadComputerIcon(const QString& destination, const QString& machineName,
                          std::function<void(const QImage&)> completion);

    std::expected<void, IconControllerError> saveImage(const QImage& image, const QUrl& url,
                                                       bool overwrite) const;
    // The same into a folder of the shared destination, where nothing is followed: a link or a special file
    // at `name` is no icon and is replaced itself, never what it points to.
    std::expected<void, IconControllerError> saveImage(const QImage& image, const ConfinedFolder& folder,
                                                       const QString& name, bool overwrite) const;
    std::expected<QByteArray, IconControllerError> pngData(const QImage& image) const;
    std::expected<QString, IconCacheError> iconCacheDirectory() const;
    std::optional<QUrl> cachedIconURL(const QString& identifier) const;
    std::optional<QImage> cachedIcon(const QString& identifier) const;
    std::expected<void, std::variant<IconCacheError, IconControllerError>>
    cacheIcon(const QImage& image, const QString& identifier) const;
    // The "Synced" template image at 32 x 32, created on first use.
    const QImage& syncedIcon();

private:
    // Shared with queued loads: they run only while `controller` is set, and the destructor clears it under
    // the exclusive lock, so a load never outlives the controller it started from.
    struct Lifetime {
        std::shared_mutex mutex;
        IconController* controller = nullptr;
    };

    // The memory cache, then the disk cache, then `produce`; what it produced is cached.
    QImage cachedOrProduced(const QString& identifier, const std::function<QImage()>& produce);
    // `work` on the user-interactive pool while the controller lives, its image handed to completion on the
    // main queue.
    void load(std::function<QImage(IconController&)> work, std::function<void(const QImage&)> completion);
    QImage produceIcon(const QUrl& url) const;
    static bool savePng(const QByteArray& data, const ConfinedFolder& folder, const QString& name,
                        bool overwrite);
    std::expected<QString, IconCacheError> cacheFilePath(const QString& identifier) const;

    const SystemFolders& m_folders;
    const Workspace& m_workspace;
    Dispatch& m_dispatch;
    mutable std::mutex m_cacheMutex;
    QHash<QString, QImage> m_cache;
    std::once_flag m_syncedIconOnce;
    QImage m_syncedIcon;
    std::shared_ptr<Lifetime> m_lifetime;
};

} // namespace quillory
