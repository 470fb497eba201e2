#include "core/controllers/MachineController.h"

#include "core/models/DestinationLayout.h"
#include "core/platform/PropertyListReader.h"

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
      m_idleTimeSource(dependencies.idleTimeSource), m_settings(dependencies.defaults), m_machine(std::move(machine)),
      m_lifetime(std::make_shared<MachineController*>(this)) {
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
    const DestinationLayout layout(destination.toLocalFile());
    if (auto created = FileSystem::createFolderIfNeeded(layout.infoFolder(m_machine.name())); !created)
        return std::unexpected(created.error());
    const QImage icon = m_workspace.genericComputerIcon();
    if (auto saved = m_iconController.saveImage(icon, QUrl::fromLocalFile(layout.computerIcon(m_machine.name())), false);
        !saved)
        return std::unexpected(saved.error());
    if (auto written = writeMachine(layout.computerRecord(m_machine.name())); !written)
        return std::unexpected(std::visit([](auto error) -> PublishError { return error; }, written.error()));
    return {};
}

std::expected<void, MachineWriteError> MachineController::writeMachine(const QString& path) const {
    // Written whole and renamed into place, so a reader on another computer never sees half a record.
    if (auto written = PropertyListWriter::writeFile(path, record(m_machine), PropertyListFormat::xml); !written)
        return std::unexpected(written.error());
    return {};
}

void MachineController::turnOff() {
    const std::optional<QString> folder = destination();
    if (!folder)
        return;
    m_machine.setState(Machine::State::turnedOff);
    (void)writeMachine(DestinationLayout(*folder).computerRecord(m_machine.name()));
}

std::expected<void, FileSystem::Error> MachineController::refreshOtherMachines() {
    const std::optional<QString> folder = destination();
    if (!folder)
        return {};
    const std::optional<std::vector<QString>> entries = FileSystem::listDirectory(*folder);
    if (!entries)
        return std::unexpected(FileSystem::Error{u"The destination cannot be listed: "_s + *folder});
    const DestinationLayout layout(*folder);
    QList<Machine> machines;
    for (const QString& entry : *entries) {
        // The Sync folder, plain files and folders without a record drop out here.
        const auto record = PropertyListReader::readDictionaryFile(layout.computerRecord(entry),
                                                                   {nameKey, localizedNameKey, stateKey});
        if (!record)
            continue;
        std::optional<Machine> other = machine(*record);
        // Anyone who can write into the shared folder can write a record; a name that is not one plain path
        // component would steer reads, and the icon cache's writes, outside their folders.
        if (!other || !FileSystem::isSinglePathComponent(other->name()) || other->name() == m_machine.name())
            continue;
        machines.append(std::move(*other));
    }
    m_otherMachines = std::move(machines);
    if (m_delegate)
        m_delegate->didUpdateOtherMachines(m_otherMachines);
    return {};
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
    (void)writeMachine(DestinationLayout(*folder).computerRecord(m_machine.name()));
    if (m_delegate)
        m_delegate->didChangeState(state);
    return state;
}

void MachineController::tick() {
    if (refreshState() == Machine::State::active)
        (void)refreshOtherMachines();
}

} // namespace quillory
