#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillory {

// The program's own persisted key-value settings.
class UserDefaults {
public:
    virtual ~UserDefaults() = default;
    // A file URL, stored and returned unchanged; absent when never set or not a URL.
    virtual std::optional<QUrl> url(const QString& key) const = 0;
    virtual void setUrl(const QString& key, const QUrl& url) = 0;
    // False when absent.
    virtual bool boolean(const QString& key) const = 0;
    virtual void setBoolean(const QString& key, bool value) = 0;
    // The raw string; absent when never set.
    virtual std::optional<QString> string(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
};

} // namespace quillory
