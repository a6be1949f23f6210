/*
 * Keeps the shortcut table in memory and in step with keys.cfg. Reading lays the lists found in
 * the file over a copy of the built-in table, action by action; saving renders the whole table,
 * sets an unusable file aside and writes the new one atomically. Loads and successful saves record
 * the file's stamp, and save_hotkey_changes compares it with the disk to decide whether the user's
 * edits must be merged into a newer file. One mutex guards the cache pointer and the record of the
 * last read; reading and writing the file happen outside it.
 */
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "common/fileio.h"
#include "common/json_format.h"
#include "common/log.h"
#include "config/config.h"
#include "keyboard/keypress.h"

namespace fs = std::filesystem;

namespace orvane::keypress {
namespace {

using orvane::json::ordered_json;

auto logger() { return log::get("keypress"); }

std::mutex g_cache_mutex;
// Null until the first load or save. The mutex covers the pointer, not the map behind it, which
// callers share.
std::shared_ptr<HotkeyMap> _hotkey_config_cache;

// The modifiers are an empty list here, not absent, and are saved as such. HotkeyBinding's
// comparison tells the two apart, although they match the same key presses.
HotkeyBinding local(const char* description, const char* key, std::vector<std::string> mods = {}) {
    return HotkeyBinding{description, key, std::move(mods), "local"};
}

HotkeyBinding global(const char* description, const char* key, std::vector<std::string> mods) {
    return HotkeyBinding{description, key, std::move(mods), "global"};
}

ordered_json to_json(const HotkeyBinding& b) {
    // Starting from the stored form keeps unknown members and the order of the file, since
    // assigning to an existing member leaves it in its place. A built-in binding has no stored
    // form and gets the four members in the order written below.
    ordered_json o = b.stored.is_object() ? b.stored : ordered_json::object();
    auto put = [&o](const char* name, const auto& value) {
        if (value)
            o[name] = *value;
        else
            o.erase(name);
    };
    put("description", b.description);
    put("key", b.key);
    put("modifiers", b.modifiers);
    put("scope", b.scope);
    return o;
}

// A hand-edited entry of another shape is dropped here, so that no user of the table has to
// cope with it.
std::optional<HotkeyBinding> from_json(const ordered_json& o) {
    if (!o.is_object()) return std::nullopt;
    HotkeyBinding b;
    // Gives true for a member that is absent and false only for one of the wrong type, null
    // included; that one member then rejects the whole binding.
    auto text = [&](const char* name, std::optional<std::string>& out) {
        auto it = o.find(name);
        if (it == o.end()) return true;
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    };
    if (!text("description", b.description) || !text("key", b.key) || !text("scope", b.scope)) return std::nullopt;
    if (auto it = o.find("modifiers"); it != o.end()) {
        if (!it->is_array()) return std::nullopt;
        std::vector<std::string> mods;
        for (const auto& m : *it) {
            // One bad entry rejects the binding instead of being skipped: keeping only CTRL of
            // ["CTRL", 5] could bind a combination nobody wrote.
            if (!m.is_string()) return std::nullopt;
            mods.push_back(m.get<std::string>());
        }
        b.modifiers = std::move(mods);
    }
    // Holds the entire entry, known members included; to_json later writes the current values over
    // them.
    b.stored = o;
    return b;
}

// The parsed top-level object, or the reason it is unusable.
std::optional<ordered_json> parse_file(const std::string& data, std::string& error) {
    // The JSON library would skip a byte-order mark without a word, so it has to be looked for
    // before parsing.
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) {
        error = "unexpected UTF-8 byte-order mark at the start of the file";
        return std::nullopt;
    }
    // Checked on the raw text, before any value is built from it.
    if (!json::within_depth(data)) {
        error = "the text nests deeper than " + std::to_string(json::max_depth) + " levels";
        return std::nullopt;
    }
    try {
        // Throws on malformed text, which the handler below turns into the reason. An empty file
        // is malformed too, so it counts as damaged and not as missing.
        ordered_json v = ordered_json::parse(data);
        if (!v.is_object()) {
            error = "the top level is not a JSON object";
            return std::nullopt;
        }
        return v;
    } catch (const std::exception& e) {
        error = e.what();
        return std::nullopt;
    }
}

}  // namespace

// The pointer leads into entries_ and may dangle once operator[] adds an action, because the
// vector can move its elements.
std::vector<HotkeyBinding>* HotkeyMap::find(std::string_view action) {
    for (auto& [name, list] : entries_)
        if (name == action) return &list;
    return nullptr;
}

