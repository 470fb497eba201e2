#include "core/controllers/IconController.h"

#include "core/models/DestinationLayout.h"
#include "core/platform/BundleIconLocator.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/ProgramBundle.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

constexpr int syncedIconSize = 32;
// Leaves room below NAME_MAX (255 bytes) for the hidden temporary name a write uses next to the file.
constexpr qsizetype longestFileName = 200;

bool isPlainFileNameCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'-' || c == u'_';
}

// Identifiers come from bundles and from records in the shared folder, so any character may turn up. Ordinary
// ones keep their name; every other UTF-16 unit becomes %XX (ASCII) or %uXXXX. The encoding is one-to-one and
// never yields "/" or NUL; with ".png" appended the name is never "." or "..". Names too long for the file
// system are replaced by a digest behind "%%", which the encoding itself never produces.
QString cacheFileName(const QString& identifier) {
    QString name;
    name.reserve(identifier.size() + 4);
    for (const QChar c : identifier) {
        const char16_t unit = c.unicode();
        if (isPlainFileNameCharacter(unit))
            name.append(c);
        else if (unit < 0x80)
            name.append(u'%' + QString::number(unit, 16).toUpper().rightJustified(2, u'0'));
        else
            name.append(u"%u"_s + QString::number(unit, 16).toUpper().rightJustified(4, u'0'));
    }
    name.append(u".png"_s);
    if (name.size() > longestFileName) {
        const QByteArray units(reinterpret_cast<const char*>(identifier.utf16()), identifier.size() * 2);
        const QByteArray digest = QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex();
        name = u"%%"_s + QString::fromLatin1(digest) + u".png"_s;
    }
    return name;
}

// An icon file may come from another computer (Computer.tiff): nothing below `folder` is followed, only a
// regular file of bounded size is read, never waiting for a FIFO, and decoding may not claim more memory than
// an icon needs. Decided by content, not by name: a computer's Computer.tiff holds PNG data.
QImage readIconFile(const ConfinedFolder& folder, const QString& relative) {
    const auto data = folder.readFile(relative, IconController::maxIconFileSize);
    return data ? BundleIconLocator::largestImage(*data) : QImage();
}

QImage readIconFile(const QString& path) {
    const QFileInfo info(path);
    const auto folder = ConfinedFolder::open(info.path());
    return folder ? readIconFile(*folder, info.fileName()) : QImage();
}

// Scaled to fit, centred on a transparent square, so a wide image is not stretched.
QImage rasterised(const QImage& source) {
    const int size = IconController::iconSize;
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&canvas);
    painter.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    painter.end();
    return canvas;
}

} // namespace

IconController::IconController(const SystemFolders& folders, const Workspace& workspace, Dispatch& dispatch)
    : m_folders(folders), m_workspace(workspace), m_dispatch(dispatch),
      m_lifetime(std::make_shared<Lifetime>()) {
    m_lifetime->controller = this;
}

IconController::~IconController() {
    // Waits for loads that are running icon() right now; later ones find no controller.
    const std::unique_lock lock(m_lifetime->mutex);
    m_lifetime->controller = nullptr;
}

QImage IconController::icon(const QUrl& url, const QString& identifier) {
    return cachedOrProduced(identifier, [&] { return produceIcon(url); });
}

QImage IconController::cachedOrProduced(const QString& identifier, const std::function<QImage()>& produce) {
    {
        const std::lock_guard lock(m_cacheMutex);
        if (const auto found = m_cache.constFind(identifier); found != m_cache.cend())
            return *found;
    }
    std::optional<QImage> cached = cachedIcon(identifier);
    const QImage image = cached ? std::move(*cached) : produce();
    // A failed write only means the icon is produced again at the next launch. An empty image writes nothing.
    static_cast<void>(cacheIcon(image, identifier));

    const std::lock_guard lock(m_cacheMutex);
    // Of two concurrent loads the first to finish wins, so every caller sees the same image.
    auto entry = m_cache.find(identifier);
    if (entry == m_cache.end())
        entry = m_cache.insert(identifier, image);
    return *entry;
}

QImage IconController::produceIcon(const QUrl& url) const {
    QString path = url.toLocalFile();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    // Exactly "app", or a desktop entry (whose icon the icon theme has): anything else, "APP" included, is
    // read as an image file.
    const QString suffix = QFileInfo(path).suffix();
    const QImage source =
        suffix == u"app"_s || suffix == u"desktop"_s ? m_workspace.iconForFile(path) : readIconFile(path);
    // A missing or unreadable file stays an empty image; there is nothing to rasterise.
    return source.isNull() ? source : rasterised(source);
}

void IconController::loadIcon(const QUrl& url, const QString& identifier,
                              std::function<void(const QImage&)> completion) {
    load([url, identifier](IconController& controller) { return controller.icon(url, identifier); },
         std::move(completion));
}

QImage IconController::computerIcon(const QString& destination, const QString& machineName) {
    return cachedOrProduced(machineName, [&] {
        // The destination is the user's choice, links and all; below it nothing is followed.
        const auto root = ConfinedFolder::open(destination);
        const QImage source =
            root ? readIconFile(*root, machineName + u'/' + DestinationLayout::infoFolderName + u'/' +
                                           DestinationLayout::iconFileName)
                 : QImage();
        return source.isNull() ? source : rasterised(source);
    });
}

void IconController::loadComputerIcon(const QString& destination, const QString& machineName,
                                      std::function<void(const QImage&)> completion) {
    load([destination, machineName](
             IconController& controller) { return controller.computerIcon(destination, machineName); },
         std::move(completion));
}

