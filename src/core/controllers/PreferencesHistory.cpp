/*
 * Keeps earlier contents of preferences files, each version a property list of its own in a folder
 * per identifier. A keep has two halves: stageKeep() checks the content against the newest version
 * and stages the new entry, and finishKeep() takes the result of the commit and prunes. keep()
 * runs both with the commit between them. All reading goes through read(), which accepts an entry
 * only when its name, hash and content agree. The folders are the record; the one state shared in
 * memory is m_checked, a cache of verified entries under its mutex.
 */
#include "core/controllers/PreferencesHistory.h"

#include "core/models/HistoryRetention.h"
#include "core/platform/Log.h"
#include "core/platform/StopPoint.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// These names are the format on disk: with one of them changed, read() would report the entries
// already kept as damaged.
const QString timeKey = u"Time"_s;
const QString reasonKey = u"Reason"_s;
const QString hashKey = u"SHA256"_s;
const QString contentKey = u"Content"_s;
// What an entry holds beside the content, far less than this.
constexpr qint64 entryOverhead = qint64{64} << 10;
// Octal modes that leave access to the owner alone, since the copies hold the same content as the
// user's preferences.
constexpr unsigned int privateFolder = 0700;
constexpr unsigned int privateFile = 0600;

// The time to the millisecond in UTC, then the start of the hash: names sort as the versions were kept.
const QRegularExpression& entryPattern() {
    // Must stay in step with the name stageKeep() builds: 10:15:02.123 becomes 101502123 after the
    // "T". The second group is the first 16 hex digits of the hash, which read() compares with the
    // stored one.
    static const QRegularExpression pattern(u"^([0-9]{8}T[0-9]{9})Z-([0-9a-f]{16})\\.plist$"_s);
    return pattern;
}

// A history folder is read at every apply: each entry that is not ours is reported once.
void reportSkipped(const QString& path, const QString& reason) {
    Log::writeOnce(Log::sync(), path, u"Skipped "_s + path + u" in the history: "_s + reason);
}

} // namespace

// Touches no file; the folders are made at the first keep. The clock may be empty, and now() then
// uses the system's.
PreferencesHistory::PreferencesHistory(QString root, Clock clock)
    : m_root(std::move(root)), m_clock(std::move(clock)) {}

QString PreferencesHistory::rootIn(const QString& dataHome) {
    return dataHome + u"/Quillory/History"_s;
}

// The identifier becomes a folder name below the root, so it has to be a single component; one
// with a leading dot, such as ".name", is refused too.
bool PreferencesHistory::isValidIdentifier(const QString& identifier) {
    return FileSystem::isSinglePathComponent(identifier) && !identifier.startsWith(u'.');
}

// 64 lowercase hex digits. The case matters: entryPattern() takes only a to f in lowercase, and
// hashes are compared as strings.
QString PreferencesHistory::hashOf(const QByteArray& content) {
    return QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
}

// The file name stands in for a bundle identifier that cannot name a folder. It is not checked
// here; folder() refuses it if it does not fit either.
QString PreferencesHistory::identifierFor(const Application& application) {
    const QString& identifier = application.propertyList().bundleIdentifier();
    return isValidIdentifier(identifier) ? identifier : application.preferences().fileName();
}

QDateTime PreferencesHistory::now() const {
    // Converted whatever zone the clock answers in, because the entry names end in "Z" and sort by
    // time only when all are in UTC.
    return (m_clock ? m_clock() : QDateTime::currentDateTimeUtc()).toTimeZone(QTimeZone::utc());
}

// With the root /d/Quillory/History, the folder opened first is /d, and
// Quillory/History/<identifier> is then reached from it. Without `create` a missing folder is an
// error with ENOENT and nothing is made, so that looking at a history leaves no empty folders
// behind.
std::expected<ConfinedFolder, PreferencesHistory::Error> PreferencesHistory::folder(const QString& identifier,
                                                                                    bool create) const {
    if (!isValidIdentifier(identifier))
        return std::unexpected(Error{u"Refused the identifier "_s + identifier, EINVAL});
    // The data home is the user's, links and all; below it nothing is followed.
    const QFileInfo root(m_root);
    const QFileInfo quillory(root.path());
    auto home =
        create ? ConfinedFolder::openCreating(quillory.path()) : ConfinedFolder::open(quillory.path());
    if (!home)
        return home;
    const QString relative = quillory.fileName() + u'/' + root.fileName() + u'/' + identifier;
    return create ? home->createFolderIfNeeded(relative, privateFolder) : home->folder(relative);
}

