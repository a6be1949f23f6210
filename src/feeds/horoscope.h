#pragma once
// The daily horoscope of one zodiac sign, from a public horoscope service.
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace orvane::horoscope {

// The service's "data" record as it came: "date", "horoscope_data", "mood", "lucky_number",
// "lucky_color", "compatibility" (any of them may be missing).
using HoroscopeData = nlohmann::ordered_json;

inline constexpr std::array<const char*, 12> ZODIAC_SIGNS = {
    "aries", "taurus", "gemini",      "cancer",    "leo",      "virgo",
    "libra", "scorpio", "sagittarius", "capricorn", "aquarius", "pisces"};

// Whether `sign` in any letter case is one of the twelve.
bool is_zodiac_sign(const std::string& sign);

inline constexpr const char* API_PATH = "/api/v1/get-horoscope/daily";
inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{10000};

// The daily endpoint on the service host of the installation; empty when that is unusable.
std::string API_URL();

// The reading of `sign` (any letter case) for `day`; nothing on any failure (logged under
// "horoscope"). Blocks for the request: call it off the GUI thread.
std::optional<HoroscopeData> get_horoscope(const std::string& sign, const std::string& day = "today",
                                           std::chrono::milliseconds timeout = REQUEST_TIMEOUT);

}  // namespace orvane::horoscope
