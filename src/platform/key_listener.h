#pragma once
// A system-wide keyboard listener for the routine hotkeys: it takes their combinations from the
// application that has the focus and watches for their presses.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// A combination as text: parts joined by "+"; "<ctrl>", "<alt>", "<shift>" and "<cmd>" (the
// Super key) name modifiers, "<f1>"…"<f24>" function keys, and a bare part of one character
// (UTF-8, "é" as "j") the key that types it.
struct KeyCombination {
    bool ctrl = false, alt = false, shift = false, super = false;
    std::string key;       // one character (ASCII in lower case) …
    int function_key = 0;  // … or the number of a function key
    bool operator==(const KeyCombination&) const = default;
};
// None, with the reason in `error`, when the text is not a combination.
std::optional<KeyCombination> parse_key_combination(std::string_view text, std::string* error = nullptr);

// The one rule of every system-wide key, the program's own and the routines': it needs Ctrl, Alt
// or Super (Shift may come with them), else it fires whenever the key is typed; the function
// keys F13 to F24, which type nothing, may stand alone.
bool has_hotkey_modifier(const KeyCombination& combination);
inline constexpr int kFirstLoneFunctionKey = 13;

// The X keysym of the combination's key (a character's own, or the function key's).
unsigned long key_symbol(const KeyCombination& combination);

struct KeyBinding {
    KeyCombination combination;
    std::function<void()> callback;  // on the listener's thread, each time it is pressed
};

// One running observation; the destructor stops it.
class KeyListener {
public:
    virtual ~KeyListener() = default;
    // Ends the listener's thread, waiting at most a short bound.
    virtual void stop() = 0;
    virtual bool alive() = 0;
    // The combinations the desktop would not give (another program, or another copy of this one,
    // holds them); they never fire.
    virtual std::vector<KeyCombination> refused() { return {}; }
};

class KeyListenerFacility {
public:
    virtual ~KeyListenerFacility() = default;
    // False when this desktop offers no system-wide key events (no X display, no XInput2).
    virtual bool available() = 0;
    // False when no key of the keyboard's layout makes the combination's key.
    virtual bool can_press(const KeyCombination& /*combination*/) { return true; }
    // Starts watching for the combinations. Throws when the listener cannot start.
    virtual std::unique_ptr<KeyListener> listen(std::vector<KeyBinding> bindings) = 0;
};

// Each combination grabbed on the root window like the program's own global hotkeys (with the
// NumLock and CapsLock variants), so its press reaches no other window; the presses are read as
// XInput2 raw key events, which tell the keys held and those the program sent. An empty display
// name means $DISPLAY.
std::shared_ptr<KeyListenerFacility> make_xinput2_key_listener(const std::string& display_name = {});

}  // namespace orvane::platform
