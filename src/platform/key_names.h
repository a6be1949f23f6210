#pragma once
// The key names routines use to type text and press combinations, as X keysyms.
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::platform {

using KeySymbol = unsigned long;

// A name of more than one character is read in lower case ("ctrl", "F5", "pgdn"); one printable
// ASCII character stands for the key that types it; backspace, tab and line feed for their
// keys. None for a name outside that vocabulary, or one this desktop has no key for.
std::optional<KeySymbol> keysym_for_name(std::string_view name);

// The keys that type a text, one per character; a carriage return and anything outside ASCII
// are left out.
std::vector<KeySymbol> keysyms_for_text(std::string_view text);

}  // namespace orvane::platform
