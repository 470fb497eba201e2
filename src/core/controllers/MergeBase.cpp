/*
 * Keeps one property list per application with the contents a later merge can weigh changes
 * against, each stored beside its hash. Both ways of remembering end in stage(), which checks the
 * identifier and sizes, encodes the entry and writes it under a temporary name; write() then
 * commits it, while stageReceived() leaves the commit to its caller. Received content starts the
 * entry afresh, whereas a push first reads the entry back through contents() and adds to it.
 * Reading checks every content against its hash and yields either the whole entry or nothing, so
 * callers never see half of one. The only state that changes in the object is the time of the last
 * sweep, an atomic.
 */
#include "core/controllers/MergeBase.h"

#include "core/controllers/PreferencesHistory.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Log.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QDateTime>
#include <QFileInfo>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Each hash lies under its content's key plus the suffix: "Received" goes with "ReceivedSHA256".
// For pushes both keys hold arrays, matched by index.
const QString receivedKey = u"Received"_s;
const QString pushedKey = u"Pushed"_s;
const QString hashSuffix = u"SHA256"_s;
// The content received and the pushes, and what they are held in, far less than another content.
constexpr qint64 maxFileSize = 2 * MergeBase::maxContentSize + (qint64{64} << 10);
constexpr unsigned int privateFolder = 0700;
constexpr unsigned int privateFile = 0600;

QString fileNameOf(const QString& identifier) {
    return identifier + u".plist"_s;
}

// The Bases folder below the data home, which is the user's, links and all; below it nothing is followed.
std::expected<ConfinedFolder, FileSystem::Error> basesFolder(const QString& root, bool create) {
    // Splits the root from its end: for "/data/Quillory/Bases" the folder opened by path is
    // "/data", and "Quillory/Bases" is then reached through its handle. Without `create` nothing
    // is made on disk, so a mere read leaves no empty folders behind.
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
    // The empty list drops the earlier pushes: they came before this content and are no longer
    // bases.
    return write(identifier, {content, {}});
}

// Reads the entry, appends and writes it all back. An entry that contents() ignored counts as
// empty, so the new push then replaces it.
std::expected<void, MergeBase::Error> MergeBase::rememberPushed(const QString& identifier,
                                                                const QByteArray& content) const {
    Contents contents = this->contents(identifier);
    // Only the newest push is compared: A after A writes nothing, but A after B is kept again,
    // since order matters.
    if (!contents.pushed.empty() && contents.pushed.back() == content)
        return {};
    contents.pushed.push_back(content);
    qint64 size = 0;
    for (const QByteArray& pushed : contents.pushed)
        size += pushed.size();
    auto oldest = contents.pushed.begin();
    // Drops from the front until the rest fits, stopping at the newest. With a limit of 10, pushes
    // of 5, 4 and 3 add up to 12; dropping the 5 leaves 7, and the loop ends.
    for (; size > maxContentSize && std::next(oldest) != contents.pushed.end(); ++oldest)
        size -= oldest->size();
    contents.pushed.erase(contents.pushed.begin(), oldest);
    return write(identifier, contents);
}

std::expected<ConfinedFolder::StagedWrite, MergeBase::Error>
MergeBase::stageReceived(const QString& identifier, const QByteArray& content) const {
    return stage(identifier, {content, {}});
}

std::expected<void, MergeBase::Error> MergeBase::write(const QString& identifier,
                                                       const Contents& contents) const {
    auto staged = stage(identifier, contents);
    if (!staged)
        return std::unexpected(staged.error());
    ConfinedFolder::StagedWrite* const writes[] = {&*staged};
    // The commit reports one result per write, in a list; with a single write the front is the
    // whole answer.
    const auto written = ConfinedFolder::commit(writes);
    if (!written.front())
        return std::unexpected(written.front().error());
    return {};
}

