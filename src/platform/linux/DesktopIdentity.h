#pragma once

#include <QString>

namespace quillory {

// The program's one name on the Linux desktop, the application id freedesktop desktops know it by. The
// desktop file, the icon, the AppStream component, the notifications' desktop-entry hint, the launcher
// badge's URI and the session-bus name all derive from it, so that the desktop sees one program.
class DesktopIdentity final {
public:
    // "com.quillory.Quillory", the bundle identifier; what QGuiApplication::setDesktopFileName takes.
    static QString applicationId();
    // "com.quillory.Quillory.desktop", in the applications and autostart folders.
    static QString desktopFileName();
    // "application://com.quillory.Quillory.desktop", the launcher entry the badge belongs to.
    static QString launcherUri();
    // The themed icon's name, the id itself.
    static QString iconName();
    // The well-known name the running engine holds on the session bus, the id itself.
    static QString busName();
    // "/com/quillory/Quillory": the id as an object path, where the engine answers.
    static QString objectPath();
};

} // namespace quillory
