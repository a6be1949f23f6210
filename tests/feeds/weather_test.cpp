/*
 * Runs the weather lookup against a local HTTP server, a cache file under the test's home and a
 * clock that moves only when a test moves it. A test sets the city, country and stored cache,
 * calls look() and then checks the returned pair of forecast and message, the number of requests,
 * the cache text and the log. The fixture's clock, key and cache path are the shared state: look()
 * builds a new Lookup from them at each call, so a change made between two calls counts from the
 * next one.
 */
#include "feeds/weather.h"

#include <filesystem>

#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::FeedTest;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::write_text;
namespace fs = std::filesystem;

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef";
const char* kPath = "/data/2.5/forecast";
const char* kForecast = R"({"list": [{"dt": 1709280000, "main": {"temp": 21.4}}], "city": {"name": "Paris"}})";
const char* kNoPlace = "Weather location not set. Please set a city in Settings.";
const char* kNoConnection = "Could not connect to the weather service. Please check your internet connection.";

// Builds a UTC time from calendar parts. Microseconds are kept because the cache writes them, as
// in "08:05:09.123456+00:00".
std::chrono::sys_time<std::chrono::microseconds> at(int y, unsigned mo, unsigned d, int h, int mi, int s, int us = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

class Weather : public FeedTest {
protected:
    void SetUp() override {
        FeedTest::SetUp();
        // The blanks must be trimmed before use: the query is expected to hold "q=Paris" and the
        // cache key "paris,us".
        config::WEATHER_CITY = " Paris ";
        // Only the part before the underscore reaches the service, so "US_PACIFIC" gives
        // "Paris,US" in the query and "us" in the cache key.
        config::current_country_code = "US_PACIFIC";
        config::current_language = "en";
        now = at(2024, 3, 1, 8, 5, 9, 123456);
        server.on("GET", kPath, Reply{.body = kForecast});
    }
    weather::Lookup lookup() {
        weather::Lookup l;
        l.base_url = server.url("");
        l.api_key = key;
        // Shorter than the 1500 ms delay of the slow reply in the failure cases, so that reply has
        // to time out.
        l.timeout = 1000ms;
        l.cache_file = cache_file;
        // Reads the fixture's clock when called, not when the Lookup is built. It captures this,
        // so a Lookup must not outlive the fixture.
        l.now = [this] { return now; };
        return l;
    }
    weather::WeatherResult look() { return weather::get_weather_data(lookup()); }
    std::string cache_text() { return read_text(cache_file); }

    std::string key = kKey;
    // Uses the base class member home, which is constructed before the members of this class.
    fs::path cache_file = home.product_dir() / "weather_cache.json";
    std::chrono::sys_time<std::chrono::microseconds> now;
};

}  // namespace

TEST_F(Weather, FetchIsStoredInItsLayoutAndServedForTwoHours) {
    auto [forecast, message] = look();
    ASSERT_TRUE(forecast);
    EXPECT_FALSE(message);
    EXPECT_EQ((*forecast)["list"][0]["main"]["temp"], 21.4);
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].query, "q=Paris%2CUS&appid=" + kKey + "&units=metric&lang=en");
    // Compares the whole file, which pins the two-space indentation, the lower-case key, the
    // member order and the lack of a final newline.
    EXPECT_EQ(cache_text(),
              "{\n  \"paris,us\": {\n    \"timestamp_utc\": \"2024-03-01T08:05:09.123456+00:00\",\n    \"data\": {\n"
              "      \"list\": [\n        {\n          \"dt\": 1709280000,\n          \"main\": {\n"
              "            \"temp\": 21.4\n          }\n        }\n      ],\n      \"city\": {\n"
              "        \"name\": \"Paris\"\n      }\n    }\n  }\n}");
    EXPECT_TRUE(log.contains("INFO - weather - Cache invalid or expired for 'paris,us'. Fetching new data from API."));

    // The entry is now 119 minutes and 59 seconds old: still fresh, and logged as 119 because the
    // age is cut to whole minutes.
    now += 119min + 59s;
    // Another spelling of the same city must find the same entry, since the key is lower-cased.
    config::WEATHER_CITY = "PARIS";
    log.clear();
    auto cached = look();
    EXPECT_EQ(cached.first, forecast);
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_TRUE(log.contains("INFO - weather - Using cached weather data for 'paris,us' (age: 119 min)."));

    now += 1s;  // exactly 120 minutes: stale
    look();
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_NE(cache_text().find("\"timestamp_utc\": \"2024-03-01T10:05:09.123456+00:00\""), std::string::npos);

    now = at(2024, 3, 1, 12, 0, 0);  // a whole second is written without its fraction
    // The clock reads 15:00:00 and the last entry dates from 10:05:09, so it is stale and a new
    // stamp is written.
    now += 3h;
    look();
    EXPECT_NE(cache_text().find("\"timestamp_utc\": \"2024-03-01T15:00:00+00:00\""), std::string::npos);
    EXPECT_FALSE(log.contains(kKey));
}

