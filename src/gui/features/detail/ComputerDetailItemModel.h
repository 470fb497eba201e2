#pragma once

#include "core/models/Machine.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUrl>
#include <optional>

namespace quillory {

// One card of the computers row: a computer and what it holds of the shown application. Cards compare and
// hash over every field, so a card whose computer changed state or made a backup is a different card.
class ComputerDetailItemModel final {
public:
    // `offersRestore`: another computer, whose synced copy or backup can replace this computer's file.
    ComputerDetailItemModel(QString title, QString subtitle, std::optional<QDateTime> backupDate,
                            QUrl destination, Machine machine, bool synced, bool offersRestore = false);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    // When that computer last backed the application up; nothing without a backup.
    const std::optional<QDateTime>& backupDate() const { return m_backupDate; }
    // The destination, in which the computer published its icon.
    const QUrl& destination() const { return m_destination; }
    const Machine& machine() const { return m_machine; }
    bool synced() const { return m_synced; }
    bool offersRestore() const { return m_offersRestore; }

    friend bool operator==(const ComputerDetailItemModel&, const ComputerDetailItemModel&) = default;

private:
    QString m_title;
    QString m_subtitle;
    std::optional<QDateTime> m_backupDate;
    QUrl m_destination;
    Machine m_machine;
    bool m_synced;
    bool m_offersRestore;
};

size_t qHash(const ComputerDetailItemModel& model, size_t seed = 0) noexcept;

} // namespace quillory
