#pragma once
// A system hotkey facility for tests: records registrations, refuses the combinations it is
// told to, fires on demand (on the calling thread).
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "platform/hotkeys.h"

namespace orvane::platform {

class FakeHotkeyBackend : public HotkeyBackend {
public:
    bool available() override;
    bool register_hotkey(int id, int modifiers, int keycode) override;
    bool unregister_hotkey(int id) override;
    void set_fire_callback(FireCallback callback) override;

    void set_available(bool available);
    bool can_grab(int modifiers, int keycode) override;
    void refuse(int modifiers, int keycode);
    // A combination refused as one this desktop can never grab.
    void make_impossible(int modifiers, int keycode);
    // Fires the id registered for the combination; false when none is.
    bool press(int modifiers, int keycode);
    // Registered combinations by id.
    std::map<int, std::pair<int, int>> registered() const;

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    std::set<std::pair<int, int>> refused_;
    std::set<std::pair<int, int>> impossible_;
    std::map<int, std::pair<int, int>> registered_;
    FireCallback callback_;
};

}  // namespace orvane::platform
