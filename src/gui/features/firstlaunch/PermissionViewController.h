#pragma once

#include "gui/features/firstlaunch/FirstLaunchPageViewController.h"
#include "gui/features/firstlaunch/PermissionViewControllerDelegate.h"

namespace quillory {

// The last page: the optional permission to read the preferences files of protected applications, a button
// that helps to grant it, and "All done!". It has no exit: the flow ends instead.
class PermissionViewController final : public FirstLaunchPageViewController {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionViewController)

public:
    // The desktop has no green of its own to offer. Dark enough that the button's white title reads at 5:1
    // (the lighter system green gave 2.2:1).
    static inline const QColor systemGreen{0x1E, 0x7B, 0x34};
    static constexpr int permissionsButtonSpacing = 10;

    explicit PermissionViewController(QObject* parent = nullptr);
    ~PermissionViewController() override;

    PermissionViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(PermissionViewControllerDelegate* delegate) { m_delegate = delegate; }

    // Each loads the view first.
    Button* doneButton();
    Button* permissionsButton();

    void animateIn() override;

protected:
    void viewDidLoad() override;
    QList<QWidget*> buttons() const override;

private:
    void grantPermission();
    void done();

    PermissionViewControllerDelegate* m_delegate = nullptr;
    QPointer<Button> m_doneButton;
    QPointer<Button> m_permissionsButton;
};

} // namespace quillory
