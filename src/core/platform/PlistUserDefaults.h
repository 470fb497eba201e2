#pragma once

#include "core/platform/UserDefaults.h"
#include "plist/PlistValue.h"

namespace quillory {

// User defaults in a property-list file, typed like the platform's own defaults. Every read parses the file
// again (no cache that a write by another process, or a coarse file-system clock, could leave stale) and
// reads a damaged or unreadable file as empty; every write is a locked read-modify-write that replaces the
// file atomically, and refuses to touch a file that exists but is not a readable dictionary.
class PlistUserDefaults final : public UserDefaults {
public:
    explicit PlistUserDefaults(QString filePath = standardFilePath());

    // {XDG_CONFIG_HOME, else ~/.config}/Quillory/com.quillory.Quillory.plist, from the environment at each
    // call.
    static QString standardFilePath();
    QString filePath() const { return m_filePath; }

    std::optional<QUrl> url(const QString& key) const override;
    [[nodiscard]] std::expected<void, Error> setUrl(const QString& key, const QUrl& url) override;
    bool boolean(const QString& key) const override;
    [[nodiscard]] std::expected<void, Error> setBoolean(const QString& key, bool value) override;
    std::optional<QString> string(const QString& key) const override;
    [[nodiscard]] std::expected<void, Error> setString(const QString& key, const QString& value) override;
    std::optional<PlistValue> value(const QString& key) const override;
    [[nodiscard]] std::expected<void, Error> change(const QString& key, const Change& change) override;
    // Watches the file, and its folder for a file renamed over it.
    std::unique_ptr<ObservationToken> observeChanges(std::function<void()> changed) override;

private:
    std::expected<void, Error> setValue(const QString& key, PlistValue value);

    QString m_filePath;
};

} // namespace quillory
