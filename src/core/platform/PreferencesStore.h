#pragma once

#include "core/platform/FileSystem.h"
#include "plist/PlistValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <expected>
#include <optional>

namespace quillory {

// How one kind of preferences is read, carried through the destination and written back. The catalogue
// chooses the store of each application once; everything after it asks the store, never the kind. Stores
// keep no state between calls and may be used from any thread.
class PreferencesStore {
public:
    using Error = FileSystem::Error;

    // Far above any application's preferences; bigger content is refused before it is read.
    static constexpr qint64 maxContentSize = qint64{16} << 20;

    virtual ~PreferencesStore() = default;

    // The short name of the kind, for people and scripts: "plist", "gsettings" or "kconfig".
    virtual QString kindName() const = 0;
    // What the location is, for a label before it: "Property list", "GSettings", "KConfig file".
    virtual QString locationTitle() const = 0;
    // Where the preferences are, as a person reads it: a path, or dconf:/org/example/.
    virtual QString location(const QUrl& url) const = 0;
    // Whether the preferences are one local file that travels byte for byte.
    virtual bool isFile() const = 0;
    // Whether content is applied while the application runs, which sees it at once: it is never quit for it.
    virtual bool appliesInPlace() const = 0;

    // The content as it travels through the destination.
    virtual std::expected<QByteArray, Error> read(const QUrl& url) const = 0;
    // The content as a dictionary, for comparing two versions; an error when it is not content of this kind
    // that could be applied at `url` (a key or a type the application does not know).
    virtual std::expected<PlistValue::Dictionary, Error> dictionary(const QByteArray& content,
                                                                    const QUrl& url) const = 0;
    // Content of this kind that holds `dictionary`, in the form of `like` where the kind has more than one (a
    // binary property list stays binary): what a merge of two versions writes. An error when the dictionary
    // cannot be written as content of this kind.
    virtual std::expected<QByteArray, Error> content(const PlistValue::Dictionary& dictionary,
                                                     const QByteArray& like) const = 0;
    // Replaces the preferences at `url` with `content`, all or nothing; checked with dictionary() first.
    virtual std::expected<void, Error> write(const QUrl& url, const QByteArray& content) const = 0;
    // When the preferences last changed, when the store can tell.
    virtual std::optional<QDateTime> modificationDate(const QUrl& url) const;
};

} // namespace quillory
