#include "core/platform/UnsafeCharacters.h"

namespace quillory {

bool UnsafeCharacters::contains(char32_t codePoint) {
    if (codePoint < 0x20 || (codePoint >= 0x7f && codePoint < 0xa0))
        return true;
    switch (codePoint) {
    case 0x061c: // Arabic letter mark
    case 0x180e: // Mongolian vowel separator, zero width since Unicode 6.3
    case 0x200b: // zero width space
    case 0x200e: // left-to-right mark
    case 0x200f: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
    case 0xfeff: // byte order mark, zero width no-break space
        return true;
    default:
        break;
    }
    return (codePoint >= 0x202a && codePoint <= 0x202e) || // embeddings and overrides
           (codePoint >= 0x2060 && codePoint <= 0x2064) || // word joiner, invisible operators
           (codePoint >= 0x2066 && codePoint <= 0x206f) || // isolates, deprecated format characters
           (codePoint >= 0xfff9 && codePoint <= 0xfffb);   // interlinear annotation, hides what it encloses
}

} // namespace quillory