const std::vector<HotkeyBinding>* HotkeyMap::find(std::string_view action) const {
    for (const auto& [name, list] : entries_)
        if (name == action) return &list;
    return nullptr;
}

// As with find, the reference holds only until another action is added.
std::vector<HotkeyBinding>& HotkeyMap::operator[](std::string_view action) {
    if (auto* list = find(action)) return *list;
    entries_.emplace_back(std::string(action), std::vector<HotkeyBinding>{});
    return entries_.back().second;
}

const HotkeyMap& DEFAULT_HOTKEYS() {
    // Built at the first call, so other static objects may use it whatever their order of
    // construction. The order of entries matters: it is the order of the saved file and of the
    // actions returned for a key press. A name not listed here is not taken from keys.cfg.
    static const HotkeyMap table{
        {"navigate_prev_day", {local("Calendar: Previous Day", "LEFT")}},
        {"navigate_next_day", {local("Calendar: Next Day", "RIGHT")}},
        {"navigate_prev_month", {local("Calendar: Previous Month", "UP")}},
        {"navigate_next_month", {local("Calendar: Next Month", "DOWN")}},
        {"navigate_prev_year", {local("Calendar: Previous Year", "PAGEUP")}},
        {"navigate_next_year", {local("Calendar: Next Year", "PAGEDOWN")}},
        {"navigate_to_today", {local("Calendar: Go to Today", "D")}},
        {"show_legal_info_dialog", {local("Dialog: View License and Disclaimer", "F1")}},
        {"cycle_calendar_view", {local("Action: Cycle Calendar View", "X")}},
        {"copy_event_details", {local("Action: Copy Event Details to Clipboard", "C", {"CTRL"})}},
        {"go_to_date_dialog", {local("Calendar: Go to Specific Date", "G")}},
        {"show_mood_summary_dialog", {local("Dialog: View Mood Summary", "O")}},
        {"run_snapshot_narrative",
         {local("Action: Run Daily Snapshot", "W"),
          global("Global: Run Daily Snapshot", "D", {"CTRL", "WIN", "SHIFT"})}},
        {"menu_next_item", {local("Menu: Next Item", "DOWN")}},
        {"menu_prev_item", {local("Menu: Previous Item", "UP")}},
        {"menu_next_category", {local("Menu: Next Category", "RIGHT")}},
        {"menu_prev_category", {local("Menu: Previous Category", "LEFT")}},
        {"menu_select_item", {local("Menu: Select/Activate Item", "RETURN")}},
        {"show_help_dialog", {local("Dialog: Show Help", "H")}},
        {"speak_date_details", {local("Action: Speak Date Details", "SPACE")}},
        {"decrease_volume", {local("Action: Decrease Master Volume", "F5")}},
        {"increase_volume", {local("Action: Increase MasterVolume", "F6")}},
        {"search_holiday_online", {local("Action: Search Event Online", "RETURN")}},
        {"refresh_data", {local("Action: Refresh Data", "R")}},
        {"show_settings_dialog", {local("Dialog: Open Settings", "S")}},
        {"show_filter_dialog", {local("Dialog: Open Filter", "F")}},
        {"show_event_history", {local("Action: View Event History", "I")}},
        {"speak_current_time", {local("Action: Speak Current Time", "T")}},
        {"calculate_date_distance", {local("Action: Select/Calculate Date Distance", "M")}},
        {"check_for_updates", {local("Action: Check for Updates", "U")}},
        {"show_news_dialog", {local("Dialog: View Developer News", "V")}},
        {"speak_a_random_quote", {local("Action: Speak a Quote", "Y")}},
        {"show_language_dialog", {local("Dialog: Change Language", "L")}},
        {"show_country_dialog", {local("Dialog: Change Country", "C")}},
        {"send_feedback", {local("Action: Send Feedback", "B")}},
        {"show_horoscope_dialog", {local("Dialog: Show Horoscope", "Z")}},
        {"show_add_task_dialog", {local("Dialog: Add New Task", "A")}},
        {"show_list_tasks_dialog", {local("Dialog: Manage Tasks", "A", {"SHIFT"})}},
        {"show_add_personal_event_dialog", {local("Dialog: Add Personal Event", "E")}},
        {"show_manage_personal_events_dialog", {local("Dialog: Manage Personal Events", "E", {"SHIFT"})}},
        {"show_note_entry_dialog", {local("Dialog: Write New Note", "N")}},
        {"show_diary_view_dialog", {local("Dialog: View Diary", "N", {"SHIFT"})}},
        {"show_manage_routines_dialog", {local("Dialog: Manage Routines", "M", {"SHIFT"})}},
        {"show_period_prompt", {local("Dialog: Log Period Start/End", "P")}},
        {"show_period_tracker_dialog", {local("Dialog: View Period Tracker", "P", {"SHIFT"})}},
        {"toggle_main_menu", {local("Action: Toggle Main Menu Mode", "TAB")}},
        {"quit_application", {local("Action: Quit Application", "Q")}},
        {"toggle_hide_show_window", {global("Global: Show/Hide Main Window", "H", {"CTRL", "SHIFT", "WIN"})}},
    };
    return table;
}

