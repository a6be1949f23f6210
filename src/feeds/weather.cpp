/*
 * Answers a weather lookup for the configured city from a JSON map on disk, or from one web
 * request when the stored answer is missing or two hours old. Control runs from get_weather_data
 * through a guard into look_up, which reads the map, decides on freshness, fetches if needed and
 * writes the map back whole. A mutex covers that read-fetch-write sequence, because each save
 * replaces the file with the map held in memory. Failures come back as translated text beside an
 * empty forecast.
 */
#include "feeds/weather.h"

#include <mutex>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "config/config.h"
#include "feeds/feed_support.h"

namespace orvane::weather {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

std::shared_ptr<spdlog::logger> logger() { return log::get("weather"); }

// Overlapping lookups would each write the map they read; one at a time, the second is
// answered from the first one's fetch.
std::mutex g_lookup_mutex;

std::string masked(std::string text, const std::string& key) {
    // An empty key is found at every position, so without this return the loop would insert stars
    // without end.
    if (key.empty()) return text;
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at)) text.replace(at, key.size(), "***");
    return text;
}

std::optional<WeatherForecast> forecast_of(const ordered_json& data) {
    // JSON null means "no forecast", which lets callers return two empty halves instead of an
    // error text.
    if (data.is_null()) return std::nullopt;
    return WeatherForecast(data);
}

}  // namespace

Lookup default_lookup() {
    Lookup l;
    l.base_url = installation::get(installation::WEATHER_API_URL);
    l.api_key = installation::get(installation::OPENWEATHERMAP_API_KEY);
    l.cache_file = config::APP_DATA_PATH.get() / "weather_cache.json";
    // The clock's own tick can be finer than UtcClock's microseconds, and that narrowing needs an
    // explicit rounding.
    l.now = [] { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); };
    return l;
}

ordered_json _load_cache(const fs::path& file, bool* may_write) {
    // Set first, so the caller's flag is defined on each path; only a failed set-aside below
    // clears it.
    if (may_write) *may_write = true;
    const json::ObjectFile r = json::read_object_file(file);
    if (r.ok()) return r.value;
    std::error_code ec;
    // A file that merely doesn't exist skips this block and yields the empty map. The error_code
    // overload keeps a failing file check from throwing.
    if (r.status == fileio::ReadStatus::unreadable && fs::is_regular_file(file, ec)) {
        const auto moved = fileio::set_aside(file);
        if (moved.ok()) {
            logger()->warn("The unreadable weather cache {} was set aside as {}.", file.string(), moved.path.string());
        } else {
            logger()->error("The unreadable weather cache {} could not be set aside ({}); it is kept as it is.",
                            file.string(), moved.error);
            if (may_write) *may_write = false;
        }
    }
    return ordered_json::object();
}

void _save_cache(const ordered_json& data, const fs::path& file) {
    guard::call(logger(), "Failed to save weather cache", [&] {
        const auto written = fileio::write_atomic(file, json::dump(data, json::Layout::indented(2)));
        if (!written.ok()) logger()->error("Failed to save weather cache: {}", written.error);
    });
}

