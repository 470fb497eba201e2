#pragma once

#include "app/composition/SystemServices.h"

namespace quillory {

class DirectoryChooser;
class NotificationCenter;

// The outside world the controllers are built on: the system, and what the front end brings of its own, its
// in-process notifications and the folder chooser.
struct PlatformServices : SystemServices {
    NotificationCenter& notificationCenter;
    DirectoryChooser& directoryChooser;
};

} // namespace quillory