std::string get_hotkey_config_filepath() {
    return (config::get_app_data_path() / HOTKEYS_FILENAME).string();
}

std::string render_hotkeys(const HotkeyMap& hotkey_map) {
    // Every action of the table is written, those with default keys included, and an action
    // without bindings becomes an empty list, which reads back as no keys rather than as the
    // defaults.
    ordered_json root = ordered_json::object();
    for (const auto& [action, bindings] : hotkey_map) {
        ordered_json list = ordered_json::array();
        for (const auto& b : bindings) list.push_back(to_json(b));
        root[action] = std::move(list);
    }
    return json::dump(root, json::Layout::indented(2, /*ascii=*/false));
}

namespace {

// The table can be used whatever the status: for a missing or unusable file it is simply the
// defaults. A missing file has no error, so callers must look at the status to tell it from a good
// one.
struct FileRead {
    fileio::ReadStatus status = fileio::ReadStatus::missing;
    std::optional<fileio::FileStamp> stamp;
    HotkeyMap table;    // the defaults with what the file holds laid over them
    std::string error;  // why the file cannot be used; empty when it can
};

FileRead read_table(const std::string& path) {
    FileRead out;
    out.table = DEFAULT_HOTKEYS();
    // The stamp is taken before the content. If the file changes in between, the stamp is too old
    // and a later comparison notices a change; the other way round, the change would go unseen.
    out.stamp = fileio::stamp_of(path);
    fileio::ReadResult file = fileio::read_file(path);
    out.status = file.status;
    if (file.status == fileio::ReadStatus::missing) return out;
    out.error = file.error;
    std::optional<ordered_json> parsed;
    if (file.ok()) parsed = parse_file(file.data, out.error);
    if (!parsed) {
        // Callers tell damage by a non-empty error, so a failure that brought no message is given
        // one.
        if (out.error.empty()) out.error = "the file cannot be read";
        return out;
    }
    // A list from the file replaces the action's defaults as a whole. run_snapshot_narrative has
    // two default bindings; a file that lists one leaves it with one. Actions the file does not
    // mention keep their defaults.
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        std::vector<HotkeyBinding>* list = out.table.find(it.key());
        // Unknown action names and values that are not lists are passed over, without making the
        // file count as damaged.
        if (!list || !it->is_array()) continue;
        std::vector<HotkeyBinding> read;
        for (const auto& entry : *it) {
            if (auto b = from_json(entry)) read.push_back(std::move(*b));
            else logger()->warn("Ignoring a malformed binding of action '{}' in '{}'.", it.key(), HOTKEYS_FILENAME);
        }
        // Bindings that were all malformed would leave the action without a key; an
        // empty list is the user's own choice.
        if (read.empty() && !it->empty()) {
            logger()->warn("No binding of action '{}' in '{}' could be read; its default binding is kept.", it.key(),
                           HOTKEYS_FILENAME);
            continue;
        }
        *list = std::move(read);
    }
    return out;
}

// Changed together with the cache under the same lock.
HotkeysRead g_last_read;  // guarded by g_cache_mutex

// Writes the table; a file that cannot be used is set aside first, and where it went is told.
bool write_table(const std::string& path, const std::shared_ptr<HotkeyMap>& hotkey_map, std::string* set_aside_as) {
    try {
        // Failures in this block are thrown so that they all end in one place, logged and returned
        // as false.
        if (!hotkey_map) throw std::invalid_argument("no table given");
        // A file we could not read may be the user's only copy of their shortcuts: keep it.
        fileio::ReadResult old = fileio::read_file(path);
        std::string why;
        // A missing file is not damaged, so the first save goes straight to writing. The reason
        // for a failed parse is not used here.
        bool damaged = old.status == fileio::ReadStatus::unreadable || (old.ok() && !parse_file(old.data, why));
        if (damaged) {
            auto aside = fileio::set_aside(path);
            // Stopping before the write is what protects the old content: going on would replace a
            // file of which no copy was kept.
            if (!aside.ok()) throw std::runtime_error("could not set aside the unreadable file");
            logger()->warn("Set aside the unreadable '{}' as '{}'.", HOTKEYS_FILENAME, aside.path.string());
            if (set_aside_as) *set_aside_as = aside.path.filename().string();
        }
        auto written = fileio::write_atomic(path, render_hotkeys(*hotkey_map));
        // Thrown before the cache is touched, so after a failed write the program goes on with the
        // keys it had.
        if (!written.ok()) throw std::runtime_error(written.error);
        {
            // The stamp is that of the file just written, so the program's own save does not look
            // like a change made elsewhere. The cache takes the caller's map itself, and later
            // edits to that map show in the cache.
            std::lock_guard lock(g_cache_mutex);
            _hotkey_config_cache = hotkey_map;
            g_last_read = {fileio::stamp_of(path), {}};
        }
        logger()->info("Hotkeys configuration saved to '{}'.", path);
        return true;
    } catch (const std::exception& e) {
        logger()->error("Failed to save hotkeys to '{}': {}", path, e.what());
        return false;
    }
}

}  // namespace

