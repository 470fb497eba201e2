#pragma once

class QPushButton;

namespace quillory {

class PermissionViewController;

class PermissionViewControllerDelegate {
public:
    virtual ~PermissionViewControllerDelegate() = default;
    // "System preferences" was pressed.
    virtual void didTapPermissions(PermissionViewController& page, QPushButton& button) = 0;
    // "All done!" was pressed.
    virtual void didTapDoneButton(PermissionViewController& page, QPushButton& button) = 0;
};

} // namespace quillory
