#pragma once

namespace quillory {

// How an application bundle is laid out. `contents`: Contents/Info.plist and Contents/MacOS/<executable>.
// `gnustep`: GNUstep's, with Resources/Info-gnustep.plist (or Resources/Info.plist) and the executable at the
// top.
enum class BundleLayout { contents, gnustep };

} // namespace quillory
