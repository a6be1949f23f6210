/*
 * Builds the calendar days of a year for a country by merging the public-holiday service's list,
 * the per-country event calendar and the user's personal events. An ordinary request is answered
 * from the merged cache, then from a year kept after a recent failure, and only then by asking the
 * sources; a forced one goes straight to the sources. When the public list arrives, the merged
 * year is cached and a save is requested; when it does not, the stored year or the partial result
 * is served. Settings, caches and kept years live in one process-long State, each group under its
 * own mutex. They must be loaded before use, so the functions that read settings or caches for
 * callers run ensure_loaded first.
 */
#include "data/holidays.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <map>
#include <utility>
#include <set>

#include "common/crypto.h"
#include "common/date.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/key_file.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/holiday_state.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace orvane::holidays {
namespace detail {
namespace {

// Kept for the life of the process (never destroyed), so a worker that outlives the bound of
// shutdown never touches freed state while the process ends.
struct State {
    // Held for the whole load, so a second caller waits until the first has finished. It is not
    // recursive: code run inside setup_locked must not call ensure_loaded, or it would deadlock.
    std::mutex load_mutex;
    bool loaded = false;

    std::mutex settings_mutex;
    // Starts as an empty Settings, so settings() has an object to return even if the load fails
    // before it publishes one.
    std::shared_ptr<const Settings> settings = std::make_shared<Settings>();

    std::mutex cache_mutex;
    // Both caches are kept in insertion order, and eviction relies on it: the front entry is the
    // one inserted earliest.
    std::vector<std::pair<MergedCacheKey, YearDays>> merged;
    std::vector<std::pair<std::string, CustomCalendar>> raw;

