#pragma once

#include "core/models/Application.h"

#include <QList>
#include <QString>

namespace quillory {

// Told what the application list has selected, every time the selection changes, whoever changed it.
class ListFeatureViewControllerDelegate {
public:
    virtual ~ListFeatureViewControllerDelegate() = default;

    // The selected applications sorted by name; empty when nothing is selected (a search without results, an
    // empty catalogue).
    virtual void didSelectApplications(const QList<Application>& applications) = 0;

    // Why nothing is selected: the catalogue's size, the rows shown, and the search field's text.
    struct EmptySelection {
        qsizetype catalogueSize = 0;
        qsizetype shownRows = 0;
        QString query;
    };
    // Told instead of an empty selection; the default hears it as one.
    virtual void didSelectNothing(const EmptySelection& why) {
        Q_UNUSED(why);
        didSelectApplications({});
    }

protected:
    ListFeatureViewControllerDelegate() = default;
    ListFeatureViewControllerDelegate(const ListFeatureViewControllerDelegate&) = default;
    ListFeatureViewControllerDelegate& operator=(const ListFeatureViewControllerDelegate&) = default;
};

} // namespace quillory
