/*
 * Translates key names to toolkit key codes and back, and finds which actions a key press or a
 * combination belongs to. Each comparison first reduces a binding to a key code and a mask of
 * modifier flags, so letter case and the order of modifiers make no difference. The two name
 * tables are built once and then read without a lock, so code that reads them must first go
 * through _initialize_key_maps, directly or by way of keycode_of. Local and global bindings are
 * matched apart from each other, and nothing here changes a shortcut table.
 */
#include <algorithm>
#include <mutex>
#include <wx/defs.h>

#include "common/text_format.h"
#include "keyboard/keypress.h"
#include "keyboard/keypress_internal.h"
#include "platform/key_listener.h"

namespace orvane::keypress {
namespace {

std::once_flag g_maps_once;
// Both maps are written only inside build_maps, under the once flag; that is what makes later
// reads without a lock possible.
std::unordered_map<int, std::string> g_code_to_name;
std::unordered_map<std::string, int> g_name_to_code;

// Other flags an event may carry are masked off before the exact comparison, so they cannot spoil
// a match.
constexpr int RELEVANT_MODIFIERS = wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_ALT | wxMOD_WIN;

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters pass
// through as they are.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// These names are the vocabulary of keys.cfg: RETURN is known, ENTER is not. Renaming one would
// leave files that use the old name with a binding that matches nothing.
void build_maps() {
    // Entry order matters only for a shared code (the later name wins); the toolkit's codes
    // are all distinct.
    std::vector<std::pair<int, std::string>> entries = {
        {WXK_BACK, "BACKSPACE"}, {WXK_TAB, "TAB"}, {WXK_RETURN, "RETURN"}, {WXK_ESCAPE, "ESCAPE"},
        {WXK_SPACE, "SPACE"}, {WXK_DELETE, "DELETE"}, {WXK_START, "START"}, {WXK_LBUTTON, "LBUTTON"},
        {WXK_RBUTTON, "RBUTTON"}, {WXK_CANCEL, "CANCEL"}, {WXK_MBUTTON, "MBUTTON"}, {WXK_CLEAR, "CLEAR"},
        {WXK_SHIFT, "SHIFT"}, {WXK_ALT, "ALT"}, {WXK_CONTROL, "CONTROL"}, {WXK_MENU, "MENU"},
        {WXK_PAUSE, "PAUSE"}, {WXK_CAPITAL, "CAPSLOCK"}, {WXK_END, "END"}, {WXK_HOME, "HOME"},
        {WXK_LEFT, "LEFT"}, {WXK_UP, "UP"}, {WXK_RIGHT, "RIGHT"}, {WXK_DOWN, "DOWN"},
        {WXK_SELECT, "SELECT"}, {WXK_PRINT, "PRINT"}, {WXK_EXECUTE, "EXECUTE"}, {WXK_SNAPSHOT, "PRINTSCREEN"},
        {WXK_INSERT, "INSERT"}, {WXK_HELP, "HELP"},
    };
    // Keypad digits have codes and names of their own, so NUM1 and the plain 1 added below are
    // different keys.
    for (int n = 0; n <= 9; ++n) entries.emplace_back(WXK_NUMPAD0 + n, "NUM" + std::to_string(n));
    entries.insert(entries.end(), {{WXK_MULTIPLY, "*"}, {WXK_ADD, "+"}, {WXK_SEPARATOR, "|"}, {WXK_SUBTRACT, "-"},
                                   {WXK_DECIMAL, "."}, {WXK_DIVIDE, "/"}, {WXK_PAGEUP, "PAGEUP"},
                                   {WXK_PAGEDOWN, "PAGEDOWN"}, {WXK_NUMLOCK, "NUMLOCK"}, {WXK_SCROLL, "SCROLLLOCK"}});
    // Relies on the toolkit numbering its function keys in a row: n = 1 gives WXK_F1, and n = 24
    // gives WXK_F1 + 23, which is WXK_F24.
    for (int n = 1; n <= 24; ++n) entries.emplace_back(WXK_F1 + n - 1, "F" + std::to_string(n));
    // The toolkit reports a letter in key-down events by its upper-case character code, with or
    // without Shift, so no lower-case entries are needed.
    for (int c = 'A'; c <= 'Z'; ++c) entries.emplace_back(c, std::string(1, static_cast<char>(c)));
    for (int c = '0'; c <= '9'; ++c) entries.emplace_back(c, std::string(1, static_cast<char>(c)));

    for (auto& [code, name] : entries) g_code_to_name[code] = name;
    // Built from the finished first table rather than from the entries, so the two cannot disagree
    // about a code.
    for (const auto& [code, name] : g_code_to_name) g_name_to_code[name] = code;
}

// The key code a stored key name stands for, or nothing.
std::optional<int> code_of(const HotkeyBinding& b) {
    // The maps must already be built. A missing key is looked up as an empty name and finds
    // nothing, and so does a name with spaces around it.
    auto it = g_name_to_code.find(upper(b.key_or_empty()));
    if (it == g_name_to_code.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// Callers that arrive during the build wait for it to finish, so none sees a half-filled table.
void _initialize_key_maps() { std::call_once(g_maps_once, build_maps); }

const std::unordered_map<int, std::string>& _wx_keycode_to_str_map() {
    _initialize_key_maps();
    return g_code_to_name;
}

const std::unordered_map<std::string, int>& _str_to_wx_keycode_map() {
    _initialize_key_maps();
    return g_name_to_code;
}

int modifier_flag(const std::string& upper_name) {
    if (upper_name == "CTRL") return wxMOD_CONTROL;
    if (upper_name == "SHIFT") return wxMOD_SHIFT;
    if (upper_name == "ALT") return wxMOD_ALT;
    if (upper_name == "WIN") return wxMOD_WIN;
    // CONTROL is a key name but not a modifier name, so it ends here too.
    return 0;
}

int modifier_flags_of(const HotkeyBinding& b) {
    int flags = 0;
    if (b.modifiers)
        for (const auto& m : *b.modifiers) flags |= modifier_flag(upper(m));
    return flags;
}

std::optional<int> keycode_of(const HotkeyBinding& b) {
    _initialize_key_maps();
    return code_of(b);
}

std::optional<std::string> validate_and_normalize_key_string(std::string_view key_str) {
    _initialize_key_maps();
    // Trimming happens here and not when a stored key is looked up, so typed text should be stored
    // in the form returned here: " f5 " becomes "F5".
    std::string name = text::trim(upper(std::string(key_str)));
    if (g_name_to_code.count(name)) return name;
    return std::nullopt;
}

// The mode is not looked at, so one press can give several actions: with the default table, UP
// gives navigate_prev_month and then menu_prev_item. The caller has to choose with the two mode
// functions below.
std::vector<std::string> get_action_for_key_event(int keycode, int event_modifiers) {
    std::shared_ptr<HotkeyMap> table = load_hotkeys();
    _initialize_key_maps();
    const int pressed = event_modifiers & RELEVANT_MODIFIERS;
    std::vector<std::string> actions;
    for (const auto& [action, bindings] : *table) {
        for (const auto& b : bindings) {
            // Global bindings are left out; their presses arrive through the registered hotkey
            // ids.
            if (b.scope != "local") continue;
            auto code = code_of(b);
            if (!code || *code != keycode) continue;
            // The modifiers must be equal, not merely included: Ctrl+Shift+C does not run an
            // action bound to Ctrl+C.
            if (modifier_flags_of(b) != pressed) continue;
            if (std::find(actions.begin(), actions.end(), action) == actions.end()) actions.push_back(action);
        }
    }
    return actions;
}

bool answers_in_menu_mode(std::string_view action) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // toggle_main_menu merely contains the word and has to be named.
    return action.rfind("menu_", 0) == 0 || action == "toggle_main_menu";
}

bool answers_outside_menu_mode(std::string_view action) { return action.rfind("menu_", 0) != 0; }

std::optional<std::string> action_holding(const HotkeyMap& table, std::string_view action,
                                          const HotkeyBinding& binding, std::optional<size_t> replacing) {
    const std::optional<int> code = keycode_of(binding);
    // A binding that no press can match, for want of a known key or scope, holds nothing and so
    // conflicts with nothing.
    if (!code || (binding.scope != "local" && binding.scope != "global")) return std::nullopt;
    const bool global = binding.scope == "global";
    const int mods = modifier_flags_of(binding);
    // DOWN may serve both menu_next_item and navigate_next_month, since they never answer in the
    // same mode. TAB on toggle_main_menu conflicts with either group, because it answers in both.
    auto same_mode = [&](std::string_view other) {
        return (answers_in_menu_mode(action) && answers_in_menu_mode(other)) ||
               (answers_outside_menu_mode(action) && answers_outside_menu_mode(other));
    };
    for (const auto& [name, bindings] : table) {
        // For a global binding the action's own list is searched as well, since even the same
        // action cannot grab a combination twice.
        const bool own = name == action;
        // An action's own local keys may repeat: one press runs it once.
        if (!global && (own || !same_mode(name))) continue;
        for (size_t i = 0; i < bindings.size(); ++i) {
            const HotkeyBinding& held = bindings[i];
            // An empty replacing equals no index, so then the whole list counts.
            if (own && replacing == i) continue;
            // code is known to be set here, so a held binding with an unknown key cannot compare
            // equal.
            if (held.scope == binding.scope && modifier_flags_of(held) == mods && keycode_of(held) == code) return name;
        }
    }
    return std::nullopt;
}

bool can_be_global(const HotkeyBinding& binding) {
    const int flags = modifier_flags_of(binding);
    platform::KeyCombination combination;
    combination.ctrl = (flags & wxMOD_CONTROL) != 0;
    combination.alt = (flags & wxMOD_ALT) != 0;
    combination.shift = (flags & wxMOD_SHIFT) != 0;
    combination.super = (flags & wxMOD_WIN) != 0;
    const std::optional<int> code = keycode_of(binding);
    // Turns the code into the number on the key: WXK_F13 gives 12 + 1 = 13. For other keys the
    // field keeps its initial value.
    if (code && *code >= WXK_F1 && *code <= WXK_F24) combination.function_key = *code - WXK_F1 + 1;
    return platform::has_hotkey_modifier(combination);
}

std::string lone_keys_named(const std::function<bool(int)>& on_keyboard) {
    std::vector<int> present;
    for (int n = platform::kFirstLoneFunctionKey; n <= 24; ++n)
        if (on_keyboard(n)) present.push_back(n);
    if (present.empty()) return {};
    // The whole run has 25 minus the first number of keys: if the first is 13, 12 keys present
    // means none is lacking, and the short form is used.
    if (present.size() == 25 - platform::kFirstLoneFunctionKey) return "F" + std::to_string(platform::kFirstLoneFunctionKey) + " to F24";
    std::string out;
    for (std::size_t i = 0; i < present.size(); ++i)
        out += (i == 0 ? "" : i + 1 == present.size() ? " and " : ", ") + ("F" + std::to_string(present[i]));
    return out;
}

std::optional<std::string> global_binding_holding(const HotkeyMap& table, std::vector<std::string> modifiers,
                                                  std::string_view key) {
    const std::optional<std::string> name = validate_and_normalize_key_string(key);
    if (!name) return std::nullopt;
    // Building a binding from the loose parts lets them pass through the same reduction as the
    // table's own, so "j" finds a stored "J" and the order of modifiers does not matter.
    const HotkeyBinding wanted{std::nullopt, *name, std::move(modifiers), "global"};
    const std::optional<int> code = keycode_of(wanted);
    if (!code) return std::nullopt;
    const int mods = modifier_flags_of(wanted);
    for (const auto& [action, bindings] : table)
        for (const auto& b : bindings)
            if (b.scope == "global" && modifier_flags_of(b) == mods && keycode_of(b) == code)
                return b.description.value_or(std::string(action));
    return std::nullopt;
}

}  // namespace orvane::keypress
