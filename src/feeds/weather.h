#pragma once
// The five-day weather forecast of the user's city, kept in "weather_cache.json" in the data
// folder and served from there for two hours after each fetch.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvane::weather {

// The five-day forecast in three-hour slots, as the service sends it: "list" holds the slots
// in time order; of a slot, "dt" (seconds since 1970 UTC), "main"/"temp" (degrees Celsius)
// and "weather"[0]/"description" (in the interface language).
using WeatherForecast = nlohmann::json;
using WeatherResult = std::pair<std::optional<WeatherForecast>, std::optional<std::string>>;

inline constexpr int CACHE_DURATION_MINUTES = 120;
inline constexpr const char* FORECAST_PATH = "/data/2.5/forecast";
inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{15000};

using UtcClock = std::function<std::chrono::sys_time<std::chrono::microseconds>()>;

// Where a lookup asks and keeps; the defaults are the installation's and the data folder's.
struct Lookup {
    std::string base_url;  // the service's root
    std::string api_key;   // never logged
    std::chrono::milliseconds timeout = REQUEST_TIMEOUT;
    std::filesystem::path cache_file;
    UtcClock now;
};
// The installation's service and key, the cache in the data folder, the system clock.
Lookup default_lookup();

// (forecast, nothing) on success; (nothing, a translated text naming the failure) otherwise;
// (nothing, nothing) when the service's answer (or the cached one) holds no forecast. May
// block for its web request (15 seconds at most); lookups run one at a time.
WeatherResult get_weather_data();
WeatherResult get_weather_data(const Lookup& lookup);

// The cache map as stored (an empty one when there is none or it cannot be used: a file that
// cannot be read is set aside, so the next save does not write over it; `may_write` turns
// false when it could not be).
nlohmann::ordered_json _load_cache(const std::filesystem::path& file, bool* may_write = nullptr);
// Writes the map whole; a failure is logged, never passed on.
void _save_cache(const nlohmann::ordered_json& data, const std::filesystem::path& file);

}  // namespace orvane::weather
