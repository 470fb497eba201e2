/*
 * Reports the idle time a test stores in its public field, and none until then.
 */
#pragma once

#include "core/platform/IdleTimeSource.h"

namespace quillory::test {

class FakeIdleTimeSource final : public IdleTimeSource {
public:
    std::optional<double> systemIdleTime() const override { return m_idleTime; }
    std::optional<double> m_idleTime;
};

} // namespace quillory::test
