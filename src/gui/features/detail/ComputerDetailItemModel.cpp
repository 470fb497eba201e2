/*
 * Carries the values of one computer's card and hashes them over the same seven fields the
 * defaulted equality compares, so equal cards hash alike.
 */
#include "gui/features/detail/ComputerDetailItemModel.h"

#include "core/models/HashCombiner.h"

namespace quillory {

ComputerDetailItemModel::ComputerDetailItemModel(QString title, QString subtitle,
                                                 std::optional<QDateTime> backupDate, QUrl destination,
                                                 Machine machine, bool synced, bool offersRestore)
    : m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_backupDate(std::move(backupDate)),
      m_destination(std::move(destination)), m_machine(std::move(machine)), m_synced(synced),
      m_offersRestore(offersRestore) {}

size_t qHash(const ComputerDetailItemModel& model, size_t seed) noexcept {
    // A field added to the class joins the defaulted comparison by itself but has to be added here
    // by hand.
    HashCombiner hash(seed);
    hash.add(model.title());
    hash.add(model.subtitle());
    hash.add(model.backupDate());
    hash.add(model.destination());
    hash.add(model.machine());
    hash.add(model.synced());
    hash.add(model.offersRestore());
    return hash.result();
}

} // namespace quillory
