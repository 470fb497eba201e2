#include "core/controllers/PendingFileGroup.h"

#include "core/controllers/PendingClaim.h"
#include "core/controllers/PreferencesHistory.h"
#include "core/platform/ParallelLoop.h"
#include "core/platform/StopPoint.h"

#include <QFileInfo>
#include <QHash>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// The pending file waits for the next pass, which prepares it again from the changed content.
FileSystem::Error changedMeanwhile(const PendingFile& file) {
    return {u"The preferences changed here while "_s + file.path() +
                u" was being applied: it waits for the next pass"_s,
            PendingFile::localChangedMeanwhile};
}

} // namespace

// How far one file of the group has got.
struct PendingFileGroup::State {
    const Item* item = nullptr;
    std::optional<PendingClaim> claim;
    // The folder of a file store's preferences file, and the file's name in it.
    std::optional<ConfinedFolder> local;
    QString localName;
    PendingFile::Prepared prepared;
    // What the preparation was made from, looked at again right before the write: an application that
    // writes its preferences meanwhile must not lose that change to a merge of the older content.
    bool checksLocal = false;
    std::optional<ConfinedFolder::Stamp> seen;
    std::optional<QByteArray> storeContent;
    std::optional<PreferencesHistory::StagedKeep> keep;
    std::optional<ConfinedFolder::StagedWrite> write;
    std::expected<void, Error> result;

    // Still on its way: no failure yet.
    bool live() const { return result.has_value(); }

    void fail(Error error) {
        if (claim)
            claim->putBack();
        claim.reset();
        result = std::unexpected(std::move(error));
    }
};

std::vector<std::expected<void, PendingFileGroup::Error>>
PendingFileGroup::apply(const std::vector<Item>& items) {
    std::vector<std::expected<void, Error>> results;
    results.reserve(items.size());
    for (std::size_t first = 0; first < items.size(); first += maxHeld) {
        std::vector<State> states(std::min(maxHeld, items.size() - first));
        for (std::size_t index = 0; index < states.size(); ++index)
            states[index].item = &items[first + index];
        applyHeld(states);
        for (State& state : states)
            results.push_back(std::move(state.result));
    }
    return results;
}