std::shared_ptr<HotkeyMap> load_hotkeys(bool force_reload) {
    {
        // The lock is released before the file is read, because save_hotkeys below takes the same
        // mutex and would wait on itself forever. Two threads may therefore both read the file at
        // first use; the one that finishes last sets the cache.
        std::lock_guard lock(g_cache_mutex);
        if (_hotkey_config_cache && !force_reload) return _hotkey_config_cache;
    }
    const std::string path = get_hotkey_config_filepath();
    FileRead read = read_table(path);
    // Applies to a forced reload as well: if the file is gone, the defaults replace the keys in
    // force and are written out.
    if (read.status == fileio::ReadStatus::missing) {
        logger()->info("'keys.cfg' not found. Using default hotkeys and creating the file.");
        auto result = std::make_shared<HotkeyMap>(std::move(read.table));
        save_hotkeys(result);
        // The result of the save is not needed: if it failed, the cache was not set there, and it
        // is set here so that the program still has its defaults.
        std::lock_guard lock(g_cache_mutex);
        _hotkey_config_cache = result;
        return result;
    }
    std::lock_guard lock(g_cache_mutex);
    // Recorded for an unusable file too, so that the damage can be told to the user and a later
    // save knows what it would replace.
    g_last_read = {read.stamp, read.error};
    if (!read.error.empty()) {
        logger()->error("Failed to load or parse '{}': {}. Using default hotkeys.", HOTKEYS_FILENAME, read.error);
        // The keys in force stay as they were; only a first load takes the defaults.
        if (!_hotkey_config_cache) _hotkey_config_cache = std::make_shared<HotkeyMap>(std::move(read.table));
        return _hotkey_config_cache;
    }
    // A new map is made instead of overwriting the old one, so a caller still going through the
    // earlier table is not disturbed.
    _hotkey_config_cache = std::make_shared<HotkeyMap>(std::move(read.table));
    return _hotkey_config_cache;
}

HotkeysRead last_hotkeys_read() {
    std::lock_guard lock(g_cache_mutex);
    return g_last_read;
}

bool save_hotkeys(std::shared_ptr<HotkeyMap> hotkey_map) {
    std::string path;
    // Finding the path may throw as well, and this function promises its caller a plain false.
    try {
        path = get_hotkey_config_filepath();
    } catch (const std::exception& e) {
        logger()->error("Failed to save hotkeys to '{}': {}", path, e.what());
        return false;
    }
    return write_table(path, hotkey_map, nullptr);
}

