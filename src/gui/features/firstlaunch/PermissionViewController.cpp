/*
 * Builds the closing page, which explains file access and offers two buttons. Neither button does
 * any work here: grantPermission() and done() only pass the press to the delegate, and without a
 * delegate nothing happens. Both buttons can be used from the start, so unlike on the destination
 * page there is no state to keep between appearances.
 */
#include "gui/features/firstlaunch/PermissionViewController.h"

#include "gui/views/common/BoldLabel.h"
#include "gui/views/common/Button.h"
#include "gui/views/style/NamedColor.h"
#include "gui/views/style/SystemFont.h"

using namespace Qt::StringLiterals;

namespace quillory {

PermissionViewController::PermissionViewController(QObject* parent)
    : FirstLaunchPageViewController(
          Look{
              .iconImage = u"Hand"_s,
              .iconTint = NamedColor::color(u"Orange"_s),
              .title = u"File Access"_s,
              .titleSize = 32,
              .titleColor = QColor(Qt::black),
              .titleAlignment = Qt::AlignHCenter,
              .titleMaximumWidth = 385,
              .rowSpacing = 30,
              .rowAlignment = Qt::AlignTop,
          },
          parent) {}

PermissionViewController::~PermissionViewController() = default;

Button* PermissionViewController::doneButton() {
    view();
    return m_doneButton;
}

Button* PermissionViewController::permissionsButton() {
    view();
    return m_permissionsButton;
}

void PermissionViewController::viewDidLoad() {
    FirstLaunchPageViewController::viewDidLoad();
    // Black is given explicitly, as for the title, because the flow paints this page in Corn Silk
    // whatever the palette; a palette with light text would be hard to read on it.
    const QColor black(Qt::black);
    addRow(rowImage(u"Cloud"_s, NamedColor::color(u"Blue"_s)),
           rowText(u"To sync and back up an application whose preferences file your user cannot read, "
                   u"Quillory needs access to that file.\n\nThis step is optional: without access, such an "
                   u"application cannot be synced."_s,
                   black, 0));
    addRow(rowImage(u"Unlock"_s, NamedColor::color(u"Yellow"_s)),
           rowText(u"Quillory works with your own permissions: give your user read and write access to the "
                   u"file. System preferences tells how."_s,
                   black, 0));

    m_doneButton = primaryButton(u"All done!"_s, 48, [this] { done(); });

    // Built completely before it is hung, because its size comes from its own title and font
    // through sizeHint(). It lies 48 + 6 = 54 points in and 10 points below the grid.
    m_permissionsButton =
        new Button(u"System preferences"_s, SystemFont::bold(14), systemGreen, QColor(Qt::transparent),
                   CornerRadius::custom(4), 0, [this] { grantPermission(); });
    // Under the second text, which starts where the grid's image column ends.
    hangBelowGrid(m_permissionsButton, rowImageSize + gridColumnSpacing, permissionsButtonSpacing,
                  m_permissionsButton->sizeHint());
    activateLayoutConstraints();
}

QList<QWidget*> PermissionViewController::buttons() const {
    return {m_doneButton, m_permissionsButton};
}

void PermissionViewController::animateIn() {
    // Title and grid come in from one side, the buttons from the other. No separate fades are
    // passed, since each button takes part in the slide.
    runEntrance({{titleLabel(), 600}, {m_permissionsButton, -600}, {m_doneButton, -600}, {gridView(), 600}});
}

void PermissionViewController::grantPermission() {
    if (m_delegate)
        m_delegate->didTapPermissions(*this, *m_permissionsButton);
}

void PermissionViewController::done() {
    if (m_delegate)
        m_delegate->didTapDoneButton(*this, *m_doneButton);
}

} // namespace quillory
