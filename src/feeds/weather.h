#pragma once
// The weather forecast as its readers see it. The forecast client and its cache are not part
// of this build yet: get_weather_data() says so and gives no forecast.
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace orvane::weather {

// The five-day forecast in three-hour slots, as the service sends it: "list" holds the slots
// in time order; of a slot, "dt" (seconds since 1970 UTC), "main"/"temp" (degrees Celsius)
// and "weather"[0]/"description" (in the interface language).
using WeatherForecast = nlohmann::json;

// (forecast, nothing) on success; (nothing, a translated text naming the failure) otherwise.
// May block for its web request (15 seconds at most).
std::pair<std::optional<WeatherForecast>, std::optional<std::string>> get_weather_data();

}  // namespace orvane::weather
