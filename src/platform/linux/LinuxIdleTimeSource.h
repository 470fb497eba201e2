#pragma once

#include "core/platform/IdleTimeSource.h"

#include <QtGlobal>
#include <memory>

namespace quillory {

// The user's idle time on Linux: the X server's when a display answers, else the desktop session's on
// D-Bus, else none. In a Wayland session the order is reversed (see the default constructor).
class LinuxIdleTimeSource final : public IdleTimeSource {
public:
    // The display of $DISPLAY and the session bus.
    LinuxIdleTimeSource();
    // primary is asked first, fallback only when primary has no answer; either may be null.
    LinuxIdleTimeSource(std::unique_ptr<IdleTimeSource> primary, std::unique_ptr<IdleTimeSource> fallback);
    ~LinuxIdleTimeSource() override;
    Q_DISABLE_COPY_MOVE(LinuxIdleTimeSource)

    std::optional<double> systemIdleTime() const override;

private:
    std::unique_ptr<IdleTimeSource> m_primary;
    std::unique_ptr<IdleTimeSource> m_fallback;
};

} // namespace quillory
