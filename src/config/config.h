#pragma once
// The configuration component: every user setting with its default, config.ini, the data
// folders, translation and languages, countries, date and time formats, moods and the
// reminder texts.
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/record_act.h"
#include "config/setting.h"

namespace orvane::config {

using TranslateFn = std::function<std::string(const std::string&)>;
using NameSource = std::function<std::string()>;
template <class V>
using OrderedMap = std::vector<std::pair<std::string, V>>;

// ---- set-up ---------------------------------------------------------------------------
// Computes the paths, gives every value its initial value and builds the tables. Runs once
// at start (before anything else uses the component); tests run it again for a fresh state.
void setup();

// ---- persisted settings (config.ini) --------------------------------------------------
// Their keys, defaults and reading rules: the table in settings_table.cpp.
extern Setting<std::string> current_language;
extern Setting<std::string> current_country_code;
extern Setting<std::string> user_name;
extern Setting<bool> WINDOW_VISIBLE;
extern Setting<bool> CONFIRM_ON_EXIT;
extern Setting<bool> PLAY_STARTUP_SOUND;
extern Setting<std::string> WELCOME_MESSAGE_FORMAT;
extern Setting<std::string> WEATHER_CITY;
extern Setting<bool> PERIOD_NOTIFICATIONS_ENABLED;
extern Setting<bool> USER_AGREEMENT_ACCEPTED;
extern Setting<bool> SPEECH_INTERRUPT_ENABLED;
extern Setting<std::string> ZODIAC_SIGN;
extern Setting<std::string> date_format_key;
extern Setting<std::string> time_format_key;
extern Setting<double> default_sound_volume;
extern Setting<std::string> SOUND_THEME;
extern Setting<bool> DIARY_PASSWORD_ENABLED;
extern Setting<bool> SPACE_MONITOR_ENABLED;
extern Setting<long long> SPACE_CHECK_INTERVAL_HOURS;
extern Setting<std::string> SPACE_API_KEY;

// ---- in memory only ---------------------------------------------------------------------
extern Setting<bool> NASA_MONITOR_ENABLED;           // false
extern Setting<long long> NASA_CHECK_INTERVAL_HOURS; // 6
extern Setting<std::string> NASA_API_KEY;            // ""
extern Setting<std::string> DEFAULT_REMINDER_SOUND;  // "default.wav"
extern Setting<std::optional<std::string>> diary_hashed_password;
extern Setting<std::string> current_mood;            // "ordinary"

// ---- settings store ---------------------------------------------------------------------
// Reads config.ini over the settings; with no file (a first start) writes it. A file that is
// incomplete (its last line cut, or lacking the section that ends it) is no first start: what
// it holds is read, nothing else is changed, and it is kept as it is.
void load_config();
// What the last load_config found when config.ini was incomplete; nothing when it was whole,
// missing or unreadable.
struct Incomplete {
    bool cut_line = false;                      // its last line had no line end and was not read
    std::vector<std::string> missing_sections;  // in the order the program writes them
};
std::optional<Incomplete> incomplete_at_load();
// Writes config.ini (atomically) over what it holds now: the file is read first, every setting
// the program has not changed since it was last read or written takes the file's value where it
// changed elsewhere, and only the settings the program changed are written over its values; a
// line the reader skips and a key the program does not know are kept as they are. A file that
// cannot be read at that moment is kept as it is. Failures are logged; false when the file was
// not written (the values in memory stay in effect).
bool save_config();
// The user's change of settings, stored before it returns: config.ini is read as it is now (its
// changes made elsewhere taken in), then `change` assigns the new values (it must do nothing
// else), and only the settings it changed are written over the file. Not done (the file
// unreadable or unwritable): every setting it changed has its old value back.
store::ActResult change_settings(const std::function<void()>& change);
// Before a decision on what is stored (on the GUI thread): the values config.ini holds now that
// changed elsewhere are taken in; the program's own changes not yet written stay. False when the
// file cannot be read now.
bool read_outside_changes();
// A change of settings that could not be stored (the old values stay in effect).
struct SettingsNotSaved : std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::string get_user_name();
// False when config.ini could not be written (the old name stays in effect).
bool set_user_name(const std::string& new_name);
double get_sound_volume();
// The volume as set_sound_volume stores it: within 0.0 to 1.0.
double sound_volume_in_range(double volume);
// False when config.ini could not be written (the old volume stays in effect).
bool set_sound_volume(double volume);
// While on, the saves the program makes on its own (a file completed, the language set) are
// written by a worker of their own, the latest text last; off (at first), every save is
// written before it returns. The program turns it on for its start.
void save_automatically_in_background(bool on);
// Waits at most `bound` for the saves handed to the worker, then writes one that none has
// taken; false (and nothing more written) when a worker was still writing.
bool wait_for_saves(std::chrono::milliseconds bound);
// The exact text a save writes where there is no file yet (tests compare it byte for byte).
std::string render_config_ini();

// ---- paths ------------------------------------------------------------------------------
extern Setting<std::filesystem::path> APP_DATA_PATH;
extern Setting<std::filesystem::path> CONFIG_FILE;
extern Setting<std::filesystem::path> REMINDERS_DATA_PATH;
extern Setting<std::filesystem::path> LOCALE_DIR;
std::filesystem::path get_app_data_path();
// Empty when the data folder cannot be created.
std::optional<std::filesystem::path> get_credentials_filepath();

// ---- translation and languages ---------------------------------------------------------
inline const std::string APP_NAME = "messages";  // the catalogue domain
// The current translation, looked up at the moment of the call.
std::string _(const std::string& text);
// The translation function active now; it keeps its catalogue after later switches.
TranslateFn get_translation_func();
TranslateFn set_language(const std::string& lang_code);
// The user's switch: throws CatalogError, with nothing changed, when the language's
// catalogue exists but cannot be read or is damaged, and SettingsNotSaved, with nothing changed,
// when config.ini cannot be written.
TranslateFn set_global_language(const std::string& lang_code);
// The language whose texts are in effect now. The stored setting (current_language) may name
// another one, written by another copy of the program and taken in at a save.
std::string active_language();
void refresh_available_languages();
bool _set_system_locale(const std::string& lang_code);
// Snapshot of the selectable languages, in order.
OrderedMap<NameSource> SUPPORTED_LANGUAGES();
const OrderedMap<std::vector<std::string>>& LANGUAGE_TO_LOCALE_MAP();
// The locale name accepted by the last time-locale switch (empty: the process default).
std::string current_time_locale();

// strftime under the language's time locale, without touching the process-wide locale
// (other threads may be formatting at the same moment).
std::string format_time(const std::string& pattern, const std::tm& tm);
std::string format_time(const std::string& pattern, std::time_t when);
// Any text that holds a time of day: format_time, except that a 12-hour pattern is written as
// 24-hour time where the time locale has no AM/PM marks, so the half of the day is never lost.
std::string format_time_of_day(const std::string& pattern, const std::tm& tm);
std::string format_time_of_day(const std::string& pattern, std::time_t when);

// ---- countries ---------------------------------------------------------------------------
const OrderedMap<NameSource>& SUPPORTED_COUNTRIES();
const OrderedMap<std::string>& API_COUNTRY_MAPPING();
const OrderedMap<std::string>& country_timezones();
// Looks a code up in one of the tables above; nullopt when absent.
template <class V>
std::optional<V> lookup(const OrderedMap<V>& table, const std::string& key) {
    for (const auto& [k, v] : table)
        if (k == key) return v;
    return std::nullopt;
}
void set_country(const std::string& country_code);
// The user's change: false when config.ini could not be written (the old country stays).
bool set_global_country(const std::string& country_code);

// ---- date and time formats -----------------------------------------------------------------
struct FormatOption {
    std::string label;    // translated once at set-up
    std::string pattern;  // strftime pattern
};
const OrderedMap<FormatOption>& DATE_FORMAT_OPTIONS();
const OrderedMap<FormatOption>& TIME_FORMAT_OPTIONS();
std::string DATE_FORMAT_STRING();
std::string TIME_FORMAT_STRING();
std::string get_active_date_format();
std::string get_active_time_format();
// (display_texts, keys)
std::pair<std::vector<std::string>, std::vector<std::string>> get_formatted_date_options();
std::pair<std::vector<std::string>, std::vector<std::string>> get_formatted_time_options();

// ---- moods ---------------------------------------------------------------------------------
OrderedMap<std::string> get_moods();
void set_current_mood(const std::string& mood_key);

// ---- reminder texts --------------------------------------------------------------------------
const std::vector<std::string>& NOTIFICATION_TEXTS();
const std::vector<std::string>& ADVANCED_NOTIFICATION_TEXTS();

// ---- injectable clock (examples of the format lists; tests fix it) -----------------------
void set_clock_for_tests(std::function<std::time_t()> now);

}  // namespace orvane::config
