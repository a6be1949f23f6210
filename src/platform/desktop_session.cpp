/*
 * A non-empty XDG_SESSION_TYPE decides alone; without one, a non-empty WAYLAND_DISPLAY means
 * Wayland.
 */
#include "platform/desktop_session.h"

#include <cstdlib>
#include <string>

namespace orvane::platform {

bool is_wayland_session() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && *type) return std::string(type) == "wayland";
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return wl && *wl;
}

}  // namespace orvane::platform
