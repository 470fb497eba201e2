#pragma once

#include "core/controllers/PendingFile.h"
#include "core/models/Application.h"
#include "core/models/ExcludedKeys.h"
#include "core/models/HistoryVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <expected>
#include <optional>
#include <vector>

namespace quillory {

class MergeBase;
class PreferencesHistory;

// What the apply of one pending file writes over the local preferences (its PendingFile::Preparation). When
// both this computer and the other one changed them since what they last had in common (MergeBase), the two
// dictionaries are merged (DictionaryMerge) and the merge is written; when only the other one did, or there
// is no base yet, the incoming content as ReplacementContent makes it (byte for byte unless an excluded key
// differs); when only this computer did, nothing, and the local file stays. The excluded keys keep their
// local values in a merge too. Whatever is replaced goes into the history first. Once the apply is done, the
// incoming content is the base. One per apply, used by one thread at a time.
class PendingMerge final {
public:
    using Error = FileSystem::Error;

    struct Dependencies {
        Application application;
        ExcludedKeys excluded;
        // Without one nothing is kept before a replace.
        const PreferencesHistory* history = nullptr;
        // Without one nothing is merged.
        const MergeBase* bases = nullptr;
        // The application's name in the history and among the bases.
        QString identifier;
        // Who sent the file, as far as this computer can tell.
        QString sender;
    };

    enum class Outcome {
        // The incoming content replaced the local one.
        replaced,
        // Both sides changed and their merge replaced the local content.
        merged,
        // Only this computer changed what the file says: the local content stays.
        keptLocal,
        // Only excluded keys differ: the local content stays.
        onlyExcludedDiffer,
    };

    struct Decision {
        // What replaces the local content; none leaves it as it is.
        std::optional<QByteArray> content;
        // What the local preferences say afterwards.
        PlistValue::Dictionary result;
        Outcome outcome = Outcome::replaced;
        // The history's reason for the local content replaced.
        QString reason;
        // This computer's changes that the merge kept, and those the incoming values replaced.
        std::vector<QStringList> kept;
        std::vector<QStringList> replaced;
    };

    explicit PendingMerge(Dependencies dependencies);

    // What an apply would write; reads the bases, writes nothing. An error when the incoming content is none
    // of the application's kind.
    std::expected<Decision, Error> decide(const std::optional<QByteArray>& local,
                                          const QByteArray& incoming) const;
    // PendingFile::Preparation: decide(), and the local content to keep in the history before it is replaced;
    // once the apply is done, what came in is the base.
    std::expected<PendingFile::Prepared, Error> prepare(const std::optional<QByteArray>& local,
                                                        const QByteArray& incoming,
                                                        const PlistValue::Dictionary& incomingPreferences);

    // What the last prepare() decided.
    const Decision& decision() const { return m_decision; }
    // The history's copy of the local content the last prepare() is about to replace; none when it kept none.
    const std::optional<HistoryVersion>& kept() const { return m_kept; }
    // "Merged with studio; 2 of your changes kept, 1 replaced (in History)".
    QString notice() const;
    // The log line of an apply that merged or left the local content, naming the keys.
    QString logLine() const;

private:
    // decide() with the incoming content read as a dictionary already, where it was.
    std::expected<Decision, Error> decide(const std::optional<QByteArray>& local, const QByteArray& incoming,
                                          const PlistValue::Dictionary* incomingPreferences) const;
    // The bases the store reads as dictionaries: the content received, then the pushes since, oldest first.
    std::vector<PlistValue::Dictionary> baseDictionaries() const;

    Dependencies m_dependencies;
    Decision m_decision;
    std::optional<HistoryVersion> m_kept;
};

} // namespace quillory
