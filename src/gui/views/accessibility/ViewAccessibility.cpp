#include "gui/views/accessibility/ViewAccessibility.h"

#include "gui/views/accessibility/AccessibleContainer.h"
#include "gui/views/accessibility/CollectionViewAccessible.h"
#include "gui/views/accessibility/SegmentedControlAccessible.h"
#include "gui/views/collection/CollectionView.h"
#include "gui/views/collection/CollectionViewFocusRing.h"
#include "gui/views/common/LayeredView.h"
#include "gui/views/common/SegmentedControl.h"
#include "gui/views/common/SpacerView.h"

#include <QAccessible>
#include <QLabel>
#include <QSplitter>
#include <QSplitterHandle>
#include <mutex>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Asked for every class of a widget's hierarchy, most derived first, before the toolkit's own factory.
QAccessibleInterface* interfaceFor(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == u"quillory::CollectionView"_s) {
        if (auto* collectionView = qobject_cast<CollectionView*>(widget))
            return new CollectionViewAccessible(collectionView);
    }
    if (className == u"quillory::SegmentedControl"_s) {
        if (auto* control = qobject_cast<SegmentedControl*>(widget))
            return new SegmentedControlAccessible(control);
    }
    if (className == u"QSplitter"_s)
        return new AccessibleContainer(widget, QAccessible::Splitter);
    // Plain containers: panes, columns, stacks. A plain widget that is a window of its own is announced as a
    // window (a frame), with its title for a name.
    if (className == u"QWidget"_s)
        return new AccessibleContainer(widget, QAccessible::Client);
    return nullptr;
}

} // namespace

void ViewAccessibility::install() {
    static std::once_flag installed;
    // A second registration would add the factory to the toolkit's list again, hence the once
    // flag.
    std::call_once(installed, [] { QAccessible::installFactory(interfaceFor); });
}

bool ViewAccessibility::isDecoration(const QWidget* widget) {
    if (!widget)
        return true;
    if (qobject_cast<const LayeredView*>(widget) || qobject_cast<const SpacerView*>(widget) ||
        qobject_cast<const QSplitterHandle*>(widget) || qobject_cast<const CollectionViewFocusRing*>(widget))
        return true;
    // Judged by its present content: a label joins the tree once it gets a text or a pixmap.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->text().isEmpty() && label->pixmap().isNull();
    return false;
}

} // namespace quillory
