#pragma once
// What kind of desktop session the program runs in.

namespace orvane::platform {

// Under Wayland the X server sees only X programs: system-wide keys, the active window and
// the idle time read over X would be wrong.
bool is_wayland_session();

}  // namespace orvane::platform
