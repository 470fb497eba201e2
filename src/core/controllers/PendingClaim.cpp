#include "core/controllers/PendingClaim.h"

#include "core/platform/StopPoint.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QRegularExpression& claimPattern() {
    static const QRegularExpression pattern(u"^\\.(.+)\\.quillory-claim-[0-9a-z]{1,13}$"_s);
    return pattern;
}

} // namespace

PendingClaim::PendingClaim(ConfinedFolder folder, QString name, QString claimedName,
                           std::shared_ptr<FileDescriptor> lock)
    : m_folder(std::move(folder)), m_name(std::move(name)), m_claimedName(std::move(claimedName)),
      m_lock(std::move(lock)) {}

QString PendingClaim::claimNameFor(const QString& name) {
    // Unlike a temporary name it keeps the whole name, so that the file can always go back under it.
    return u'.' + name + u".quillory-claim-"_s +
           QString::number(QRandomGenerator::global()->generate64(), 36);
}

std::optional<QString> PendingClaim::claimedFileName(const QString& claimName) {
    const QRegularExpressionMatch match = claimPattern().match(claimName);
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1);
    // Only the names of files a listing shows are ever claimed.
    if (!FileSystem::isSinglePathComponent(name) || name.startsWith(u'.'))
        return std::nullopt;
    return name;
}

std::expected<PendingClaim, PendingClaim::Error> PendingClaim::take(const ConfinedFolder& folder,
                                                                    const QString& name) {
    const QString claimed = claimNameFor(name);
    const QString path = folder.pathOf(name);
    if (auto renamed = folder.rename(name, claimed, ConfinedFolder::Replacement::keepExisting); !renamed) {
        if (renamed.error().code == ENOENT)
            return std::unexpected(
                Error{u"Cannot claim "_s + path + u": another run took it first"_s, takenByAnotherRun});
        const int code = renamed.error().code;
        return std::unexpected(
            Error{u"Cannot claim "_s + path + u": "_s + QString::fromLocal8Bit(std::strerror(code)), code});
    }
    StopPoint::reached("claimed");
    auto lock = folder.lockFile(claimed);
    if (!lock) {
        // A run that started meanwhile found the claim before it was locked and holds it, or has put it back.
        if (lock.error().code == EWOULDBLOCK || lock.error().code == ENOENT)
            return std::unexpected(
                Error{u"Cannot claim "_s + path + u": another run took it first"_s, takenByAnotherRun});
        // Not a regular file: back under its name, and the reason why it cannot be applied.
        putBack(folder, claimed, name);
        return std::unexpected(lock.error());
    }
    StopPoint::reached("locked");
    return PendingClaim(folder, name, claimed, std::make_shared<FileDescriptor>(std::move(*lock)));
}

void PendingClaim::putBack(const ConfinedFolder& folder, const QString& claimedName, const QString& name) {
    const auto renamed = folder.rename(claimedName, name, ConfinedFolder::Replacement::keepExisting);
    if (!renamed && renamed.error().code == EEXIST)
        (void)folder.removeFile(claimedName);
}

void PendingClaim::putBack() {
    putBack(m_folder, m_claimedName, m_name);
    m_lock.reset();
}

void PendingClaim::consume() {
    // A claim that cannot be removed stays hidden and comes back at the next run, which applies the same
    // content again: never lost, at worst applied twice.
    (void)m_folder.removeFile(m_claimedName);
    m_lock.reset();
}

int PendingClaim::recoverAbandoned(const ConfinedFolder& folder) {
    const auto entries = folder.hiddenEntries();
    if (!entries)
        return 0;
    int recovered = 0;
    for (const ConfinedFolder::Entry& entry : *entries) {
        const std::optional<QString> name = claimedFileName(entry.name);
        if (!name)
            continue;
        if (entry.kind == ConfinedFolder::Kind::file) {
            // Held: its run is still at work. Only while we hold it may it move.
            const auto lock = folder.lockFile(entry.name);
            if (!lock)
                continue;
            putBack(folder, entry.name, *name);
        } else {
            // A link or the like cannot be locked; its run puts it back itself, so a second try finds
            // nothing.
            putBack(folder, entry.name, *name);
        }
        ++recovered;
    }
    return recovered;
}

} // namespace quillory
