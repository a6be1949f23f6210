#include "feeds/weather.h"

#include "common/unavailable.h"
#include "config/config.h"

namespace orvane::weather {

std::pair<std::optional<WeatherForecast>, std::optional<std::string>> get_weather_data() {
    log_not_yet_available("weather", "The weather forecast");
    return {std::nullopt, config::_("The weather forecast is not available in this version.")};
}

}  // namespace orvane::weather
