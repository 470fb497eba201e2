#pragma once

class QPushButton;

namespace quillory {

class DestinationViewController;

class DestinationViewControllerDelegate {
public:
    virtual ~DestinationViewControllerDelegate() = default;
    // "Select directory" was pressed.
    virtual void didTapDirectoryButton(DestinationViewController& page, QPushButton& button) = 0;
    // "Next" was pressed.
    virtual void didTapNextButton(DestinationViewController& page, QPushButton& button) = 0;
};

} // namespace quillory
