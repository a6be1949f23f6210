#pragma once
// A key press that fired one of the program's system-wide keys is the user's act, whichever
// window has the focus. The listeners report it here before the key's own work runs; the
// window layer installs what an act does (speech cut once). The same press may also reach
// the program's own window: its X event time and key code tell it is one act.
#include <cstdint>
#include <functional>

namespace orvane::platform {

struct KeyAct {
    std::uint32_t time = 0;      // the X server's time of the press
    std::uint32_t key_code = 0;  // its X key code
};

// Any thread; null removes it.
void set_key_act_observer(std::function<void(const KeyAct&)> observer);
// On the listener's thread, before the press's own callbacks.
void report_key_act(const KeyAct& act);

}  // namespace orvane::platform
