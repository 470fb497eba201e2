#pragma once

#include "core/platform/ObservationToken.h"
#include "plist/PlistValue.h"

#include <QString>
#include <QUrl>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quillory {

// The program's own persisted key-value settings.
class UserDefaults {
public:
    // Why a setting was not stored; the stored settings are then as they were.
    struct Error {
        QString description;
    };

    virtual ~UserDefaults() = default;
    // A file URL, stored and returned unchanged; absent when never set or not a URL.
    virtual std::optional<QUrl> url(const QString& key) const = 0;
    [[nodiscard]] virtual std::expected<void, Error> setUrl(const QString& key, const QUrl& url) = 0;
    // False when absent.
    virtual bool boolean(const QString& key) const = 0;
    [[nodiscard]] virtual std::expected<void, Error> setBoolean(const QString& key, bool value) = 0;
    // The raw string; absent when never set.
    virtual std::optional<QString> string(const QString& key) const = 0;
    [[nodiscard]] virtual std::expected<void, Error> setString(const QString& key, const QString& value) = 0;
    // The stored value as it is, of any type; absent when never set.
    virtual std::optional<PlistValue> value(const QString& key) const = 0;
    // What a change makes of the stored value (none when absent): the new value, none to remove the key, or
    // an error, which leaves the settings as they were.
    using Change =
        std::function<std::expected<std::optional<PlistValue>, Error>(const std::optional<PlistValue>&)>;
    // One read-modify-write of a value that no other writer interleaves with.
    [[nodiscard]] virtual std::expected<void, Error> change(const QString& key, const Change& change) = 0;
    // Calls `changed` on this thread when the settings may have been changed, by this process or another,
    // until the token goes; nothing where changes cannot be seen.
    virtual std::unique_ptr<ObservationToken> observeChanges(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
};

} // namespace quillory
