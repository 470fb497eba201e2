#pragma once

#include "core/models/PreferenceKind.h"

#include <QString>

namespace quillory {

// Every path under the shared destination. Computer names are used unchanged as path components.
class DestinationLayout final {
public:
    // The names the layout is made of, for the controllers that open them one at a time below the
    // destination.
    static inline const QString infoFolderName = QStringLiteral("Info");
    static inline const QString recordFileName = QStringLiteral("Computer.plist");
    static inline const QString iconFileName = QStringLiteral("Computer.tiff");
    static inline const QString syncFolderName = QStringLiteral("Sync");
    static inline const QString backupFolderName = QStringLiteral("Backup");
    static inline const QString pendingFolderName = QStringLiteral("Pending");

    explicit DestinationLayout(QString destination);

    const QString& destination() const { return m_destination; }

    QString machineFolder(const QString& name) const;
    QString infoFolder(const QString& name) const;
    QString computerRecord(const QString& name) const;
    QString computerIcon(const QString& name) const;
    // {name}/Library/Preferences or {name}/Container/Preferences
    QString backupFolder(const QString& name, PreferenceKind kind) const;
    QString backupFile(const QString& name, PreferenceKind kind, const QString& fileName) const;

    QString syncFolder() const;
    QString syncMachineFolder(const QString& name) const;
    QString syncBackupFile(const QString& name, const QString& fileName) const;
    QString pendingFolder(const QString& name) const;
    QString pendingFile(const QString& name, const QString& fileName) const;

private:
    QString m_destination;
};

} // namespace quillory
