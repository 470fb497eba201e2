#include "core/platform/PlistUserDefaults.h"

#include "core/platform/ProgramBundle.h"
#include "core/platform/PropertyListReader.h"
#include "core/platform/PropertyListWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>

using namespace Qt::StringLiterals;

namespace quillory {

PlistUserDefaults::PlistUserDefaults(QString filePath) : m_filePath(std::move(filePath)) {}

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

void PlistUserDefaults::setValue(const QString& key, PlistValue value) {
    QDir().mkpath(QFileInfo(m_filePath).path());
    // Two processes setting different keys at once must not lose either write.
    QLockFile lock(m_filePath + u".lock"_s);
    lock.lock();
    const auto stored = PropertyListReader::readFile(m_filePath);
    // A damaged file is replaced, as the platform's defaults would do.
    PlistValue::Dictionary contents = stored && stored->isDictionary() ? stored->dictionary() : PlistValue::Dictionary();
    contents[key] = std::move(value);
    (void)PropertyListWriter::writeFile(m_filePath, contents, PropertyListFormat::xml);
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

void PlistUserDefaults::setUrl(const QString& key, const QUrl& url) {
    setValue(key, url.toString(QUrl::FullyEncoded));
}

bool PlistUserDefaults::boolean(const QString& key) const {
    const std::optional<PlistValue> stored = value(key);
    if (!stored)
        return false;
    switch (stored->type()) {
    case PlistValue::Type::Boolean: return stored->boolean();
    case PlistValue::Type::Integer: return stored->integer().bits != 0;
    case PlistValue::Type::Real: return stored->real() != 0;
    case PlistValue::Type::String: {
        const QString text = stored->string().trimmed().toLower();
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return text == u"yes"_s || text == u"true"_s || (isNumber && number != 0);
    }
    default: return false;
    }
}

void PlistUserDefaults::setBoolean(const QString& key, bool value) {
    setValue(key, value);
}

std::optional<QString> PlistUserDefaults::string(const QString& key) const {
    const std::optional<PlistValue> stored = value(key);
    if (!stored || !stored->isString())
        return std::nullopt;
    return stored->string();
}

void PlistUserDefaults::setString(const QString& key, const QString& value) {
    setValue(key, value);
}

} // namespace quillory
