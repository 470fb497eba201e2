/*
 * Reads a pending file and has the store parse it, first for check() and again, under its claimed
 * name, when a group applies it. The two meet in m_checked, which spares the second parse.
 */
#include "core/controllers/PendingFile.h"

#include "core/controllers/PendingFileGroup.h"
#include "core/platform/PropertyListFileStore.h"

using namespace Qt::StringLiterals;

namespace quillory {

PendingFile::PendingFile(ConfinedFolder folder, QString name, std::shared_ptr<const PreferencesStore> store,
                         QUrl url)
    : m_folder(std::move(folder)), m_name(std::move(name)),
      m_store(store ? std::move(store) : PropertyListFileStore::shared()), m_url(std::move(url)) {}

std::expected<PendingFile::Valid, PendingFile::Error> PendingFile::validContent(const QString& name) const {
    auto content = m_folder.readFile(name, maxSize);
    if (!content)
        return std::unexpected(content.error());
    // Compared by bytes, so a file replaced since the check is parsed afresh.
    if (const std::shared_ptr<const Valid> checked = m_checked; checked && checked->content == *content)
        return *checked;
    // Still arriving through the cloud service, or damaged, or naming what this computer's application does
    // not know: it must not replace good preferences.
    auto parsed = m_store->dictionary(*content, m_url);
    // Names the file as it arrived, even when `name` is the hidden claim name.
    if (!parsed)
        return std::unexpected(Error{parsed.error().description + u": "_s + m_folder.pathOf(m_name), EINVAL});
    return Valid{std::move(*content), std::move(*parsed)};
}

std::expected<void, PendingFile::Error> PendingFile::check() const {
    auto content = validContent(m_name);
    if (!content)
        return std::unexpected(content.error());
    // A new object each time, since earlier copies may share the old one.
    m_checked = std::make_shared<const Valid>(std::move(*content));
    return {};
}

std::expected<void, PendingFile::Error> PendingFile::apply(const QString& preferencesPath,
                                                           const Preparation& prepare) const {
    // A group of one, so exactly one result; the copied item carries m_checked along.
    return PendingFileGroup::apply({{*this, preferencesPath, prepare}}).front();
}

} // namespace quillory
