/*
 * Chooses the bytes a restore puts back, with the texts that explain them, from this computer's
 * history or from another computer's folder in the destination. undo() lists the versions, has
 * undoVersion() pick one by hash and loads it through version(), while fromComputer() checks the
 * name and reads one file through a confined folder. Failures come back as text for the user.
 */
#include "core/controllers/RestoreSource.h"

#include "core/controllers/PendingFile.h"
#include "core/models/DestinationLayout.h"
#include "core/platform/ConfinedFolder.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// The copy's path below the destination.
QString relativePath(const QString& destination, const Application& application, const QString& computer,
                     RestoreSource::Copy copy) {
    const DestinationLayout layout(destination);
    const QString& fileName = application.preferences().fileName();
    const QString path = copy == RestoreSource::Copy::synced
                             ? layout.syncBackupFile(computer, fileName)
                             : layout.backupFile(computer, application.preferences().kind(), fileName);
    // Cuts off the destination and one separator, as ConfinedFolder takes relative paths: with
    // destination /data, the first 6 characters of /data/laptop/x go and laptop/x is left. This
    // needs layout paths that start with the destination exactly as given.
    return path.mid(destination.size() + 1);
}

} // namespace

bool RestoreSource::isValidComputerName(const QString& computer) {
    // The name becomes part of a path, so it must not lead into another folder; the test for a dot
    // also refuses hidden folders.
    return FileSystem::isSinglePathComponent(computer) && !computer.startsWith(u'.');
}

QString RestoreSource::versionDescription(const HistoryVersion& version) {
    return u"the version of "_s + version.time.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

std::optional<HistoryVersion> RestoreSource::undoVersion(const std::vector<HistoryVersion>& newestFirst,
                                                         const std::optional<QByteArray>& local) {
    return undoVersionOfHash(newestFirst, local ? std::optional<QString>(PreferencesHistory::hashOf(*local))
                                                : std::nullopt);
}

std::optional<HistoryVersion> RestoreSource::undoVersionOfHash(const std::vector<HistoryVersion>& newestFirst,
                                                               const std::optional<QString>& localHash) {
    const QString current = localHash.value_or(QString());
    // The first difference wins, so the list must be newest first. With hashes C, B, A and the
    // file at C, B is chosen; with the file at B, the same list gives C, which is how a second
    // undo reverses the first.
    for (const HistoryVersion& version : newestFirst) {
        if (version.hash != current)
            return version;
    }
    return std::nullopt;
}

std::expected<RestoreSource, QString> RestoreSource::undo(const PreferencesHistory& history,
                                                          const Application& application,
                                                          const std::optional<QByteArray>& local) {
    const auto versions = history.versions(PreferencesHistory::identifierFor(application));
    if (!versions)
        return std::unexpected(versions.error().description);
    const std::optional<HistoryVersion> chosen = undoVersion(*versions, local);
    // An empty history and one whose versions all equal the file both end here; a history that
    // cannot be listed was reported above with its own error.
    if (!chosen)
        return std::unexpected(application.propertyList().bundleName() + u" has nothing to undo"_s);
    auto source = version(history, application, *chosen);
    // version() has filled in the reason for a plain restore. Only that text is replaced; the
    // description and the history version stay, and an error passes through unchanged.
    if (source)
        source->reason = u"undo"_s;
    return source;
}

std::expected<RestoreSource, QString> RestoreSource::version(const PreferencesHistory& history,
                                                             const Application& application,
                                                             const HistoryVersion& version) {
    auto content = history.content(PreferencesHistory::identifierFor(application), version);
    if (!content)
        return std::unexpected(content.error().description);
    return RestoreSource{std::move(*content), u"restored from the history"_s, versionDescription(version),
                         version};
}

std::expected<RestoreSource, QString> RestoreSource::fromComputer(const QString& destination,
                                                                  const Application& application,
                                                                  const QString& computer, Copy copy) {
    // Checked before any path is built from the name, as relativePath() does no checking of its
    // own.
    if (!isValidComputerName(computer))
        return std::unexpected(u"Not one plain folder name: "_s + computer);
    const auto root = ConfinedFolder::open(destination);
    if (!root)
        return std::unexpected(root.error().description);
    // Bounded by the same size limit as waiting files.
    auto content =
        root->readFile(relativePath(destination, application, computer, copy), PendingFile::maxSize);
    if (!content)
        return std::unexpected(content.error().description);
    const bool synced = copy == Copy::synced;
    // Both texts name the computer and the kind of copy, but the history version stays empty
    // because these bytes do not come from this computer's history.
    return RestoreSource{std::move(*content),
                         synced ? u"restored from "_s + computer + u"'s synced copy"_s
                                : u"restored from "_s + computer + u"'s backup"_s,
                         synced ? computer + u"'s synced copy"_s : computer + u"'s backup"_s, std::nullopt};
}

bool RestoreSource::hasCopy(const QString& destination, const Application& application,
                            const QString& computer, Copy copy) {
    if (!isValidComputerName(computer))
        return false;
    const auto root = ConfinedFolder::open(destination);
    // A destination that cannot be opened gives the same false as a missing copy; fromComputer()
    // is the one that says why. A true answer is no promise that the read will succeed: the size
    // is not looked at here, and the file may change in between.
    return root &&
           root->kind(relativePath(destination, application, computer, copy)) == ConfinedFolder::Kind::file;
}

} // namespace quillory
