/*
 * Turns a stored routine item, a JSON object with a type and its parameters, into one line of text
 * for the user. `get_item_display_string` works out the label from the type, finds the row
 * function of that type in `kRows` and hands it the parameters, the label and the translation
 * function in a `Line`. The row reads its parameters through `find`, `text`, `flag` and `number`,
 * which put a default where a value is missing, and the `Line` sets the label in front. A type
 * without a row shows its label alone, so an unknown item still gets a text. Nothing is changed or
 * kept between calls.
 */
#include "routines/item_summary.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <glib.h>

#include "common/text_format.h"
#include "data/task_text.h"
#include "routines/registries.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using config::TranslateFn;
using json = nlohmann::ordered_json;

// ---- reading the parameters ----------------------------------------------------------------

// A stored null counts as missing, so a hand-edited file never shows "null".
const json* find(const Params& p, const char* key) {
    // The pointer returned points into `p`, so it is good only while `p` lives unchanged.
    // Parameters that are no object count as having no entries.
    if (!p.is_object()) return nullptr;
    auto it = p.find(key);
    return it == p.end() || it->is_null() ? nullptr : &*it;
}

// A string comes back without its quotes; other values as their JSON text, so 5 gives "5" and true
// gives "true". A number typed as text and a real number thus look the same in a row.
std::string plain(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    return v.dump();
}

// The fallback stands in for a missing or null value only; a stored empty text is returned empty.
// Rows that want something else for an empty text test for it themselves.
std::string text(const Params& p, const char* key, const std::string& fallback = {}) {
    const json* v = find(p, key);
    return v ? plain(*v) : fallback;
}

// As with `text`, the fallback covers only a missing or null value; what is stored is judged by
// `detail::truthy`, so it need not be a JSON boolean.
bool flag(const Params& p, const char* key, bool fallback) {
    const json* v = find(p, key);
    return v ? detail::truthy(*v) : fallback;
}

// A whole number, or nothing when the stored value is not one.
std::optional<long long> number(const Params& p, const char* key, long long fallback) {
    const json* v = find(p, key);
    // Missing and unreadable are kept apart: a missing value gives the fallback, an unreadable one
    // gives nothing, and the caller decides what to show for it.
    if (!v) return fallback;
    try {
        return detail::whole_number(*v);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- text pieces ----------------------------------------------------------------------------

std::string underscores_to_blanks(std::string s) {
    std::replace(s.begin(), s.end(), '_', ' ');
    return s;
}

// The empty text stays empty: a catalogue would answer it with its header.
std::string tr(const TranslateFn& _, const std::string& english) { return english.empty() ? english : _(english); }

// The first `n` characters.
std::string first(const std::string& s, size_t n) {
    // Counted in code points, not bytes, so a letter of several bytes is not cut in the middle.
    std::u32string cps = reminders::decode_utf8(s);
    if (cps.size() <= n) return s;
    return reminders::encode_utf8(std::u32string_view(cps).substr(0, n));
}

// The first `n` characters and "..." when there are more.
std::string cut(const std::string& s, size_t n) {
    std::string head = first(s, n);
    // `first` returns the text unchanged when it fits, so equal sizes mean nothing was dropped.
    // The dots come on top of `n`: 25 plain letters cut at 20 give 23 characters.
    return head.size() == s.size() ? s : head + "...";
}

// Each run of letters starts upper case, its other letters lower case.
std::string title_case(const std::string& s) {
    // Anything that is not a letter ends a run, so "move resize" becomes "Move Resize" and "a1b"
    // becomes "A1B". `control_window_row` compares its operation with texts in this form, so a
    // change here changes its cases as well.
    std::u32string cps = reminders::decode_utf8(s);
    bool after_letter = false;
    for (char32_t& c : cps) {
        const bool letter = g_unichar_isalpha(c);
        if (letter) c = after_letter ? g_unichar_tolower(c) : g_unichar_totitle(c);
        after_letter = letter;
    }
    return reminders::encode_utf8(cps);
}

std::string upper(const std::string& s) {
    // `g_utf8_strup` expects valid UTF-8, while the text may come from a hand-edited file; it is
    // decoded and encoded once before the call.
    std::string valid = reminders::encode_utf8(reminders::decode_utf8(s));
    gchar* up = g_utf8_strup(valid.c_str(), static_cast<gssize>(valid.size()));
    std::string out = up ? up : "";
    // GLib allocated the result, so it is copied into `out` first and then released with `g_free`.
    g_free(up);
    return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view glue) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += glue;
        out += parts[i];
    }
    return out;
}