    // Years that could not be fetched whole: what was served, and when it was asked. They
    // are served as they are until the retry interval passes (or the user refreshes), and
    // their failure is said once until a fetch succeeds.
    struct KeptYear {
        YearDays days;
        std::chrono::steady_clock::time_point asked;
        bool said = false;
    };
    std::mutex kept_mutex;
    // Keyed by key_text, which includes the language, so a failure kept for one language does not
    // answer for another.
    std::map<std::string, KeptYear> kept;
    std::chrono::milliseconds retry_after{std::chrono::minutes(5)};
};

State& state() {
    static State* s = new State;
    return *s;
}

// Goes up on each change of the merged cache. It moves before the listener runs, so a listener
// that calls days_version() sees the new number.
std::atomic<std::uint64_t> g_days_version{0};
std::mutex g_days_listener_mutex;
std::function<void()> g_days_listener;

// After a change of the kept years, outside the cache's lock.
void days_changed() {
    ++g_days_version;
    std::function<void()> listener;
    {
        // The listener is copied under the lock and called outside it, so it may itself call
        // set_days_listener. One that was just replaced can therefore still run once more.
        std::lock_guard lock(g_days_listener_mutex);
        listener = g_days_listener;
    }
    if (listener) listener();
}

// The installation's key when it supplies one; otherwise the user's own key file, made with
// a random key at first use and never changed. Empty when there is no usable key: the caches
// then stay in memory, and an existing key file is never replaced.
std::string obtain_cache_key(const fs::path& data_dir) {
    const fs::path key_file = data_dir / CACHE_KEY_FILENAME;
    keyfile::Key key = keyfile::obtain(installation::get(installation::HOLIDAYS_ENCRYPTION_KEY), key_file,
                                       crypto::AES256_KEY_SIZE, keyfile::KeyText::hex);
    const char* memory_only = "The holiday cache is kept in memory only for this run.";
    // Each failed source logs its own reason and then goes on to the return. With an empty key,
    // setup_locked skips the cache file and cache_file_enabled() gives false.
    switch (key.source) {
        case keyfile::Source::supplied:
        case keyfile::Source::from_file:
        case keyfile::Source::made: break;
        case keyfile::Source::supplied_invalid:
            logger()->error("ENCRYPTION_KEY must be 32 bytes long for AES-256. {}", memory_only);
            break;
        case keyfile::Source::file_damaged:
            logger()->error("The holiday cache key file {} is damaged. {}", key_file.string(), memory_only);
            break;
        case keyfile::Source::file_unreadable:
            logger()->error("Could not read the holiday cache key file {}: {}. {}", key_file.string(), key.error,
                            memory_only);
            break;
        case keyfile::Source::not_made: logger()->error("Could not make a holiday cache key. {}", memory_only); break;
        case keyfile::Source::not_stored:
            logger()->error("Could not store the holiday cache key in {}: {}. {}", key_file.string(), key.error,
                            memory_only);
            break;
    }
    return key.bytes;
}

// Paths are appended with a leading "/", so trailing slashes must go: "host//" becomes "host". A
// value of blanks or slashes alone becomes empty, which the fetches read as "not configured".
std::string base_address(std::string url) {
    url = text::trim(url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

// The caller holds load_mutex. The order matters: the pre-cache is stopped before the state it
// fills is reset, the settings are published before the caches are emptied, and the cache file is
// loaded last, since replace_caches would wipe its entries.
void setup_locked() {
    stop_precache_thread(std::chrono::seconds(3));
    // Configuration is set up only when it has no data path yet, so paths chosen earlier by the
    // program stay in force.
    if (config::APP_DATA_PATH.get().empty()) config::setup();
    logger();
    auto s = std::make_shared<Settings>();
    s->api_key = text::trim(installation::get(installation::API_KEY));
    s->web_service_url = base_address(installation::get(installation::WEB_SERVICE_URL));
    s->public_api_url = base_address(installation::get(installation::PUBLIC_HOLIDAY_API_URL));
    fs::path data_dir = config::APP_DATA_PATH.get();
    s->cache_path = (data_dir / ENCRYPTED_CACHE_FILENAME).string();
    s->events_path = (data_dir / USER_EVENTS_FILENAME).string();
    s->cache_key = obtain_cache_key(data_dir);
    {
        State& st = state();
        std::lock_guard lock(st.settings_mutex);
        // The whole object is swapped, not edited in place: a thread still holding the previous
        // pointer goes on reading one consistent set of values.
        st.settings = s;
    }
    replace_caches({}, {});
    {
        State& st = state();
        std::lock_guard lock(st.kept_mutex);
        // Failures of the previous set-up must not hold back the first fetch or its announcement
        // under the new one.
        st.kept.clear();
    }
    if (!s->cache_key.empty()) load_cache_file(*s);
}

}  // namespace

std::shared_ptr<spdlog::logger> logger() { return log::get("holidays"); }

feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("holidays");  // outlives the workers, as State does
    return *handle;
}

void ensure_loaded() {
    State& s = state();
    std::lock_guard lock(s.load_mutex);
    if (s.loaded) return;
    // `loaded` is set even when the guard caught an exception, so a failed load is not tried again
    // at every call. Only setup() runs it again.
    guard::call(logger(), "Could not load the holiday component", [] { setup_locked(); });
    s.loaded = true;
}

// Gives a snapshot. Code that reads several fields should keep one result, as the fetches do,
// because two calls may straddle a new set-up.
std::shared_ptr<const Settings> settings() {
    State& s = state();
    std::lock_guard lock(s.settings_mutex);
    return s.settings;
}

// An empty optional means the key is not stored. A stored list can still be empty, since a total
// failure stores one, so callers also test the pointer and the list itself.
std::optional<YearDays> find_merged(const MergedCacheKey& key) {
    State& s = state();
    std::lock_guard lock(s.cache_mutex);
    for (const auto& [k, v] : s.merged)
        if (k == key) return v;
    return std::nullopt;
}

void store_merged(const MergedCacheKey& key, YearDays list, bool bounded) {
    State& s = state();
    {
        std::lock_guard lock(s.cache_mutex);
        auto kept = std::find_if(s.merged.begin(), s.merged.end(), [&](const auto& entry) { return entry.first == key; });
        if (kept != s.merged.end()) {
            // Replacing keeps the entry's position, so a refreshed year does not become younger
            // for eviction.
            kept->second = std::move(list);
        } else {
            // At most one entry goes per new key. The empty list of a total failure is stored with
            // `bounded` false, so that placeholder does not push out a real year.
            if (bounded && s.merged.size() >= MAX_MERGED_CACHE_ENTRIES_IN_MEMORY) s.merged.erase(s.merged.begin());
            s.merged.emplace_back(key, std::move(list));
        }
    }
    // Called after the lock is released: a listener that looks up days goes through find_merged,
    // which takes the same non-recursive mutex.
    days_changed();
}

CustomCalendar find_raw(const std::string& key) {
    State& s = state();
    std::lock_guard lock(s.cache_mutex);
    for (const auto& [k, v] : s.raw)
        if (k == key) return v;
    return nullptr;
}

// An existing key is replaced in place without eviction; a new one drops the earliest entry when
// the cache is full. There is no days_changed() here because raw calendars are only an input to
// the merged days.
void store_raw(const std::string& key, CustomCalendar data) {
    State& s = state();
    std::lock_guard lock(s.cache_mutex);
    for (auto& [k, v] : s.raw)
        if (k == key) {
            v = std::move(data);
            return;
        }
    if (s.raw.size() >= MAX_CUSTOM_CACHE_ENTRIES_IN_MEMORY) s.raw.erase(s.raw.begin());
    s.raw.emplace_back(key, std::move(data));
}

// Both caches change under one lock, so no reader meets new merged years beside old raw calendars,
// and the listener is told once for the pair.
void replace_caches(std::vector<std::pair<MergedCacheKey, YearDays>> merged,
                    std::vector<std::pair<std::string, CustomCalendar>> raw) {
    State& s = state();
    {
        std::lock_guard lock(s.cache_mutex);
        s.merged = std::move(merged);
        s.raw = std::move(raw);
    }
    days_changed();
}

// Also the key of the kept years, so different cache keys must go on giving different texts.
std::string key_text(const MergedCacheKey& key) {
    return "(" + std::to_string(std::get<0>(key)) + ", '" + std::get<1>(key) + "', '" + std::get<2>(key) + "')";
}

}  // namespace detail

using detail::logger;

// ---- component state ---------------------------------------------------------------------------

void setup() {
    // A save asked for before must not land in the files of the new set-up.
    wait_for_cache_saves(std::chrono::seconds(3));
    // Unlike ensure_loaded, this loads again even when `loaded` is already set. First-use callers
    // wait on the same mutex and then find the work done.
    auto& s = detail::state();
    std::lock_guard lock(s.load_mutex);
    guard::call(logger(), "Could not load the holiday component", [] { detail::setup_locked(); });
    s.loaded = true;
}

// The pre-cache is stopped first because its refresh may ask for a cache save, which the second
// wait then covers. Each step gets the full bound, so a bound of 3 seconds can take about 6.
void shutdown(std::chrono::milliseconds bound) {
    detail::stop_precache_thread(bound);
    wait_for_cache_saves(bound);
}

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { detail::feedback_handle().set(std::move(feedback)); }

// Used for the service requests only: "US_EAST" is asked for as "US" and "ID" stays "ID". The
// merged cache keeps the original code, so the regions are stored apart.
std::string api_country_code(const std::string& country_code) {
    static const std::map<std::string, std::string> mapping{
        {"US_EAST", "US"}, {"US_CENTRAL", "US"}, {"US_PACIFIC", "US"}};
    auto it = mapping.find(country_code);
    return it == mapping.end() ? country_code : it->second;
}

std::string ENCRYPTED_CACHE_FILEPATH() {
    detail::ensure_loaded();
    return detail::settings()->cache_path;
}

std::string USER_EVENTS_FILEPATH() {
    detail::ensure_loaded();
    return detail::settings()->events_path;
}

bool cache_file_enabled() {
    detail::ensure_loaded();
    return !detail::settings()->cache_key.empty();
}

// Takes effect at once for years already kept, because kept_year compares at look-up. An interval
// of zero makes every kept year due again immediately.
void set_retry_interval(std::chrono::milliseconds interval) {
    auto& s = detail::state();
    std::lock_guard lock(s.kept_mutex);
    s.retry_after = interval;
}

// Copies the entries under the lock, but their day lists are shared pointers to const data, so the
// copy is cheap and later stores do not alter it.
std::vector<std::pair<MergedCacheKey, YearDays>> merged_cache_snapshot() {
    detail::ensure_loaded();
    auto& s = detail::state();
    std::lock_guard lock(s.cache_mutex);
    return s.merged;
}

std::vector<std::pair<std::string, CustomCalendar>> raw_cache_snapshot() {
    detail::ensure_loaded();
    auto& s = detail::state();
    std::lock_guard lock(s.cache_mutex);
    return s.raw;
}

// ---- calendar days of a year -------------------------------------------------------------------
namespace {

// One gathered event before the merge.
struct ProcessedEvent {
    // Compared and sorted as text, so all sources must write a day alike, such as "2025-08-17";
    // otherwise one day becomes two entries.
    std::string date;
    Text name;
    bool is_free_day_contribution = false;
    Text event_type_str;
    // "nager", "custom" or "personal". holds_public_days and check_date_is_holiday compare these
    // exact words, so a change here must be made there too.
    std::string source_module;
    Text history;
};

// A member as text: absent or null gives nothing; a value of another kind its JSON text.
Text text_member(const ordered_json& record, const char* name) {
    auto it = record.find(name);
    if (it == record.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return text::clip(it->get_ref<const std::string&>(), detail::kMaxEventText);
    // A number is kept as its text: a personal event whose type is 7 shows "7".
    return text::clip(it->dump(), detail::kMaxEventText);
}

// As text_member, but an absent member gives `fallback` (an explicit null stays nothing).
Text text_member_or(const ordered_json& record, const char* name, const std::string& fallback) {
    if (!record.contains(name)) return fallback;
    return text_member(record, name);
}

// The public list, read whole: every element must be a record with a date, or the answer
// counts as not received (a half-read list must never pass for a complete year).
bool read_public_list(const std::string& body, std::vector<ProcessedEvent>& out, std::string& failure) {
    auto read = json::parse_outside(body);
    if (!read) {
        failure = "the answer is not JSON";
        return false;
    }
    const ordered_json& parsed = *read;
    if (!parsed.is_array()) {
        failure = "the answer is not a list";
        return false;
    }
    // Gathered apart and appended to `out` only at the end, so a bad element halfway leaves `out`
    // as it was. The caller goes on to add the other sources to that same list.
    std::vector<ProcessedEvent> events;
    size_t skipped = 0;
    for (const auto& el : parsed) {
        // The presence test must come before el["date"]: on a const object, operator[] with a
        // missing key is undefined behaviour.
        if (!el.is_object() || !el.contains("date") || !el["date"].is_string()) {
            failure = "an element of the answer has no date";
            return false;
        }
        if (!detail::text_fields(el, {"localName", "name"})) {
            ++skipped;
            continue;
        }
        ProcessedEvent p;
        p.date = el["date"].get<std::string>();
        // The local name is preferred; when it is missing, null or empty, the "name" member is
        // used instead.
        auto local = el.find("localName");
        if (local != el.end() && local->is_string() && !local->get<std::string>().empty())
            p.name = text::clip(local->get_ref<const std::string&>(), detail::kMaxEventText);
        else
            p.name = text_member(el, "name");
        p.is_free_day_contribution = true;
        // Only the first type is taken: ["Public", "Bank"] gives "Public". A missing or empty list
        // gives the translated default.
        auto types = el.find("types");
        if (types != el.end() && types->is_array() && !types->empty() && (*types)[0].is_string())
            p.event_type_str = text::clip((*types)[0].get_ref<const std::string&>(), detail::kMaxEventText);
        else
            p.event_type_str = config::_("Public Holiday");
        p.history = std::string();
        p.source_module = "nager";
        events.push_back(std::move(p));
    }
    if (skipped) logger()->warn("Skipped {} public holiday record(s) whose names are not texts.", skipped);
    out.insert(out.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    return true;
}

// Whether a stored year holds a day the public-holiday service gave.
bool holds_public_days(const std::optional<YearDays>& cached) {
    if (!cached || !*cached) return false;
    for (const DayEventEntry& day : **cached) {
        if (day.primary_source == "nager") return true;
        for (const CollidedEvent& ev : day.collided_events)
            if (ev.source == "nager") return true;
    }
    return false;
}

// `cached_public_days`: the stored year holds public holidays, so an empty answer is no answer.
bool fetch_public_holidays(int year, const std::string& country_code, const std::string& real_country_code,
                           bool cached_public_days, std::vector<ProcessedEvent>& out) {
    auto s = detail::settings();
    std::string failure;
    // A missing address counts as a failed fetch, so the caller falls back to stored or partial
    // days just as it does without a network.
    if (s->public_api_url.empty()) {
        failure = "the public-holiday service is not configured";
    } else {
        http::Request req;
        req.url = s->public_api_url + "/api/v3/PublicHolidays/" + std::to_string(year) + "/" +
                  http::percent_encode(real_country_code);
        req.timeout = std::chrono::seconds(10);
        auto resp = http::get(req);
        if (!resp.answered())
            failure = resp.error;
        else if (!resp.ok())
            failure = "the server answered with status " + std::to_string(resp.status);
        else if (const size_t before = out.size(); read_public_list(resp.body, out, failure)) {
            // A country's year with public holidays never has none: the service lost them.
            if (out.size() > before || !cached_public_days) return true;
            // Reached when the list was readable but added nothing, also when each of its records
            // was skipped. With no public days stored, the same answer "[]" counts as success.
            failure = "the answer holds no public holidays, though the stored year has some";
        }
    }
    // Every failure ends here with `out` unchanged, so the caller can still merge the other
    // sources.
    logger()->error("Nager API request failed for {}/{}: {}.", year, country_code, failure);
    return false;
}

// Recurring keys lack the year: "08-17" for 2025 becomes "2025-08-17". Specific dates are complete
// already and are taken only when they begin with the year's text.
void add_calendar_events(const CustomCalendarData& data, const std::string& year_text,
                         std::vector<ProcessedEvent>& out) {
    auto add = [&](const std::string& date, const CustomCalendarEvent& ev) {
        ProcessedEvent p;
        p.date = date;
        p.name = ev.name;
        p.is_free_day_contribution = ev.is_free;
        p.event_type_str = ev.type;
        p.history = ev.history;
        p.source_module = "custom";
        out.push_back(std::move(p));
    };
    for (const auto& [month_day, events] : data.recurring_events)
        for (const auto& ev : events) add(year_text + "-" + month_day, ev);
    for (const auto& [date, events] : data.specific_date_events)
        if (date.rfind(year_text, 0) == 0)
            for (const auto& ev : events) add(date, ev);
}

// Each date key holds a single event record here, not a list as in the country calendar. Anything
// that is not an object, at any of these levels, is passed over.
void add_personal_events(const ordered_json& doc, const std::string& year_text, std::vector<ProcessedEvent>& out) {
    if (!doc.is_object()) return;
    auto add = [&](const std::string& date, const ordered_json& ev) {
        if (!ev.is_object()) return;
        ProcessedEvent p;
        p.date = date;
        p.name = text_member(ev, "name");
        p.is_free_day_contribution = marks_red_day(ev);
        p.event_type_str = text_member_or(ev, "type", "Personal");
        p.history = text_member_or(ev, "history", "");
        p.source_module = "personal";
        out.push_back(std::move(p));
    };
    if (auto it = doc.find("recurring"); it != doc.end() && it->is_object())
        for (const auto& [month_day, ev] : it->items()) add(year_text + "-" + month_day, ev);
    if (auto it = doc.find("specific"); it != doc.end() && it->is_object())
        for (const auto& [date, ev] : it->items())
            if (date.rfind(year_text, 0) == 0) add(date, ev);
}

// The first event of a date becomes its primary one and later events are attached as collisions,
// so the order of the input decides precedence. A public holiday and a custom event on 2025-08-17
// give one entry, with the public one as primary and one collision.
DayList merge(const std::vector<ProcessedEvent>& all_processed_events) {
    std::map<std::string, DayEventEntry> final_events_map;  // ordered by date text
    for (const auto& p : all_processed_events) {
        CollidedEvent packet{p.name, p.event_type_str, p.is_free_day_contribution, p.history,
                             p.source_module.empty() ? "unknown" : p.source_module};
        auto it = final_events_map.find(p.date);
        if (it == final_events_map.end()) {
            DayEventEntry e;
            e.date = p.date;
            e.primary_name = packet.name;
            e.primary_type = packet.type;
            e.is_red_letter_day = packet.is_free_contribution;
            e.primary_source = packet.source;
            e.history = packet.history;
            final_events_map.emplace(p.date, std::move(e));
        } else {
            // Read before `packet` is moved from in the next step. A free colliding event turns
            // the day red, but one that is not free does not undo it.
            if (packet.is_free_contribution) it->second.is_red_letter_day = true;
            it->second.collided_events.push_back(std::move(packet));
        }
    }
    DayList list;
    list.reserve(final_events_map.size());
    for (auto& [date, entry] : final_events_map) list.push_back(std::move(entry));
    return list;
}

// The year kept from a failed fetch whose failure the user has heard, while it is not yet
// time to ask again.
std::optional<YearDays> kept_year(const std::string& key) {
    auto& s = detail::state();
    std::lock_guard lock(s.kept_mutex);
    // With the default five minutes, a year asked for at 12:00 is served until just before 12:05.
    // While `said` is false nothing is served: a failure met only by a silent refresh makes the
    // next ordinary call ask again and announce it.
    auto it = s.kept.find(key);
    if (it == s.kept.end() || !it->second.said || std::chrono::steady_clock::now() - it->second.asked >= s.retry_after)
        return std::nullopt;
    return it->second.days;
}

// Keeps what a failed fetch served; true when its failure is to be said now (a call that
// speaks, and not said before).
bool keep_failed_year(const std::string& key, YearDays days, bool speaks) {
    auto& s = detail::state();
    std::lock_guard lock(s.kept_mutex);
    // The first failure creates the entry with `said` false. Later ones renew the days and the
    // time but leave `said` alone.
    auto& kept = s.kept[key];
    kept.days = std::move(days);
    kept.asked = std::chrono::steady_clock::now();
    // The exchange runs only when `speaks` is true, so a silent call does not use up the
    // announcement. A silent failure gives false, the next ordinary one true, and the one after
    // that false.
    return speaks && !std::exchange(kept.said, true);
}

// Erasing the entry also drops `said`, so a new failure after a success is announced again.
void forget_failed_year(const std::string& key) {
    auto& s = detail::state();
    std::lock_guard lock(s.kept_mutex);
    s.kept.erase(key);
}

YearDays get_holidays_for_year_impl(int year, const std::string& country_code, bool force_refresh) {
    if (country_code.empty()) {
        logger()->error("get_holidays_for_year called with no country_code.");
        return std::make_shared<const DayList>();
    }
    // The language is read once, so the look-ups and the store below use the same key even if the
    // user switches language during the fetch. It belongs to the key because some texts, such as
    // the default holiday type, are translated.
    const MergedCacheKey merged_cache_key{year, country_code, config::current_language.get()};
    const std::string key = detail::key_text(merged_cache_key);

    if (!force_refresh) {
        // An empty list does not count as cached. The total-failure path at the end stores one,
        // and without this test the year would stay empty instead of being asked for again.
        if (auto cached = detail::find_merged(merged_cache_key); cached && *cached && !(*cached)->empty()) {
            logger()->info("Serving {} from complete offline cache.", key);
            return *cached;
        }
        if (auto kept = kept_year(key)) {
            logger()->info("Serving {} as last fetched; it is asked for again later.", key);
            return *kept;
        }
    } else {
        logger()->info("Force refresh initiated for {}.", key);
    }

    std::vector<ProcessedEvent> all_processed_events;
    const std::string real_country_code = api_country_code(country_code);
    const std::string year_text = std::to_string(year);

    // The public list is gathered first so that its holidays become the primary events in merge(),
    // followed by the country calendar and then the personal events.
    bool nager_fetch_succeeded = fetch_public_holidays(year, country_code, real_country_code,
                                                       holds_public_days(detail::find_merged(merged_cache_key)),
                                                       all_processed_events);
    // Null means no calendar could be had; the year is then built without it.
    if (CustomCalendar custom = fetch_custom_holiday_data(real_country_code, year, force_refresh))
        add_calendar_events(*custom, year_text, all_processed_events);
    add_personal_events(detail::user_events_of_year(year_text), year_text, all_processed_events);

    auto final_events_list = std::make_shared<const DayList>(merge(all_processed_events));
    logger()->debug("Final merged list contains {} events for {}.", final_events_list->size(), key);

    // The public list alone decides whether the year counts as complete: it is stored even when
    // the country calendar gave nothing.
    if (nager_fetch_succeeded) {
        logger()->info("Nager fetch succeeded. Saving complete merged data to cache.");
        forget_failed_year(key);
        detail::store_merged(merged_cache_key, final_events_list, true);
        request_cache_save();
        return final_events_list;
    }
    // The stored year is preferred to the fresh partial merge, which is dropped. This mostly
    // serves forced refreshes; an ordinary call was checked against the cache at the start and
    // gets here only if another thread stored the year meanwhile.
    if (auto cached = detail::find_merged(merged_cache_key); cached && *cached && !(*cached)->empty()) {
        logger()->warn("Nager fetch failed. Using existing offline cache for {}.", key);
        if (!force_refresh) detail::feedback_handle().speak_announcement(config::_("Network unavailable. Displaying offline data."));
        return *cached;
    }
    // A partial year is not put in the merged cache or saved. It goes to the kept years alone, so
    // it is asked for again once the retry interval has passed.
    if (!final_events_list->empty()) {
        logger()->warn("Nager fetch failed and no full cache available. Returning partial data for {}.", key);
        if (keep_failed_year(key, final_events_list, !force_refresh))
            detail::feedback_handle().speak_announcement(config::_("Main API failed. Displaying available data from other sources."));
        return final_events_list;
    }
    logger()->error("All data sources and caches failed for {}. Returning empty list.", key);
    if (keep_failed_year(key, std::make_shared<const DayList>(), !force_refresh))
        detail::feedback_handle().speak_announcement(config::_("Event data could not be fetched and is not available in the cache."));
    // Look-ups treat this empty list as missing, but storing it still raises the days version and
    // calls the listener. No save is requested for it.
    detail::store_merged(merged_cache_key, std::make_shared<const DayList>(), false);
    return std::make_shared<const DayList>();
}

}  // namespace

YearDays get_holidays_for_year(int year, const std::string& country_code, bool force_refresh) {
    const auto failure = guard::Failure::lines(
        fmt::format("Unexpected error while building the calendar days of {}: ", year),
        fmt::format("Unexpected error while building the calendar days of {}.", year));
    // The fallback is an empty list and not null, because get_distinct_event_types_for_year
    // dereferences the result without a test.
    return guard::call(logger(), failure, std::make_shared<const DayList>(), [&] {
        detail::ensure_loaded();
        return get_holidays_for_year_impl(year, country_code, force_refresh);
    });
}

std::uint64_t days_version() { return detail::g_days_version.load(); }

// Replaces the previous listener; an empty function turns notification off. The listener runs on
// whichever thread changed the cache, which can be the pre-cache worker, so it must not assume the
// caller's thread.
void set_days_listener(std::function<void()> listener) {
    std::lock_guard lock(detail::g_days_listener_mutex);
    detail::g_days_listener = std::move(listener);
}

// Looks in the merged cache only and does not ask the services, though a first call may load the
// component. Partial years kept after a failure are not seen here and give nothing, as does a
// stored empty list.
std::optional<YearDays> cached_holidays_for_year(int year, const std::string& country_code) {
    if (country_code.empty()) return std::nullopt;
    const auto failure = fmt::format("Unexpected error while looking up the cached days of {}", year);
    return guard::call(logger(), failure, std::optional<YearDays>{}, [&]() -> std::optional<YearDays> {
        detail::ensure_loaded();
        auto cached = detail::find_merged({year, country_code, config::current_language.get()});
        if (cached && *cached && !(*cached)->empty()) return *cached;
        return std::nullopt;
    });
}

// ---- date look-up ---------------------------------------------------------------------------------

std::optional<HolidayCheckResult> check_date_is_holiday(std::chrono::year_month_day date_obj,
                                                        const DayList& year_events_list) {
    if (year_events_list.empty()) return std::nullopt;
    // Matched as exact text against the entries. merge() makes one entry per date, so the first
    // match is the whole answer.
    const std::string date_text = dates::iso_text(date_obj);
    for (const auto& entry : year_events_list) {
        if (entry.date.empty() || entry.date != date_text) continue;
        HolidayCheckResult r;
        r.is_red_day = entry.is_red_letter_day;
        r.name = entry.primary_name;
        r.type = entry.primary_type;
        // Personal events share the "custom_" results with the country calendar. The day's colour
        // decides between them: an informational custom event with a free personal one on the same
        // date gives "custom_red_day".
        if (entry.primary_source == "nager")
            r.resolution_type = entry.collided_events.empty() ? "nager_only" : "nager_with_custom_collision";
        else if (entry.primary_source == "custom" || entry.primary_source == "personal")
            r.resolution_type = entry.is_red_letter_day ? "custom_red_day" : "custom_informational";
        r.history = entry.history;
        r.all_collided_events = entry.collided_events;
        // The colliding_* fields describe only the first collision; the rest are found in
        // all_collided_events.
        if (r.resolution_type == "nager_with_custom_collision" && !entry.collided_events.empty()) {
            const auto& first = entry.collided_events.front();
            r.colliding_name = first.name;
            r.colliding_type = first.type;
            r.colliding_is_informational = !first.is_free_contribution;
        }
        return r;
    }
    return std::nullopt;
}

std::optional<HolidayCheckResult> check_date_is_holiday(std::chrono::year_month_day date_obj,
                                                        const YearDays& year_events_list) {
    if (!year_events_list) return std::nullopt;
    return check_date_is_holiday(date_obj, *year_events_list);
}

std::vector<std::string> get_distinct_event_types_for_year(int year, const std::string& country_code) {
    const auto failure =
        guard::Failure::lines(fmt::format("Unexpected error while listing the event types of {}: ", year),
                              fmt::format("Unexpected error while listing the event types of {}.", year));
    return guard::call(logger(), failure, std::vector<std::string>(), [&]() -> std::vector<std::string> {
        logger()->debug("Getting distinct event types for {}, {}, lang {}", year, country_code,
                        config::current_language.get());
        // Not a plain look-up: when the year is not cached, this fetches it and may speak a
        // failure.
        YearDays list = get_holidays_for_year(year, country_code, false);
        std::set<std::string> types;  // byte order of UTF-8 is character-code order
        for (const auto& entry : *list) {
            if (entry.primary_type && !entry.primary_type->empty()) types.insert(*entry.primary_type);
            for (const auto& ev : entry.collided_events)
                if (ev.type && !ev.type->empty()) types.insert(*ev.type);
        }
        std::string shown;
        for (const auto& t : types) shown += (shown.empty() ? "'" : ", '") + t + "'";
        // The doubled braces print as literal ones, so the types Bank and Public appear as
        // {'Bank', 'Public'}.
        logger()->debug("Found distinct types: {{{}}}", shown);
        return {types.begin(), types.end()};
    });
}

}  // namespace orvane::holidays
