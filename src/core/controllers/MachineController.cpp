#include "core/controllers/MachineController.h"

#include "core/controllers/DestinationFolder.h"
#include "core/models/DestinationLayout.h"
#include "core/platform/Log.h"
#include "plist/PropertyListReader.h"
#include "plist/PropertyListWriter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

const QString nameKey = u"name"_s;
const QString localizedNameKey = u"localizedName"_s;
const QString stateKey = u"state"_s;

} // namespace

std::expected<std::unique_ptr<MachineController>, MachineError>
MachineController::create(const Dependencies& dependencies) {
    const QString name = machineName(dependencies.host.name());
    if (name.isEmpty())
        return std::unexpected(MachineError::resolveNameFailed);
    const QString localizedName = dependencies.host.localizedName();
    if (localizedName.isEmpty())
        return std::unexpected(MachineError::resolveLocalizedNameFailed);
    return std::unique_ptr<MachineController>(
        new MachineController(dependencies, Machine(name, localizedName, Machine::State::active)));
}

MachineController::MachineController(const Dependencies& dependencies, Machine machine)
    : m_iconController(dependencies.iconController), m_workspace(dependencies.workspace),
      m_idleTimeSource(dependencies.idleTimeSource), m_settings(dependencies.defaults),
      m_machine(std::move(machine)), m_lifetime(std::make_shared<MachineController*>(this)) {
    if (!dependencies.runsStateTimer)
        return;
    m_timer = dependencies.dispatch.scheduleRepeatingTimer(timerInterval, [weak = std::weak_ptr(m_lifetime)] {
        if (const auto controller = weak.lock())
            (*controller)->tick();
    });
}

MachineController::~MachineController() = default;

std::optional<QString> MachineController::destination() const {
    const std::optional<QUrl> url = m_settings.destination();
    if (!url || !url->isLocalFile())
        return std::nullopt;
    return url->toLocalFile();
}

QString MachineController::machineName(QString hostName) {
    return hostName.replace(u'/', u'-');
}

PlistValue::Dictionary MachineController::record(const Machine& machine) {
    return {{nameKey, machine.name()},
            {localizedNameKey, machine.localizedName()},
            {stateKey, Machine::rawValue(machine.state())}};
}

std::optional<Machine> MachineController::machine(const PlistValue::Dictionary& record) {
    // A record is read as JSON: one that JSON cannot hold does not decode, whatever its three keys say. (A
    // record that is itself a UID has no name and drops out below.)
    if (!std::ranges::all_of(record, [](const auto& entry) { return entry.second.isJsonConvertible(); }))
        return std::nullopt;
    const auto name = PlistValue::stringEntry(record, nameKey);
    const auto localizedName = PlistValue::stringEntry(record, localizedNameKey);
    const auto state = PlistValue::stringEntry(record, stateKey);
    if (!name || !localizedName || !state)
        return std::nullopt;
    const std::optional<Machine::State> parsed = Machine::stateFromRawValue(*state);
    if (!parsed)
        return std::nullopt;
    return Machine(*name, *localizedName, *parsed);
}

std::expected<void, PublishError> MachineController::publish(const QUrl& destination) {
    // The destination itself may be a link the user chose; below it nothing is followed, so a link planted
    // for this computer's folders is refused rather than written through. A destination that is not there
    // is refused, never made again.
    const auto root = DestinationFolder::open(destination.toLocalFile());
    if (!root)
        return std::unexpected(root.error());
    const auto machineFolder = root->createFolderIfNeeded(m_machine.name());
    if (!machineFolder)
        return std::unexpected(machineFolder.error());
    const auto info = machineFolder->createFolderIfNeeded(DestinationLayout::infoFolderName);
    if (!info)
        return std::unexpected(info.error());
    (void)machineFolder->removeStaleTemporaries(ConfinedFolder::staleTemporaryAge);
    (void)info->removeStaleTemporaries(ConfinedFolder::staleTemporaryAge);
    const QImage icon = m_workspace.genericComputerIcon();
    if (auto saved = m_iconController.saveImage(icon, *info, DestinationLayout::iconFileName, false); !saved)
        return std::unexpected(saved.error());
    if (auto written = writeMachine(*info); !written)
        return std::unexpected(std::visit([](auto error) -> PublishError { return error; }, written.error()));
    return {};
}

