#pragma once
// Shared between the keyboard component's own files.
#include <optional>

#include "keyboard/keypress.h"

namespace orvane::keypress {

// The toolkit flags of a binding's modifiers; names that are no modifier add nothing.
int modifier_flags_of(const HotkeyBinding& b);
// The toolkit key code of a binding's key name (upper-cased, not trimmed), or nothing.
std::optional<int> keycode_of(const HotkeyBinding& b);

}  // namespace orvane::keypress
