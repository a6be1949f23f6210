#pragma once
// The keyboard component: the shortcut table and its file keys.cfg, key names, and matching
// a key press to action names. Key codes and modifier flags are the toolkit's values, as
// plain ints, so this part needs no toolkit header; keyboard/keypress_wx.h holds the glue
// to windows and the main window's system-wide hotkeys.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fileio.h"

namespace orvane::keypress {

// One key combination of one action. A field missing from keys.cfg stays absent (and is
// written back absent); readers take a missing key as "", missing modifiers as none, and a
// missing scope as matching nothing.
struct HotkeyBinding {
    std::optional<std::string> description;
    std::optional<std::string> key;
    std::optional<std::vector<std::string>> modifiers;
    std::optional<std::string> scope;  // "local" or "global"
    // The binding as keys.cfg held it, members this version does not know included, in their
    // order: saving writes the four above into it in place.
    nlohmann::ordered_json stored;

    std::string key_or_empty() const { return key.value_or(std::string{}); }
    // The same binding, whatever else its stored form holds.
    bool operator==(const HotkeyBinding& o) const {
        return description == o.description && key == o.key && modifiers == o.modifiers && scope == o.scope;
    }
};

// Action name to its bindings, in the order of the default table.
class HotkeyMap {
public:
    using Entry = std::pair<std::string, std::vector<HotkeyBinding>>;

    HotkeyMap() = default;
    HotkeyMap(std::initializer_list<Entry> entries) : entries_(entries) {}

    // The bindings of an action, or null when the action is not in the map.
    std::vector<HotkeyBinding>* find(std::string_view action);
    const std::vector<HotkeyBinding>* find(std::string_view action) const;
    // Adds the action at the end when it is not there yet.
    std::vector<HotkeyBinding>& operator[](std::string_view action);

    auto begin() { return entries_.begin(); }
    auto end() { return entries_.end(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    size_t size() const { return entries_.size(); }
    bool operator==(const HotkeyMap&) const = default;

private:
    std::vector<Entry> entries_;
};

// ---- shortcut table and keys.cfg ----------------------------------------------------------
// The built-in table (48 actions, 49 bindings). Never changed; take copies.
const HotkeyMap& DEFAULT_HOTKEYS();
inline constexpr const char* HOTKEYS_FILENAME = "keys.cfg";

// The in-memory table, read from keys.cfg merged with the defaults on first use or when
// forced. Callers share the cached map itself: editing it changes what later loads return.
// Never fails: an unusable file is left on disk as it is, and the keys in force stay (the
// defaults at the first load).
std::shared_ptr<HotkeyMap> load_hotkeys(bool force_reload = false);
// Writes keys.cfg atomically; on success the given map becomes the cache. An existing file
// that cannot be read or parsed is first set aside, never silently replaced.
bool save_hotkeys(std::shared_ptr<HotkeyMap> hotkey_map);
bool save_hotkeys(const HotkeyMap& hotkey_map);

// What the last load found of keys.cfg: the stamp it read, and why the file could not be used
// (empty when it could). A file that cannot be used leaves the keys in force as they were.
struct HotkeysRead {
    std::optional<fileio::FileStamp> stamp;
    std::string damage;
};
HotkeysRead last_hotkeys_read();

struct SavedChanges {
    // taken: a key of the edits is held now by another action whose keys were set elsewhere;
    // nothing was written.
    enum Outcome { saved, nothing_to_save, unreadable_now, taken, failed } outcome = failed;
    bool merged = false;          // the file had changed since `as_read`: the edits went onto it
    std::string set_aside_as;     // the name the unreadable file was kept under, when it was
    // What was written, when saved; when taken, the edits laid over what the file holds now.
    std::shared_ptr<HotkeyMap> table;
    // When taken: the table as the file holds it now, the read that found it, the combination
    // and the action that holds it there.
    std::shared_ptr<HotkeyMap> file_table;
    HotkeysRead read;
    std::string taken_hotkey;
    std::string taken_by;
};
// Saves the edits that turned `as_read` (the table as `read` found the file) into `edited`.
// When the file changed since, its content now is read and only the actions edited are
// replaced, unless that would put one key on two actions (taken); one that can no longer be
// read is kept and nothing is written. A file deleted since gets the table as the program held
// it with the edits (a file of defaults only where the user changed nothing). A file that could
// not be read at `read` is replaced only by the user's own edits, after it is set aside.
SavedChanges save_hotkey_changes(const HotkeyMap& as_read, const HotkeyMap& edited, const HotkeysRead& read);
std::string get_hotkey_config_filepath();
// The text as the user sees it: sorted modifiers, then the key, joined by "+".
std::string hotkey_data_to_string(const HotkeyBinding& hotkey_data);
// The upper-case, trimmed key name when it is one of the known names.
std::optional<std::string> validate_and_normalize_key_string(std::string_view key_str);
// The exact bytes save_hotkeys writes.
std::string render_hotkeys(const HotkeyMap& hotkey_map);

// ---- key names and matching ------------------------------------------------------------------
// Builds the two key-name tables once; later calls return at once.
void _initialize_key_maps();
const std::unordered_map<int, std::string>& _wx_keycode_to_str_map();
const std::unordered_map<std::string, int>& _str_to_wx_keycode_map();
// The toolkit modifier flag of a modifier name ("CTRL", "SHIFT", "ALT", "WIN"), 0 otherwise.
int modifier_flag(const std::string& upper_name);

// The distinct actions of the local bindings matching the key (a toolkit key code and
// modifier flags), in table order.
std::vector<std::string> get_action_for_key_event(int keycode, int event_modifiers);

// Where an action's local keys answer: the menu's own actions in menu mode only, the others
// outside it, and toggle_main_menu in both.
bool answers_in_menu_mode(std::string_view action);
bool answers_outside_menu_mode(std::string_view action);

// The action of `table` that already holds `binding`'s key combination where both would
// answer one press: for a global binding, any other global binding (the system gives a
// combination once); for a local one, another action's local binding answering in the same
// mode. `replacing` is the position in `action`'s list of the binding `binding` replaces,
// which does not count. Nothing when the combination is free.
std::optional<std::string> action_holding(const HotkeyMap& table, std::string_view action,
                                          const HotkeyBinding& binding,
                                          std::optional<size_t> replacing = std::nullopt);

// A global binding follows the rule of every system-wide key (platform::has_hotkey_modifier).
bool can_be_global(const HotkeyBinding& binding);

// The function keys that may stand alone and that `on_keyboard` (given the key's number) says
// the keyboard has, as the user is told: "F13 to F24", "F13, F14 and F20", or "" for none.
std::string lone_keys_named(const std::function<bool(int)>& on_keyboard);

// False when this desktop can never grab the binding's combination (no key of the keyboard's
// layout makes it); true when there are no global hotkeys here at all, which is said elsewhere.
bool desktop_can_grab(const HotkeyBinding& binding);

// The description of the global binding of `table` that holds a combination written as a
// routine's hotkey writes it (modifier names "CTRL", "ALT", "SHIFT", "WIN"; the key as typed,
// "j" or "f5"), or nothing when no global binding holds it.
std::optional<std::string> global_binding_holding(const HotkeyMap& table, std::vector<std::string> modifiers,
                                                  std::string_view key);

}  // namespace orvane::keypress
