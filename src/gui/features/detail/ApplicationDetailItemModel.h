#pragma once

#include "core/models/Application.h"

#include <QHashFunctions>
#include <QString>

namespace quillory {

// One application of the grid that a multiple selection shows: its name and the application.
class ApplicationDetailItemModel final {
public:
    ApplicationDetailItemModel(QString title, Application application);

    const QString& title() const { return m_title; }
    const Application& application() const { return m_application; }

    friend bool operator==(const ApplicationDetailItemModel&, const ApplicationDetailItemModel&) = default;

private:
    QString m_title;
    Application m_application;
};

size_t qHash(const ApplicationDetailItemModel& model, size_t seed = 0) noexcept;

} // namespace quillory
