#pragma once

#include "core/models/Application.h"

#include <QList>

namespace quillory {

class ApplicationControllerDelegate {
public:
    virtual ~ApplicationControllerDelegate() = default;
    // The complete catalogue of one load, in discovery order; delivered on the main thread.
    virtual void didLoadApplications(const QList<Application>& applications) = 0;
};

} // namespace quillory
