/*
 * Works out what an incoming preferences file does to the local one and packages that for the
 * apply. The private decide() first builds the plain replacement with the excluded keys kept, then
 * merges it over the known bases, and falls back to the replacement when there is nothing to merge
 * with. prepare() stores the decision in the object and hands out callbacks for the history copy
 * and the new base. notice() and logLine() only read that stored decision, so they speak of the
 * last prepare() that succeeded.
 */
#include "core/controllers/PendingMerge.h"

#include "core/controllers/MergeBase.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/controllers/ReplacementContent.h"
#include "core/models/DictionaryMerge.h"
#include "core/platform/Log.h"

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Path parts are joined with "/" and paths with ", ": {{"A", "B"}, {"C"}} gives "A/B, C". An empty
// list gives a word instead of an empty string, so that the log line still reads as a sentence.
QString listed(const std::vector<QStringList>& paths) {
    if (paths.empty())
        return u"nothing"_s;
    QStringList names;
    for (const QStringList& path : paths)
        names.append(path.join(u'/'));
    return names.join(u", "_s);
}

} // namespace

// The history and the bases stay borrowed pointers. Both must outlive this object and also the
// callbacks prepare() hands out, which hold them on their own.
PendingMerge::PendingMerge(Dependencies dependencies) : m_dependencies(std::move(dependencies)) {}

// All or nothing: one content that no longer reads empties the whole list, and decide() then
// treats the exchange as a first one.
std::vector<PlistValue::Dictionary> PendingMerge::baseDictionaries() const {
    std::vector<PlistValue::Dictionary> dictionaries;
    if (!m_dependencies.bases)
        return dictionaries;
    const MergeBase::Contents contents = m_dependencies.bases->contents(m_dependencies.identifier);
    // Pointers into `contents`, which stays alive and unchanged until the loop below is done.
    std::vector<const QByteArray*> all;
    if (contents.received)
        all.push_back(&*contents.received);
    for (const QByteArray& pushed : contents.pushed)
        all.push_back(&pushed);
    const Preferences& preferences = m_dependencies.application.preferences();
    for (const QByteArray* content : all) {
        auto dictionary = preferences.store().dictionary(*content, preferences.url());
        if (!dictionary) {
            // The application no longer takes what it took then (a schema changed): no common ground.
            const QString path = m_dependencies.bases->pathOf(m_dependencies.identifier);
            Log::writeOnce(Log::sync(), path,
                           u"Ignored the merge base "_s + path + u": "_s + dictionary.error().description);
            return {};
        }
        dictionaries.push_back(std::move(*dictionary));
    }
    return dictionaries;
}

std::expected<PendingMerge::Decision, PendingMerge::Error>
PendingMerge::decide(const std::optional<QByteArray>& local, const QByteArray& incoming) const {
    return decide(local, incoming, nullptr);
}

std::expected<PendingMerge::Decision, PendingMerge::Error>
PendingMerge::decide(const std::optional<QByteArray>& local, const QByteArray& incoming,
                     const PlistValue::Dictionary* incomingPreferences) const {
    const Preferences& preferences = m_dependencies.application.preferences();
    // Each content is read as a dictionary once.
    std::optional<PlistValue::Dictionary> localPreferences;
    // A local content that does not read is no error here, unlike an incoming one: it leaves the
    // optional empty, and the incoming content goes in unmerged.
    if (local) {
        if (auto read = preferences.store().dictionary(*local, preferences.url()))
            localPreferences = std::move(*read);
    }
    // Noted before the dictionary is moved into ReplacementContent::of(); localPreferences is not
    // to be looked at after that.
    const bool localReads = localPreferences.has_value();
    std::optional<PlistValue::Dictionary> readIncoming;
    // prepare() passes the dictionary it was given, the public decide() passes none. What is read
    // here lives in readIncoming, so the pointer holds to the end of the function.
    if (!incomingPreferences) {
        auto read = preferences.store().dictionary(incoming, preferences.url());
        if (!read)
            return std::unexpected(read.error());
        readIncoming = std::move(*read);
        incomingPreferences = &*readIncoming;
    }
    auto replacement = ReplacementContent::of(m_dependencies.application, m_dependencies.excluded, local,
                                              std::move(localPreferences), incoming, *incomingPreferences);
    if (!replacement)
        return std::unexpected(replacement.error());
    Decision decision;
    decision.reason = u"applied from "_s + m_dependencies.sender;
    // What comes in, the excluded keys kept: the whole decision when nothing can be merged.
    const auto asItCame = [&](Decision decided) {
        decided.content = replacement->content;
        decided.result = decided.content ? replacement->result : replacement->local;
        if (!decided.content)
            decided.outcome = Outcome::onlyExcludedDiffer;
        return decided;
    };
    // A local file that is missing, damaged or of another kind has nothing to merge; no base yet is the first
    // exchange.
    if (!localReads)
        return asItCame(std::move(decision));
    const std::vector<PlistValue::Dictionary> bases = baseDictionaries();
    if (bases.empty())
        return asItCame(std::move(decision));

    std::vector<const PlistValue::Dictionary*> pointers;
    for (const PlistValue::Dictionary& base : bases)
        pointers.push_back(&base);
    const ExcludedKeys& excluded = m_dependencies.excluded;
    DictionaryMerge::Result result =
        DictionaryMerge::mergeOver(pointers, replacement->local, replacement->incoming,
                                   [&excluded](const QStringList& path) { return excluded.excludes(path); });
    decision.kept = std::move(result.kept);
    decision.replaced = std::move(result.replaced);
    // One list with an entry is enough: no change kept but one replaced is still called a merge in
    // the history.
    if (!decision.replaced.empty() || !decision.kept.empty())
        decision.reason = u"merged with "_s + m_dependencies.sender;
    // Compared before the local content, so this branch wins when the merge equals both. Going
    // through asItCame() uses the replacement's own bytes instead of writing the dictionary out
    // anew.
    if (result.merged == replacement->result) {
        // Nothing of this computer's survives: the file goes in as it came.
        decision.outcome = decision.replaced.empty() ? Outcome::replaced : Outcome::merged;
        return asItCame(std::move(decision));
    }
    // No content is set, so nothing is written and prepare() asks for no history copy; the
    // incoming content is still staged as the new base.
    if (result.merged == replacement->local) {
        decision.outcome = Outcome::keptLocal;
        decision.result = std::move(result.merged);
        return decision;
    }
    // `local` can be dereferenced: without a readable local content the function has returned
    // above.
    auto content = preferences.store().content(result.merged, *local);
    if (!content) {
        Log::write(Log::sync(), u"🍫 Could not merge with "_s + m_dependencies.sender + u": "_s +
                                    content.error().description +
                                    u"; the file from there replaces this one"_s);
        // A fresh decision, because the old one already lists kept and replaced keys and gives a
        // merge as its reason, none of which holds for a plain replacement.
        Decision plain;
        plain.reason = u"applied from "_s + m_dependencies.sender;
        return asItCame(std::move(plain));
    }
    decision.outcome = Outcome::merged;
    decision.content = std::move(*content);
    decision.result = std::move(result.merged);
    return decision;
}