// Gives nothing for an entry that fails a check and logs why, so one bad file does not hide the
// other versions from list().
std::optional<PreferencesHistory::Entry> PreferencesHistory::read(const ConfinedFolder& folder,
                                                                  const QString& name) const {
    const QRegularExpressionMatch match = entryPattern().match(name);
    if (!match.hasMatch()) {
        reportSkipped(folder.pathOf(name), u"not a version Quillory kept"_s);
        return std::nullopt;
    }
    // The limit is the largest content stageKeep() accepts plus room for the other fields, so a
    // huge file put here is not read into memory whole.
    auto data = folder.readFile(name, maxContentSize + entryOverhead);
    if (!data) {
        reportSkipped(folder.pathOf(name), data.error().description);
        return std::nullopt;
    }
    const auto dictionary =
        PropertyListReader::readDictionary(*data, {timeKey, reasonKey, hashKey, contentKey});
    const auto stringOf = [&](const QString& key) {
        return dictionary ? PlistValue::stringEntry(*dictionary, key) : std::nullopt;
    };
    const auto reason = stringOf(reasonKey);
    const auto hash = stringOf(hashKey);
    // Without a dictionary there is no iterator to take, so a default one fills the place. It must
    // not be compared or dereferenced, which the test below ensures by asking for the dictionary
    // first.
    const auto time = dictionary ? dictionary->find(timeKey) : decltype(dictionary->find(timeKey)){};
    const auto content = dictionary ? dictionary->find(contentKey) : decltype(dictionary->find(contentKey)){};
    // The order counts: each test relies on the ones before it, the types being read only once
    // both iterators are known to point at entries. The hash is computed again from the content,
    // then held against the stored one and against the start in the name, so a changed content or
    // a renamed file shows up.
    if (!dictionary || !reason || !hash || time == dictionary->end() || content == dictionary->end() ||
        time->second.type() != PlistValue::Type::Date || content->second.type() != PlistValue::Type::Data ||
        hashOf(content->second.data()) != *hash || !hash->startsWith(match.captured(2))) {
        reportSkipped(folder.pathOf(name), u"damaged"_s);
        return std::nullopt;
    }
    const QByteArray& bytes = content->second.data();
    HistoryVersion version{name, time->second.date().toDateTime(), *reason, *hash, bytes.size()};
    // A value of the date type can still give no valid time, and both the sorting in list() and
    // the pruning work with it.
    if (!version.time.isValid()) {
        reportSkipped(folder.pathOf(name), u"damaged"_s);
        return std::nullopt;
    }
    return Entry{std::move(version), bytes};
}

std::expected<std::vector<HistoryVersion>, PreferencesHistory::Error>
PreferencesHistory::list(const ConfinedFolder& folder) const {
    const auto entries = folder.entries();
    if (!entries)
        return std::unexpected(entries.error());
    std::vector<HistoryVersion> versions;
    // Backwards, so that the stable sort below leaves versions of equal time in the reverse of the
    // folder's order.
    for (auto entry = entries->rbegin(); entry != entries->rend(); ++entry) {
        if (entry->kind != ConfinedFolder::Kind::file) {
            reportSkipped(folder.pathOf(entry->name),
                          FileSystem::reasonOf(ConfinedFolder::refusalOfKind(entry->kind)));
            continue;
        }
        // Only a name of ours is looked at, as read() does.
        const QString key = folder.pathOf(entry->name);
        // No stamp for a foreign name: the entry then passes by the cache and read() reports it.
        const std::optional<ConfinedFolder::Stamp> stamp =
            entryPattern().match(entry->name).hasMatch() ? folder.stamp(entry->name) : std::nullopt;
        if (stamp) {
            // Held for the lookup only and released before the file is read, so a slow read does
            // not block other threads. Two of them may then read the same entry, and the later
            // insert stands.
            const std::lock_guard lock(m_checkedMutex);
            if (const auto checked = m_checked.constFind(key);
                checked != m_checked.constEnd() && checked->stamp == *stamp) {
                versions.push_back(checked->version);
                continue;
            }
        }
        auto read = this->read(folder, entry->name);
        // Rejected entries are not remembered: the next listing reads them again, so one that has
        // been restored comes back.
        if (!read)
            continue;
        // The stamp taken before the read: a change while it was read moves it, and the next listing reads
        // the entry again.
        if (stamp) {
            // Only the description is cached, not the bytes, which keeps the memory small however
            // big the contents are; content() reads the file again.
            const std::lock_guard lock(m_checkedMutex);
            m_checked.insert(key, Checked{*stamp, read->version});
        }
        versions.push_back(std::move(read->version));
    }
    // Newest first by the time each says; the names break ties.
    std::ranges::stable_sort(versions, [](const HistoryVersion& left, const HistoryVersion& right) {
        return left.time > right.time;
    });
    return versions;
}