TEST_F(Weather, UnusableStoredTimesAreFetchedAgainFutureOnesServed) {
    struct Case {
        const char* stamp;  // JSON value, or nullptr for no member
        bool served;
    };
    // With the clock at 08:05:09, a stamp needs dashes, colons and a numeric offset; "Z", a
    // missing offset, a bare number and a one-digit fraction are turned down. A blank may replace
    // the "T", and the offset is applied: 09:00:00.123+01:00 is 08:00:00.123 UTC, about five
    // minutes old.
    const std::vector<Case> cases = {
        {nullptr, false},        {R"("")", false},    {R"("2024-03-01T08:00:00")", false},
        {R"("2024-03-01T08:00:00Z")", false},         {"1709280000", false},
        {R"("20240301T080000+00:00")", false},        {R"("2024-03-01T08:00:00.5+00:00")", false},
        {R"("2024-03-01T07:30:00+00:00")", true},     {R"("2024-03-01 09:00:00.123+01:00")", true},
        {R"("2024-03-02T08:00:00+00:00")", true},  // set after now: the clock went back
    };
    for (const auto& c : cases) {
        // The member "old" is absent from the server's forecast, so finding it in the answer
        // proves that the cache was the source.
        std::string entry = c.stamp ? std::string(R"({"paris,us": {"timestamp_utc": )") + c.stamp + R"(, "data": {"old": 1}}})"
                                    : R"({"paris,us": {"data": {"old": 1}}})";
        write_text(cache_file, entry);
        server.clear_requests();
        log.clear();
        auto [forecast, message] = look();
        ASSERT_TRUE(forecast) << entry;
        EXPECT_EQ(forecast->contains("old"), c.served) << entry;
        EXPECT_EQ(server.request_count(), c.served ? 0u : 1u) << entry;
        // One line is the notice of the fetch itself; an unusable stamp adds no warning of its
        // own.
        if (!c.served) { EXPECT_EQ(log.lines().size(), 1u) << entry; }
    }
}

TEST_F(Weather, NoCityNoKeyAndEmptyEntries) {
    // A city of blanks counts as not set, and the lookup ends before it touches the cache file.
    config::WEATHER_CITY = "   ";
    write_text(cache_file, "not json");
    auto r = look();
    EXPECT_EQ(r, weather::WeatherResult(std::nullopt, kNoPlace));
    EXPECT_EQ(cache_text(), "not json");  // not even read
    EXPECT_TRUE(log.contains("INFO - weather - Weather city not set in config. Skipping weather fetch."));

    config::WEATHER_CITY = "Paris";
    write_text(cache_file, R"({"paris,us": {"timestamp_utc": "2024-03-01T08:00:00+00:00"}})");
    // A fresh entry is answered before the key is looked at, so an empty key gives no message
    // here.
    key.clear();
    EXPECT_EQ(look(), weather::WeatherResult(std::nullopt, std::nullopt));  // fresh, without data

    // Three more hours make the entry stale. Only now is the key needed, and its absence stops the
    // lookup before a request goes out.
    now += 3h;
    log.clear();
    EXPECT_EQ(look(), weather::WeatherResult(std::nullopt, "Weather API key is not configured."));
    EXPECT_TRUE(log.contains("ERROR - weather - OPENWEATHERMAP_API_KEY is not set in vars."));
    EXPECT_EQ(server.request_count(), 0u);

    key = kKey;
    // JSON null is a valid body: it is stored like a forecast, yet comes back as no forecast and
    // no message.
    server.on("GET", kPath, Reply{.body = "null"});
    EXPECT_EQ(look(), weather::WeatherResult(std::nullopt, std::nullopt));
    EXPECT_NE(cache_text().find("\"data\": null"), std::string::npos);
}