void PendingFileGroup::applyHeld(std::vector<State>& states) {
    // The folders of the preferences files, opened once for the group.
    QHash<QString, std::expected<ConfinedFolder, Error>> folders;
    for (const State& state : states) {
        if (!state.item->file.m_store->isFile())
            continue;
        const QString path = QFileInfo(state.item->preferencesPath).path();
        if (!folders.contains(path))
            folders.insert(path, ConfinedFolder::open(path));
    }
    // Claimed, read and prepared, each file on its own (on several threads where there are cores for them, as
    // separate operations did); nothing local changes yet.
    ParallelLoop::run(states.size(), [&](std::size_t index) {
        State& state = states[index];
        const PendingFile& file = state.item->file;
        if (file.m_store->isFile()) {
            const QFileInfo target(state.item->preferencesPath);
            const std::expected<ConfinedFolder, Error>& opened = *folders.constFind(target.path());
            if (!opened) {
                state.fail(opened.error());
                return;
            }
            state.local = *opened;
            state.localName = target.fileName();
        }
        auto claim = PendingClaim::take(file.m_folder, file.m_name);
        if (!claim) {
            state.fail(claim.error());
            return;
        }
        state.claim = std::move(*claim);
        auto content = file.validContent(state.claim->claimedName());
        if (!content) {
            state.fail(content.error());
            return;
        }
        std::optional<QByteArray> current;
        if (file.m_store->isFile()) {
            const QString& preferencesPath = state.item->preferencesPath;
            // A pending entry that is the preferences file itself (a hard link) must not be removed as
            // consumed.
            const auto pendingIdentity = file.m_folder.identity(state.claim->claimedName());
            if (pendingIdentity && pendingIdentity == FileSystem::identity(preferencesPath)) {
                state.fail(
                    Error{u"Refused "_s + file.path() + u": it is the preferences file itself"_s, EINVAL});
                return;
            }
            // Only a regular file is ours to keep: a link in its place is replaced, never what it points to.
            // Stamped before the read, so that a write in between counts as a change too.
            if (state.item->prepare) {
                state.checksLocal = true;
                state.seen = state.local->stamp(state.localName);
            }
            if (state.seen && state.seen->kind == ConfinedFolder::Kind::file) {
                auto read = state.local->readFile(state.localName, PendingFile::maxLocalSize, *state.seen);
                if (!read) {
                    state.fail(read.error());
                    return;
                }
                current = std::move(*read);
            }
        } else if (state.item->prepare) {
            // The store's current content is what a preparation keeps, as a file's bytes are.
            if (auto read = file.m_store->read(file.m_url))
                current = std::move(*read);
            state.checksLocal = true;
            state.storeContent = current;
        }
        if (!state.item->prepare) {
            state.prepared.content = std::move(content->content);
            return;
        }
        auto prepared = state.item->prepare(current, content->content, content->preferences);
        if (!prepared) {
            state.fail(prepared.error());
            return;
        }
        state.prepared = std::move(*prepared);
    });

    // The local contents into the history, all flushed before anything is replaced.
    const auto keepFailed = [](State& state, const Error& error) {
        state.fail(Error{u"Cannot keep a copy in the history: "_s + error.description, error.code});
    };
    ParallelLoop::run(states.size(), [&](std::size_t index) {
        State& state = states[index];
        if (!state.live() || !state.prepared.content || !state.prepared.keep)
            return;
        const PendingFile::Prepared::Keep& keep = *state.prepared.keep;
        auto staged = keep.history->stageKeep(keep.identifier, keep.content, keep.reason);
        if (!staged) {
            keepFailed(state, staged.error());
            return;
        }
        state.keep = std::move(*staged);
        // The newest version holds it already.
        if (!state.keep->write && keep.kept)
            keep.kept(state.keep->version);
    });
    std::vector<ConfinedFolder::StagedWrite*> writes;
    std::vector<State*> writers;
    for (State& state : states) {
        if (state.live() && state.keep && state.keep->write) {
            writes.push_back(&*state.keep->write);
            writers.push_back(&state);
        }
    }
    const auto keptResults = ConfinedFolder::commit(writes);
    for (std::size_t index = 0; index < writers.size(); ++index) {
        State& state = *writers[index];
        const PendingFile::Prepared::Keep& keep = *state.prepared.keep;
        // A copy that may not survive a power cut is no copy to replace the local content after.
        const std::optional<Error>& unflushed = state.keep->write->unflushed();
        const auto kept = unflushed ? keep.history->finishKeep(*state.keep, std::unexpected(*unflushed))
                                    : keep.history->finishKeep(*state.keep, keptResults[index]);
        if (!kept)
            keepFailed(state, kept.error());
        else if (keep.kept)
            keep.kept(*kept);
    }

    // The new contents beside the preferences files, all flushed, then each renamed over its file.
    writes.clear();
    writers.clear();
    for (State& state : states) {
        if (!state.live() || !state.prepared.content)
            continue;
        const PendingFile& file = state.item->file;
        if (!file.m_store->isFile()) {
            // A store that is no file writes its own way, one at a time.
            if (state.checksLocal) {
                auto now = file.m_store->read(file.m_url);
                if ((now ? std::optional<QByteArray>(std::move(*now)) : std::nullopt) != state.storeContent) {
                    state.fail(changedMeanwhile(file));
                    continue;
                }
            }
            if (auto written = file.m_store->write(file.m_url, *state.prepared.content); !written) {
                state.fail(written.error());
                continue;
            }
            StopPoint::reached("replaced");
            continue;
        }
        // Durable: the claim goes only once the new content is sure to be in place.
        const ConfinedFolder::WriteOptions options{ConfinedFolder::Replacement::replaceExisting, 0600, true};
        auto staged = state.local->stageFile(state.localName, *state.prepared.content, options, "replaced");
        if (!staged) {
            state.fail(staged.error());
            continue;
        }
        state.write = std::move(*staged);
        if (state.checksLocal)
            state.write->replaceOnlyIf(state.seen);
        writes.push_back(&*state.write);
        writers.push_back(&state);
    }
    const auto replacedResults = ConfinedFolder::commit(writes);
    for (std::size_t index = 0; index < writers.size(); ++index) {
        if (!replacedResults[index]) {
            writers[index]->fail(replacedResults[index].error().code == ConfinedFolder::changedMeanwhile
                                     ? changedMeanwhile(writers[index]->item->file)
                                     : replacedResults[index].error());
        }
    }

    // Each claim used up once its content is in place (or nothing was to be written), then what each apply
    // remembers, flushed together.
    writes.clear();
    writers.clear();
    std::vector<ConfinedFolder::StagedWrite> records;
    records.reserve(states.size());
    for (State& state : states) {
        if (state.live()) {
            state.claim->consume();
            state.claim.reset();
        }
    }
    for (State& state : states) {
        if (!state.live() || !state.prepared.stageRecord)
            continue;
        if (auto staged = state.prepared.stageRecord()) {
            records.push_back(std::move(*staged));
            writers.push_back(&state);
        }
    }
    for (ConfinedFolder::StagedWrite& record : records)
        writes.push_back(&record);
    const auto recordResults = ConfinedFolder::commit(writes);
    for (std::size_t index = 0; index < writers.size(); ++index) {
        if (!recordResults[index] && writers[index]->prepared.recordFailed)
            writers[index]->prepared.recordFailed(recordResults[index].error());
    }
}

} // namespace quillory
