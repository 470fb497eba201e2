#pragma once

#include "core/models/Application.h"

#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <memory>

namespace quillory {

// One row of the application list. Rows compare and hash over all four fields, so a row whose application
// was read differently, or became synced, is a different row.
class ApplicationListItemModel final {
public:
    ApplicationListItemModel(QString title, QString subtitle, bool synced, Application application);

    const QString& title() const { return m_data->title; }
    const QString& subtitle() const { return m_data->subtitle; }
    bool synced() const { return m_data->synced; }
    const Application& application() const { return m_data->application; }

    // Equal rows have equal identities and unequal rows unequal ones, so a comparison reads one block of
    // bytes instead of every string of the application.
    friend bool operator==(const ApplicationListItemModel& a, const ApplicationListItemModel& b) {
        return a.m_data == b.m_data ||
               (a.m_data->hash == b.m_data->hash && a.m_data->identity == b.m_data->identity);
    }
    friend size_t qHash(const ApplicationListItemModel& model, size_t seed = 0) noexcept {
        return QtPrivate::QHashCombine()(seed, model.m_data->hash);
    }

private:
    struct Data {
        QString title;
        QString subtitle;
        bool synced;
        Application application;
        // Every field, each one length-prefixed, in one contiguous block; worked out once, because the list
        // diff compares and hashes every row of two arrays on each reload, and reading a row's many separate
        // strings costs far more than reading one block.
        QByteArray identity;
        size_t hash;
    };

    // Shared and never changed: a list of thousands of rows is copied on every search and reload, and a copy
    // of a row is then one reference count instead of every string of the application.
    std::shared_ptr<const Data> m_data;
};

} // namespace quillory
