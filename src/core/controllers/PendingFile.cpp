#include "core/controllers/PendingFile.h"

#include "core/controllers/PendingClaim.h"
#include "core/platform/PropertyListFileStore.h"
#include "core/platform/StopPoint.h"

#include <QFileInfo>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

PendingFile::PendingFile(ConfinedFolder folder, QString name, std::shared_ptr<const PreferencesStore> store,
                         QUrl url)
    : m_folder(std::move(folder)), m_name(std::move(name)),
      m_store(store ? std::move(store) : PropertyListFileStore::shared()), m_url(std::move(url)) {}

std::expected<QByteArray, PendingFile::Error> PendingFile::validContent(const QString& name) const {
    auto content = m_folder.readFile(name, maxSize);
    if (!content)
        return content;
    // Still arriving through the cloud service, or damaged, or naming what this computer's application does
    // not know: it must not replace good preferences.
    if (const auto parsed = m_store->dictionary(*content, m_url); !parsed)
        return std::unexpected(Error{parsed.error().description + u": "_s + m_folder.pathOf(m_name), EINVAL});
    return content;
}

std::expected<void, PendingFile::Error> PendingFile::check() const {
    if (auto content = validContent(m_name); !content)
        return std::unexpected(content.error());
    return {};
}

std::expected<void, PendingFile::Error> PendingFile::apply(const QString& preferencesPath,
                                                           const Preparation& prepare) const {
    auto claim = PendingClaim::take(m_folder, m_name);
    if (!claim)
        return std::unexpected(claim.error());

    const auto content = validContent(claim->claimedName());
    if (!content) {
        claim->putBack();
        return std::unexpected(content.error());
    }
    if (!m_store->isFile()) {
        // The store's current content is what a preparation keeps, as a file's bytes are.
        std::optional<QByteArray> replacement = *content;
        if (prepare) {
            const auto current = m_store->read(m_url);
            auto prepared = prepare(current ? std::optional<QByteArray>(*current) : std::nullopt, *content);
            if (!prepared) {
                claim->putBack();
                return std::unexpected(prepared.error());
            }
            replacement = std::move(*prepared);
        }
        if (!replacement) {
            claim->consume();
            return {};
        }
        if (auto written = m_store->write(m_url, *replacement); !written) {
            claim->putBack();
            return std::unexpected(written.error());
        }
        StopPoint::reached("replaced");
        claim->consume();
        return {};
    }
    const QFileInfo target(preferencesPath);
    const auto local = ConfinedFolder::open(target.path());
    if (!local) {
        claim->putBack();
        return std::unexpected(local.error());
    }
    // A pending entry that is the preferences file itself (a hard link) must not be removed as consumed.
    const auto pendingIdentity = m_folder.identity(claim->claimedName());
    if (pendingIdentity && pendingIdentity == FileSystem::identity(preferencesPath)) {
        claim->putBack();
        return std::unexpected(
            Error{u"Refused "_s + path() + u": it is the preferences file itself"_s, EINVAL});
    }
    std::optional<QByteArray> replacement = *content;
    if (prepare) {
        // Only a regular file is ours to keep: a link in its place is replaced, never what it points to.
        std::optional<QByteArray> current;
        if (local->kind(target.fileName()) == ConfinedFolder::Kind::file) {
            auto read = local->readFile(target.fileName(), maxLocalSize);
            if (!read) {
                claim->putBack();
                return std::unexpected(read.error());
            }
            current = std::move(*read);
        }
        auto prepared = prepare(current, *content);
        if (!prepared) {
            claim->putBack();
            return std::unexpected(prepared.error());
        }
        replacement = std::move(*prepared);
    }
    if (!replacement) {
        claim->consume();
        return {};
    }
    // Durable: the claim goes only once the new content is sure to be in place.
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0600, true};
    if (auto written = local->writeFile(target.fileName(), *replacement, options); !written) {
        claim->putBack();
        return std::unexpected(written.error());
    }
    StopPoint::reached("replaced");
    claim->consume();
    return {};
}

} // namespace quillory
