#pragma once

#include <QDateTime>
#include <QString>

namespace quillory {

// One kept version of an application's local preferences: the bytes the file held before something
// replaced it, when (UTC), why, and their SHA-256.
struct HistoryVersion {
    // The entry's file name in the application's history folder; it names the version.
    QString name;
    QDateTime time;
    QString reason;
    // Lower-case hexadecimal SHA-256 of the content.
    QString hash;
    qint64 size = 0;
    friend bool operator==(const HistoryVersion&, const HistoryVersion&) = default;
};

} // namespace quillory