SavedChanges save_hotkey_changes(const HotkeyMap& as_read, const HotkeyMap& edited, const HotkeysRead& read) {
    SavedChanges out;
    const std::string path = get_hotkey_config_filepath();
    const std::optional<fileio::FileStamp> now = fileio::stamp_of(path);
    const bool unchanged = fileio::unchanged_since(path, now, read.stamp);
    FileRead fresh;
    // Read only when the stamp differs. Otherwise fresh stays empty with the status missing, which
    // is why the tests below look at unchanged before they trust it.
    if (!unchanged) fresh = read_table(path);
    // With an error code, exists reports trouble instead of throwing. For an unchanged file the
    // damage found at the earlier read still stands.
    std::error_code ec;
    // Nothing there (or no folder to hold it) is no file of the user's to keep.
    const bool damaged_now = unchanged ? !read.damage.empty() : !fresh.error.empty() && fs::exists(path, ec);
    // The full edited table is right as it is for a file that is unchanged, deleted or about to be
    // set aside; only a merge replaces it.
    auto table = std::make_shared<HotkeyMap>(edited);
    // The file was good when the user began editing and is not now, so it may hold newer keys that
    // nobody here has seen; nothing is written.
    if (damaged_now && read.damage.empty()) {
        logger()->error("Did not save hotkeys: '{}' was changed elsewhere and cannot be read now: {}",
                        HOTKEYS_FILENAME, fresh.error);
        out.outcome = SavedChanges::unreadable_now;
        return out;
    }
    if (damaged_now && edited == as_read) {
        // Nothing of the user's own would replace the file that could not be read.
        out.outcome = SavedChanges::nothing_to_save;
        return out;
    }
    const bool merged = !damaged_now && !unchanged && fresh.status != fileio::ReadStatus::missing;
    if (!damaged_now && !unchanged && !merged) {
        // Deleted elsewhere: the defaults would take every key of the user's own that this
        // save does not name; the table as the program held it is written instead.
        logger()->info("'{}' was deleted elsewhere; it is written again with the keys in use and the changes made "
                       "here.",
                       HOTKEYS_FILENAME);
    } else if (merged) {
        // The user's changes, action by action, on what the file holds now.
        *table = fresh.table;
        for (const auto& [action, bindings] : edited) {
            const auto* before = as_read.find(action);
            // An action is replaced as a whole list. If the file changed refresh_data to F7 and
            // the user changed it to F8, F8 wins, while an action changed only in the file keeps
            // what the file says.
            if (!before || *before != bindings) (*table)[action] = bindings;
        }
    }
    // No key of the user's edits may end on two actions: neither one set elsewhere meanwhile on
    // another action, nor one the page kept after such a refusal and saves again. A key the
    // action already had as read is no edit of the user's.
    for (const auto& [action, bindings] : edited) {
        const auto* before = as_read.find(action);
        if (before && *before == bindings) continue;
        for (size_t i = 0; i < bindings.size(); ++i) {
            // Bindings are looked up by value, so one that merely moved within its list is not
            // taken for a new one.
            if (before && std::find(before->begin(), before->end(), bindings[i]) != before->end()) continue;
            // Edited actions have the same list in the table as in bindings, so i is the binding's
            // own position and keeps it from conflicting with itself.
            const auto holder = action_holding(*table, action, bindings[i], i);
            if (!holder) continue;
            logger()->warn("Did not save hotkeys: {} of '{}' is held by '{}' in '{}' as it is now.",
                           hotkey_data_to_string(bindings[i]), action, *holder, HOTKEYS_FILENAME);
            // The first conflict ends the save. If the user gives F7 to refresh_data while the
            // file now has it on show_help_dialog, taken_hotkey is F7 and taken_by is
            // show_help_dialog.
            out.outcome = SavedChanges::taken;
            out.taken_hotkey = hotkey_data_to_string(bindings[i]);
            out.taken_by = *holder;
            out.file_table = std::make_shared<HotkeyMap>(merged ? fresh.table : as_read);
            // Together with file_table this can serve as the starting point of another attempt,
            // which then compares with the file as it was found here. A file that did not change,
            // or is still damaged, is described by the earlier read.
            out.read = unchanged || damaged_now ? read : HotkeysRead{fresh.stamp, {}};
            out.table = table;
            return out;
        }
    }
    if (merged) {
        out.merged = true;
        logger()->info("'{}' was changed elsewhere; the changes made here were applied to what it holds now.",
                       HOTKEYS_FILENAME);
    }
    // The name of a file set aside is filled in even when the write after it fails. On success,
    // out.table is the same map as the cache, not a copy.
    out.outcome = write_table(path, table, &out.set_aside_as) ? SavedChanges::saved : SavedChanges::failed;
    if (out.outcome == SavedChanges::saved) out.table = table;
    return out;
}

bool save_hotkeys(const HotkeyMap& hotkey_map) {
    // Saves a copy, so unlike with the shared_ptr form, later edits to the caller's map do not
    // reach the cache.
    return save_hotkeys(std::make_shared<HotkeyMap>(hotkey_map));
}

std::string hotkey_data_to_string(const HotkeyBinding& hotkey_data) {
    std::vector<std::string> parts = hotkey_data.modifiers.value_or(std::vector<std::string>{});
    // Sorts a copy and leaves the binding's own order alone: CTRL, WIN, SHIFT with D gives
    // "CTRL+SHIFT+WIN+D". The names are shown as stored, so two spellings of one modifier give
    // different texts.
    std::sort(parts.begin(), parts.end());
    // Without a key only the modifiers are shown, with no trailing plus sign.
    if (!hotkey_data.key_or_empty().empty()) parts.push_back(*hotkey_data.key);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '+';
        out += parts[i];
    }
    return out;
}

}  // namespace orvane::keypress
