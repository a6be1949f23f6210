#pragma once
// The window that has the keyboard focus: its title and the process that owns it.
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform {

struct ForegroundWindow {
    std::string title;        // empty when it has none
    std::optional<long> pid;  // none when the window does not say
};

class WindowProbe {
public:
    virtual ~WindowProbe() = default;
    // False when this desktop cannot tell (no X display, Wayland).
    virtual bool available() = 0;
    // None when no window has the focus. Throws when the desktop cannot be asked.
    virtual std::optional<ForegroundWindow> foreground() = 0;
};

// EWMH (_NET_ACTIVE_WINDOW, _NET_WM_NAME, _NET_WM_PID). An empty display name means $DISPLAY.
std::shared_ptr<WindowProbe> make_x11_window_probe(const std::string& display_name = {});

}  // namespace orvane::platform
