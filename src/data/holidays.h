#pragma once
// The holiday component: the calendar days of a year (public holidays, the product's
// per-country event calendar and the user's personal events, merged by date), their
// encrypted offline cache, the personal-events file and the start-up pre-cache.
//
// Every operation runs on its caller's thread, may be called from any thread, and never
// throws: failures end in the documented result and a log line on the "holidays" channel.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/record_act.h"

namespace orvane::feedback {
class Feedback;
}

namespace orvane::holidays {

// A text that may be absent ("nothing"): kept apart from the empty text, because the stored
// formats write it as null.
using Text = std::optional<std::string>;

// ---- calendar days -------------------------------------------------------------------------

// One further event of a date (after its primary one).
struct CollidedEvent {
    Text name;
    Text type;
    bool is_free_contribution = false;  // makes the day a day off
    Text history;
    std::string source;                 // "nager", "custom" or "personal"
    bool operator==(const CollidedEvent&) const = default;
};

// One date of a year's merged list.
struct DayEventEntry {
    std::string date;                   // "YYYY-MM-DD"
    Text primary_name;
    Text primary_type;
    bool is_red_letter_day = false;
    std::string primary_source;         // "nager", "custom" or "personal"
    Text history;
    std::vector<CollidedEvent> collided_events;
    bool operator==(const DayEventEntry&) const = default;
};

using DayList = std::vector<DayEventEntry>;
// A year's list as handed out: shared and never changed after it was built, so any thread
// may keep reading it while the caches move on.
using YearDays = std::shared_ptr<const DayList>;

// The year's days for one application country (country codes as the settings hold them),
// one entry per date that carries an event, sorted by date; never null (an empty list when
// nothing is available or the code is empty). Blocks while it asks the web services (up to
// 10 s + 15 s). Without `force_refresh` a cached year is answered from memory; with it both
// caches are bypassed and the fallback notices stay silent.
YearDays get_holidays_for_year(int year, const std::string& country_code, bool force_refresh = false);
// The year's days when the memory cache holds a non-empty list for them in the active
// language; nothing otherwise. No request and no speech: for callers that must not wait.
std::optional<YearDays> cached_holidays_for_year(int year, const std::string& country_code);
// Counts the changes of the years kept in memory: while it stays, cached_holidays_for_year
// answers as before for the same country and language. The listener (one; any thread, after
// the change, outside the component's locks) is told of each change.
std::uint64_t days_version();
void set_days_listener(std::function<void()> listener);

// ---- date look-up --------------------------------------------------------------------------

struct HolidayCheckResult {
    bool is_red_day = false;
    Text name;
    Text type;
    // "nager_only", "nager_with_custom_collision", "custom_red_day", "custom_informational" or "".
    std::string resolution_type;
    Text history;
    Text colliding_name;                         // only with "nager_with_custom_collision"
    Text colliding_type;
    std::optional<bool> colliding_is_informational;
    std::vector<CollidedEvent> all_collided_events;
};

// What one date holds in a year's list; nothing when the list is empty or null or has no
// entry for the date. Pure: no request, file, log or speech.
std::optional<HolidayCheckResult> check_date_is_holiday(std::chrono::year_month_day date_obj,
                                                        const DayList& year_events_list);
std::optional<HolidayCheckResult> check_date_is_holiday(std::chrono::year_month_day date_obj,
                                                        const YearDays& year_events_list);

// The event types of a year, each once, in character-code order. May block like
// get_holidays_for_year (it calls it without a forced refresh).
std::vector<std::string> get_distinct_event_types_for_year(int year, const std::string& country_code);

// ---- the product's event calendar ------------------------------------------------------------

struct CustomCalendarEvent {
    Text name;
    Text type;
    bool is_free = false;
    Text history;
    bool operator==(const CustomCalendarEvent&) const = default;
};

template <class V>
using OrderedMap = std::vector<std::pair<std::string, V>>;

// One country's calendar for one year, by date text, keys in order of first occurrence.
struct CustomCalendarData {
    std::string language = "API-provided";
    std::string language_code;  // the country code the request was made for
    OrderedMap<std::vector<CustomCalendarEvent>> recurring_events;      // "MM-DD"
    OrderedMap<std::vector<CustomCalendarEvent>> specific_date_events;  // "YYYY-MM-DD"
    bool operator==(const CustomCalendarData&) const = default;
};
using CustomCalendar = std::shared_ptr<const CustomCalendarData>;

// The calendar of a service country (after API_COUNTRY_MAPPING) for a year, or null.
CustomCalendar fetch_custom_holiday_data(const std::string& country_code, int year, bool force_refresh = false);

// ---- personal events (user_events.json) --------------------------------------------------------

// One personal event as the add/edit dialog stores it; its date is the key it is stored under.
struct PersonalEvent {
    std::string name;
    std::string type = "Personal";
    std::string history;
    bool is_red_day = false;
    nlohmann::ordered_json to_json() const;
};

// Whether a stored event marks a red-letter day: its "is_red_day" is true or a non-zero number.
bool marks_red_day(const nlohmann::ordered_json& event);

// The parsed document ({"recurring": {"MM-DD": event}, "specific": {"YYYY-MM-DD": event}}),
// or an empty object when the file is missing or unreadable (logged).
nlohmann::ordered_json load_user_events();
// The same, or nothing while the file is there but cannot be read (a sync client's write half
// done): a view then keeps what it showed.
std::optional<nlohmann::ordered_json> read_user_events();
// How the file reads at this moment. One that cannot be read (damaged, cut, or emptied after it
// held events) is told apart by its age: changed within the last 2 s it is taken for a write
// under way, which passes; older, for a lasting fault, which the user must hear of.
enum class EventsFileState { reads, being_written, damaged };
EventsFileState user_events_file_state();
// Writes the whole document atomically. False on failure (logged), and also when the file on
// disk exists but cannot be read or parsed: such a file is left as it is.
bool save_user_events(const nlohmann::ordered_json& data);
// Moves or rewrites one event: removes it at the old key and bucket, stores it at the new ones.
bool update_personal_event(const std::string& old_date_key, bool old_is_recurring,
                           const PersonalEvent& new_event_data, const std::string& new_date_key,
                           bool new_is_recurring);
// True when the event was there and the file was written.
bool delete_personal_event(const std::string& date_key, bool is_recurring);
// Stores a new event under its key (replacing one already there) in one locked step.
bool add_personal_event(const std::string& date_key, bool is_recurring, const PersonalEvent& event);

// ---- acts on an event as the user saw it ---------------------------------------------------------
// The dialogs act through these: each reads the file as it is at that moment, under the store's
// lock, and acts only on the event the user saw there (its date key, bucket and fields). A file
// that cannot be read then is kept as it is and the act refused (`unreadable`).

// An event as a dialog read it: where it is stored and its record as the file held it.
struct SeenEvent {
    std::string date_key;
    bool is_recurring = false;
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
};

// Deletes the event when its date still holds it as seen. Refused with `changed` (`now`: the
// name of the event the date holds now) when another or a changed event is there, with `gone`
// when the date holds none.
store::ActResult delete_seen_event(const SeenEvent& seen);

// A save of the add/edit dialog: the user's fields, merged onto the edited event as the file
// holds it now (only the fields the user changed are taken), stored under `date_key`.
struct EventSave {
    std::optional<SeenEvent> opened;  // the edited event as the dialog opened with it; none to add
    // The edited event as the user last heard of it (what a question named); null: opened's.
    nlohmann::ordered_json seen;
    PersonalEvent edited;
    std::string date_key;
    bool is_recurring = false;
    // The event the user agreed to replace where the event goes; null: none may be there.
    nlohmann::ordered_json replacing;
    // Fields changed both here and elsewhere keep the file's values; otherwise they are asked
    // about (the user keeps theirs by saving again with `seen` set to what the question named).
    bool keep_saved = false;
    bool save_again = false;  // the edited event was removed elsewhere: store it anew
};

struct EventSaveResult {
    store::ActResult act;
    // Why a save was refused with `changed`.
    enum class Refused {
        none,
        both_changed,  // act.conflicts changed here and elsewhere; `held` is the event now
        other_event,   // the edited event's date holds another event now (`held`)
        occupied,      // the date the event goes to holds another event (`held`)
    } refused = Refused::none;
    // The record the refusal names, as the file holds it; after a save, the record written.
    nlohmann::ordered_json held;
};
EventSaveResult save_seen_event(const EventSave& save);

// ---- the offline cache file (data.dat) ---------------------------------------------------------

// Reads data.dat into both memory caches (emptied first). Run by setup().
void load_global_cache_from_disk();
// Rewrites data.dat from both memory caches. Failures are logged only.
void save_global_cache_to_disk();
// What a fetch calls: the same save on a writer of its own, so that the fetched days reach
// the caller without waiting for the disk.
void request_cache_save();
// Waits, at most `bound`, for the saves asked for (run by setup() and shutdown()).
bool wait_for_cache_saves(std::chrono::milliseconds bound);

// AES-256-GCM with a fresh 12-byte nonce; returns (nonce, ciphertext with the 16-byte tag),
// or nothing when the cipher fails or the key is not 32 bytes.
std::optional<std::pair<std::string, std::string>> encrypt_data(const std::string& plaintext_bytes,
                                                                const std::string& key);
// The plaintext, or nothing when it cannot be decrypted for any reason.
std::optional<std::string> decrypt_data(const std::string& nonce, const std::string& ciphertext,
                                        const std::string& key);

// ---- component state ---------------------------------------------------------------------------

using MergedCacheKey = std::tuple<int, std::string, std::string>;  // year, country, language

inline const std::string ENCRYPTED_CACHE_FILENAME = "data.dat";
inline const std::string USER_EVENTS_FILENAME = "user_events.json";
// Where the cache key is kept when the installation supplies none (only the user may read it).
inline const std::string CACHE_KEY_FILENAME = "holidays.key";
inline constexpr std::size_t MAX_MERGED_CACHE_ENTRIES_IN_MEMORY = 20;
inline constexpr std::size_t MAX_CUSTOM_CACHE_ENTRIES_IN_MEMORY = 5;
inline const std::string USER_AGENT = "OrvaneNVDAAddon/1.5.3";

// Loads the component: service key and addresses from the installation settings, file paths
// from config::APP_DATA_PATH, the cache key, then data.dat. Runs on first use by itself;
// running it again (tests) stops the pre-cache and starts from empty caches.
void setup();
// Stops the pre-cache thread and finishes the cache saves asked for, waiting at most `bound`
// for each.
void shutdown(std::chrono::milliseconds bound = std::chrono::seconds(3));
// Where the component's texts are spoken (handed in at start-up; kept across setup()).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

// The application country code to the code both web services are asked for.
std::string api_country_code(const std::string& country_code);

std::string ENCRYPTED_CACHE_FILEPATH();
std::string USER_EVENTS_FILEPATH();
// False when no usable cache key was found: the caches then live in memory only.
bool cache_file_enabled();

// How long a year that could not be fetched whole is served as it was before the services
// are asked again (a refresh asks at once). Five minutes unless set.
void set_retry_interval(std::chrono::milliseconds interval);

// The caches as they stand, oldest entry first (inspection and tests).
std::vector<std::pair<MergedCacheKey, YearDays>> merged_cache_snapshot();
std::vector<std::pair<std::string, CustomCalendar>> raw_cache_snapshot();

// ---- start-up pre-cache --------------------------------------------------------------------------

// When the pre-cache refreshes: after `delay`, the year by `now` (empty: the system clock).
struct PrecacheTiming {
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    std::chrono::milliseconds delay{5000};
    Clock now;
};

// Starts one thread that, after the timing's delay, refreshes the current year for the country
// with a forced refresh. The language is only logged. A second call while one is pending is
// ignored.
void precache_current_year_data_in_background(const std::string& country_code_to_precache,
                                              const std::string& language_to_precache, PrecacheTiming timing = {});

}  // namespace orvane::holidays
