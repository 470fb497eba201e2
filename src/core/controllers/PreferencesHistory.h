#pragma once

#include "core/controllers/PendingFile.h"
#include "core/models/Application.h"
#include "core/models/HistoryVersion.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileSystem.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace quillory {

// This computer's own copies of the local preferences that something replaced, one folder per application
// under {data home}/Quillory/History/{identifier} (0700; its entries 0600, written whole and flushed before
// anything is replaced). It never lives in the shared folder. Its folders are handled as the shared folder
// is: nothing below the root is followed, and an entry that is not one of ours (a link, a foreign or damaged
// file, one too big) is skipped and logged, never removed. Usable from any thread.
class PreferencesHistory final {
public:
    using Error = FileSystem::Error;
    using Clock = std::function<QDateTime()>;

    // A bigger local file is never replaced, as no copy of it could be kept.
    static constexpr qint64 maxContentSize = PendingFile::maxLocalSize;

    // `root` is the History folder itself; `clock` tells the time the versions are kept at.
    explicit PreferencesHistory(QString root, Clock clock = {});

    // {dataHome}/Quillory/History.
    static QString rootIn(const QString& dataHome);
    const QString& root() const { return m_root; }

    // Keeps `content` as the newest version of the application's preferences, then prunes its folder
    // (HistoryRetention). Content equal to the newest version is not kept twice: that version comes back.
    std::expected<HistoryVersion, Error> keep(const QString& identifier, const QByteArray& content,
                                              const QString& reason) const;
    // keep() in three steps, for a caller that puts the versions of several applications in place together:
    // stageKeep() writes the version under its temporary name, ConfinedFolder::commit() flushes and renames
    // it (the stop point "kept"), finishKeep() prunes.
    struct StagedKeep {
        ConfinedFolder folder;
        std::vector<HistoryVersion> versions;
        HistoryVersion version;
        // None when the newest version holds the content already.
        std::optional<ConfinedFolder::StagedWrite> write;
    };
    std::expected<StagedKeep, Error> stageKeep(const QString& identifier, const QByteArray& content,
                                               const QString& reason) const;
    std::expected<HistoryVersion, Error>
    finishKeep(StagedKeep& staged, const std::expected<ConfinedFolder::WriteResult, Error>& written) const;
    // The application's versions, newest first; none when it has no history yet.
    std::expected<std::vector<HistoryVersion>, Error> versions(const QString& identifier) const;
    // A version's content, checked against its hash.
    std::expected<QByteArray, Error> content(const QString& identifier, const HistoryVersion& version) const;
    // The identifiers that have a history folder, sorted.
    std::expected<QStringList, Error> identifiers() const;

    // Whether an identifier can name a history folder: one plain, visible file name.
    static bool isValidIdentifier(const QString& identifier);
    // The application's history folder name: its bundle identifier, else its preferences file's name.
    static QString identifierFor(const Application& application);
    // Lower-case hexadecimal SHA-256: how a kept version, the merge base and an undo tell contents apart.
    static QString hashOf(const QByteArray& content);

private:
    struct Entry {
        HistoryVersion version;
        QByteArray content;
    };
    std::expected<ConfinedFolder, Error> folder(const QString& identifier, bool create) const;
    // The entry, if it is one of ours and whole.
    std::optional<Entry> read(const ConfinedFolder& folder, const QString& name) const;
    std::expected<std::vector<HistoryVersion>, Error> list(const ConfinedFolder& folder) const;
    void prune(const ConfinedFolder& folder, const std::vector<HistoryVersion>& newestFirst) const;
    QDateTime now() const;

    QString m_root;
    Clock m_clock;
    // The versions read whole and found sound, by where they are and their stamp: a later listing trusts an
    // entry whose stamp is the same (another file, or any change to it, moves the inode or the change time)
    // instead of reading and hashing it again at every keep.
    struct Checked {
        ConfinedFolder::Stamp stamp;
        HistoryVersion version;
    };
    mutable std::mutex m_checkedMutex;
    mutable QHash<QString, Checked> m_checked;
};

} // namespace quillory
