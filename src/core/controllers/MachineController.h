#pragma once

#include "core/controllers/IconController.h"
#include "core/controllers/MachineControllerDelegate.h"
#include "core/models/Machine.h"
#include "core/models/Settings.h"
#include "core/platform/ConfinedFolder.h"
#include "core/platform/Dispatch.h"
#include "core/platform/FileSystem.h"
#include "core/platform/Host.h"
#include "core/platform/IdleTimeSource.h"
#include "core/platform/Workspace.h"
#include "plist/PlistValue.h"

#include <QHash>
#include <QList>
#include <QUrl>
#include <expected>
#include <memory>
#include <optional>
#include <variant>

namespace quillory {

enum class MachineError { resolveNameFailed, resolveLocalizedNameFailed, machineEncodingFailed };

using MachineWriteError = std::variant<MachineError, FileSystem::Error>;
using PublishError = std::variant<FileSystem::Error, IconControllerError, MachineError>;

// This computer's record in the destination and the records of the others: publishes record and icon,
// decides every five seconds whether the computer is active or idle, and re-reads the others while active.
// Every read and write under the destination goes through a confined handle: a link there is never followed.
class MachineController final {
public:
    static constexpr double threshold = 10.0;
    static constexpr std::chrono::milliseconds timerInterval{5000};
    // Records are three short strings; anything much larger is not one, and is skipped unread.
    static constexpr qint64 maxRecordSize = 64 * 1024;
    // The title of a card: one short line. A longer one is cut to this many UTF-16 units.
    static constexpr qsizetype maxLocalizedNameLength = 255;
    // Far more computers than one person shares a folder between; every record is read every five seconds.
    static constexpr int maxRecordsRead = 256;
    // A record read again only when its stamp changed is trusted once its last change lies this long before
    // the read: a file system that keeps its times in whole seconds (or coarse ticks) gives a rewrite within
    // the same second the same stamp.
    static constexpr std::chrono::seconds settledAge{1};

    struct Dependencies {
        const Host& host;
        IconController& iconController;
        const Workspace& workspace;
        const IdleTimeSource& idleTimeSource;
        UserDefaults& defaults;
        Dispatch& dispatch;
        // Only the running engine keeps this computer's record current; a one-off command that ran the timer
        // would rewrite "Turned off" as idle or active behind the agent's back.
        bool runsStateTimer = true;
    };

    static std::expected<std::unique_ptr<MachineController>, MachineError>
    create(const Dependencies& dependencies);
    ~MachineController();
    Q_DISABLE_COPY_MOVE(MachineController)

    MachineControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(MachineControllerDelegate* delegate) { m_delegate = delegate; }
    const Machine& machine() const { return m_machine; }
    const QList<Machine>& otherMachines() const { return m_otherMachines; }

    std::expected<void, PublishError> publish(const QUrl& destination);
    // Writes Computer.plist into this computer's Info folder, replacing whatever entry is there (a link
    // itself, never what it points to).
    std::expected<void, MachineWriteError> writeMachine(const ConfinedFolder& infoFolder) const;
    void turnOff();
    // In the destination this computer was published in, which the setting may no longer name: the setting
    // changed from outside has not reached the program yet, or just did and the program moves away.
    void turnOff(const QUrl& destination);
    std::expected<void, FileSystem::Error> refreshOtherMachines();
    Machine::State refreshState();
    std::optional<double> systemIdleTime() const;

    // This computer's folder name in the destination for a host name: a "/" would split it into two folders.
    static QString machineName(QString hostName);
    // The record a Computer.plist holds, and back; nothing for a record that does not decode, which includes
    // one that JSON cannot hold (a date or data anywhere in it).
    static PlistValue::Dictionary record(const Machine& machine);
    static std::optional<Machine> machine(const PlistValue::Dictionary& record);

private:
    MachineController(const Dependencies& dependencies, Machine machine);
    std::optional<QString> destination() const;
    // This computer's Info folder in the destination, for the record writes after publish; nothing when it
    // cannot be opened (a link there included).
    std::optional<ConfinedFolder> infoFolder(const QString& destination) const;
    // The other computer whose record `bytes` were read from `folder` at `path`; nothing for one that does
    // not decode or names another folder. What is refused or cut is reported into `reported`.
    std::optional<Machine> otherMachine(const QByteArray& bytes, const QString& folder, const QString& path,
                                        QHash<QString, QString>& reported);
    // Logs the line about a folder's record unless the last refresh logged the same; remembers it in
    // `reported`.
    void report(QHash<QString, QString>& reported, const QString& folder, const QString& line) const;
    void tick();

    MachineControllerDelegate* m_delegate = nullptr;
    IconController& m_iconController;
    const Workspace& m_workspace;
    const IdleTimeSource& m_idleTimeSource;
    Settings m_settings;
    Machine m_machine;
    QList<Machine> m_otherMachines;
    // What the last refresh logged about each folder's record, and whether it reached the cap on records
    // read.
    QHash<QString, QString> m_reportedRecords;
    bool m_reportedRecordCap = false;
    // What the last refresh made of each folder's record, beside the stamp of the file it read, so that a
    // refresh reads again only the records that changed.
    struct KnownRecord {
        // The computer's folder's (its entries, the Info folder among them, change with it) and the
        // record's.
        ConfinedFolder::Stamp folderStamp;
        ConfinedFolder::Stamp stamp;
        // Whether the file had settled when it was read; one that had not is read again.
        bool settled = false;
        std::optional<Machine> machine;
        std::optional<QString> report;
    };
    QHash<QString, KnownRecord> m_knownRecords;
    QString m_knownRecordsDestination;
    std::shared_ptr<MachineController*> m_lifetime;
    std::unique_ptr<RepeatingTimer> m_timer;
};

} // namespace quillory
