/*
 * Builds the page that asks for optional disk access and passes its two button presses to a
 * delegate. The constructor only hands fixed styling to the base class; rows and buttons are made
 * later, in viewDidLoad(), which the button accessors trigger through view(). Each button's
 * callback captures the controller and calls grantPermission() or done(), which forward to the
 * delegate if one is set. buttons() and animateIn() read the same two pointers, so they have
 * buttons to offer only once the view is loaded.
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
              .title = u"Security & Privacy"_s,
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
    // Makes sure viewDidLoad() has run; before that the pointer returned below would still be
    // null.
    view();
    return m_doneButton;
}

Button* PermissionViewController::permissionsButton() {
    view();
    return m_permissionsButton;
}

void PermissionViewController::viewDidLoad() {
    FirstLaunchPageViewController::viewDidLoad();
    const QColor black(Qt::black);
    addRow(
        rowImage(u"Cloud"_s, NamedColor::color(u"Blue"_s)),
        rowText(
            u"To sync and backup applications like Home, Contacts, Mail, News, Safari and Stocks, Quillory "
            u"will need extra permissions to access those preferences files.\n\n"
            u"This step is optional but know that you cannot sync the applications mentioned above without "
            u"granting access."_s,
            black, 0));
    addRow(rowImage(u"Unlock"_s, NamedColor::color(u"Yellow"_s)),
           rowText(u"You can grant Quillory access by adding it to the list of applications that have Full "
                   u"Disk Access under Security & Privacy in System Preferences, located underr the "
                   u"privacy tab."_s,
                   black, 0));

    m_doneButton = primaryButton(u"All done!"_s, 48, [this] { done(); });

    m_permissionsButton =
        new Button(u"System preferences"_s, SystemFont::bold(14), systemGreen, QColor(Qt::transparent),
                   CornerRadius::custom(4), 0, [this] { grantPermission(); });
    // Under the second text, which starts where the grid's image column ends.
    hangBelowGrid(m_permissionsButton, rowImageSize + gridColumnSpacing, permissionsButtonSpacing,
                  m_permissionsButton->sizeHint());
    // Comes last, once both rows and both buttons have been created and placed.
    activateLayoutConstraints();
}

// Before viewDidLoad() both entries are null, since an unset QPointer converts to a null pointer.
QList<QWidget*> PermissionViewController::buttons() const {
    return {m_doneButton, m_permissionsButton};
}

void PermissionViewController::animateIn() {
    // The title and the grid take the opposite sign to the two buttons.
    runEntrance({{titleLabel(), 600}, {m_permissionsButton, -600}, {m_doneButton, -600}, {gridView(), 600}});
}

void PermissionViewController::grantPermission() {
    // Without a delegate the press does nothing. The dereference holds because the call comes from
    // this button's own callback, so viewDidLoad() has already assigned it.
    if (m_delegate)
        m_delegate->didTapPermissions(*this, *m_permissionsButton);
}

void PermissionViewController::done() {
    if (m_delegate)
        m_delegate->didTapDoneButton(*this, *m_doneButton);
}

} // namespace quillory