std::expected<void, MachineWriteError>
MachineController::writeMachine(const ConfinedFolder& infoFolder) const {
    // Written whole and renamed into place, so a reader on another computer never sees half a record.
    const QByteArray bytes = PropertyListWriter::write(record(m_machine), PropertyListFormat::xml);
    if (auto written = infoFolder.writeFile(DestinationLayout::recordFileName, bytes); !written)
        return std::unexpected(written.error());
    return {};
}

std::optional<ConfinedFolder> MachineController::infoFolder(const QString& destination) const {
    const auto root = ConfinedFolder::open(destination);
    if (!root)
        return std::nullopt;
    auto info = root->folder(m_machine.name() + u'/' + DestinationLayout::infoFolderName);
    if (!info)
        return std::nullopt;
    return std::move(*info);
}

void MachineController::turnOff() {
    if (const std::optional<QString> folder = destination())
        turnOff(QUrl::fromLocalFile(*folder));
}

void MachineController::turnOff(const QUrl& destination) {
    if (!destination.isLocalFile())
        return;
    m_machine.setState(Machine::State::turnedOff);
    if (const std::optional<ConfinedFolder> info = infoFolder(destination.toLocalFile()))
        (void)writeMachine(*info);
}

std::expected<void, FileSystem::Error> MachineController::refreshOtherMachines() {
    const std::optional<QString> folder = destination();
    if (!folder)
        return {};
    const auto root = ConfinedFolder::open(*folder);
    if (!root)
        return std::unexpected(FileSystem::Error{
            u"The destination cannot be listed: "_s + root.error().description, root.error().code});
    const auto entries = root->entries();
    if (!entries)
        return std::unexpected(FileSystem::Error{
            u"The destination cannot be listed: "_s + entries.error().description, entries.error().code});
    QList<Machine> machines;
    QHash<QString, QString> reported;
    QHash<QString, KnownRecord> known;
    if (m_knownRecordsDestination != root->path())
        m_knownRecords.clear();
    int read = 0;
    bool capped = false;
    for (const ConfinedFolder::Entry& entry : *entries) {
        // Plain files drop out unread. A link is tried like a folder so that the handle refuses it with a
        // logged reason; the Sync folder and folders without a record drop out at the read. This computer's
        // own folder holds this computer's record.
        if ((entry.kind != ConfinedFolder::Kind::folder && entry.kind != ConfinedFolder::Kind::link) ||
            entry.name == m_machine.name())
            continue;
        const QString relative =
            entry.name + u'/' + DestinationLayout::infoFolderName + u'/' + DestinationLayout::recordFileName;
        // The same file in the same folders, unchanged since the last refresh read it, gives what it gave
        // then, logged lines included. The computer's folder is looked at first and without following a link:
        // an Info folder swapped for a link changes it. A link at the folder is never taken on trust: the
        // read below refuses it with its reason.
        const std::optional<ConfinedFolder::Stamp> folderStamp =
            entry.kind == ConfinedFolder::Kind::folder ? root->stamp(entry.name) : std::nullopt;
        const std::optional<ConfinedFolder::Stamp> stamp =
            folderStamp && folderStamp->kind == ConfinedFolder::Kind::folder ? root->stamp(relative)
                                                                             : std::nullopt;
        if (const auto last = m_knownRecords.constFind(entry.name);
            stamp && stamp->kind == ConfinedFolder::Kind::file && last != m_knownRecords.cend() &&
            last->settled && last->folderStamp == *folderStamp && last->stamp == *stamp) {
            if (read++ == maxRecordsRead) {
                capped = true;
                break;
            }
            if (last->report)
                report(reported, entry.name, *last->report);
            if (last->machine)
                machines.append(*last->machine);
            known.insert(entry.name, *last);
            continue;
        }
        const qint64 readStarted = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
        // Bounded before anything is read, and never through a link or from a FIFO.
        const auto bytes =
            stamp ? root->readFile(relative, maxRecordSize, *stamp) : root->readFile(relative, maxRecordSize);
        if (!bytes && bytes.error().code == ENOENT)
            continue;
        if (read++ == maxRecordsRead) {
            capped = true;
            break;
        }
        // A record too large to read stays so while it is the same file; any other refusal (a link on the
        // way, say) is looked at again.
        if (!bytes && bytes.error().code != EFBIG)
            continue;
        const std::optional<Machine> other =
            bytes ? otherMachine(*bytes, entry.name, root->pathOf(relative), reported) : std::nullopt;
        // Taken before the read: a file that changed in between has another stamp now and is read again.
        if (stamp && stamp->kind == ConfinedFolder::Kind::file) {
            const auto line = reported.constFind(entry.name);
            const qint64 settledBefore = readStarted - std::chrono::nanoseconds(settledAge).count();
            const bool settled = stamp->changed <= settledBefore && folderStamp->changed <= settledBefore;
            known.insert(entry.name, {*folderStamp, *stamp, settled, other,
                                      line != reported.cend() ? std::optional(*line) : std::nullopt});
        }
        if (other)
            machines.append(*other);
    }
    m_knownRecords = std::move(known);
    m_knownRecordsDestination = root->path();
    // What this refresh did not have to say again is forgotten, so that it is told again if it comes back.
    m_reportedRecords = std::move(reported);
    if (capped && !m_reportedRecordCap)
        Log::write(Log::registry(), u"Read the records of the first "_s + QString::number(maxRecordsRead) +
                                        u" other computers in "_s + root->path() + u" only: it holds more"_s);
    m_reportedRecordCap = capped;
    m_otherMachines = std::move(machines);
    if (m_delegate)
        m_delegate->didUpdateOtherMachines(m_otherMachines);
    return {};
}

