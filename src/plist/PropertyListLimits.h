#pragma once

#include <cstdint>

namespace quillory {

// Bounds shared by the three readers, so that a document valid in one form stays valid in the others.
struct PropertyListLimits final {
    // Containers nested deeper than this make the document invalid (a UID counts as a container,
    // since it reads as a one-entry dictionary).
    static constexpr int maxDepth = 512;

    // Binary lists may reference one object many times; the values they expand to are capped in
    // proportion to the input so that a small file cannot demand unbounded memory.
    static constexpr std::uint64_t maxNodes(std::uint64_t inputSize) { return 4 * inputSize + 1024; }
};

} // namespace quillory