// When decide() fails, the function returns before touching a member, so decision() and kept()
// still answer for the prepare() before.
std::expected<PendingFile::Prepared, PendingMerge::Error>
PendingMerge::prepare(const std::optional<QByteArray>& local, const QByteArray& incoming,
                      const PlistValue::Dictionary& incomingPreferences) {
    auto decision = decide(local, incoming, &incomingPreferences);
    if (!decision)
        return std::unexpected(decision.error());
    m_decision = std::move(*decision);
    // Only the callback below sets it again, so a copy from an earlier apply is not taken for this
    // one's.
    m_kept.reset();
    PendingFile::Prepared prepared{m_decision.content, std::nullopt, {}, {}};
    // A copy is asked for only when bytes would be lost: there is a local file, something replaces
    // it, and the two differ. The callback writes to this object, which must stay alive and in
    // place until the apply is over.
    if (m_dependencies.history && local && m_decision.content && *local != *m_decision.content)
        prepared.keep = PendingFile::Prepared::Keep{
            m_dependencies.history, m_dependencies.identifier, *local, m_decision.reason,
            // The group that applies the file tells which version holds the local content.
            [this](const HistoryVersion& version) { m_kept = version; }};
    if (const MergeBase* bases = m_dependencies.bases) {
        // What came in is the base from now on. Without it the next file is merged against an older base,
        // which only costs more of it going to the history: said, never a failure of the apply that is done.
        const QString identifier = m_dependencies.identifier;
        const auto failed = [bases, identifier](const Error& error) {
            Log::write(Log::sync(), u"Could not remember the merge base "_s + bases->pathOf(identifier) +
                                        u": "_s + error.description);
        };
        // The content and the identifier are captured by value, as this runs after prepare() has
        // returned. A failure is logged and gives no staged write, so the apply can go on without
        // a record.
        prepared.stageRecord = [bases, identifier, incoming,
                                failed]() -> std::optional<ConfinedFolder::StagedWrite> {
            auto staged = bases->stageReceived(identifier, incoming);
            if (!staged) {
                failed(staged.error());
                return std::nullopt;
            }
            return std::move(*staged);
        };
        prepared.recordFailed = failed;
    }
    return prepared;
}

// The outcome is not looked at, so the caller chooses when this text fits. With three changes kept
// and none replaced it ends at "3 of your changes kept".
QString PendingMerge::notice() const {
    QString text = u"Merged with "_s + m_dependencies.sender + u"; "_s +
                   QString::number(m_decision.kept.size()) + u" of your changes kept"_s;
    if (!m_decision.replaced.empty())
        text += u", "_s + QString::number(m_decision.replaced.size()) + u" replaced (in History)"_s;
    return text;
}

QString PendingMerge::logLine() const {
    const QString bundleName = m_dependencies.application.propertyList().bundleName();
    // Without a default branch the compiler can warn when an outcome is added and not handled
    // here; a plain replacement has no line, which the empty string says.
    switch (m_decision.outcome) {
    case Outcome::replaced:
        return {};
    case Outcome::merged:
        return u"🍫 Merged "_s + bundleName + u" with "_s + m_dependencies.sender + u": kept "_s +
               listed(m_decision.kept) + u"; replaced "_s + listed(m_decision.replaced) +
               u" (in the history)"_s;
    case Outcome::keptLocal:
        return u"🍫 Kept the preferences of "_s + bundleName + u" as they are: the file from "_s +
               m_dependencies.sender + u" brings no change they do not hold"_s;
    case Outcome::onlyExcludedDiffer:
        return u"🍫 Kept "_s + bundleName + u" as it is: only keys excluded on this computer differ"_s;
    }
    return {};
}

} // namespace quillory
