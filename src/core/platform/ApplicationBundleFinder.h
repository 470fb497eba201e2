#pragma once

#include "core/platform/FileDescriptor.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace quillory {

// Where application bundles are found in the application folders, for the catalogue and for launching alike,
// so that an application the list shows is the one that is started again. Any thread.
class ApplicationBundleFinder final {
public:
    // Agents, installers and similar tools: a candidate whose Info.plist path holds one of these, in any
    // letter case, is not an application of the catalogue.
    static const QStringList filterWords;

    // The candidates below one folder, in discovery order, handed to `visit` until it returns false; false
    // when it was stopped. In a folder whose path contains "/Applications" the walk descends, without a depth
    // limit, into every entry that is not a bundle ("<name>.app", never entered) and collects the bundles and
    // the entries that do not exist (dangling links). Each real folder (device and inode) is walked once, at
    // the first path that reaches it, so links back up end nowhere and many links to one folder cost one
    // walk; a folder first reached under a path holding a filter word is walked again at the first path
    // without one. Elsewhere every first-level entry is a candidate. Names are listed as FileSystem lists
    // them.
    static bool visitCandidates(const QString& folder,
                                const std::function<bool(const QString& candidate)>& visit);
    // A candidate as the walk found it: its path, and the open folder it was listed in with its name there,
    // so that its files are opened relative to that folder instead of walking the whole path again. The
    // folder is null where the walk kept no descriptor (the path is then the only road).
    struct Candidate {
        QString path;
        std::shared_ptr<const FileDescriptor> folder = {};
        QString name = {};
    };
    // The same walk, each folder opened once and its entries looked at relative to it: the same candidates
    // in the same order.
    static bool visitCandidates(const QString& folder, const std::function<bool(const Candidate&)>& visit);
    // Whether the candidate's Info.plist path, lower-cased, holds a filter word.
    static bool isFiltered(const QString& infoPlistPath);
    static QString infoPlistPath(const QString& candidate);
    // The first candidate, folders in the given order, that is not filtered and for which `matches` is true;
    // `matches` is not called again after that.
    static std::optional<QString>
    firstCandidate(const QStringList& folders, const std::function<bool(const QString& candidate)>& matches);
};

} // namespace quillory