// The last part of a path of either system: a drive and every folder dropped.
std::string file_name(std::string path) {
    // The drive goes first because a path may have no slash after it: "C:ding.wav" gives
    // "ding.wav". Both kinds of slash count as separators, whatever system the program runs on.
    if (path.size() >= 2 && path[1] == ':' && g_ascii_isalpha(path[0])) path.erase(0, 2);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- the rows -------------------------------------------------------------------------------

struct Line {
    // The members are references, so a `Line` must not outlive the call it was built for; the rows
    // use it at once and return a string of their own.
    const Params& p;
    const std::string& label;
    const TranslateFn& _;
    // The label, ": " and the details.
    std::string operator()(const std::string& details) const { return label + ": " + details; }
};

using Row = std::string (*)(const Line&);

std::string time_row(const Line& l) {
    // The underscores are replaced before the translation, so the catalogue is asked for the form
    // with blanks.
    return l(tr(l._, underscores_to_blanks(text(l.p, "comparison"))) + " " + text(l.p, "value"));
}

std::string day_of_week_row(const Line& l) {
    const json* days = find(l.p, "days");
    std::vector<std::string> shown;
    // Walks the fixed list of weekdays rather than the stored object, so the days appear in week
    // order however the file lists them.
    for (size_t i = 0; i < WEEKDAYS_EN.size(); ++i) {
        const std::string& day = WEEKDAYS_EN[i];
        const json* entry = days && days->is_object() ? find(*days, day.c_str()) : nullptr;
        // A day that is missing, or whose entry is no object, counts as not enabled, because
        // `flag` then falls back to false.
        if (!entry || !flag(*entry, "enabled", false)) continue;
        std::string item = first(l._(day), 3);
        if (flag(*entry, "use_custom_time", false)) {
            const std::string start = text(*entry, "start", "??"), end = text(*entry, "end", "??");
            // A window over midnight ends on the next morning, and says so.
            const auto from = detail::parse_hours_minutes(start, true), to = detail::parse_hours_minutes(end, true);
            // With English names, Monday from 22:00 to 06:00 reads "Mon (22:00-Tue 06:00)". The
            // modulo takes the last day of the list round to the first. The next day is left out
            // when either time cannot be read or when both are equal.
            const std::string next = from && to && *from > *to ? first(l._(WEEKDAYS_EN[(i + 1) % 7]), 3) + " " : "";
            item += " (" + start + "-" + next + end + ")";
        }
        shown.push_back(std::move(item));
    }
    return l(shown.empty() ? l._("No days selected") : join(shown, ", "));
}

std::string event_occurs_row(const Line& l) {
    // An unreadable offset is treated as 0 and so reads as the day of the event.
    const long long offset = number(l.p, "trigger_offset", 0).value_or(0);
    const std::string unit = tr(l._, text(l.p, "trigger_unit", "days"));
    std::string trigger;
    // The sign only chooses between before and after, and the number is shown without it: -3 with
    // "days" gives "3 days before an event" in English.
    if (offset == 0)
        trigger = l._("On the day of an event");
    else
        trigger = text::format_braces(l._(offset < 0 ? "{num} {unit} before an event" : "{num} {unit} after an event"),
                                      {{"num", std::to_string(std::llabs(offset))}, {"unit", unit}});
    std::vector<std::string> filters;
    if (std::string name = text(l.p, "name_filter"); !name.empty())
        filters.push_back(text::format_braces(l._("name contains '{s}'"), {{"s", name}}));
    if (std::string type = text(l.p, "type_filter"); !type.empty())
        filters.push_back(text::format_braces(l._("type is '{s}'"), {{"s", type}}));
    return l(trigger + (filters.empty() ? "" : " (" + join(filters, ", ") + ")"));
}

std::string run_every_row(const Line& l) {
    // Every stored unit other than "hours" reads as minutes; a missing one reads as hours.
    const std::string unit = detail::lower(l._(text(l.p, "interval_unit", "hours") == "hours" ? "Hours" : "Minutes"));
    std::string range;
    if (flag(l.p, "use_time_range", true))
        range = " " + l._("from") + " " + text(l.p, "start_time", "??") + " " + l._("to") + " " +
                text(l.p, "end_time", "??");
    return l(l._("Every") + " " + text(l.p, "interval_value", "1") + " " + unit + range);
}

std::string global_hotkey_row(const Line& l) {
    std::vector<std::string> keys;
    // The modifiers come in this fixed order, not the stored one: shift, ctrl and "m" give "Ctrl +
    // Shift + M".
    for (auto [key, name] : {std::pair{"ctrl", "Ctrl"}, {"alt", "Alt"}, {"shift", "Shift"}, {"win", "Win"}})
        if (flag(l.p, key, false)) keys.emplace_back(name);
    keys.push_back(upper(text(l.p, "key")));
    return l(join(keys, " + "));
}

std::string battery_level_row(const Line& l) {
    return l(tr(l._, underscores_to_blanks(text(l.p, "comparison"))) + " " + text(l.p, "value") + "%");
}

std::string is_charging_row(const Line& l) { return l(l._(flag(l.p, "value", false) ? "Yes" : "No")); }

std::string variable_matches_row(const Line& l) {
    const std::string comparison = text(l.p, "comparison", "is_exactly");
    std::string details = "'" + text(l.p, "variable_name", "VAR") + "' " + underscores_to_blanks(comparison);
    // The two emptiness tests compare with nothing, so no expected value is shown for them even if
    // one is still stored.
    if (comparison != "is_empty" && comparison != "is_not_empty")
        details += " \"" + cut(text(l.p, "expected_value"), 20) + "\"";
    return l(details);
}

std::string system_usage_row(const Line& l) {
    // Both choices have two outcomes: anything but "cpu" reads as RAM, and anything but
    // "greater_than" as below.
    std::string details = l._(text(l.p, "resource", "cpu") == "cpu" ? "CPU" : "RAM") + " " +
                          l._(text(l.p, "comparison", "greater_than") == "greater_than" ? "is above" : "is below") +
                          " " + text(l.p, "value", "80") + "%";
    if (flag(l.p, "use_duration", false))
        details += " " + l._("for") + " " + text(l.p, "duration_seconds", "30") + "s";
    return l(details);
}

std::string wifi_specific_network_row(const Line& l) {
    return l(l._(flag(l.p, "connected", false) ? "Connected to" : "Disconnected from") + " '" + text(l.p, "ssid") +
             "'");
}

// Serves both the Wi-Fi and the Bluetooth adapter condition in `kRows`; the label tells them
// apart.
std::string adapter_status_row(const Line& l) { return l(l._(flag(l.p, "enabled", false) ? "Enabled" : "Disabled")); }

std::string window_title_row(const Line& l) {
    return l(tr(l._, underscores_to_blanks(text(l.p, "comparison", "contains"))) + " \"" + text(l.p, "text") + "\"");
}

std::string app_running_row(const Line& l) {
    // A missing state counts as true, the positive wording. Any check type other than "has_focus"
    // is worded as running or not running.
    const bool state = flag(l.p, "state", true);
    const char* status = text(l.p, "check_type", "is_running") == "has_focus"
                             ? (state ? "has focus" : "does not have focus")
                             : (state ? "is running" : "is not running");
    return l("'" + text(l.p, "process_name", "unknown.exe") + "' " + l._(status));
}

std::string monitor_clipboard_row(const Line& l) {
    // Tested before the value, since a value left in the parameters has no part in the URL
    // criterion.
    if (text(l.p, "criteria", "contains") == "is_url") return l(l._("Content is a URL"));
    const std::string value = text(l.p, "value");
    if (value.empty()) return l(l._("Content is not empty"));
    // The dots follow in any case here, also after a short text, unlike with `cut`.
    return l(l._("Contains text") + " \"" + first(value, 20) + "...\"");
}

std::string user_idle_row(const Line& l) {
    const std::optional<long long> seconds = number(l.p, "seconds", 60);
    // A value that is no whole number is shown as it is stored rather than replaced by the default
    // of 60.
    if (!seconds) return l("> " + text(l.p, "seconds") + " " + l._("second(s)"));
    // Rounded down, as whole minutes are meant.
    const long long minutes = *seconds >= 0 ? *seconds / 60 : -((-*seconds + 59) / 60);
    // Minutes are used from one full minute on: 150 seconds give "> 2 minute(s)", while 45 give 0
    // minutes and are shown as "> 45 second(s)". Negative values also stay in seconds.
    if (minutes > 0) return l("> " + std::to_string(minutes) + " " + l._("minute(s)"));
    return l("> " + std::to_string(*seconds) + " " + l._("second(s)"));
}

std::string control_window_row(const Line& l) {
    // The cases below compare with this title-cased form, so a stored "move_resize" matches "Move
    // Resize".
    const std::string operation = title_case(underscores_to_blanks(text(l.p, "operation", "unknown")));
    std::string target;
    // The active window comes before any stored title or process; otherwise a title wins over a
    // process name, and empty texts are passed over.
    if (text(l.p, "target_type", "specific") == "active_window")
        target = l._("the Active Window");
    else if (std::string title = text(l.p, "title_text"); !title.empty())
        target = title;
    else if (std::string process = text(l.p, "process_name"); !process.empty())
        target = process;
    else
        target = l._("a specific window");
    std::string details;
    if (operation == "Move Resize")
        details = "to (" + text(l.p, "x", "0") + "," + text(l.p, "y", "0") + ") size " + text(l.p, "w", "0") + "x" +
                  text(l.p, "h", "0");
    else if (operation == "Set Always On Top")
        details = "to " + l._(flag(l.p, "state", false) ? "On" : "Off");
    else if (operation == "Set Transparency")
        details = "to " + text(l.p, "percent", "100") + "%";
    // An operation without details leaves a blank at the end, which the strip takes off.
    return detail::strip(l(operation + " '" + target + "' " + details));
}

std::string send_keys_to_window_row(const Line& l) {
    std::string keys;
    // A list of keys is joined, ctrl and c giving "ctrl + c"; a single value that is no list is
    // shown as it stands.
    if (const json* list = find(l.p, "keys")) {
        if (list->is_array()) {
            std::vector<std::string> names;
            for (const json& key : *list) names.push_back(plain(key));
            keys = join(names, " + ");
        } else {
            keys = plain(*list);
        }
    }
    std::string target = text(l.p, "title_text");
    if (target.empty()) target = text(l.p, "process_name", "any window");
    return l(keys + " to '" + target + "'");
}

std::string type_text_row(const Line& l) {
    std::string preview;
    // Going byte by byte is fine in UTF-8, where a line break byte is never part of a longer
    // character. "a\r\nb" becomes "a b", so the preview stays on one line, and the 30 characters
    // are counted after this.
    for (char c : text(l.p, "text")) {
        if (c == '\n')
            preview += ' ';
        else if (c != '\r')
            preview += c;
    }
    return l("\"" + cut(preview, 30) + "\"");
}

std::string close_application_row(const Line& l) { return l(text(l.p, "process_name", "nothing")); }
std::string open_app_row(const Line& l) { return l(text(l.p, "path")); }
std::string open_url_row(const Line& l) { return l(text(l.p, "url")); }
std::string set_power_plan_row(const Line& l) { return l(text(l.p, "name_for_display", l._("Unknown Plan"))); }

std::string set_volume_row(const Line& l) {
    // Only "app" names a process; any other target type reads as the master volume.
    const std::string target =
        text(l.p, "target_type", "master") == "app" ? text(l.p, "process_name", l._("App")) : l._("Master");
    return l(target + " to " + text(l.p, "level", "50") + "%");
}

std::string toggle_routine_row(const Line& l) {
    const json* names = find(l.p, "routine_names_for_display");
    // Missing names, or names that are no list, count as 0, which also guards the access to the
    // first name below. Three names A, B and C read "'A' and 2 other(s)".
    const size_t count = names && names->is_array() ? names->size() : 0;
    std::string routines;
    if (count == 0)
        routines = l._("0 routines");
    else
        routines = "'" + plain((*names)[0]) + (count > 1 ? "' and " + std::to_string(count - 1) + " other(s)" : "'");
    return l(l._(flag(l.p, "state", true) ? "Enable" : "Disable") + " " + routines);
}

std::string send_to_phone_row(const Line& l) {
    return l("Send '" + cut(text(l.p, "title"), 20) + "' to topic '" + text(l.p, "topic", "...") + "'");
}

std::string tts_row(const Line& l) { return l("\"" + first(text(l.p, "text"), 20) + "...\""); }
std::string show_notification_row(const Line& l) { return l("'" + text(l.p, "title") + "'"); }

std::string smart_lookup_row(const Line& l) {
    const std::string handler = text(l.p, "output_handler", "speak");
    std::string details = "-> " + title_case(underscores_to_blanks(handler));
    // Only this handler stores the answer under a name, so only here is the variable shown.
    if (handler == "variable") details += " (" + text(l.p, "output_variable_name", "VAR") + ")";
    return l("'" + text(l.p, "query", "...") + "' " + details);
}

std::string set_variable_row(const Line& l) {
    return l("Set '" + text(l.p, "variable_name", "VAR") + "' to \"" + cut(text(l.p, "variable_value"), 20) + "\"");
}

std::string modify_variable_row(const Line& l) {
    return l("'" + text(l.p, "variable_name", "VAR") + "' -> " +
             underscores_to_blanks(text(l.p, "operation", "increment")) + " by \"" + text(l.p, "value", "1") + "\"");
}

// The folders are dropped to keep the row short; an empty path leaves just the label.
std::string play_sound_row(const Line& l) { return l(file_name(text(l.p, "path"))); }
std::string delay_row(const Line& l) { return l(text(l.p, "seconds", "1") + " " + l._("seconds")); }

// The keys must equal the stored type exactly. A new item type needs an entry here to show its
// parameters; without one it appears as its label only.
constexpr std::pair<std::string_view, Row> kRows[] = {
    {"time", time_row},
    {"day_of_week", day_of_week_row},
    {"event_occurs", event_occurs_row},
    {"run_every", run_every_row},
    {"global_hotkey", global_hotkey_row},
    {"battery_level", battery_level_row},
    {"is_charging", is_charging_row},
    {"variable_matches", variable_matches_row},
    {"system_usage", system_usage_row},
    {"wifi_specific_network", wifi_specific_network_row},
    {"wifi_adapter_status", adapter_status_row},
    {"bluetooth_adapter_status", adapter_status_row},
    {"window_title", window_title_row},
    {"app_running", app_running_row},
    {"monitor_clipboard", monitor_clipboard_row},
    {"user_idle", user_idle_row},
    {"control_window", control_window_row},
    {"send_keys_to_window", send_keys_to_window_row},
    {"type_text", type_text_row},
    {"close_application", close_application_row},
    {"open_app", open_app_row},
    {"open_url", open_url_row},
    {"set_power_plan", set_power_plan_row},
    {"set_volume", set_volume_row},
    {"toggle_routine", toggle_routine_row},
    {"send_to_phone", send_to_phone_row},
    {"tts", tts_row},
    {"show_notification", show_notification_row},
    {"smart_lookup", smart_lookup_row},
    {"set_variable", set_variable_row},
    {"modify_variable", modify_variable_row},
    {"play_sound", play_sound_row},
    {"delay", delay_row},
};

}  // namespace

std::string shown_type(const std::string& type, const TranslateFn& _) {
    // A type made only of blanks counts as no type. One that `type_label` does not know is made
    // readable from its own text, "my_action" giving "My Action".
    if (text::trim(type).empty()) return _("Item without a type");
    return type_label(type).value_or(title_case(underscores_to_blanks(type)));
}

std::string get_item_display_string(const RoutineItem& item, const TranslateFn& _) {
    // An item that is no object, or has no type, ends as "Item without a type" instead of failing.
    // A type that is no string is used as its JSON text.
    const json* type_value = item.is_object() ? find(item, "type") : nullptr;
    const std::string type = type_value ? plain(*type_value) : std::string();
    const json* stored = item.is_object() ? find(item, "params") : nullptr;
    static const Params no_params = Params::object();
    const Params& params = stored && stored->is_object() ? *stored : no_params;

    const std::string label = shown_type(type, _);
    // A plain search from the top, as the table is small; the first equal key wins.
    for (const auto& [key, row] : kRows)
        if (key == type) return row(Line{params, label, _});
    return label;
}

}  // namespace orvane::routines
