#pragma once

#include "core/models/PreferenceKind.h"
#include "core/platform/PreferencesStore.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <memory>
#include <optional>

namespace quillory {

// One application's preferences: where they lie (a file with its links resolved, or a dconf path), the
// store that reads and writes them, and the user-defined key equivalents.
class Preferences final {
public:
    // Menu-item title to key-equivalent string.
    using KeyEquivalents = QMap<QString, QString>;

    // Without a store, the preferences are a property-list file.
    Preferences(QString fileName, std::optional<KeyEquivalents> keyEquivalents, PreferenceKind kind, QUrl url,
                std::shared_ptr<const PreferencesStore> store = nullptr);

    // The name the preferences travel under in the destination; never the name of another kind's.
    const QString& fileName() const { return m_fileName; }
    const std::optional<KeyEquivalents>& keyEquivalents() const { return m_keyEquivalents; }
    PreferenceKind kind() const { return m_kind; }
    const QUrl& url() const { return m_url; }
    const PreferencesStore& store() const { return *m_store; }
    const std::shared_ptr<const PreferencesStore>& sharedStore() const { return m_store; }
    // Where they are, as a person reads it.
    QString location() const { return m_store->location(m_url); }

    friend bool operator==(const Preferences&, const Preferences&) = default;

private:
    QString m_fileName;
    std::optional<KeyEquivalents> m_keyEquivalents;
    PreferenceKind m_kind;
    QUrl m_url;
    std::shared_ptr<const PreferencesStore> m_store;
};

size_t qHash(const Preferences& preferences, size_t seed = 0) noexcept;

} // namespace quillory