TEST_F(Weather, FailedFetchesSayWhyAndLeaveTheCacheAlone) {
    // A month older than the clock, so each case has to fetch. The old data must not be returned
    // in place of the failed fetch.
    const std::string stale = R"({"paris,us": {"timestamp_utc": "2024-02-01T08:00:00+00:00", "data": {"old": 1}}})";
    struct Case {
        Reply reply;
        std::string message;
        std::string logged;
    };
    // 404 and 401 have their own wording and other statuses show their number. A body that is not
    // JSON and a reply past the timeout both count as connection trouble.
    const std::vector<Case> cases = {
        {Reply{.status = 404}, "City 'Paris' not found. Please check the spelling in Settings.",
         "ERROR - weather - HTTP error fetching weather: City 'Paris' not found."},
        {Reply{.status = 401}, "Invalid Weather API Key. Please check your configuration.",
         "ERROR - weather - HTTP error fetching weather: Invalid Weather API Key."},
        {Reply{.status = 503}, "Weather service returned an error: 503",
         "ERROR - weather - HTTP error fetching weather: Weather service returned an error: 503"},
        {Reply{.body = "<html>"}, kNoConnection, "ERROR - weather - Network error fetching weather: "},
        {Reply{.body = kForecast, .delay = 1500ms}, kNoConnection, "ERROR - weather - Network error fetching weather: "},
    };
    for (const auto& c : cases) {
        write_text(cache_file, stale);
        server.on("GET", kPath, c.reply);
        log.clear();
        EXPECT_EQ(look(), weather::WeatherResult(std::nullopt, c.message));
        EXPECT_TRUE(log.contains(c.logged)) << c.message;
        EXPECT_EQ(cache_text(), stale);
    }
    server.stop();
    EXPECT_EQ(look(), weather::WeatherResult(std::nullopt, kNoConnection));
    // The key travels in the query string, so an error text that quoted the URL would put it in
    // the log.
    EXPECT_FALSE(log.contains(kKey));
}

TEST_F(Weather, PlacesKeepTheirEntriesAndOrderInAsciiEscapes) {
    config::WEATHER_CITY = "TŌKYŌ";
    config::current_country_code = "JP";
    // The second entry has no timestamp and must be fetched again. Its escaped key has to decode
    // to the lower-cased city, or a second Tokyo entry would appear beside it and "data": 2 would
    // survive.
    write_text(cache_file, R"({"oslo,no": {"timestamp_utc": "2024-01-01T00:00:00+00:00", "data": 1}, "t\u014dky\u014d,jp": {"data": 2}})");
    look();
    EXPECT_EQ(server.requests().back().param("q"), "TŌKYŌ,JP");
    const std::string text = cache_text();
    EXPECT_LT(text.find("oslo,no"), text.find("t\\u014dky\\u014d,jp"));
    EXPECT_EQ(text.find("\"data\": 2"), std::string::npos);
    // The bytes are read as unsigned because a signed char above 0x7F would be negative and pass
    // the comparison.
    for (unsigned char c : text) EXPECT_LT(c, 0x80);
    config::WEATHER_CITY = "Tōkyō";
    look();
    EXPECT_EQ(server.request_count(), 1u);  // the same entry
}

TEST_F(Weather, DamagedCacheIsSetAsideAndAFailedSaveStillAnswers) {
    // JSON cut off in the middle. The lookup must still answer, keep these bytes under another
    // name and write a new cache.
    write_text(cache_file, R"({"paris,us": {"timestamp_utc": )");
    auto r = look();
    EXPECT_TRUE(r.first);
    int aside = 0;
    for (const auto& e : fs::directory_iterator(cache_file.parent_path()))
        if (e.path().filename().string().rfind("weather_cache.json.damaged-", 0) == 0) {
            ++aside;
            EXPECT_EQ(read_text(e.path()), R"({"paris,us": {"timestamp_utc": )");
        }
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(log.contains("WARNING - weather - The unreadable weather cache"));
    EXPECT_NE(cache_text().find("paris,us"), std::string::npos);

    // The parent directory does not exist, so saving fails. The fetched forecast is still
    // returned, and the directory is not created.
    cache_file = home.root() / "gone" / "weather_cache.json";
    log.clear();
    r = look();
    EXPECT_TRUE(r.first);
    EXPECT_TRUE(log.contains("ERROR - weather - Failed to save weather cache: "));
    EXPECT_FALSE(fs::exists(cache_file.parent_path()));
}
