#pragma once

#include "core/platform/PreferencesStore.h"

#include <memory>

namespace quillory {

// A property-list file (an application bundle's preferences, GNUstep's defaults): copied byte for byte.
class PropertyListFileStore final : public PreferencesStore {
public:
    // The one instance every bundle's preferences share.
    static const std::shared_ptr<const PreferencesStore>& shared();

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
