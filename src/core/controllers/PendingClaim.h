#pragma once

#include "core/platform/ConfinedFolder.h"

#include <QString>
#include <expected>
#include <memory>
#include <optional>

namespace quillory {

// A pending file taken by one run for applying: renamed to a hidden name of its own, so that no other run
// applies it too and no listing shows it, and locked while the run holds it, so that a later run can tell
// the claim of a run that died (nobody holds it) from one still at work. A claim is consumed once its content
// is in place, or put back under its name; one found abandoned is put back (PendingClaim::recoverAbandoned),
// never swept away with the temporary files.
class PendingClaim final {
public:
    using Error = FileSystem::Error;

    // The code of the error when the file was gone, or held by another run, when this one came to take it:
    // another run has it, which is no failure of this one.
    static constexpr int takenByAnotherRun = EALREADY;

    // Renames the pending file `name` of `folder` to a claim name and locks it.
    static std::expected<PendingClaim, Error> take(const ConfinedFolder& folder, const QString& name);

    // The hidden name the file has while it is claimed.
    const QString& claimedName() const { return m_claimedName; }
    // Back under its name for a later run; a newer file that arrived under the name meanwhile wins, and the
    // claim goes. Either way the lock goes with it.
    void putBack();
    // Removes the claim once its content is in place, and lets go of the lock.
    void consume();

    // Whether a name is a claim name, and the pending file's name it stands for.
    static std::optional<QString> claimedFileName(const QString& claimName);
    // Puts back under their names the claims in `folder` that nobody holds: those of runs that were killed
    // before they finished. Claims of runs still at work stay. Returns how many came back.
    static int recoverAbandoned(const ConfinedFolder& folder);

private:
    PendingClaim(ConfinedFolder folder, QString name, QString claimedName,
                 std::shared_ptr<FileDescriptor> lock);
    static QString claimNameFor(const QString& name);
    static void putBack(const ConfinedFolder& folder, const QString& claimedName, const QString& name);

    ConfinedFolder m_folder;
    QString m_name;
    QString m_claimedName;
    // Held for as long as any copy of the claim lives.
    std::shared_ptr<FileDescriptor> m_lock;
};

} // namespace quillory
