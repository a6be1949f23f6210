// The client of the product's per-country event calendar.
#include <exception>

#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/holiday_state.h"

using nlohmann::ordered_json;

namespace orvane::holidays {
namespace {

using detail::logger;

// Tells three cases apart: a missing member gives `absent`, an explicit null gives nothing, and a
// string is cut to kMaxEventText. For "history", reshape passes an empty string as `absent`, so a
// missing history is empty text while a null one stays nothing.
Text text_field(const ordered_json& record, const char* name, Text absent) {
    auto it = record.find(name);
    if (it == record.end()) return absent;
    if (it->is_null()) return std::nullopt;
    if (it->is_string()) return text::clip(it->get_ref<const std::string&>(), detail::kMaxEventText);
    return text::clip(it->dump(), detail::kMaxEventText);
}

// The service's day-off flag counts only when it equals 1 (true counts as 1; "1" does not).
bool is_one(const ordered_json& record) {
    auto it = record.find("is_holiday");
    if (it == record.end()) return false;
    // The kind is tested before the value is read, because get<bool>() or get<long long>() on a
    // string throws, and reshape would pass that on as a failure of the whole answer.
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<long long>() == 1;
    if (it->is_number_float()) return it->get<double>() == 1.0;
    return false;
}

// A missing, null or non-string date comes back as an empty string, which reshape takes as "no
// date of this kind".
std::string date_field(const ordered_json& record, const char* name) {
    auto it = record.find(name);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keys keep the order in which they first appear, and events of one key share its list: two
// records for "08-17" give one entry holding two events.
void append_to(OrderedMap<std::vector<CustomCalendarEvent>>& map, const std::string& key, CustomCalendarEvent ev) {
    for (auto& [k, list] : map)
        if (k == key) {
            list.push_back(std::move(ev));
            return;
        }
    map.emplace_back(key, std::vector<CustomCalendarEvent>{std::move(ev)});
}

// Throws std::runtime_error with the reason when the body is not a list of records.
CustomCalendarData reshape(const std::string& body, const std::string& country_code) {
    auto read = json::parse_outside(body);
    if (!read) throw std::runtime_error("the answer is not JSON");
    const ordered_json& parsed = *read;
    if (!parsed.is_array()) throw std::runtime_error("the answer is not a list");
    CustomCalendarData data;
    data.language_code = country_code;
    size_t skipped = 0;
    for (const auto& record : parsed) {
        // An element that is not a record rejects the whole answer, whereas a record whose texts
        // have the wrong kind is only counted and left out.
        if (!record.is_object()) throw std::runtime_error("an element of the list is not a record");
        if (!detail::text_fields(record, {"event_name", "event_type", "history"})) {
            ++skipped;
            continue;
        }
        CustomCalendarEvent ev;
        ev.name = text_field(record, "event_name", std::nullopt);
        ev.type = text_field(record, "event_type", std::nullopt);
        ev.is_free = is_one(record);
        ev.history = text_field(record, "history", std::string());
        std::string recurring = date_field(record, "event_recurring_date");
        std::string full = date_field(record, "event_full_date");
        // The recurring date wins when a record has both dates. A record with neither is dropped
        // without being counted in `skipped`.
        if (!recurring.empty()) append_to(data.recurring_events, recurring, std::move(ev));
        else if (!full.empty()) append_to(data.specific_date_events, full, std::move(ev));
    }
    if (skipped) logger()->warn("Skipped {} event record(s) of {} whose texts are not texts.", skipped, country_code);
    return data;
}

// Returns null when there is no calendar to give. Otherwise the result is the cached calendar, a
// freshly fetched one, or, after a failed request or an unreadable answer, the one already held.
CustomCalendar fetch_impl(const std::string& country_code, int year, bool force_refresh) {
    if (country_code.empty()) return nullptr;
    // For example "US_2025". get_holidays_for_year maps the regional codes to "US" first, so they
    // share one raw calendar.
    const std::string cache_key = country_code + "_" + std::to_string(year);
    if (!force_refresh) {
        if (CustomCalendar cached = detail::find_raw(cache_key)) {
            logger()->debug("Using cached raw API data for {}.", cache_key);
            return cached;
        }
    }
    auto s = detail::settings();
    if (s->api_key.empty()) {
        logger()->error("API_KEY is not configured.");
        return nullptr;
    }
    if (s->web_service_url.empty()) {
        logger()->error("The event calendar service is not configured (installation setting {}).",
                        installation::WEB_SERVICE_URL.name);
        return nullptr;
    }
    http::Request req;
    // The country code is percent-encoded so that a character such as "/" in it cannot change the
    // path: "ID" and 2025 give /calendar/ID/year/2025.
    req.url = s->web_service_url + "/calendar/" + http::percent_encode(country_code) + "/year/" + std::to_string(year);
    req.headers["Authorization"] = "Bearer " + s->api_key;
    req.headers["User-Agent"] = USER_AGENT;
    // A slow but steady answer goes on for as long as it keeps coming; silence ends it.
    req.timeout = std::chrono::seconds(15);
    req.limit = http::Limit::each_wait;
    // The request carries the API key in its Authorization header, hence HTTPS only.
    req.https_only = true;
    logger()->debug("Fetching API data for {}/{} from: {}", country_code, year, http::redact(req.url));

    auto resp = http::get(req);
    std::string failure;
    // No answer and a status from 400 to 599 both count as failure. Any other status goes on to
    // reshape, which throws unless the body is a JSON list.
    if (!resp.answered()) failure = resp.error;
    else if (resp.status >= 400 && resp.status <= 599) failure = "the server answered with status " + std::to_string(resp.status);
    if (!failure.empty()) {
        logger()->error("Network error fetching API data for {}/{}: {}.", country_code, year, failure);
        // A forced refresh skipped the cache above, so this is its first look there. An ordinary
        // call found nothing then, but another thread may have stored the calendar since.
        if (CustomCalendar cached = detail::find_raw(cache_key)) return cached;
        // A forced refresh fails without speech; the start-up pre-cache runs as one and would
        // otherwise talk from the background.
        if (!force_refresh)
            detail::feedback_handle().speak(
                text::format_braces(config::_("Custom event data for country {country_val} is unavailable and not in cache."),
                                    {{"country_val", country_code}}));
        return nullptr;
    }

    CustomCalendarData data;
    try {
        data = reshape(resp.body, country_code);
    } catch (const std::exception& e) {
        logger()->error("Error parsing API response for {}/{}: {}", country_code, year, e.what());
        // An unreadable answer is no answer: the calendar already held stays in use, so a
        // refresh never stores the year without its events.
        if (CustomCalendar cached = detail::find_raw(cache_key)) return cached;
        if (!force_refresh)
            detail::feedback_handle().speak(text::format_braces(
                config::_("Error parsing custom event data for country {country_val}."), {{"country_val", country_code}}));
        return nullptr;
    }
    logger()->debug("Successfully fetched API data for {}/{}.", country_code, year);
    // Made const before it is shared: a later store swaps the pointer in the cache, and whoever
    // holds this calendar keeps it unchanged.
    auto result = std::make_shared<const CustomCalendarData>(std::move(data));
    detail::store_raw(cache_key, result);
    request_cache_save();
    return result;
}

}  // namespace

// The fallback result is a null calendar, so callers must test for null. ensure_loaded comes first
// because fetch_impl reads the settings and the raw cache.
CustomCalendar fetch_custom_holiday_data(const std::string& country_code, int year, bool force_refresh) {
    const auto failure =
        guard::Failure::lines(fmt::format("Unexpected error fetching API data for {}/{}: ", country_code, year),
                              fmt::format("Unexpected error fetching API data for {}/{}.", country_code, year));
    return guard::call(logger(), failure, CustomCalendar(), [&] {
        detail::ensure_loaded();
        return fetch_impl(country_code, year, force_refresh);
    });
}

}  // namespace orvane::holidays
