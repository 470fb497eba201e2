#pragma once

#include "core/models/Application.h"

#include <QHashFunctions>
#include <QString>

namespace quillory {

// One row of the application list. Rows compare and hash over all four fields, so a row whose application
// was read differently, or became synced, is a different row.
class ApplicationListItemModel final {
public:
    ApplicationListItemModel(QString title, QString subtitle, bool synced, Application application);

    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }
    bool synced() const { return m_synced; }
    const Application& application() const { return m_application; }

    friend bool operator==(const ApplicationListItemModel& a, const ApplicationListItemModel& b) {
        return a.m_hash == b.m_hash && a.m_title == b.m_title && a.m_subtitle == b.m_subtitle &&
               a.m_synced == b.m_synced && a.m_application == b.m_application;
    }
    friend size_t qHash(const ApplicationListItemModel& model, size_t seed = 0) noexcept {
        return QtPrivate::QHashCombine()(seed, model.m_hash);
    }

private:
    QString m_title;
    QString m_subtitle;
    bool m_synced;
    Application m_application;
    // Worked out once: the list diff hashes every row of two arrays on each reload.
    size_t m_hash;
};

} // namespace quillory
