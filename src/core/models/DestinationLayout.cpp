/*
 * Builds paths by joining strings, without touching the disk. Each method extends a shorter path
 * from another one, down to the destination, so a change to a folder method moves everything below
 * it. Backups lie directly under the destination, while synced and pending files lie under its
 * Sync folder.
 */
#include "core/models/DestinationLayout.h"

namespace quillory {

DestinationLayout::DestinationLayout(QString destination) : m_destination(std::move(destination)) {
    // Each method adds its own slash, so trailing ones are dropped: /data// becomes /data. The
    // size check keeps a lone / from becoming empty.
    while (m_destination.size() > 1 && m_destination.endsWith(u'/'))
        m_destination.chop(1);
}

QString DestinationLayout::machineFolder(const QString& name) const {
    return m_destination + u'/' + name;
}

QString DestinationLayout::infoFolder(const QString& name) const {
    return machineFolder(name) + u'/' + infoFolderName;
}

QString DestinationLayout::computerRecord(const QString& name) const {
    return infoFolder(name) + u'/' + recordFileName;
}

QString DestinationLayout::computerIcon(const QString& name) const {
    return infoFolder(name) + u'/' + iconFileName;
}

// The kind's raw value supplies several path components at once, such as Library/Preferences.
QString DestinationLayout::backupFolder(const QString& name, PreferenceKind kind) const {
    return machineFolder(name) + u'/' + rawValue(kind);
}

QString DestinationLayout::backupFile(const QString& name, PreferenceKind kind,
                                      const QString& fileName) const {
    return backupFolder(name, kind) + u'/' + fileName;
}

QString DestinationLayout::syncFolder() const {
    return m_destination + u'/' + syncFolderName;
}

QString DestinationLayout::syncMachineFolder(const QString& name) const {
    return syncFolder() + u'/' + name;
}

// No preference kind enters this path, so the file name alone tells files apart within one
// computer's folder.
QString DestinationLayout::syncBackupFile(const QString& name, const QString& fileName) const {
    return syncMachineFolder(name) + u'/' + backupFolderName + u'/' + fileName;
}

QString DestinationLayout::pendingFolder(const QString& name) const {
    return syncMachineFolder(name) + u'/' + pendingFolderName;
}

QString DestinationLayout::pendingFile(const QString& name, const QString& fileName) const {
    return pendingFolder(name) + u'/' + fileName;
}

} // namespace quillory
