/*
 * Keeps a table from id to key combination, which press() searches to run the fire callback with
 * the matching id. Registration succeeds only while the facility is available and the combination
 * is neither refused nor held by another id. One mutex guards all of this state.
 */
#include "fake_hotkeys.h"

namespace orvane::platform {

bool FakeHotkeyBackend::available() {
    std::lock_guard lock(mutex_);
    return available_;
}

bool FakeHotkeyBackend::register_hotkey(int id, int modifiers, int keycode) {
    std::lock_guard lock(mutex_);
    if (!available_) return false;
    // The id gives up its old combination before the checks, so repeating a registration does not
    // clash with itself, but a refused change leaves the id with none.
    registered_.erase(id);
    std::pair<int, int> combo{modifiers, keycode};
    if (refused_.count(combo)) return false;
    for (const auto& [other, c] : registered_)
        if (c == combo) return false;
    registered_[id] = combo;
    return true;
}

bool FakeHotkeyBackend::unregister_hotkey(int id) {
    std::lock_guard lock(mutex_);
    return registered_.erase(id) > 0;
}

void FakeHotkeyBackend::set_fire_callback(FireCallback callback) {
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
}

void FakeHotkeyBackend::set_available(bool available) {
    std::lock_guard lock(mutex_);
    available_ = available;
}

void FakeHotkeyBackend::refuse(int modifiers, int keycode) {
    std::lock_guard lock(mutex_);
    refused_.insert({modifiers, keycode});
}

void FakeHotkeyBackend::make_impossible(int modifiers, int keycode) {
    std::lock_guard lock(mutex_);
    // Both sets are needed: register_hotkey() looks only at refused_, can_grab() only at
    // impossible_.
    refused_.insert({modifiers, keycode});
    impossible_.insert({modifiers, keycode});
}

bool FakeHotkeyBackend::can_grab(int modifiers, int keycode) {
    std::lock_guard lock(mutex_);
    return !impossible_.count({modifiers, keycode});
}

bool FakeHotkeyBackend::press(int modifiers, int keycode) {
    FireCallback cb;
    int id = 0;
    {
        std::lock_guard lock(mutex_);
        bool found = false;
        for (const auto& [i, c] : registered_)
            if (c == std::make_pair(modifiers, keycode)) { id = i; found = true; }
        if (!found) return false;
        cb = callback_;
    }
    // Called outside the lock so the callback may register or unregister hotkeys.
    if (cb) cb(id);
    return true;
}

std::map<int, std::pair<int, int>> FakeHotkeyBackend::registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
}

}  // namespace orvane::platform