// A folder that is not there means nothing was kept yet, so it gives an empty list; other failures
// are passed on.
std::expected<std::vector<HistoryVersion>, PreferencesHistory::Error>
PreferencesHistory::versions(const QString& identifier) const {
    const auto opened = folder(identifier, false);
    if (!opened) {
        if (opened.error().code == ENOENT)
            return std::vector<HistoryVersion>();
        return std::unexpected(opened.error());
    }
    return list(*opened);
}

// Goes past the cache and checks the file anew. The hash must also be the one the caller saw in
// its listing, so a name that now holds something else is not handed out as that version. Here a
// missing folder is an error, unlike in versions().
std::expected<QByteArray, PreferencesHistory::Error>
PreferencesHistory::content(const QString& identifier, const HistoryVersion& version) const {
    const auto opened = folder(identifier, false);
    if (!opened)
        return std::unexpected(opened.error());
    auto entry = read(*opened, version.name);
    if (!entry || entry->version.hash != version.hash)
        return std::unexpected(
            Error{u"The version "_s + opened->pathOf(version.name) + u" is gone or damaged"_s, ENOENT});
    return std::move(entry->content);
}

// A missing Quillory or History folder means no history yet and gives an empty list. The folders
// found are not opened, so an identifier may be listed that has no version left.
std::expected<QStringList, PreferencesHistory::Error> PreferencesHistory::identifiers() const {
    const auto root = ConfinedFolder::open(QFileInfo(m_root).path());
    if (!root) {
        if (root.error().code == ENOENT)
            return QStringList();
        return std::unexpected(root.error());
    }
    const auto history = root->folder(QFileInfo(m_root).fileName());
    if (!history) {
        if (history.error().code == ENOENT)
            return QStringList();
        return std::unexpected(history.error());
    }
    const auto entries = history->entries();
    if (!entries)
        return std::unexpected(entries.error());
    QStringList identifiers;
    for (const ConfinedFolder::Entry& entry : *entries) {
        if (entry.kind == ConfinedFolder::Kind::folder)
            identifiers.append(entry.name);
        else
            reportSkipped(history->pathOf(entry.name),
                          FileSystem::reasonOf(ConfinedFolder::refusalOfKind(entry.kind)));
    }
    return identifiers;
}

std::expected<HistoryVersion, PreferencesHistory::Error>
PreferencesHistory::keep(const QString& identifier, const QByteArray& content, const QString& reason) const {
    auto staged = stageKeep(identifier, content, reason);
    if (!staged)
        return std::unexpected(staged.error());
    // Nothing was staged because the newest version already holds this content. The result passed
    // is only a filler: finishKeep() returns before reading it.
    if (!staged->write)
        return finishKeep(*staged, ConfinedFolder::WriteResult::alreadyExisted);
    // The commit takes several writes at once; with one in the array, front() is its result.
    ConfinedFolder::StagedWrite* const writes[] = {&*staged->write};
    const auto written = ConfinedFolder::commit(writes).front();
    // Kept only once it is sure to survive a power cut, as the caller replaces what it holds next.
    if (const std::optional<Error>& unflushed = staged->write->unflushed())
        return finishKeep(*staged, std::unexpected(*unflushed));
    return finishKeep(*staged, written);
}

