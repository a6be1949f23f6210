#include <cctype>

#include "platform/key_listener.h"

namespace orvane::platform {

std::optional<KeyCombination> parse_key_combination(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<KeyCombination> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    KeyCombination combo;
    bool have_key = false;
    std::size_t start = 0;
    while (true) {
        // A "+" right after a separator is the plus key itself.
        std::size_t end = text.find('+', start == text.size() ? start : start + 1);
        std::string_view part = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        if (part.empty()) return fail("an empty key in '" + std::string(text) + "'");
        if (part.size() > 2 && part.front() == '<' && part.back() == '>') {
            std::string name(part.substr(1, part.size() - 2));
            if (name == "ctrl") combo.ctrl = true;
            else if (name == "alt") combo.alt = true;
            else if (name == "shift") combo.shift = true;
            else if (name == "cmd") combo.super = true;
            else if (name.size() >= 2 && name[0] == 'f' && name.find_first_not_of("0123456789", 1) == std::string::npos &&
                     name.size() <= 3) {
                int n = std::stoi(name.substr(1));
                if (n < 1 || n > 24) return fail("no function key " + name);
                if (have_key) return fail("two keys in '" + std::string(text) + "'");
                combo.function_key = n;
                have_key = true;
            } else {
                return fail("an unknown key <" + name + ">");
            }
        } else if (part.size() == 1) {
            if (have_key) return fail("two keys in '" + std::string(text) + "'");
            unsigned char c = static_cast<unsigned char>(part[0]);
            if (c < 0x20 || c >= 0x7f) return fail("a key that cannot be named");
            combo.key = std::string(1, static_cast<char>(std::tolower(c)));
            have_key = true;
        } else {
            return fail("an unknown key '" + std::string(part) + "'");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
        if (start >= text.size()) return fail("an empty key in '" + std::string(text) + "'");
    }
    if (!have_key) return fail("no key besides the modifiers in '" + std::string(text) + "'");
    return combo;
}

bool has_hotkey_modifier(const KeyCombination& combination) {
    return combination.ctrl || combination.alt || combination.super || combination.function_key >= 13;
}

}  // namespace orvane::platform
