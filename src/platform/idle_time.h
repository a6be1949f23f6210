#pragma once
// How long the user has not touched the keyboard or the mouse.
#include <memory>
#include <optional>
#include <string>

namespace orvane::platform {

class IdleClock {
public:
    virtual ~IdleClock() = default;
    // False when this desktop cannot tell (no X display, no screen-saver extension).
    virtual bool available() = 0;
    // Seconds since the last input, with milliseconds; none when it cannot be read now.
    virtual std::optional<double> idle_seconds() = 0;
};

// The X screen-saver extension. An empty display name means $DISPLAY.
std::shared_ptr<IdleClock> make_x11_idle_clock(const std::string& display_name = {});

}  // namespace orvane::platform