// Writes no entry under its final name yet: that is the commit's work, after which finishKeep()
// has to be called with the result. It does create the folder, though.
std::expected<PreferencesHistory::StagedKeep, PreferencesHistory::Error>
PreferencesHistory::stageKeep(const QString& identifier, const QByteArray& content,
                              const QString& reason) const {
    // The same bound as in read(): a bigger content would be written and then skipped at every
    // listing.
    if (content.size() > maxContentSize)
        return std::unexpected(
            Error{u"Too big to keep a copy of ("_s + QString::number(content.size()) + u" bytes)"_s, EFBIG});
    auto opened = folder(identifier, true);
    if (!opened)
        return std::unexpected(opened.error());
    // What a keep that was killed midway left.
    (void)opened->removeStaleTemporaries(ConfinedFolder::staleTemporaryAge);
    // Needed twice: for the comparison with the newest version here, and for the pruning in
    // finishKeep().
    auto versions = list(*opened);
    if (!versions)
        return std::unexpected(versions.error());
    const QString hash = hashOf(content);
    // Only the newest is compared: A, A keeps one version, while A, B, A keeps three, so the
    // history still shows the way back. For a repeat the first time and reason stay, and the new
    // reason is dropped.
    if (!versions->empty() && versions->front().hash == hash) {
        // Copied out before the vector is moved into the result, which would take the element
        // along.
        HistoryVersion newest = versions->front();
        return StagedKeep{std::move(*opened), std::move(*versions), std::move(newest), std::nullopt};
    }

    // Asked once, so that the name, the stored time and the returned version agree.
    const QDateTime time = now();
    // Two different contents kept in the same millisecond still get names of their own through the
    // hash part.
    const QString name = time.toString(u"yyyyMMdd'T'HHmmsszzz'Z-'"_s) + hash.left(16) + u".plist"_s;
    const PlistValue::Dictionary entry{{timeKey, PlistValue::Date::fromDateTime(time)},
                                       {reasonKey, reason},
                                       {hashKey, hash},
                                       {contentKey, content}};
    // Flushed before it counts: the file it stands for is replaced right after.
    const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::keepExisting, privateFile, true};
    auto written = opened->stageFile(name, PropertyListWriter::write(entry, PropertyListFormat::binary),
                                     options, "kept");
    if (!written)
        return std::unexpected(written.error());
    // The time takes the same way through PlistValue::Date as in read(), so the version returned
    // now matches the one a later listing gives.
    HistoryVersion version{name, PlistValue::Date::fromDateTime(time).toDateTime(), reason, hash,
                           content.size()};
    return StagedKeep{std::move(*opened), std::move(*versions), std::move(version), std::move(*written)};
}

// A failed write is passed on and prunes nothing, so old versions are not given up for one that
// was not kept.
std::expected<HistoryVersion, PreferencesHistory::Error>
PreferencesHistory::finishKeep(StagedKeep& staged,
                               const std::expected<ConfinedFolder::WriteResult, Error>& written) const {
    if (!written)
        return std::unexpected(written.error());
    // No new version came in, so there is nothing to make room for either.
    if (!staged.write)
        return staged.version;
    // The same name holds the same content kept the same millisecond.
    if (*written == ConfinedFolder::WriteResult::written)
        staged.versions.insert(staged.versions.begin(), staged.version);
    // The list dates from before the write, which is why the new version had to be put in front of
    // it: the retention must count that one as well.
    prune(staged.folder, staged.versions);
    return staged.version;
}

void PreferencesHistory::prune(const ConfinedFolder& folder,
                               const std::vector<HistoryVersion>& newestFirst) const {
    // Built in the same order as newestFirst, so that an index from HistoryRetention::expired()
    // fits both lists.
    std::vector<HistoryRetention::Version> kept;
    kept.reserve(newestFirst.size());
    for (const HistoryVersion& version : newestFirst)
        kept.push_back({version.time, version.size});
    for (const std::size_t index : HistoryRetention::expired(kept, now())) {
        // Another run may have pruned it already.
        {
            // Forgotten before the file goes, so the cache does not grow with pruned names. Should
            // the removal fail, the next listing just reads the entry again.
            const std::lock_guard lock(m_checkedMutex);
            m_checked.remove(folder.pathOf(newestFirst[index].name));
        }
        // A failure is logged and not returned: the keep itself has succeeded, and the version is
        // considered again at the next pruning.
        if (auto removed = folder.removeFile(newestFirst[index].name);
            !removed && removed.error().code != ENOENT)
            Log::write(Log::sync(), u"Could not prune the history: "_s + removed.error().description);
    }
}

} // namespace quillory
