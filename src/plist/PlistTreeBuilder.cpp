#include "plist/PlistTreeBuilder.h"

#include "plist/PropertyListLimits.h"

namespace quillory {

bool PlistTreeBuilder::openContainer(bool isDictionary, bool build) {
    if (m_depth == static_cast<std::size_t>(PropertyListLimits::maxDepth))
        return false;
    const bool filtered = m_depth == 0 && m_filterRoot && isDictionary;
    if (m_frames.size() == m_depth) {
        if (m_frames.empty())
            m_frames.reserve(16); // most documents nest a few levels: no reallocation on the way down
        m_frames.emplace_back();
    }
    Frame& frame = m_frames[m_depth++];
    frame.isDictionary = isDictionary;
    frame.build = build || filtered;
    frame.filtered = filtered;
    frame.buildValue = false;
    frame.midElement = false;
    return true;
}

void PlistTreeBuilder::closeContainer() {
    Frame& frame = m_frames[--m_depth];
    if (frame.build) {
        if (frame.filtered)
            m_rootDictionary = std::move(frame.dictionary);
        else if (frame.isDictionary)
            deliver(PlistValue(std::move(frame.dictionary)));
        else
            deliver(PlistValue(std::move(frame.array)));
    }
    // Frames are reused for the next container at this depth.
    frame.dictionary.clear();
    frame.array.clear();
}

} // namespace quillory
