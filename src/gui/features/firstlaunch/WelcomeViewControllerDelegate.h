#pragma once

class QPushButton;

namespace quillory {

class WelcomeViewController;

class WelcomeViewControllerDelegate {
public:
    virtual ~WelcomeViewControllerDelegate() = default;
    // "Get started" was pressed.
    virtual void didTapGetStarted(WelcomeViewController& page, QPushButton& button) = 0;
};

} // namespace quillory
