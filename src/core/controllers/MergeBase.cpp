#include "core/controllers/MergeBase.h"

#include "core/controllers/PreferencesHistory.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Log.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString receivedKey = u"Received"_s;
const QString pushedKey = u"Pushed"_s;
const QString hashSuffix = u"SHA256"_s;
// What a file holds beside the two contents, far less than this.
constexpr qint64 entryOverhead = qint64{4} << 10;
constexpr unsigned int privateFolder = 0700;
constexpr unsigned int privateFile = 0600;

QString hashOf(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

QString fileNameOf(const QString& identifier) {
    return identifier + u".plist"_s;
}

// The Bases folder below the data home, which is the user's, links and all; below it nothing is followed.
std::expected<ConfinedFolder, FileSystem::Error> basesFolder(const QString& root, bool create) {
    const QFileInfo bases(root);
    const QFileInfo quillory(bases.path());
    auto home =
        create ? ConfinedFolder::openCreating(quillory.path()) : ConfinedFolder::open(quillory.path());
    if (!home)
        return home;
    const QString relative = quillory.fileName() + u'/' + bases.fileName();
    return create ? home->createFolderIfNeeded(relative, privateFolder) : home->folder(relative);
}

} // namespace

MergeBase::MergeBase(QString root) : m_root(std::move(root)) {}

QString MergeBase::rootIn(const QString& dataHome) {
    return dataHome + u"/Quillory/Bases"_s;
}

QString MergeBase::pathOf(const QString& identifier) const {
    return m_root + u'/' + fileNameOf(identifier);
}

std::expected<void, MergeBase::Error> MergeBase::rememberReceived(const QString& identifier,
                                                                  const QByteArray& content) const {
    return write(identifier, {content, std::nullopt});
}

std::expected<void, MergeBase::Error> MergeBase::rememberPushed(const QString& identifier,
                                                                const QByteArray& content) const {
    return write(identifier, {contents(identifier).received, content});
}

std::expected<void, MergeBase::Error> MergeBase::write(const QString& identifier,
                                                       const Contents& contents) const {
    if (!PreferencesHistory::isValidIdentifier(identifier))
        return std::unexpected(Error{u"Refused the identifier "_s + identifier, EINVAL});
    PlistValue::Dictionary entry;
    for (const auto& [key, content] :
         {std::pair{receivedKey, &contents.received}, std::pair{pushedKey, &contents.pushed}}) {
        if (!*content)
            continue;
        if ((*content)->size() > maxContentSize)
            return std::unexpected(Error{
                u"Too big to remember ("_s + QString::number((*content)->size()) + u" bytes)"_s, EFBIG});
        entry.emplace(key, **content);
        entry.emplace(key + hashSuffix, hashOf(**content));
    }
    const auto folder = basesFolder(m_root, true);
    if (!folder)
        return std::unexpected(folder.error());
    // Whatever is under the name is replaced, a link itself included, never what it points to.
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, privateFile,
                                               true};
    if (auto written = folder->writeFile(
            fileNameOf(identifier), PropertyListWriter::write(entry, PropertyListFormat::binary), options);
        !written)
        return std::unexpected(written.error());
    return {};
}

MergeBase::Contents MergeBase::contents(const QString& identifier) const {
    if (!PreferencesHistory::isValidIdentifier(identifier))
        return {};
    const auto folder = basesFolder(m_root, false);
    if (!folder)
        return {};
    const QString name = fileNameOf(identifier);
    const QString path = folder->pathOf(name);
    // Read at every apply: what is wrong with it is said once.
    const auto ignored = [&](const QString& reason) {
        Log::writeOnce(Log::sync(), path, u"Ignored the merge base "_s + path + u": "_s + reason);
        return Contents{};
    };
    const ConfinedFolder::Kind kind = folder->kind(name);
    if (kind == ConfinedFolder::Kind::absent)
        return {};
    if (kind != ConfinedFolder::Kind::file)
        return ignored(FileSystem::reasonOf(ConfinedFolder::refusalOfKind(kind)));
    const auto data = folder->readFile(name, 2 * maxContentSize + entryOverhead);
    if (!data)
        return data.error().code == ENOENT ? Contents{} : ignored(data.error().description);
    const auto dictionary = PropertyListReader::readDictionary(
        *data, {receivedKey, receivedKey + hashSuffix, pushedKey, pushedKey + hashSuffix});
    if (!dictionary)
        return ignored(u"damaged"_s);
    Contents contents;
    for (const auto& [key, content] :
         {std::pair{receivedKey, &contents.received}, std::pair{pushedKey, &contents.pushed}}) {
        const auto stored = dictionary->find(key);
        const auto hash = PlistValue::stringEntry(*dictionary, key + hashSuffix);
        if (stored == dictionary->end() && !hash)
            continue;
        if (stored == dictionary->end() || !hash || stored->second.type() != PlistValue::Type::Data ||
            stored->second.data().size() > maxContentSize || hashOf(stored->second.data()) != *hash)
            return ignored(u"damaged"_s);
        *content = stored->second.data();
    }
    if (contents.isEmpty())
        return ignored(u"damaged"_s);
    return contents;
}

} // namespace quillory
