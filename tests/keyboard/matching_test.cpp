// Key names and matching a key press against the local bindings.
#include <wx/defs.h>

#include "keyboard_support.h"

namespace orvane::keypress::test {
namespace {

using Names = std::vector<std::string>;

// Uses at(), so a misspelt name in a test table throws instead of quietly giving key code 0.
int code(const std::string& name) { return _str_to_wx_keycode_map().at(name); }

using KeyMatching = KeyboardTest;

TEST_F(KeyMatching, KeyNameTables) {
    _initialize_key_maps();
    // Copies, so that the second initialization below can be compared with the state after the
    // first. Running it twice must change nothing.
    auto to_str = _wx_keycode_to_str_map();
    auto to_code = _str_to_wx_keycode_map();
    _initialize_key_maps();
    EXPECT_EQ(_wx_keycode_to_str_map(), to_str);
    EXPECT_EQ(_str_to_wx_keycode_map(), to_code);
    EXPECT_EQ(to_str.size(), 110u);
    ASSERT_EQ(to_code.size(), 110u);
    // With 110 entries on both sides, this round trip proves that names and codes pair one to one.
    for (const auto& [name, c] : to_code) EXPECT_EQ(to_str.at(c), name);

    const std::vector<std::pair<std::string, int>> spot = {
        {"BACKSPACE", WXK_BACK}, {"CAPSLOCK", WXK_CAPITAL}, {"PRINTSCREEN", WXK_SNAPSHOT}, {"SCROLLLOCK", WXK_SCROLL},
        {"NUM5", WXK_NUMPAD5},   {"|", WXK_SEPARATOR},      {"/", WXK_DIVIDE},           {"F24", WXK_F24},
        {"A", 65},               {"Z", 90},                 {"5", 53},                   {"PAGEDOWN", WXK_PAGEDOWN},
    };
    for (const auto& [name, c] : spot) EXPECT_EQ(to_code.at(name), c) << name;
}

// One key press and the actions it should give. The list is compared in order, so the order of the
// matches is part of the expectation.
struct MatchCase {
    std::string key;  // a key name, or "#<code>" for a raw key code
    int modifiers;
    Names expected;
};

void check(const std::vector<MatchCase>& cases) {
    for (const auto& c : cases) {
        // "#97" becomes the raw code 97, for codes that have no name. A lone "#" would be looked
        // up as a name.
        int k = c.key[0] == '#' && c.key.size() > 1 ? std::stoi(c.key.substr(1)) : code(c.key);
        EXPECT_EQ(get_action_for_key_event(k, c.modifiers), c.expected)
            << c.key << " with modifiers " << c.modifiers;
    }
}

// One press may match several actions, as LEFT does, and all of them are returned. Modifiers must
// match exactly: C with CTRL copies, C alone opens the country dialog, and C with CTRL and SHIFT
// gives nothing.
TEST_F(KeyMatching, DefaultTable) {
    check({
        {"LEFT", 0, {"navigate_prev_day", "menu_prev_category"}},
        {"RIGHT", 0, {"navigate_next_day", "menu_next_category"}},
        {"UP", 0, {"navigate_prev_month", "menu_prev_item"}},
        {"DOWN", 0, {"navigate_next_month", "menu_next_item"}},
        {"RETURN", 0, {"menu_select_item", "search_holiday_online"}},
        {"A", wxMOD_SHIFT, {"show_list_tasks_dialog"}},
        {"A", 0, {"show_add_task_dialog"}},
        {"A", wxMOD_CONTROL, {}},
        {"C", wxMOD_CONTROL, {"copy_event_details"}},
        {"C", 0, {"show_country_dialog"}},
        {"C", wxMOD_CONTROL | wxMOD_SHIFT, {}},
        {"D", 0, {"navigate_to_today"}},
        {"D", wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_WIN, {}},  // that one is global
        {"H", wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_WIN, {}},
        {"TAB", 0, {"toggle_main_menu"}},
        {"F5", 0, {"decrease_volume"}},
        {"J", 0, {}},
        {"#97", 0, {}},                                   // lower-case 'a' is no key code of a letter
        {"LEFT", wxMOD_ALTGR, {}},                        // extra held modifiers spoil the match
        {"LEFT", 0x0100, {"navigate_prev_day", "menu_prev_category"}},  // flags beyond the four are ignored
    });
}

TEST_F(KeyMatching, AnyTable) {
    HotkeyMap table = DEFAULT_HOTKEYS();
    table["navigate_prev_day"] = {binding("left", {"ctrl"}, "local")};
    // The leading blank is not trimmed, so this binding never matches, and LEFT alone gives only
    // menu_prev_category from the default table.
    table["navigate_next_day"] = {binding(" LEFT", {}, "local"), binding("NOSUCHKEY", {}, "local")};
    // The unknown modifier is ignored, so F7 needs just CTRL.
    table["navigate_prev_month"] = {binding("F7", {"CTRL", "HYPER"}, "local")};
    // A binding without a scope is not treated as local, so F8 gives nothing.
    table["navigate_next_month"] = {HotkeyBinding{"No scope", "F8", std::vector<std::string>{}, std::nullopt}};
    // Two equal bindings of one action must list that action once.
    table["navigate_prev_year"] = {binding("F9", {}, "local"), binding("F9", {}, "local")};
    // The digit 5 and the keypad's NUM5 have different key codes, so each reaches its own action.
    table["navigate_next_year"] = {binding("5", {}, "local")};
    table["navigate_to_today"] = {binding("NUM5", {}, "local")};
    table["show_help_dialog"] = {binding("F10", {}, "Local")};
    // Matching has to step over a binding without a key and still find the others.
    table["refresh_data"] = {HotkeyBinding{std::nullopt, std::nullopt, std::nullopt, "local"}};  // no key at all
    // Each binding is judged by its own scope: the global F9 stays out of the F9 result, while the
    // local F11 of the same action matches.
    table["quit_application"] = {binding("F9", {}, "global"), binding("F11", {}, "local")};
    use_table(table);

    check({
        {"LEFT", wxMOD_CONTROL, {"navigate_prev_day"}},
        {"LEFT", 0, {"menu_prev_category"}},
        {"F7", wxMOD_CONTROL, {"navigate_prev_month"}},
        {"F7", 0, {}},
        {"F8", 0, {}},
        {"F9", 0, {"navigate_prev_year"}},
        {"5", 0, {"navigate_next_year"}},
        {"NUM5", 0, {"navigate_to_today"}},
        {"F10", 0, {}},
        {"F11", 0, {"quit_application"}},
    });
}

}  // namespace
}  // namespace orvane::keypress::test
