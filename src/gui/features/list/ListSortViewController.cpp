/*
 * Offers one segment for each entry of sortKinds and turns a picked one into a stored setting and
 * a delegate call. A user's pick arrives through segmentSelected and a menu's through
 * selectSort(), and both end in didChangeSort(). The segment labels are the raw values of the
 * kinds, and the picked label is parsed back into its kind, so changing a label's text breaks the
 * way back.
 */
#include "gui/features/list/ListSortViewController.h"

#include "core/models/Settings.h"
#include "core/platform/Log.h"
#include "gui/features/list/ListSortViewControllerDelegate.h"
#include "gui/views/common/SegmentedControl.h"

#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace quillory {

namespace {

// Every kind, in segment order.
constexpr ListSort sortKinds[] = {ListSort::name, ListSort::synced};

// The position in sortKinds doubles as the segment index: name gives 0, synced gives 1. A kind
// left out of the array would give 2, past the last segment.
int segmentOf(ListSort sort) {
    return static_cast<int>(std::ranges::find(sortKinds, sort) - std::ranges::begin(sortKinds));
}

} // namespace

ListSortViewController::ListSortViewController(UserDefaults& userDefaults, QObject* parent)
    : ViewController(parent), m_userDefaults(userDefaults) {}

ListSortViewController::~ListSortViewController() = default;

SegmentedControl* ListSortViewController::segmentedControl() {
    if (!m_segmentedControl) {
        QStringList labels;
        for (const ListSort kind : sortKinds)
            labels.append(rawValue(kind));
        m_segmentedControl = new SegmentedControl(labels);
        // What the segments choose between, for a screen reader; the segments say which one it is.
        m_segmentedControl->setAccessibleName(u"Sort by"_s);
        connect(m_segmentedControl, &SegmentedControl::segmentSelected, this,
                [this] { didChangeSort(*m_segmentedControl); });
    }
    return m_segmentedControl;
}

void ListSortViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    SegmentedControl* control = segmentedControl();
    const std::optional<ListSort> stored = Settings(m_userDefaults).listSort();
    // Without a stored order the control starts on name, segment 0.
    control->setSelectedSegment(segmentOf(stored.value_or(ListSort::name)));
    auto* layout = new QVBoxLayout(view());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(control, 0, Qt::AlignVCenter);
    addLayoutConstraint(layout);
    activateLayoutConstraints();
    view()->setFixedHeight(height);
}

void ListSortViewController::didChangeSort(SegmentedControl& sender) {
    const int segment = sender.selectedSegment();
    if (segment < 0)
        return;
    const std::optional<ListSort> kind = listSortFromRawValue(sender.labelForSegment(segment));
    if (!kind)
        return;
    // The list still sorts as asked; only the next start would not remember it.
    if (auto stored = Settings(m_userDefaults).setListSort(*kind); !stored)
        Log::write(stored.error().description);
    if (m_delegate)
        m_delegate->didSelectSort(*kind);
}

void ListSortViewController::selectSort(ListSort sort) {
    // Loads the view first, so that viewDidLoad() selects the stored segment before this selection
    // is made and not after it, when it could replace it.
    view();
    SegmentedControl* control = segmentedControl();
    control->setSelectedSegment(segmentOf(sort));
    didChangeSort(*control);
}

} // namespace quillory
