#pragma once

#include "core/platform/DockTile.h"

#include <QStringList>

namespace quillory::test {

// Keeps every badge label it is given; the last one is what the user would see.
class RecordingDockTile final : public DockTile {
public:
    void setBadgeLabel(const QString& label) override { m_labels.append(label); }
    const QStringList& labels() const { return m_labels; }
    QString current() const { return m_labels.value(m_labels.size() - 1); }

private:
    QStringList m_labels;
};

} // namespace quillory::test
