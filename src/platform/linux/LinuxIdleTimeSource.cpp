#include "platform/linux/LinuxIdleTimeSource.h"

#include "platform/linux/DBusIdleTimeSource.h"
#include "platform/linux/X11IdleTimeSource.h"

#include <utility>

namespace quillory {

namespace {

std::unique_ptr<IdleTimeSource> displaySource() {
    return std::make_unique<X11IdleTimeSource>();
}

std::unique_ptr<IdleTimeSource> sessionSource() {
    return std::make_unique<DBusIdleTimeSource>();
}

// Under XWayland the X server sees only the input that goes to X clients: someone typing in a Wayland
// application would look idle to it, and synced applications would be quit under their hands. The
// compositor sees all input, so in a Wayland session its answer comes first.
bool isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

LinuxIdleTimeSource::LinuxIdleTimeSource()
    : LinuxIdleTimeSource(isWaylandSession() ? sessionSource() : displaySource(),
                          isWaylandSession() ? displaySource() : sessionSource()) {}

LinuxIdleTimeSource::LinuxIdleTimeSource(std::unique_ptr<IdleTimeSource> primary,
                                         std::unique_ptr<IdleTimeSource> fallback)
    : m_primary(std::move(primary)), m_fallback(std::move(fallback)) {}

LinuxIdleTimeSource::~LinuxIdleTimeSource() = default;

std::optional<double> LinuxIdleTimeSource::systemIdleTime() const {
    if (m_primary)
        if (const auto seconds = m_primary->systemIdleTime())
            return seconds;
    if (m_fallback)
        return m_fallback->systemIdleTime();
    return std::nullopt;
}

} // namespace quillory
