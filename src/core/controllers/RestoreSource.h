#pragma once

#include "core/controllers/PreferencesHistory.h"
#include "core/models/Application.h"
#include "core/models/HistoryVersion.h"

#include <QByteArray>
#include <QString>
#include <expected>
#include <optional>
#include <vector>

namespace quillory {

// What a restore puts back and why: the version an undo takes, a version of this computer's history, another
// computer's synced copy or its backup. The command line and the window choose their content here, so that
// both restore the same bytes with the same reason.
struct RestoreSource {
    enum class Copy { synced, backup };

    QByteArray content;
    // For the history: "undo", "restored from the history", "restored from laptop's backup", ...
    QString reason;
    // For messages: "the version of 2027-01-02 10:00:00", "laptop's synced copy", ...
    QString description;
    // The version of the history it comes from, if it does.
    std::optional<HistoryVersion> historyVersion;

    // The newest version that differs from the file as it is (none counts as empty): a second undo undoes the
    // first. None when every version equals the file.
    static std::optional<HistoryVersion> undoVersion(const std::vector<HistoryVersion>& newestFirst,
                                                     const std::optional<QByteArray>& local);
    // The same, from the hash of the file as it is (PreferencesHistory::hashOf; none when there is no file).
    static std::optional<HistoryVersion> undoVersionOfHash(const std::vector<HistoryVersion>& newestFirst,
                                                           const std::optional<QString>& localHash);
    // The content an undo puts back; an error when there is nothing to undo or it cannot be read.
    static std::expected<RestoreSource, QString> undo(const PreferencesHistory& history,
                                                      const Application& application,
                                                      const std::optional<QByteArray>& local);
    static std::expected<RestoreSource, QString>
    version(const PreferencesHistory& history, const Application& application, const HistoryVersion& version);
    // Another computer's copy in the destination, read without following a link.
    static std::expected<RestoreSource, QString> fromComputer(const QString& destination,
                                                              const Application& application,
                                                              const QString& computer, Copy copy);
    // Whether the computer's copy is there, as a regular file, without reading it.
    static bool hasCopy(const QString& destination, const Application& application, const QString& computer,
                        Copy copy);
    // A computer is named by one plain, visible folder name.
    static bool isValidComputerName(const QString& computer);
    // "the version of yyyy-MM-dd HH:mm:ss", local time.
    static QString versionDescription(const HistoryVersion& version);
};

} // namespace quillory