namespace {

WeatherResult look_up(const Lookup& lookup, const config::TranslateFn& _, const std::string& connection_message) {
    const std::string city = text::trim(config::WEATHER_CITY.get());
    const std::string app_code = config::current_country_code.get();
    // A country code without a mapping is used unchanged.
    const std::string country_code = config::lookup(config::API_COUNTRY_MAPPING(), app_code).value_or(app_code);
    if (city.empty()) {
        logger()->info("Weather city not set in config. Skipping weather fetch.");
        return {std::nullopt, _("Weather location not set. Please set a city in Settings.")};
    }
    // Taken before the cache is read and held until return, so a waiting lookup may also sit
    // through another one's web request.
    std::lock_guard lock(g_lookup_mutex);
    bool may_write = true;
    ordered_json cache = _load_cache(lookup.cache_file, &may_write);
    const std::string place = city + "," + country_code;
    // Lower case lets "Paris,FR" and "paris,fr" share one entry; the request itself sends the
    // place as typed.
    const std::string cache_key = feeds::lower_case(place);
    const auto now_utc = lookup.now();

    // An entry that is no object, or whose time stamp is missing, not text or unparsable, counts
    // as a miss and is replaced after a successful fetch.
    if (auto it = cache.find(cache_key); it != cache.end() && it->is_object()) {
        const auto stamp = it->find("timestamp_utc");
        std::optional<feeds::IsoDateTime> stored;
        if (stamp != it->end() && stamp->is_string()) stored = feeds::parse_iso_datetime(stamp->get<std::string>());
        if (stored && stored->instant()) {
            // Age in fractional minutes: 7170 seconds give 119.5, still served and logged as 119,
            // while 7200 seconds give exactly 120 and cause a fetch.
            const double age = std::chrono::duration<double>(now_utc - *stored->instant()).count() / 60.0;
            if (age < CACHE_DURATION_MINUTES) {
                logger()->info("Using cached weather data for '{}' (age: {} min).", cache_key,
                               static_cast<long long>(age));
                const auto data = it->find("data");
                return {data == it->end() ? std::nullopt : forecast_of(*data), std::nullopt};
            }
        }
    }
    logger()->info("Cache invalid or expired for '{}'. Fetching new data from API.", cache_key);
    // Checked only after the cache, so a fresh entry is still served without a key.
    if (lookup.api_key.empty()) {
        logger()->error("OPENWEATHERMAP_API_KEY is not set in vars.");
        return {std::nullopt, _("Weather API key is not configured.")};
    }
    const auto base = feeds::service_url(lookup.base_url, FORECAST_PATH);
    if (!base) {
        logger()->error("Network error fetching weather: the weather service is not configured (installation "
                        "setting {})", installation::WEATHER_API_URL.name);
        return {std::nullopt, connection_message};
    }
    // Encoding keeps a space or ampersand in the city name inside the q parameter.
    const std::string url = *base + "?q=" + http::percent_encode(place) + "&appid=" +
                            http::percent_encode(lookup.api_key) + "&units=metric&lang=" +
                            http::percent_encode(config::current_language.get());
    const http::Response response = http::get({url, {}, lookup.timeout, feeds::MAX_ANSWER_BYTES});
    if (!response.answered()) {
        // The request URL carries the key, and the error text might quote it, so it is masked
        // before logging.
        logger()->error("Network error fetching weather: {}", feeds::for_log(masked(response.error, lookup.api_key)));
        return {std::nullopt, connection_message};
    }
    // Statuses outside 400 to 599 are judged by their body alone. Within the range, 404 and 401
    // get their own texts; 503, say, is reported by number.
    if (response.status >= 400 && response.status <= 599) {
        std::string message;
        if (response.status == 404)
            message = text::format_braces(_("City '{city}' not found. Please check the spelling in Settings."),
                                          {{"city", city}});
        else if (response.status == 401)
            message = _("Invalid Weather API Key. Please check your configuration.");
        else
            message = text::format_braces(_("Weather service returned an error: {status}"),
                                          {{"status", std::to_string(response.status)}});
        logger()->error("HTTP error fetching weather: {}", message);
        return {std::nullopt, message};
    }
    auto api_data = json::parse_outside(response.body);
    if (!api_data) {
        logger()->error("Network error fetching weather: the answer is not a JSON document ({} bytes)",
                        response.body.size());
        return {std::nullopt, connection_message};
    }
    ordered_json entry = ordered_json::object();
    // The stamp is the time read before the request, so the two hours include the time the fetch
    // took.
    entry["timestamp_utc"] = feeds::utc_iso_text(now_utc);
    entry["data"] = *api_data;
    // Replaces this place's entry only; other places stay in the map. A null answer is stored too
    // and is then served as "no forecast" until it expires.
    cache[cache_key] = std::move(entry);
    // When an unreadable file could not be moved away, saving would destroy it; the forecast is
    // still returned, just not kept.
    if (may_write) _save_cache(cache, lookup.cache_file);
    return {forecast_of(*api_data), std::nullopt};
}

}  // namespace

WeatherResult get_weather_data() { return get_weather_data(default_lookup()); }

WeatherResult get_weather_data(const Lookup& lookup) {
    const auto _ = config::get_translation_func();
    // Built before the guarded call because it is also the fallback result when look_up throws.
    const std::string connection_message =
        _("Could not connect to the weather service. Please check your internet connection.");
    return guard::call(logger(), "Network error fetching weather", WeatherResult{std::nullopt, connection_message},
                       [&] { return look_up(lookup, _, connection_message); });
}

}  // namespace orvane::weather
