#include "core/controllers/PendingFile.h"

#include "plist/PropertyListReader.h"

#include <QFileInfo>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

PendingFile::PendingFile(ConfinedFolder folder, QString name)
    : m_folder(std::move(folder)), m_name(std::move(name)) {}

std::expected<QByteArray, PendingFile::Error> PendingFile::validContent(const QString& name) const {
    auto content = m_folder.readFile(name, maxSize);
    if (!content)
        return content;
    // Still arriving through the cloud service, or damaged: it must not replace good preferences.
    if (const auto parsed = PropertyListReader::readDictionary(*content, {}); !parsed) {
        const QString what = parsed.error() == PropertyListReadError::notADictionary
                                 ? u"Not a property-list dictionary: "_s
                                 : u"Not a property list: "_s;
        return std::unexpected(Error{what + m_folder.pathOf(m_name), EINVAL});
    }
    return content;
}

std::expected<void, PendingFile::Error> PendingFile::check() const {
    if (auto content = validContent(m_name); !content)
        return std::unexpected(content.error());
    return {};
}

void PendingFile::restore(const QString& claimedName) const {
    // A newer file that arrived under the name meanwhile wins over the one we claimed.
    if (!m_folder.rename(claimedName, m_name, ConfinedFolder::Replacement::keepExisting))
        (void)m_folder.removeFile(claimedName);
}

std::expected<void, PendingFile::Error> PendingFile::apply(const QString& preferencesPath) const {
    const QString claimed = ConfinedFolder::temporaryName(m_name);
    if (auto renamed = m_folder.rename(m_name, claimed, ConfinedFolder::Replacement::keepExisting); !renamed)
        return std::unexpected(
            Error{u"Cannot claim "_s + path() + u": "_s + renamed.error().description, renamed.error().code});

    const auto content = validContent(claimed);
    if (!content) {
        restore(claimed);
        return std::unexpected(content.error());
    }
    const QFileInfo target(preferencesPath);
    const auto local = ConfinedFolder::open(target.path());
    if (!local) {
        restore(claimed);
        return std::unexpected(local.error());
    }
    // A pending entry that is the preferences file itself (a hard link) must not be removed as consumed.
    const auto pendingIdentity = m_folder.identity(claimed);
    if (pendingIdentity && pendingIdentity == FileSystem::identity(preferencesPath)) {
        restore(claimed);
        return std::unexpected(
            Error{u"Refused "_s + path() + u": it is the preferences file itself"_s, EINVAL});
    }
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0600, true};
    if (auto written = local->writeFile(target.fileName(), *content, options); !written) {
        restore(claimed);
        return std::unexpected(written.error());
    }
    // Applied; a claim that cannot be removed is an old hidden file that the next clean-up takes.
    (void)m_folder.removeFile(claimed);
    return {};
}

} // namespace quillory
