#pragma once

#include "core/platform/PreferencesStore.h"

namespace quillory {

// A KConfig file (~/.config/<name>rc): copied byte for byte, compared by groups and keys.
class KConfigFileStore final : public PreferencesStore {
public:
    // Far above any application's KConfig file.
    static constexpr qint64 maxFileSize = qint64{4} << 20;

    QString kindName() const override;
    QString locationTitle() const override;
    QString location(const QUrl& url) const override;
    bool isFile() const override { return true; }
    bool appliesInPlace() const override { return false; }
    std::expected<QByteArray, Error> read(const QUrl& url) const override;
    std::expected<PlistValue::Dictionary, Error> dictionary(const QByteArray& content,
                                                            const QUrl& url) const override;
    std::expected<QByteArray, Error> content(const PlistValue::Dictionary& dictionary,
                                             const QByteArray& like) const override;
    std::expected<void, Error> write(const QUrl& url, const QByteArray& content) const override;
};

} // namespace quillory
