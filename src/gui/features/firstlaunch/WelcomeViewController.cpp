/*
 * Builds a page with a title, two rows of a tinted image beside its text, and one button whose
 * press goes to the delegate. The fixed look is handed to the base class on construction, while
 * the rows and the button are made once the view loads.
 */
#include "gui/features/firstlaunch/WelcomeViewController.h"

#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/style/NamedColor.h"

using namespace Qt::StringLiterals;

namespace quillory {

WelcomeViewController::WelcomeViewController(QObject* parent)
    : FirstLaunchPageViewController(
          Look{
              .iconImage = u"AppIcon"_s,
              .iconTint = {},
              .title = u"Welcome to Quillory"_s,
              .titleSize = 48,
              .titleColor = NamedColor::color(u"Pompadour"_s),
              .titleAlignment = Qt::AlignLeft,
              .titleMaximumWidth = 340,
              .rowSpacing = -1,
              .rowAlignment = Qt::AlignVCenter,
          },
          parent) {}

WelcomeViewController::~WelcomeViewController() = default;

// Loads the view first, because viewDidLoad() is what makes the button.
Button* WelcomeViewController::button() {
    view();
    return m_button;
}

void WelcomeViewController::viewDidLoad() {
    FirstLaunchPageViewController::viewDidLoad();
    const QColor black(Qt::black);
    addRow(rowImage(u"Synced"_s, NamedColor::color(u"Green"_s)),
           rowText(u"Sync application preferences across all your computers"_s, black, 2));
    addRow(rowImage(u"Backup"_s, NamedColor::color(u"Blue"_s)),
           rowText(u"Backup your preferences files in case something goes wrong"_s, black, 2));
    m_button = primaryButton(u"Get started"_s, 64, [this] { getStarted(); });
    activateLayoutConstraints();
}

QList<QWidget*> WelcomeViewController::buttons() const {
    return {m_button};
}

void WelcomeViewController::animateIn() {
    runEntrance({{titleLabel(), 600}, {m_button, -600}, {gridView(), 600}});
}

void WelcomeViewController::animateOut(std::function<void()> completion) {
    // Title and button repeat the entrance's values; the grid's changes sign, from 600 to -600.
    runExit({{titleLabel(), 600}, {m_button, -600}, {gridView(), -600}}, std::move(completion));
}

void WelcomeViewController::getStarted() {
    // Without a delegate a press does nothing. The button exists by now, as this runs from its own
    // handler.
    if (m_delegate)
        m_delegate->didTapGetStarted(*this, *m_button);
}

} // namespace quillory