std::expected<ConfinedFolder::StagedWrite, MergeBase::Error>
MergeBase::stage(const QString& identifier, const Contents& contents) const {
    // The identifier becomes a file name, so it is checked before anything on disk is touched.
    if (!PreferencesHistory::isValidIdentifier(identifier))
        return std::unexpected(Error{u"Refused the identifier "_s + identifier, EINVAL});
    // The limit here is for each push alone; rememberPushed() bounds their sum. A newest push over
    // the limit survives the trimming there and is refused here, leaving the file in place as it
    // was.
    for (const QByteArray& pushed : contents.pushed) {
        if (pushed.size() > maxContentSize)
            return std::unexpected(
                Error{u"Too big to remember ("_s + QString::number(pushed.size()) + u" bytes)"_s, EFBIG});
    }
    if (contents.received && contents.received->size() > maxContentSize)
        return std::unexpected(Error{
            u"Too big to remember ("_s + QString::number(contents.received->size()) + u" bytes)"_s, EFBIG});
    PlistValue::Dictionary entry;
    // Content that is present but empty is still stored; only an unset one leaves out its keys.
    if (contents.received) {
        entry.emplace(receivedKey, *contents.received);
        entry.emplace(receivedKey + hashSuffix, PreferencesHistory::hashOf(*contents.received));
    }
    if (!contents.pushed.empty()) {
        PlistValue::Array pushed;
        PlistValue::Array hashes;
        for (const QByteArray& content : contents.pushed) {
            pushed.emplace_back(content);
            hashes.emplace_back(PreferencesHistory::hashOf(content));
        }
        entry.emplace(pushedKey, std::move(pushed));
        entry.emplace(pushedKey + hashSuffix, std::move(hashes));
    }
    const auto folder = basesFolder(m_root, true);
    if (!folder)
        return std::unexpected(folder.error());
    // What a write that was killed midway left, looked for once in a while: only what is older than an hour
    // goes anyway.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 swept = m_sweptAt.load();
    constexpr qint64 sweepInterval =
        std::chrono::duration_cast<std::chrono::milliseconds>(ConfinedFolder::staleTemporaryAge).count() / 4;
    // An hour's age gives a sweep every 15 minutes at most. Zero means none has run yet, and a
    // time before the last sweep means the clock was set back, which would otherwise put off
    // sweeping until it caught up. The exchange lets just one of several threads that read the
    // same value sweep. A failed sweep does not stop the write.
    if ((swept == 0 || now - swept >= sweepInterval || now < swept) &&
        m_sweptAt.compare_exchange_strong(swept, now))
        (void)folder->removeStaleTemporaries(ConfinedFolder::staleTemporaryAge);
    // Whatever is under the name is replaced, a link itself included, never what it points to.
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, privateFile,
                                               true};
    return folder->stageFile(fileNameOf(identifier),
                             PropertyListWriter::write(entry, PropertyListFormat::binary), options);
}

MergeBase::Contents MergeBase::contents(const QString& identifier) const {
    if (!PreferencesHistory::isValidIdentifier(identifier))
        return {};
    // A folder that cannot be opened, as before the first write, means no bases and is not logged.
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
    // The file can vanish after its kind was looked up; that counts as absent, not as damage.
    const auto data = folder->readFile(name, maxFileSize);
    if (!data)
        return data.error().code == ENOENT ? Contents{} : ignored(data.error().description);
    const auto dictionary = PropertyListReader::readDictionary(
        *data, {receivedKey, receivedKey + hashSuffix, pushedKey, pushedKey + hashSuffix});
    if (!dictionary)
        return ignored(u"damaged"_s);
    // Takes null for either part, so a content without its hash, or a hash without its content,
    // fails like a mismatch.
    const auto whole = [](const PlistValue* content, const PlistValue* hash) {
        return content && hash && content->type() == PlistValue::Type::Data && hash->isString() &&
               content->data().size() <= maxContentSize &&
               PreferencesHistory::hashOf(content->data()) == hash->string();
    };
    const auto find = [&](const QString& key) -> const PlistValue* {
        const auto found = dictionary->find(key);
        return found == dictionary->end() ? nullptr : &found->second;
    };
    Contents contents;
    const PlistValue* received = find(receivedKey);
    const PlistValue* receivedHash = find(receivedKey + hashSuffix);
    if (received || receivedHash) {
        if (!whole(received, receivedHash))
            return ignored(u"damaged"_s);
        contents.received = received->data();
    }
    const PlistValue* pushed = find(pushedKey);
    const PlistValue* pushedHashes = find(pushedKey + hashSuffix);
    if (pushed || pushedHashes) {
        // Equal lengths must be certain before the loop, which uses one index for both arrays.
        if (!pushed || !pushedHashes || !pushed->isArray() || !pushedHashes->isArray() ||
            pushed->array().size() != pushedHashes->array().size())
            return ignored(u"damaged"_s);
        for (std::size_t index = 0; index < pushed->array().size(); ++index) {
            // One bad push discards the whole entry, the received content included.
            if (!whole(&pushed->array()[index], &pushedHashes->array()[index]))
                return ignored(u"damaged"_s);
            contents.pushed.push_back(pushed->array()[index].data());
        }
    }
    // Reached when none of the keys is there or both arrays are empty; stage() is never asked to
    // write such an entry.
    if (contents.isEmpty())
        return ignored(u"damaged"_s);
    return contents;
}

} // namespace quillory
