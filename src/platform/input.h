#pragma once
// Synthetic keyboard and mouse input, as if the user pressed the keys.
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/key_names.h"

namespace orvane::platform {

// The fail-safe stopped the input: the pointer stood on a corner pixel of the screen.
class FailSafeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Input goes to whatever has the focus when each event arrives. Every operation throws
// FailSafeError as above while the fail-safe is on, std::runtime_error when the desktop fails,
// and waits 0.1 s after its input before it returns.
class InputSynthesis {
public:
    virtual ~InputSynthesis() = default;
    // False when this desktop cannot synthesise input (no X display, no XTest).
    virtual bool available() = 0;
    // One switch for the whole program, on at start.
    virtual void set_fail_safe(bool on) = 0;
    // The primary button, where the pointer stands.
    virtual void click() = 0;
    // Each key pressed and released with the modifiers its character needs, `pause` after each;
    // a key this keyboard lacks is passed over. The fail-safe is looked at before each key.
    // Ends early, without a failure, once `stop` is requested.
    virtual void type(const std::vector<KeySymbol>& keys, std::chrono::milliseconds pause, std::stop_token stop) = 0;
    // All pressed in order, then released in reverse.
    virtual void press_combination(const std::vector<KeySymbol>& keys) = 0;
};

// XTest. An empty display name means $DISPLAY.
std::shared_ptr<InputSynthesis> make_xtest_input(const std::string& display_name = {});

// The key codes the keyboard of $DISPLAY holds down now; none without an X display.
std::set<unsigned> keys_held_now();

}  // namespace orvane::platform
