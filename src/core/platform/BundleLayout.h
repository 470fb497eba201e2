#pragma once

namespace quillory {

// How an application bundle is laid out. `contents`: Contents/Info.plist and Contents/MacOS/<executable>.
// `gnustep`: GNUstep's, with Resources/Info-gnustep.plist (or Resources/Info.plist) and the executable at the
// top. `desktopEntry`: no bundle, an XDG desktop entry that names the program.
enum class BundleLayout { contents, gnustep, desktopEntry };

} // namespace quillory
