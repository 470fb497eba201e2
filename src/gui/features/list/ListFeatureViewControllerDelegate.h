#pragma once

#include "core/models/Application.h"

#include <QList>

namespace quillory {

// Told what the application list has selected, every time the selection changes, whoever changed it.
class ListFeatureViewControllerDelegate {
public:
    virtual ~ListFeatureViewControllerDelegate() = default;

    // The selected applications sorted by name; empty when nothing is selected (a search without results, an
    // empty catalogue).
    virtual void didSelectApplications(const QList<Application>& applications) = 0;

protected:
    ListFeatureViewControllerDelegate() = default;
    ListFeatureViewControllerDelegate(const ListFeatureViewControllerDelegate&) = default;
    ListFeatureViewControllerDelegate& operator=(const ListFeatureViewControllerDelegate&) = default;
};

} // namespace quillory
