#pragma once
// The holiday component's shared state, for its own source files only.
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "data/holidays.h"
#include "feedback/feedback.h"

namespace orvane::holidays::detail {

// Names, types and histories from a service are stored, shown and spoken: longer ones are
// cut, so one huge text cannot hold the window or the speech.
inline constexpr size_t kMaxEventText = 4096;

// A service record's text fields are texts, null or absent; a record with another kind of value
// in one of `names` is not taken (a number must never be spoken as a holiday's name).
template <class Json>
bool text_fields(const Json& record, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        auto it = record.find(name);
        if (it != record.end() && !it->is_null() && !it->is_string()) return false;
    }
    return true;
}

// Fixed when the component loads.
struct Settings {
    std::string api_key;            // never logged
    std::string web_service_url;    // empty: the event calendar is not configured
    std::string public_api_url;
    std::string cache_path;         // data.dat
    std::string events_path;        // user_events.json
    std::string cache_key;          // 32 bytes; empty: caches in memory only
};

std::shared_ptr<spdlog::logger> logger();
// The facade handed in by set_feedback.
feedback::Handle& feedback_handle();

// Runs setup() once, on first use.
void ensure_loaded();
std::shared_ptr<const Settings> settings();

// Each call is one atomic step on the caches.
std::optional<YearDays> find_merged(const MergedCacheKey& key);
// With `bounded`, a new key first evicts the entry inserted earliest when the cache is full.
void store_merged(const MergedCacheKey& key, YearDays list, bool bounded);
CustomCalendar find_raw(const std::string& key);
void store_raw(const std::string& key, CustomCalendar data);
void replace_caches(std::vector<std::pair<MergedCacheKey, YearDays>> merged,
                    std::vector<std::pair<std::string, CustomCalendar>> raw);

// JSON forms of the cached records, as data.dat holds them.
nlohmann::ordered_json to_json(const DayEventEntry& e);
nlohmann::ordered_json to_json(const CustomCalendarData& d);
DayEventEntry day_entry_from_json(const nlohmann::ordered_json& j);      // throws on a bad shape
CustomCalendarData calendar_from_json(const nlohmann::ordered_json& j);  // throws on a bad shape

// Loads data.dat without the first-use guard (setup runs it).
void load_cache_file(const Settings& s);
// The pre-cache thread is stopped before the state is reset.
void stop_precache_thread(std::chrono::milliseconds bound);

// The personal events a year's days take: every "recurring" one and the "specific" ones whose
// keys begin with `year_text`, as load_user_events gives them (the file read again only when
// it changed).
nlohmann::ordered_json user_events_of_year(const std::string& year_text);

// A merged cache key as log lines write it: (2025, 'ID', 'en').
std::string key_text(const MergedCacheKey& key);

}  // namespace orvane::holidays::detail
