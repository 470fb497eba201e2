#pragma once

#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileSystem.h"
#include "core/platform/PreferencesStore.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <expected>
#include <optional>
#include <vector>

namespace quillory {

// What this computer and the others last had in common for each synced application, against which a
// three-way merge weighs both sides' changes: the incoming content it last received (before any merge), and
// the contents it pushed since. A push alone is no common ground: the other computer may have changed its own
// preferences before that push reached it, so what was received before it, and the pushes before it, stay
// bases beside it until the next content arrives. The pushes kept are bounded: the oldest go first once they
// hold more than maxContentSize bytes together, the newest always stays. One file per application under {data
// home}/Quillory/Bases (0700, files 0600, written atomically), beside the history and never in the shared
// folder. Read as the history is read: nothing below the data home is followed, and a file that is not one of
// ours (a link, another kind of file, one too big or damaged) counts as no base, logged once. Usable from any
// thread.
class MergeBase final {
public:
    using Error = FileSystem::Error;

    // No bigger content travels; a base is one of those.
    static constexpr qint64 maxContentSize = PreferencesStore::maxContentSize;

    struct Contents {
        std::optional<QByteArray> received;
        // Pushed after `received` was, oldest first.
        std::vector<QByteArray> pushed;
        bool isEmpty() const { return !received && pushed.empty(); }
    };

    // `root` is the Bases folder itself.
    explicit MergeBase(QString root);

    // {dataHome}/Quillory/Bases.
    static QString rootIn(const QString& dataHome);
    const QString& root() const { return m_root; }

    // `identifier` names the application as its history folder does (PreferencesHistory::identifierFor).
    // The incoming content just received: the one base from now on.
    std::expected<void, Error> rememberReceived(const QString& identifier, const QByteArray& content) const;
    // rememberReceived() in two steps, for a caller that puts the bases of several applications in place
    // together: the file written under its temporary name, then ConfinedFolder::commit().
    std::expected<ConfinedFolder::StagedWrite, Error> stageReceived(const QString& identifier,
                                                                    const QByteArray& content) const;
    // The content just pushed, beside what was received and pushed before it.
    std::expected<void, Error> rememberPushed(const QString& identifier, const QByteArray& content) const;
    // The application's bases; none when there are none yet or they cannot be used.
    Contents contents(const QString& identifier) const;
    // The path of the application's bases, for messages.
    QString pathOf(const QString& identifier) const;

private:
    std::expected<void, Error> write(const QString& identifier, const Contents& contents) const;
    std::expected<ConfinedFolder::StagedWrite, Error> stage(const QString& identifier,
                                                            const Contents& contents) const;

    QString m_root;
    // When the folder was last rid of what killed writes left (milliseconds since the epoch): a listing of
    // every application's bases at every write would cost a pass of many files the square of their number.
    mutable std::atomic<qint64> m_sweptAt{0};
};

} // namespace quillory