void IconController::load(std::function<QImage(IconController&)> work,
                          std::function<void(const QImage&)> completion) {
    DispatchQueue& mainQueue = m_dispatch.mainQueue();
    m_dispatch.globalQueue(QualityOfService::userInteractive)
        .async([lifetime = std::weak_ptr<Lifetime>(m_lifetime), &mainQueue, work = std::move(work),
                completion = std::move(completion)] {
            const std::shared_ptr<Lifetime> alive = lifetime.lock();
            if (!alive)
                return;
            QImage image;
            {
                const std::shared_lock lock(alive->mutex);
                if (!alive->controller)
                    return;
                image = work(*alive->controller);
            }
            mainQueue.async([lifetime, image, completion] {
                const std::shared_ptr<Lifetime> stillAlive = lifetime.lock();
                if (stillAlive && stillAlive->controller)
                    completion(image);
            });
        });
}

std::expected<void, IconControllerError> IconController::saveImage(const QImage& image, const QUrl& url,
                                                                   bool overwrite) const {
    const std::expected<QByteArray, IconControllerError> data = pngData(image);
    if (!data)
        return std::unexpected(data.error());
    const QFileInfo target(url.toLocalFile());
    const auto folder = ConfinedFolder::open(target.path());
    if (!folder || !savePng(*data, *folder, target.fileName(), overwrite))
        return std::unexpected(IconSaveFailure{url});
    return {};
}

std::expected<void, IconControllerError> IconController::saveImage(const QImage& image,
                                                                   const ConfinedFolder& folder,
                                                                   const QString& name,
                                                                   bool overwrite) const {
    const std::expected<QByteArray, IconControllerError> data = pngData(image);
    if (!data)
        return std::unexpected(data.error());
    if (!savePng(*data, folder, name, overwrite))
        return std::unexpected(IconSaveFailure{QUrl::fromLocalFile(folder.pathOf(name))});
    return {};
}

bool IconController::savePng(const QByteArray& data, const ConfinedFolder& folder, const QString& name,
                             bool overwrite) {
    const ConfinedFolder::Kind existing = folder.kind(name);
    if (!overwrite && (existing == ConfinedFolder::Kind::file || existing == ConfinedFolder::Kind::folder))
        return true;
    // Written beside the target and renamed into place. Without overwrite an existing file is never replaced,
    // so one that a concurrent load wrote in the meantime is kept, as if it had been there; a link or a
    // special file is no icon, and the rename replaces it itself.
    ConfinedFolder::WriteOptions options;
    options.replacement =
        overwrite || existing == ConfinedFolder::Kind::link || existing == ConfinedFolder::Kind::other
            ? ConfinedFolder::Replacement::replaceExisting
            : ConfinedFolder::Replacement::keepExisting;
    return folder.writeFile(name, data, options).has_value();
}

std::expected<QByteArray, IconControllerError> IconController::pngData(const QImage& image) const {
    if (image.isNull())
        return std::unexpected(IconEncodingError::tiffRepresentationFailed);
    const QImage bitmap =
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (bitmap.isNull())
        return std::unexpected(IconEncodingError::bitmapImageRepFailed);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bitmap))
        return std::unexpected(IconEncodingError::representationUsingTiffFailed);
    return data;
}

std::expected<QString, IconCacheError> IconController::iconCacheDirectory() const {
    const QString caches = m_folders.userCachesDirectory();
    if (caches.isEmpty() || !QDir().mkpath(caches))
        return std::unexpected(IconCacheError::cachesFolderUnavailable);
    const QString folder = caches + u'/' + ProgramBundle::identifier() + u"/IconCache"_s;
    if (!FileSystem::exists(folder) && !QDir().mkpath(folder))
        return std::unexpected(IconCacheError::unableToCreateFolder);
    return folder;
}

std::expected<QString, IconCacheError> IconController::cacheFilePath(const QString& identifier) const {
    const std::expected<QString, IconCacheError> folder = iconCacheDirectory();
    if (!folder)
        return folder;
    return *folder + u'/' + cacheFileName(identifier);
}

std::optional<QUrl> IconController::cachedIconURL(const QString& identifier) const {
    const std::expected<QString, IconCacheError> path = cacheFilePath(identifier);
    if (!path || !FileSystem::exists(*path))
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

std::optional<QImage> IconController::cachedIcon(const QString& identifier) const {
    const std::expected<QString, IconCacheError> path = cacheFilePath(identifier);
    if (!path || !FileSystem::exists(*path))
        return std::nullopt;
    QImage image = readIconFile(*path);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::expected<void, std::variant<IconCacheError, IconControllerError>>
IconController::cacheIcon(const QImage& image, const QString& identifier) const {
    const std::expected<QString, IconCacheError> path = cacheFilePath(identifier);
    if (!path)
        return std::unexpected(path.error());
    if (auto saved = saveImage(image, QUrl::fromLocalFile(*path), false); !saved)
        return std::unexpected(saved.error());
    return {};
}

const QImage& IconController::syncedIcon() {
    std::call_once(m_syncedIconOnce, [this] {
        QImage image(u":/icons/Synced.png"_s);
        if (!image.isNull() && image.size() != QSize(syncedIconSize, syncedIconSize))
            image =
                image.scaled(syncedIconSize, syncedIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Only the alpha channel carries the mark; views fill it with the current tint.
        image.setText(u"Template"_s, u"true"_s);
        m_syncedIcon = image;
    });
    return m_syncedIcon;
}

} // namespace quillory
