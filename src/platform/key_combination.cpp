/*
 * Turns the text of a hotkey into a KeyCombination, and a combination into the X keysym the
 * listener grabs and matches. The parser cuts the text at "+" and sorts each part into modifier,
 * function key or single character, stopping at the first part that fits none. It lets exactly one
 * key through, so key_symbol finds either a function key or one whole UTF-8 character to decode.
 */
#include <cctype>

#include "platform/key_listener.h"

#include <X11/keysym.h>

namespace orvane::platform {
namespace {

// The length of the UTF-8 sequence that starts `text`, when it is one whole printable character.
std::size_t one_character(std::string_view text) {
    // Reads the first byte unchecked, so `text` must not be empty; the parser rejects empty parts
    // before it calls this.
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || length != text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) return 0;
    if (length == 1 && (lead < 0x20 || lead >= 0x7f)) return 0;
    return length;
}

char32_t code_point(std::string_view c) {
    const auto lead = static_cast<unsigned char>(c[0]);
    if (c.size() == 1) return lead;
    // The shift leaves just the lead byte's payload bits: for "é" (C3 A9) 0x7f >> 2 is 0x1f,
    // giving 3, and the next byte makes it 0xE9.
    char32_t cp = lead & (0x7f >> c.size());
    for (std::size_t i = 1; i < c.size(); ++i) cp = (cp << 6) | (static_cast<unsigned char>(c[i]) & 0x3f);
    return cp;
}

}  // namespace

std::optional<KeyCombination> parse_key_combination(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<KeyCombination> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    KeyCombination combo;
    bool have_key = false;
    std::size_t start = 0;
    // Parts may come in any order and a repeated modifier is harmless. In "<ctrl>++" the search
    // from the second part starts past its first character, so that part is "+".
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
                // At most two digits get here, so stoi cannot overflow; "f0" and "f25" fail the
                // range check.
                int n = std::stoi(name.substr(1));
                if (n < 1 || n > 24) return fail("no function key " + name);
                if (have_key) return fail("two keys in '" + std::string(text) + "'");
                combo.function_key = n;
                have_key = true;
            } else {
                return fail("an unknown key <" + name + ">");
            }
        } else if (one_character(part)) {
            if (have_key) return fail("two keys in '" + std::string(text) + "'");
            combo.key = std::string(part);
            // Only ASCII is folded, so "J" equals "j" and adds no Shift, while "É" stays distinct
            // from "é".
            if (part.size() == 1) combo.key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(part[0])));
            have_key = true;
        } else if (part.size() == 1) {
            return fail("a key that cannot be named");
        } else {
            return fail("an unknown key '" + std::string(part) + "'");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
        // Catches a trailing separator, as in "<ctrl>+".
        if (start >= text.size()) return fail("an empty key in '" + std::string(text) + "'");
    }
    if (!have_key) return fail("no key besides the modifiers in '" + std::string(text) + "'");
    return combo;
}

bool has_hotkey_modifier(const KeyCombination& combination) {
    return combination.ctrl || combination.alt || combination.super ||
           combination.function_key >= kFirstLoneFunctionKey;
}

unsigned long key_symbol(const KeyCombination& combination) {
    // Function keysyms run consecutively from XK_F1, so F5 is XK_F1 + 4.
    if (combination.function_key) return XK_F1 + static_cast<unsigned long>(combination.function_key - 1);
    if (combination.key.empty()) return 0;  // NoSymbol
    const char32_t cp = code_point(combination.key);
    // Latin-1 keysyms are the characters themselves; the others are their code point marked.
    return cp < 0x100 ? cp : 0x01000000 | cp;
}

}  // namespace orvane::platform
