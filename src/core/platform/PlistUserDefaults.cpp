#include "core/platform/PlistUserDefaults.h"

#include "core/platform/ConfinedFolder.h"
#include "core/platform/FileChangeWatcher.h"
#include "core/platform/ProgramBundle.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// A settings file that is a link (a dotfiles setup) stays one: the file it points to is the one written.
QString writtenPath(const QString& path) {
    QString current = path;
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo info(current);
        if (!info.isSymLink())
            break;
        current = info.symLinkTarget();
    }
    return current;
}

} // namespace

PlistUserDefaults::PlistUserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

std::unique_ptr<ObservationToken> PlistUserDefaults::observeChanges(std::function<void()> changed) {
    // A settings file that is a link is written where it points, so that is the file that changes.
    return std::make_unique<FileChangeWatcher>(writtenPath(m_filePath), std::move(changed));
}

QString PlistUserDefaults::standardFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG: a relative path is invalid and must be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + u"/.config"_s;
    return QDir::cleanPath(base) + u"/Quillory/"_s + ProgramBundle::identifier() + u".plist"_s;
}

std::optional<PlistValue> PlistUserDefaults::value(const QString& key) const {
    const auto contents = PropertyListReader::readDictionaryFile(m_filePath, {key});
    if (!contents)
        return std::nullopt;
    const auto entry = contents->find(key);
    if (entry == contents->end())
        return std::nullopt;
    return entry->second;
}

std::expected<void, UserDefaults::Error> PlistUserDefaults::setValue(const QString& key, PlistValue value) {
    return change(
        key, [&value](const std::optional<PlistValue>&) -> std::expected<std::optional<PlistValue>, Error> {
            return std::move(value);
        });
}

std::expected<void, UserDefaults::Error> PlistUserDefaults::change(const QString& key, const Change& change) {
    const QString path = writtenPath(m_filePath);
    const QFileInfo file(path);
    const auto folder = ConfinedFolder::openCreating(file.path());
    if (!folder)
        return std::unexpected(Error{u"Cannot save the settings: "_s + folder.error().description});
    // Two processes setting different keys at once must not lose either write. Without a lock (its folder
    // cannot take one) the write still goes ahead, and its own failure is the one to report.
    QLockFile lock(m_filePath + u".lock"_s);
    (void)lock.lock();
    PlistValue::Dictionary contents;
    const QString name = file.fileName();
    // A file that exists but cannot be read as a dictionary is not replaced: it may hold the only copy of the
    // destination, and the user can mend it.
    const auto kept = [&](const QString& reason) {
        return std::unexpected(Error{u"The settings file "_s + path + u' ' + reason +
                                     u"; it was left as it is and nothing was changed."_s});
    };
    switch (folder->kind(name)) {
    case ConfinedFolder::Kind::absent:
        break;
    case ConfinedFolder::Kind::file: {
        const auto stored = PropertyListReader::readFile(path);
        if (!stored && stored.error().reason == PropertyListReadError::fileUnreadable)
            return kept(u"cannot be read"_s);
        if (!stored || !stored->isDictionary())
            return kept(u"is not a property-list dictionary"_s);
        contents = stored->dictionary();
        break;
    }
    default:
        return kept(u"is not a regular file"_s);
    }
    const auto stored = contents.find(key);
    auto changed =
        change(stored == contents.end() ? std::nullopt : std::optional<PlistValue>(stored->second));
    if (!changed)
        return std::unexpected(changed.error());
    if (*changed)
        contents.insert_or_assign(key, std::move(**changed));
    else
        contents.erase(key);
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0666, true};
    if (auto written =
            folder->writeFile(name, PropertyListWriter::write(contents, PropertyListFormat::xml), options);
        !written)
        return std::unexpected(Error{u"Cannot save the settings: "_s + written.error().description});
    return {};
}

std::optional<QUrl> PlistUserDefaults::url(const QString& key) const {
    const std::optional<PlistValue> stored = value(key);
    if (!stored || !stored->isString())
        return std::nullopt;
    const QString& text = stored->string();
    // Like the platform's URL accessor, a path stored as text reads as a file URL.
    if (text.startsWith(u'/'))
        return QUrl::fromLocalFile(text);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::expected<void, UserDefaults::Error> PlistUserDefaults::setUrl(const QString& key, const QUrl& url) {
    return setValue(key, url.toString(QUrl::FullyEncoded));
}

bool PlistUserDefaults::boolean(const QString& key) const {
    const std::optional<PlistValue> stored = value(key);
    if (!stored)
        return false;
    switch (stored->type()) {
    case PlistValue::Type::Boolean:
        return stored->boolean();
    case PlistValue::Type::Integer:
        return stored->integer().bits != 0;
    case PlistValue::Type::Real:
        return stored->real() != 0;
    case PlistValue::Type::String: {
        const QString text = stored->string().trimmed().toLower();
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return text == u"yes"_s || text == u"true"_s || (isNumber && number != 0);
    }
    default:
        return false;
    }
}

std::expected<void, UserDefaults::Error> PlistUserDefaults::setBoolean(const QString& key, bool value) {
    return setValue(key, value);
}

std::optional<QString> PlistUserDefaults::string(const QString& key) const {
    const std::optional<PlistValue> stored = value(key);
    if (!stored || !stored->isString())
        return std::nullopt;
    return stored->string();
}

std::expected<void, UserDefaults::Error> PlistUserDefaults::setString(const QString& key,
                                                                      const QString& value) {
    return setValue(key, value);
}

} // namespace quillory
