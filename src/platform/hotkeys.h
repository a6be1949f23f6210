#pragma once
// System-wide hotkeys: key combinations that reach the program whatever window has the
// keyboard focus. Combinations are given as toolkit key codes (WXK_*, or the upper-case
// character for letters and digits) and toolkit modifier flags (wxMOD_*).
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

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
    // False when the id is not registered.
    virtual bool unregister_hotkey(int id) = 0;
    virtual void set_fire_callback(FireCallback callback) = 0;
};

// X11: grabs on the root window, read by a thread of its own while anything is registered.
// An empty display name means $DISPLAY; then a Wayland session counts as not available.
std::shared_ptr<HotkeyBackend> make_x11_hotkey_backend(const std::string& display_name = {});

// For tests: records registrations, refuses the combinations it is told to, fires on demand
// (on the calling thread).
class FakeHotkeyBackend : public HotkeyBackend {
public:
    bool available() override;
    bool register_hotkey(int id, int modifiers, int keycode) override;
    bool unregister_hotkey(int id) override;
    void set_fire_callback(FireCallback callback) override;

    void set_available(bool available);
    void refuse(int modifiers, int keycode);
    // Fires the id registered for the combination; false when none is.
    bool press(int modifiers, int keycode);
    // Registered combinations by id.
    std::map<int, std::pair<int, int>> registered() const;

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    std::set<std::pair<int, int>> refused_;
    std::map<int, std::pair<int, int>> registered_;
    FireCallback callback_;
};

}  // namespace orvane::platform
