/*
 * Handles preferences kept as a property-list file. Reading and writing hand the bytes to
 * LocalPreferencesFile, while dictionary and content convert between bytes and entries for
 * comparing and merging. The class holds no state, so one shared instance can serve every caller.
 */
#include "core/platform/PropertyListFileStore.h"

#include "core/platform/LocalPreferencesFile.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

const std::shared_ptr<const PreferencesStore>& PropertyListFileStore::shared() {
    // Built at the first call; the language guarantees a single initialisation even when several
    // threads arrive together.
    static const std::shared_ptr<const PreferencesStore> store = std::make_shared<PropertyListFileStore>();
    return store;
}

QString PropertyListFileStore::kindName() const {
    return u"plist"_s;
}

QString PropertyListFileStore::locationTitle() const {
    return u"Property list"_s;
}

QString PropertyListFileStore::location(const QUrl& url) const {
    return url.toLocalFile();
}

std::expected<QByteArray, PreferencesStore::Error> PropertyListFileStore::read(const QUrl& url) const {
    return LocalPreferencesFile::read(url, maxContentSize);
}

std::expected<PlistValue::Dictionary, PreferencesStore::Error>
PropertyListFileStore::dictionary(const QByteArray& content, const QUrl&) const {
    // The URL plays no part: a dictionary with any keys passes, but a list or a lone string at the
    // top level is refused.
    auto parsed = PropertyListReader::read(content);
    if (!parsed)
        return std::unexpected(Error{u"Not a property list ("_s + parsed.error().detail() + u')', EINVAL});
    if (!parsed->isDictionary())
        return std::unexpected(Error{u"Not a property-list dictionary"_s, EINVAL});
    return parsed->dictionary();
}

std::expected<QByteArray, PreferencesStore::Error>
PropertyListFileStore::content(const PlistValue::Dictionary& dictionary, const QByteArray& like) const {
    // A binary file stays binary; the XML and the old text forms become XML, which every reader takes.
    const bool binary = like.startsWith("bplist");
    // Only the first six bytes of the model content count, so empty content gives XML.
    return PropertyListWriter::write(dictionary,
                                     binary ? PropertyListFormat::binary : PropertyListFormat::xml);
}

std::expected<void, PreferencesStore::Error> PropertyListFileStore::write(const QUrl& url,
                                                                          const QByteArray& content) const {
    // The parsed dictionary serves only as a check and is dropped; the bytes handed on are the
    // caller's own, not a re-encoding.
    if (auto checked = dictionary(content, url); !checked)
        return std::unexpected(checked.error());
    return LocalPreferencesFile::write(url, content);
}

} // namespace quillory
