#include "core/controllers/PendingFile.h"

#include "core/controllers/PendingFileGroup.h"
#include "core/platform/PropertyListFileStore.h"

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
    return PendingFileGroup::apply({{*this, preferencesPath, prepare}}).front();
}

} // namespace quillory
