#pragma once

namespace quillory {

class FirstLaunchViewControllerDelegate {
public:
    virtual ~FirstLaunchViewControllerDelegate() = default;
    // The user pressed "All done!", once per press. The call comes from inside the button's click: a delegate
    // that lets the flow go does so with deleteLater().
    virtual void didFinishFirstLaunch() = 0;
};

} // namespace quillory
