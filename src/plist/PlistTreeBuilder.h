#pragma once

#include "plist/PlistValue.h"

#include <QString>
#include <cstddef>
#include <vector>

namespace quillory {

// The value tree the two text forms build as they read: an explicit stack of open containers, nesting no
// deeper than PropertyListLimits::maxDepth, values materialised only where the caller asked for them, and
// the root dictionary of a filtered read keeping only the keys the parser decides are wanted.
class PlistTreeBuilder final {
public:
    struct Frame {
        bool isDictionary = false;
        bool build = false;      // the container itself is materialised
        bool filtered = false;   // the root dictionary of a filtered read: only wanted keys are kept
        bool buildValue = false; // the value after the current key is materialised
        // Inside one of the container's elements, false when the container opens: the XML form has read a
        // key whose value must follow, the old-style form a value whose separator or end must follow.
        bool midElement = false;
        QString key;
        PlistValue::Dictionary dictionary;
        PlistValue::Array array;
    };

    // Before a read: whether the whole root is built, or only the wanted keys of a root dictionary.
    void start(bool buildRoot, bool filterRoot) {
        m_buildRoot = buildRoot;
        m_filterRoot = filterRoot;
    }

    bool atRoot() const { return m_depth == 0; }
    // The innermost open container; only when not atRoot().
    Frame& innermost() { return m_frames[m_depth - 1]; }

    // False when the container would nest too deep.
    bool openContainer(bool isDictionary, bool build);
    // Closes the innermost container and hands it to its parent.
    void closeContainer();

    // Whether the value about to be read is materialised.
    bool building() const {
        if (m_depth == 0)
            return m_buildRoot;
        const Frame& frame = m_frames[m_depth - 1];
        return frame.isDictionary ? frame.buildValue : frame.build;
    }
    // A value read, for the innermost container or as the root.
    void deliver(PlistValue&& value) {
        if (m_depth == 0) {
            m_root = std::move(value);
            return;
        }
        Frame& frame = m_frames[m_depth - 1];
        if (frame.isDictionary) // a repeated key: the last one wins
            frame.dictionary.insert_or_assign(frame.dictionary.end(), std::move(frame.key), std::move(value));
        else
            frame.array.push_back(std::move(value));
    }

    PlistValue takeRoot() { return std::move(m_root); }
    PlistValue::Dictionary takeRootDictionary() { return std::move(m_rootDictionary); }

private:
    bool m_buildRoot = true;
    bool m_filterRoot = false;
    std::vector<Frame> m_frames;
    std::size_t m_depth = 0;
    PlistValue m_root;
    PlistValue::Dictionary m_rootDictionary;
};

} // namespace quillory
