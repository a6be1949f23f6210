/*
 * Fetches one horoscope reading over HTTP and hands back the "data" object of the JSON answer.
 * `get_horoscope` runs the inner `fetch` under a guard; `fetch` checks the sign, builds the
 * address, sends the request and then tests transport, status, JSON and shape in that order,
 * returning nothing at the first step that fails.
 */
#include "feeds/horoscope.h"

#include <algorithm>

#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "feeds/feed_support.h"

namespace orvane::horoscope {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("horoscope"); }

}  // namespace

bool is_zodiac_sign(const std::string& sign) {
    // The array holds C strings, but comparing them with a std::string compares the characters,
    // not the pointers.
    return std::find(ZODIAC_SIGNS.begin(), ZODIAC_SIGNS.end(), feeds::lower_case(sign)) != ZODIAC_SIGNS.end();
}

std::string API_URL() {
    return feeds::service_url(installation::get(installation::HOROSCOPE_API_URL), API_PATH).value_or("");
}

namespace {

std::optional<HoroscopeData> fetch(const std::string& sign, const std::string& day, std::chrono::milliseconds timeout) {
    using feeds::for_log;
    const std::string lower = feeds::lower_case(sign);
    if (!is_zodiac_sign(sign)) {
        logger()->error("Invalid zodiac sign: {}", for_log(sign));
        return std::nullopt;
    }
    const std::string base = API_URL();
    if (base.empty()) {
        logger()->error("Error fetching horoscope: the horoscope service is not configured (installation setting {})",
                        installation::HOROSCOPE_API_URL.name);
        return std::nullopt;
    }
    // `day` is not checked against a list, so encoding it keeps a character such as "&" inside its
    // own parameter.
    const std::string url = base + "?sign=" + http::percent_encode(lower) + "&day=" + http::percent_encode(day);
    const http::Response response = http::get({url, {}, timeout, feeds::MAX_ANSWER_BYTES});
    if (!response.answered()) {
        logger()->error("Error fetching horoscope: {}", for_log(response.error));
        return std::nullopt;
    }
    if (response.status >= 400 && response.status <= 599) {
        logger()->error("Error fetching horoscope: status {} for url: {}", response.status, http::redact(url));
        return std::nullopt;
    }
    const auto answer = json::parse_outside(response.body);
    if (!answer) {
        logger()->error("Error fetching horoscope: the answer is not a JSON document ({} bytes)",
                        response.body.size());
        return std::nullopt;
    }
    // A reading is a record; anything else in "data" could not be shown.
    if (answer->is_object() && answer->contains("data")) {
        const auto& data = (*answer)["data"];
        // A null "data" means no reading and returns without a log line, while a list or text in
        // its place is logged as unexpected.
        if (data.is_null()) return std::nullopt;
        if (data.is_object()) return data;
    }
    logger()->error("Unexpected API response format: {}", for_log(answer->dump()));
    return std::nullopt;
}

}  // namespace

std::optional<HoroscopeData> get_horoscope(const std::string& sign, const std::string& day,
                                           std::chrono::milliseconds timeout) {
    std::optional<HoroscopeData> data;
    // `data` is assigned only when `fetch` returns, so it is still empty if an exception cuts the
    // request short.
    guard::call(logger(), "Error fetching horoscope", [&] { data = fetch(sign, day, timeout); });
    return data;
}

}  // namespace orvane::horoscope