std::optional<Machine> MachineController::otherMachine(const QByteArray& bytes, const QString& folder,
                                                       const QString& path,
                                                       QHash<QString, QString>& reported) {
    const auto record = PropertyListReader::read(bytes);
    if (!record || !record->isDictionary())
        return std::nullopt;
    std::optional<Machine> other = machine(record->dictionary());
    if (!other)
        return std::nullopt;
    // Anyone who can write into the shared folder can write a record. The folder it was read from is the
    // computer, so its name is bounded as the folder's is; a record naming another folder would steer the
    // icon, backup and sync reads to it.
    if (other->name() != folder) {
        report(reported, folder,
               u"Refused the record "_s + path + u": it names another computer than its folder"_s);
        return std::nullopt;
    }
    if (other->localizedName().size() > maxLocalizedNameLength) {
        QString title = other->localizedName().left(maxLocalizedNameLength);
        if (title.back().isHighSurrogate())
            title.chop(1);
        other = Machine(other->name(), title, other->state());
        report(reported, folder,
               u"Cut the computer name in "_s + path + u" to "_s + QString::number(maxLocalizedNameLength) +
                   u" characters"_s);
    }
    return other;
}

void MachineController::report(QHash<QString, QString>& reported, const QString& folder,
                               const QString& line) const {
    if (m_reportedRecords.value(folder) != line)
        Log::write(Log::registry(), line);
    reported.insert(folder, line);
}

std::optional<double> MachineController::systemIdleTime() const {
    return m_idleTimeSource.systemIdleTime();
}

Machine::State MachineController::refreshState() {
    const double idle = systemIdleTime().value_or(0.0);
    // Strictly greater: exactly the threshold is still active.
    const Machine::State state = idle > threshold ? Machine::State::idle : Machine::State::active;
    const std::optional<QString> folder = destination();
    if (!folder) {
        m_machine.setState(state);
        return state;
    }
    if (state == m_machine.state())
        return state;
    m_machine.setState(state);
    if (const std::optional<ConfinedFolder> info = infoFolder(*folder))
        (void)writeMachine(*info);
    if (m_delegate)
        m_delegate->didChangeState(state);
    return state;
}

void MachineController::tick() {
    if (refreshState() == Machine::State::active)
        (void)refreshOtherMachines();
}

} // namespace quillory
