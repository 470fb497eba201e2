/*
 * Creates the Linux idle source on the first query and forwards to it; std::call_once keeps
 * simultaneous first callers from creating two.
 */
#include "app/composition/LazyIdleTimeSource.h"

#include "platform/linux/LinuxIdleTimeSource.h"

namespace quillory {

LazyIdleTimeSource::LazyIdleTimeSource() = default;
LazyIdleTimeSource::~LazyIdleTimeSource() = default;

std::optional<double> LazyIdleTimeSource::systemIdleTime() const {
    std::call_once(m_once, [this] { m_source = std::make_unique<LinuxIdleTimeSource>(); });
    return m_source->systemIdleTime();
}

} // namespace quillory
