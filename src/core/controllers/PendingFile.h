#pragma once

#include "core/models/HistoryVersion.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/PreferencesStore.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillory {

class PreferencesHistory;

// One file another computer left in this computer's Pending folder. It is applied at most once and never
// costs a local file: only a regular file of bounded size holding a property-list dictionary is applied, it
// is claimed first (see PendingClaim), and its content is written beside the preferences file and renamed
// over it.
class PendingFile final {
public:
    using Error = FileSystem::Error;

    // The stores' own bound, so that nothing is pushed that no computer applies; a bigger file is refused
    // before it is read.
    static constexpr qint64 maxSize = PreferencesStore::maxContentSize;

    // The code of an apply that left the local preferences as they are because they changed after they were
    // read for it; the pending file is back, for the next pass.
    static constexpr int localChangedMeanwhile = ConfinedFolder::changedMeanwhile;

    // Far above any local preferences file; a bigger one is never replaced.
    static constexpr qint64 maxLocalSize = qint64{32} << 20;

    // What a preparation decided for one apply.
    struct Prepared {
        // What is written over the local file; none leaves it as it is and uses the pending file up.
        std::optional<QByteArray> content;
        // The local content that the history keeps, flushed, before anything local changes; none keeps none.
        struct Keep {
            const PreferencesHistory* history = nullptr;
            QString identifier;
            QByteArray content;
            QString reason;
            // Told the version that holds it once it is on the disk.
            std::function<void(const HistoryVersion&)> kept;
        };
        std::optional<Keep> keep;
        // Once the content is in place and the pending file used up: what the apply remembers (the merge
        // base), written then and flushed with the others of its group, and who hears that it failed.
        std::function<std::optional<ConfinedFolder::StagedWrite>()> stageRecord;
        std::function<void(const Error&)> recordFailed;
    };
    // What an apply writes over the local file, made from the local content (none when there is no regular
    // file) and the incoming one. It runs once the pending file is claimed and before anything local changes;
    // its failure fails the apply, which then changes nothing.
    // `incomingPreferences` is what `incoming` reads as, read once when the file was checked.
    using Preparation = std::function<std::expected<Prepared, Error>(
        const std::optional<QByteArray>& local, const QByteArray& incoming,
        const PlistValue::Dictionary& incomingPreferences)>;

    // Checked and applied by the preferences' store; without one, as a property-list file.
    PendingFile(ConfinedFolder folder, QString name, std::shared_ptr<const PreferencesStore> store = nullptr,
                QUrl url = {});

    const QString& name() const { return m_name; }
    QString path() const { return m_folder.pathOf(m_name); }

    // Whether it could be applied now. Reads the file; changes nothing. What it read is remembered, so that
    // an apply that finds the same bytes once it has claimed the file does not read them as a dictionary
    // again.
    std::expected<void, Error> check() const;
    // Moves the content over the preferences file at `preferencesPath` (links in that path are not followed
    // at its last component: a link there is replaced by the file), or has a store that is no file write it,
    // and removes the pending file. On failure nothing changed locally and the pending file is back under its
    // name for the next try, unless a newer one arrived meanwhile, which then wins. A file another run took
    // first fails with the code PendingClaim::takenByAnotherRun; one whose local preferences changed after
    // `prepare` read them, with localChangedMeanwhile. `prepare`, when given, decides what is
    // written.
    std::expected<void, Error> apply(const QString& preferencesPath, const Preparation& prepare = {}) const;

private:
    friend class PendingFileGroup;
    // The content and what it reads as, if it is a file that may be applied.
    struct Valid {
        QByteArray content;
        PlistValue::Dictionary preferences;
    };
    std::expected<Valid, Error> validContent(const QString& name) const;

    ConfinedFolder m_folder;
    QString m_name;
    // What the last check() found, shared by the copies made after it.
    mutable std::shared_ptr<const Valid> m_checked;
    std::shared_ptr<const PreferencesStore> m_store;
    QUrl m_url;
};

} // namespace quillory
