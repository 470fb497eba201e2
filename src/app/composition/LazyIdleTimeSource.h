#pragma once

#include "core/platform/IdleTimeSource.h"

#include <QtGlobal>
#include <memory>
#include <mutex>

namespace quillory {

// The desktop's idle time, found when first asked for: whatever never asks (the one-off commands) opens no
// connection to the X server or the session bus.
class LazyIdleTimeSource final : public IdleTimeSource {
public:
    LazyIdleTimeSource();
    ~LazyIdleTimeSource() override;
    Q_DISABLE_COPY_MOVE(LazyIdleTimeSource)

    std::optional<double> systemIdleTime() const override;

private:
    mutable std::once_flag m_once;
    mutable std::unique_ptr<IdleTimeSource> m_source;
};

} // namespace quillory
