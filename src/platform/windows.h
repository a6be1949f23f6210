#pragma once
// The desktop's top-level windows, found and controlled as a window manager allows (EWMH).
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

using WindowId = unsigned long;  // 0: no window

struct WindowRect {
    int x = 0, y = 0, width = 0, height = 0;  // the outer frame, in screen pixels
};

// Every call but available() throws std::runtime_error when the desktop refuses it or the
// window has gone.
class WindowControl {
public:
    virtual ~WindowControl() = default;
    // False when this desktop offers no window list (no X display, Wayland).
    virtual bool available() = 0;
    // The managed top-level windows, hidden and minimised ones included, oldest first.
    virtual std::vector<WindowId> windows() = 0;
    virtual std::string title(WindowId window) = 0;
    // The process that says it owns the window; none when it does not say.
    virtual std::optional<long> pid(WindowId window) = 0;
    // The window that has the keyboard focus; 0 when none has.
    virtual WindowId active() = 0;
    virtual void minimize(WindowId window) = 0;
    virtual void maximize(WindowId window) = 0;
    // Shown again when minimised, back to its normal size when maximised.
    virtual void restore(WindowId window) = 0;
    // Asks the window to close, as its close button does; does not wait.
    virtual void close(WindowId window) = 0;
    virtual WindowRect rect(WindowId window) = 0;
    virtual void move_resize(WindowId window, const WindowRect& rect) = 0;
    virtual void set_above(WindowId window, bool above) = 0;
    // 255 opaque, 0 fully transparent.
    virtual void set_opacity(WindowId window, unsigned alpha) = 0;
    // Brings the window to the front with the keyboard focus.
    virtual void activate(WindowId window) = 0;
};

// An empty display name means $DISPLAY.
std::shared_ptr<WindowControl> make_x11_window_control(const std::string& display_name = {});

}  // namespace orvane::platform
