#pragma once
// System-wide hotkeys: key combinations that reach the program whatever window has the
// keyboard focus. Combinations are given as toolkit key codes (WXK_*, or the upper-case
// character for letters and digits) and toolkit modifier flags (wxMOD_*).
#include <functional>
#include <memory>
#include <string>

namespace orvane::platform {

class HotkeyBackend {
public:
    // Runs on a thread of the backend (not the GUI thread) for each press of a registered
    // combination, with the id it was registered under.
    using FireCallback = std::function<void(int id)>;

    virtual ~HotkeyBackend() = default;
    // False when this desktop offers no system-wide hotkeys; the backend logs that once.
    virtual bool available() = 0;
    // False when the combination is refused (held by another program, already registered
    // under another id, or a key this desktop cannot grab). An id already in use is
    // released first.
    virtual bool register_hotkey(int id, int modifiers, int keycode) = 0;
    // False when this desktop can never grab the combination (no key of the keyboard makes
    // it, or a modifier it lacks), whatever other programs hold.
    virtual bool can_grab(int /*modifiers*/, int /*keycode*/) { return true; }
    // False when the id is not registered.
    virtual bool unregister_hotkey(int id) = 0;
    virtual void set_fire_callback(FireCallback callback) = 0;
};

// X11: grabs on the root window, read by a thread of its own while anything is registered.
// An empty display name means $DISPLAY; then a Wayland session counts as not available.
std::shared_ptr<HotkeyBackend> make_x11_hotkey_backend(const std::string& display_name = {});

}  // namespace orvane::platform
