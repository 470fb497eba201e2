#pragma once

#include "core/platform/FileSystem.h"
#include "core/platform/PreferencesStore.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>

namespace quillory {

// What this computer and the others last had in common for each synced application, against which a
// three-way merge weighs both sides' changes: the incoming content it last received (before any merge), and
// the content it pushed since, if it did. A push alone is no common ground: the other computer may have
// changed its own preferences before it had that push, so the content received before it stays a base
// beside it until the next one arrives. One file per application under {data home}/Quillory/Bases (0700,
// files 0600, written atomically), beside the history and never in the shared folder. Read as the history is
// read: nothing below the data home is followed, and a file that is not one of ours (a link, another kind of
// file, one too big or damaged) counts as no base, logged once. Usable from any thread.
class MergeBase final {
public:
    using Error = FileSystem::Error;

    // No bigger content travels; a base is one of those.
    static constexpr qint64 maxContentSize = PreferencesStore::maxContentSize;

    struct Contents {
        std::optional<QByteArray> received;
        // Pushed after `received` was.
        std::optional<QByteArray> pushed;
        bool isEmpty() const { return !received && !pushed; }
    };

    // `root` is the Bases folder itself.
    explicit MergeBase(QString root);

    // {dataHome}/Quillory/Bases.
    static QString rootIn(const QString& dataHome);
    const QString& root() const { return m_root; }

    // `identifier` names the application as its history folder does (PreferencesHistory::identifierFor).
    // The incoming content just received: the one base from now on.
    std::expected<void, Error> rememberReceived(const QString& identifier, const QByteArray& content) const;
    // The content just pushed, beside what was received before it.
    std::expected<void, Error> rememberPushed(const QString& identifier, const QByteArray& content) const;
    // The application's bases; none when there are none yet or they cannot be used.
    Contents contents(const QString& identifier) const;
    // The path of the application's bases, for messages.
    QString pathOf(const QString& identifier) const;

private:
    std::expected<void, Error> write(const QString& identifier, const Contents& contents) const;

    QString m_root;
};

} // namespace quillory
