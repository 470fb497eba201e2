#pragma once

#include "core/models/Application.h"

#include <QByteArray>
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

    // Equal rows have equal identities and unequal rows unequal ones, so a comparison reads one block of
    // bytes instead of every string of the application.
    friend bool operator==(const ApplicationListItemModel& a, const ApplicationListItemModel& b) {
        return a.m_hash == b.m_hash && a.m_identity == b.m_identity;
    }
    friend size_t qHash(const ApplicationListItemModel& model, size_t seed = 0) noexcept {
        return QtPrivate::QHashCombine()(seed, model.m_hash);
    }

private:
    QString m_title;
    QString m_subtitle;
    bool m_synced;
    Application m_application;
    // Every field, each one length-prefixed, in one contiguous block; worked out once, because the list diff
    // compares and hashes every row of two arrays on each reload, and reading a row's many separate strings
    // costs far more than reading one block.
    QByteArray m_identity;
    size_t m_hash;
};

} // namespace quillory
