// The space-data requests against a fake NASA: what each sends, how it reads good and broken
// answers, what it logs (never a key), and the meteor-shower calendar.
#include <thread>

#include <gtest/gtest.h>

#include "config/config.h"
#include "fake_server.h"
#include "feeds/nasa_requests.h"
#include "feeds/space_monitor.h"
#include "log_capture.h"
#include "test_env.h"

using namespace orvane;
using namespace orvane::space_monitor;
using nlohmann::ordered_json;
using orvane::testing::FakeServer;
using orvane::testing::LogCapture;
using orvane::testing::Reply;
using std::chrono::milliseconds;

namespace {

// An image-library answer with `n` hits titled "Hit 0", "Hit 1"...
std::string hits(int n) {
    // Every hit carries the same creation time, 2025-03-05T12:00:00Z, and differs only in the
    // number in its title and link, so a test can tell from the result which index was picked.
    ordered_json items = ordered_json::array();
    for (int i = 0; i < n; ++i)
        items.push_back({{"data",
                          {{{"title", "Hit " + std::to_string(i)},
                            {"description", "D"},
                            {"description_508", "C"},
                            {"date_created", "2025-03-05T12:00:00Z"}}}},
                         {"links", {{{"href", "https://images.example/" + std::to_string(i) + ".jpg"}}}}});
    // A braced list of name and value pairs becomes a JSON object, which is why the nested braces
    // here give {"collection": {"items": [...]}}.
    return ordered_json{{"collection", {{"items", items}}}}.dump();
}

// Builds one object of the asteroid feed. The miss distance is written as text and the speed as a
// number, so the reader has to accept both forms. The two diameters average (0.1105 + 0.2471) / 2
// = 0.1788, which the rows show as 0.179 km.
ordered_json neo(const std::string& name, double miss_km, bool hazardous = false) {
    return {{"name", name},
            {"is_potentially_hazardous_asteroid", hazardous},
            {"estimated_diameter",
             {{"kilometers", {{"estimated_diameter_min", 0.1105}, {"estimated_diameter_max", 0.2471}}}}},
            {"close_approach_data",
             {{{"miss_distance", {{"kilometers", std::to_string(miss_km)}}},
               {"relative_velocity", {{"kilometers_per_hour", 321.9}}}}}}};
}

// Files the objects under the given day, the key by which the reader looks them up; a day other
// than the current one gives an answer with nothing for today.
std::string neo_answer(const std::string& day, const ordered_json& objects) {
    return ordered_json{{"element_count", objects.size()}, {"near_earth_objects", {{day, objects}}}}.dump();
}

// Points the space-data functions at the fake server and replaces the clock and the random draw
// with members that a test can set. The environment is shared by the whole module, so it is
// installed before each test and removed after it.
class SpaceDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::setup();
        Environment environment;
        // The lambdas capture the fixture and read its members when called, so a test may still
        // change `today` or `pick` after this has run.
        environment.services = [this] {
            // One address ends in a slash and the others do not. The tests expect the same
            // single-slash request paths from all of them, so joining has to cope with both forms.
            Services s{server.url(""), server.url("/"), server.url(""), "DEMO_KEY"};
            // Short enough for the 3000 ms reply in the fallback test to time out, yet ample for a
            // local answer.
            s.picture_timeout = s.search_timeout = s.long_timeout = milliseconds(1500);
            return s;
        };
        environment.today = [this] { return today; };
        // Records how many choices were offered and returns the preset index, whatever `n` is. A
        // test with fewer hits must set `pick` to fit or expect that the value is not used as it
        // is.
        environment.pick = [this](std::size_t n) {
            picks.push_back(n);
            return pick;
        };
        set_environment(environment);
    }
    void TearDown() override {
        // Removes the lambdas that point into this fixture before it is destroyed; a later call
        // would otherwise read freed members. The key is a global too and would carry over into
        // the next test.
        set_environment({});
        config::SPACE_API_KEY = "";
    }

    orvane::testing::TempHome home;
    FakeServer server;
    LogCapture log;
    dates::Date today = dates::make_date(2026, 3, 15);
    std::size_t pick = 0;
    std::vector<std::size_t> picks;  // the n of each draw
};

}  // namespace

TEST_F(SpaceDataTest, PictureOfTheDayIsHandedOnAsSentWithTheKeyHiddenInItsOneLogLine) {
    server.on("GET", "/planetary/apod",
              Reply{.body = R"({"media_type": "video", "title": "T", "url": "https://v.example/x"})"});
    // An empty setting falls back to the key from the services. A set one is trimmed and then
    // percent-encoded: the inner space becomes %20, the slash %2F and the plus %2B.
    for (const auto& [setting, sent] :
         std::vector<std::pair<std::string, std::string>>{{"", "DEMO_KEY"}, {"  my key/+  ", "my%20key%2F%2B"}}) {
        SCOPED_TRACE(setting);
        log.clear();
        server.clear_requests();
        config::SPACE_API_KEY = setting;
        auto apod = fetch_apod();
        ASSERT_TRUE(apod);
        // The text comparison also covers the order of the fields, which `ordered_json` keeps as
        // they were received.
        EXPECT_EQ(apod->dump(), R"({"media_type":"video","title":"T","url":"https://v.example/x"})");
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.requests()[0].query, "api_key=" + sent);
        EXPECT_EQ(server.requests()[0].header("User-Agent"), "Orvane-Calendar/1.0");
        // Asserted rather than expected, because the message further down reads `lines()[0]`.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_TRUE(
            log.contains("INFO - space_monitor - Fetching APOD: " + server.url("") + "/planetary/apod?api_key=HIDDEN"));
        EXPECT_FALSE(log.contains("my key")) << log.lines()[0];
    }
}

TEST_F(SpaceDataTest, AFailedPictureServiceFallsBackToTheImageLibrary) {
    struct Case {
        const char* what;
        Reply reply;
    };
    // Each entry breaks the primary request at a different stage: the status, the parsing, the
    // text encoding (0xFF cannot occur in UTF-8) and the time limit. All of them have to end in
    // the same fallback.
    const std::vector<Case> cases = {
        {"error status", Reply{.status = 503, .body = "{}"}},
        {"not JSON", Reply{.body = "<html>", .content_type = "text/html"}},
        {"not UTF-8", Reply{.body = "{\"title\": \"\xff\"}"}},
        {"too slow", Reply{.body = "{}", .delay = milliseconds(3000)}},
    };
    server.on("GET", "/search", Reply{.body = hits(3)});
    // Selects the third hit, so the result shows that the draw was used and not simply the first
    // item.
    pick = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        server.clear_requests();
        server.on("GET", "/planetary/apod", c.reply);
        auto apod = fetch_apod();
        ASSERT_TRUE(apod);
        // The fallback fills the fields of a picture answer: `description_508` becomes the
        // caption, the single link serves as both `url` and `hdurl`, and the coordinates are zero.
        EXPECT_EQ(apod->dump(), R"({"title":"Deep Space Backup: Hit 2","explanation":"D","caption":"C",)"
                                R"("url":"https://images.example/2.jpg","hdurl":"https://images.example/2.jpg",)"
                                R"("media_type":"image","coords":{"lat":0,"lon":0}})");
        EXPECT_EQ(log.count("WARNING - space_monitor - APOD Primary Failed: "), 1u);
        EXPECT_EQ(log.count(". Switching to Backup."), 1u);
        // The last request is the search, since the failed picture request went out before it.
        const auto search = server.requests().back();
        EXPECT_EQ(search.path, "/search");
        EXPECT_EQ(search.query, "q=galaxy%20nebula%20user%3Anasa&media_type=image");
    }
    // With both services failing there is no picture at all. The log names the search term in its
    // readable form, not percent-encoded.
    server.on("GET", "/search", Reply{.status = 500});
    log.clear();
    EXPECT_FALSE(fetch_apod());
    EXPECT_TRUE(log.contains("ERROR - space_monitor - IVL Fallback Error (galaxy nebula user:nasa): HTTP error 500"));
}

TEST_F(SpaceDataTest, ImageLibraryPicksAmongTheFirstElevenAndReadsMissingFieldsWithDefaults) {
    server.on("GET", "/search", Reply{.body = hits(50)});
    // 10 is the highest index a draw among 11 can give, so this reaches the last permitted hit of
    // the 50.
    pick = 10;
    auto image = _fetch_from_ivl("earth");
    ASSERT_TRUE(image);
    EXPECT_EQ(picks, std::vector<std::size_t>{11});
    EXPECT_EQ((*image)["title"], "NASA Archive: Hit 10");

    server.on("GET", "/search",
              Reply{.body = R"({"collection": {"items": [{"data": [{}], "links": [{"href": "https://i/x"}]}]}})"});
    // `pick` is still 10 although only one item exists, so the result must not depend on using
    // that value as an index. Each absent text gets its own default, and the prefix passed in
    // replaces the usual "NASA Archive: ".
    image = _fetch_from_ivl("earth", "P: ");
    ASSERT_TRUE(image);
    EXPECT_EQ((*image)["title"], "P: Unknown");
    EXPECT_EQ((*image)["explanation"], "No description.");
    EXPECT_EQ((*image)["caption"], "No caption.");

    log.clear();
    // No collection, no items or no links means that nothing was found, which gives no image and
    // no log line.
    for (const char* nothing :
         {R"({})", R"({"collection": {"items": []}})", R"({"collection": {"items": [{"data": [{}], "links": []}]}})"}) {
        server.on("GET", "/search", Reply{.body = nothing});
        EXPECT_FALSE(_fetch_from_ivl("earth")) << nothing;
    }
    EXPECT_TRUE(log.lines().empty());
    // These answers have the wrong shape: a list at the top, an item without `data`, a title that
    // is a number. They also give no image, but each logs one error.
    for (const char* broken : {R"([1])", R"({"collection": {"items": [{"links": []}]}})",
                               R"({"collection": {"items": [{"data": [{"title": 5}], "links": [{"href": "h"}]}]}})"}) {
        log.clear();
        server.on("GET", "/search", Reply{.body = broken});
        EXPECT_FALSE(_fetch_from_ivl("earth")) << broken;
        EXPECT_EQ(log.count("ERROR - space_monitor - IVL Fallback Error (earth): "), 1u) << broken;
    }
}

TEST_F(SpaceDataTest, WholeEarthPictureIsBuiltFromTheFirstEntry) {
    server.on("GET", "/EPIC/api/natural/images",
              Reply{.body = R"([{"date": "2015-01-05 00:36:33", "image": "epic_1b", "caption": "",
                                "centroid_coordinates": {"lat": 7.0, "lon": 15}},
                               {"date": "2016-10-31", "image": "later"}])"});
    auto epic = fetch_epic();
    ASSERT_TRUE(epic);
    // The date before the space becomes the path 2015/01/05. The caption is present though empty,
    // so it stays empty, and the latitude keeps its form 7.0 because the numbers are handed on as
    // parsed.
    EXPECT_EQ(epic->dump(), R"({"title":"EPIC Earth: 2015-01-05 00:36:33","caption":"",)"
                            R"("url":")" +
                                server.url("") +
                                R"(/EPIC/archive/natural/2015/01/05/png/epic_1b.png?api_key=DEMO_KEY",)"
                                R"("coords":{"lat":7.0,"lon":15}})");
    EXPECT_TRUE(log.lines().empty());

    // The part after the third dash is ignored when the path is built, giving 2015/10/31. The
    // caption and coordinates are absent here, unlike above, so the defaults apply.
    server.on("GET", "/EPIC/api/natural/images", Reply{.body = R"([{"date": "2015-10-31-x", "image": "a/b"}])"});
    epic = fetch_epic();
    ASSERT_TRUE(epic);
    EXPECT_EQ((*epic)["caption"], "View of Earth from DSCOVR.");
    EXPECT_EQ((*epic)["coords"], ordered_json::object());
    // What the answer names is encoded before it becomes part of the address.
    EXPECT_NE((*epic)["url"].get<std::string>().find("/2015/10/31/png/a%2Fb.png?"), std::string::npos);

    // An answer without entries is a valid "no picture", so the image library must not be asked.
    // The count of one request would show it.
    for (const char* nothing : {"[]", "null", "{}"}) {
        server.clear_requests();
        server.on("GET", "/EPIC/api/natural/images", Reply{.body = nothing});
        EXPECT_FALSE(fetch_epic()) << nothing;
        EXPECT_EQ(server.request_count(), 1u) << "no fallback for " << nothing;
    }
    server.on("GET", "/search", Reply{.body = hits(1)});
    // A date with only two parts, no date and no image name each make it impossible to build the
    // address. This counts as a failure and leads to the backup search.
    for (const char* broken :
         {R"([{"date": "2015-10", "image": "x"}])", R"([{"image": "x"}])", R"([{"date": "2015-10-31"}])"}) {
        log.clear();
        server.on("GET", "/EPIC/api/natural/images", Reply{.body = broken});
        epic = fetch_epic();
        ASSERT_TRUE(epic) << broken;
        EXPECT_EQ((*epic)["title"], "Blue Marble Backup: Hit 0");
        EXPECT_EQ(log.count("WARNING - space_monitor - EPIC Primary Failed: "), 1u);
    }
}

TEST_F(SpaceDataTest, MarsPictureComesFromLastYearOnAndOneOfTheFirstSix) {
    // On the first day of 2026 the search has to start from 2025, the year before the current one.
    today = dates::make_date(2026, 1, 1);
    server.on("GET", "/search", Reply{.body = hits(8)});
    // The last index of a draw among six; with eight hits on offer the final two can't be chosen.
    pick = 5;
    auto mars = fetch_mars();
    ASSERT_TRUE(mars);
    EXPECT_EQ(server.requests()[0].query, "q=mars%20surface&media_type=image&year_start=2025");
    EXPECT_EQ(picks, std::vector<std::size_t>{6});
    // The date is the part of 2025-03-05T12:00:00Z before the T.
    EXPECT_EQ(mars->dump(),
              R"({"rover":"NASA Archive","camera":"Hit 5","date":"2025-03-05","url":"https://images.example/5.jpg"})");
    EXPECT_TRUE(log.contains("INFO - space_monitor - Fetching Mars Data from IVL: " + server.url("") +
                             "/search?q=mars%20surface&media_type=image&year_start=2025"));

    picks.clear();
    server.on(
        "GET", "/search",
        Reply{
            .body =
                R"({"collection": {"items": [{"data": [{"date_created": "2024"}], "links": [{"href": "https://m/1"}]}]}})"});
    mars = fetch_mars();
    ASSERT_TRUE(mars);
    // A single hit is taken without a draw. This matters here because `pick` is still 5, outside
    // the list.
    EXPECT_TRUE(picks.empty());
    EXPECT_EQ((*mars)["camera"], "Mars Surface");
    // A value without a T is kept whole.
    EXPECT_EQ((*mars)["date"], "2024");

    log.clear();
    server.on("GET", "/search", Reply{.body = R"({"collection": {"items": [{"data": [{}], "links": []}]}})"});
    EXPECT_FALSE(fetch_mars());
    // The line announcing the request is still logged, so the check looks for errors instead of an
    // empty log.
    EXPECT_FALSE(log.contains("ERROR"));
    // An empty `data` list and a body that is not JSON are errors, while the empty `links` list
    // above merely means no picture.
    for (const char* broken : {R"({"collection": {"items": [{"data": [], "links": []}]}})", "not json"}) {
        log.clear();
        server.on("GET", "/search", Reply{.body = broken});
        EXPECT_FALSE(fetch_mars());
        EXPECT_EQ(log.count("ERROR - space_monitor - Mars IVL Fetch Error: "), 1u) << broken;
    }
}

TEST_F(SpaceDataTest, AsteroidsAreDescribedAndOrderedByMissDistance) {
    const std::string day = "2026-03-15";
    ordered_json objects = ordered_json::array();
    objects.push_back(neo("far", 1234567.2));
    // 10000 beside 9999 tells numeric order from text order: compared as text, "10,000" would come
    // before "9,999".
    objects.push_back(neo("ten thousand", 10000));
    objects.push_back(neo("near", 950.4417));
    objects.push_back(neo("nine", 9999, true));
    // Both distances are shown as 5,000 km. Sorting uses the rounded figure, so they tie and keep
    // the order of the feed, although 4999.6 is the smaller distance.
    objects.push_back(neo("tie first", 5000.2));
    objects.push_back(neo("tie second", 4999.6));
    // Without these two fields the object still gives a row, named "Unknown" and rated "Safe".
    ordered_json nameless = neo("", 1);
    nameless.erase("name");
    nameless.erase("is_potentially_hazardous_asteroid");
    objects.push_back(nameless);
    server.on("GET", "/neo/rest/v1/feed", Reply{.body = neo_answer(day, objects)});
    const auto rows = fetch_asteroids();
    const auto sent = server.requests().at(0);
    // Start and end are the same day, so the feed is asked for today alone.
    EXPECT_EQ(sent.query, "start_date=2026-03-15&end_date=2026-03-15&api_key=DEMO_KEY");
    EXPECT_EQ(sent.header("User-Agent"), "Orvane-Calendar/1.0 (Linux; libcurl)");
    std::vector<std::string> titles;
    for (const auto& r : rows) titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Asteroid (Unknown)", "Asteroid (near)", "Asteroid (tie first)",
                                                "Asteroid (tie second)", "Asteroid (nine)", "Asteroid (ten thousand)",
                                                "Asteroid (far)"}));
    // The full text shows the rounding: 950.4417 becomes 950 and 321.9 becomes 322.
    EXPECT_EQ(rows[1],
              (SpaceEvent{"Asteroid (near)", "Asteroid", day, "Dia: 0.179km. Miss: 950 km. Speed: 322 kph. Safe"}));
    EXPECT_EQ(rows[4].category, "Asteroid (Hazardous!)");
    EXPECT_EQ(rows[4].details, "Dia: 0.179km. Miss: 9,999 km. Speed: 322 kph. \xE2\x9A\xA0\xEF\xB8\x8F HAZARDOUS");
    // The first 33 characters end right after "km.", which covers the thousands separators without
    // repeating the speed.
    EXPECT_EQ(rows[6].details.substr(0, 33), "Dia: 0.179km. Miss: 1,234,567 km.");
    EXPECT_EQ(rows[0].details.substr(rows[0].details.size() - 4), "Safe");
    EXPECT_TRUE(log.lines().empty());

    // One unreadable object empties the whole answer.
    ordered_json bad = objects;
    // Without an approach entry there is no distance or speed to read. The other six objects are
    // intact, but they are dropped with it.
    bad[2]["close_approach_data"] = ordered_json::array();
    for (const std::string& body : {neo_answer(day, bad), std::string("[]"), std::string("oops")}) {
        log.clear();
        server.on("GET", "/neo/rest/v1/feed", Reply{.body = body});
        EXPECT_TRUE(fetch_asteroids().empty());
        EXPECT_EQ(log.count("ERROR - space_monitor - NeoWs Fetch Error: "), 1u) << body;
    }
    log.clear();
    // A well-formed answer that holds only another day's objects means no asteroids today, so
    // nothing is logged.
    server.on("GET", "/neo/rest/v1/feed", Reply{.body = neo_answer("2026-03-14", objects)});
    EXPECT_TRUE(fetch_asteroids().empty());
    EXPECT_TRUE(log.lines().empty());

    // The key is read back from the text of the row: the commas are removed, so 1,234,567 gives
    // 1234567. A row that lacks the distance throws instead of sorting at some arbitrary place.
    EXPECT_EQ(asteroid_sort_key({"", "", "", "Dia: 1km. Miss: 1,234,567 km. Speed: 1 kph. Safe"}), 1234567);
    EXPECT_THROW(asteroid_sort_key({"", "", "", "no distance"}), std::exception);
}

TEST_F(SpaceDataTest, MeteorShowersActiveOnADate) {
    struct Case {
        unsigned month, day;
        std::vector<std::string> rows;  // "name|status"
    };
    const std::string peak = "Peak Activity! \xF0\x9F\x8C\xA0";
    // The dates sit on the edges of the active periods. Quadrantids run from 28 December to 12
    // January, across the turn of the year, and 27 December and 13 January must be empty. With the
    // peak on 3 January, 2 and 4 January still count as peak activity while 5 January does not.
    // Where two showers overlap, both rows are expected in the given order.
    const std::vector<Case> cases = {
        {1, 13, {}},
        {4, 13, {}},
        {5, 29, {}},
        {7, 16, {}},
        {8, 25, {}},
        {10, 1, {}},
        {12, 1, {}},
        {12, 3, {}},
        {12, 27, {}},
        {12, 28, {"Quadrantids|Active phase"}},
        {12, 31, {"Quadrantids|Active phase"}},
        {1, 1, {"Quadrantids|Active phase"}},
        {1, 2, {"Quadrantids|" + peak}},
        {1, 4, {"Quadrantids|" + peak}},
        {1, 5, {"Quadrantids|Active phase"}},
        {1, 12, {"Quadrantids|Active phase"}},
        {12, 13, {"Geminids|" + peak}},
        {12, 16, {"Geminids|Active phase"}},
        {12, 17, {"Geminids|Active phase", "Ursids|Active phase"}},
        {4, 22, {"Lyrids|" + peak, "Eta Aquariids|Active phase"}},
        {10, 8, {"Draconids|" + peak, "Orionids|Active phase"}},
        {10, 5, {"Orionids|Active phase"}},
        {11, 7, {"Orionids|Active phase", "Leonids|Active phase"}},
    };
    for (const auto& c : cases) {
        // One leap year and one ordinary year, as the result must depend on month and day only.
        for (int year : {2024, 2031}) {
            SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(year));
            std::vector<std::string> got;
            for (const auto& e : get_meteor_shower_for_date(dates::make_date(year, c.month, c.day))) {
                EXPECT_EQ(e.category, "Meteor Shower");
                EXPECT_EQ(e.title.rfind("Meteor Shower: ", 0), 0u);
                // "Meteor Shower: " is 15 characters long, so what follows is the name.
                got.push_back(e.title.substr(15) + "|" + e.details);
            }
            EXPECT_EQ(got, c.rows);
        }
    }
    // The date of a row is the day of the peak, not the day asked about: 31 December gives 3
    // January.
    EXPECT_EQ(get_meteor_shower_for_date(dates::make_date(2025, 12, 31)).at(0).date, "3 January (Peak)");
    EXPECT_EQ(get_meteor_shower_for_date(dates::make_date(2025, 8, 1)).at(0).date, "12 August (Peak)");
}

TEST_F(SpaceDataTest, EarthWatchListPutsShowersBeforeAsteroidsAndKeepsThemWhenTheFeedFails) {
    today = dates::make_date(2026, 8, 12);
    server.on("GET", "/neo/rest/v1/feed", Reply{.body = neo_answer("2026-08-12", ordered_json::array({neo("a", 5)}))});
    auto events = get_all_space_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].title, "Meteor Shower: Perseids");
    EXPECT_EQ(events[1].title, "Asteroid (a)");
    Failure failure;
    server.on("GET", "/neo/rest/v1/feed", Reply{.status = 500});
    // The shower comes from the built-in calendar and survives the refused feed. The caller learns
    // of the gap through `failure`, since a shorter list alone looks like a day without asteroids.
    events = get_all_space_events(&failure);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Meteor Shower: Perseids");
    EXPECT_EQ(failure.problem, Problem::refused);
    EXPECT_EQ(failure.status, 500);
    // Answered again: the failure of the last call is gone.
    server.on("GET", "/neo/rest/v1/feed", Reply{.body = neo_answer("2026-08-12", ordered_json::array())});
    // Passes the same object, still holding the 500 from before, so the call itself has to clear
    // it.
    EXPECT_EQ(get_all_space_events(&failure).size(), 1u);
    EXPECT_FALSE(failure);
}

TEST_F(SpaceDataTest, SpaceWeatherNoticesAreTheLastFiveNewestFirst) {
    today = dates::make_date(2024, 1, 10);
    ordered_json twelve = ordered_json::array();
    for (int i = 1; i <= 12; ++i) twelve.push_back({{"messageType", std::to_string(i)}});
    server.on("GET", "/DONKI/notifications", Reply{.body = twelve.dump()});
    auto notices = fetch_donki();
    // The period covers 30 days: 10 January 2024 minus 30 days is 11 December 2023.
    EXPECT_EQ(server.requests()[0].query, "startDate=2023-12-11&endDate=2024-01-10&type=all&api_key=DEMO_KEY");
    // Of twelve notices in the order received, the last five are kept and reversed, 12 down to 8.
    EXPECT_EQ(
        notices.dump(),
        R"([{"messageType":"12"},{"messageType":"11"},{"messageType":"10"},{"messageType":"9"},{"messageType":"8"}])");
    // With fewer than five notices all are returned, still reversed. The entries are not
    // inspected, so plain numbers pass through.
    server.on("GET", "/DONKI/notifications", Reply{.body = "[1, 2, 3]"});
    EXPECT_EQ(fetch_donki().dump(), "[3,2,1]");
    Failure failure;
    server.on("GET", "/DONKI/notifications", Reply{.body = "[]"});
    // An empty list is returned for a calm month and for a failure alike; only `failure` tells the
    // two apart.
    EXPECT_EQ(fetch_donki(&failure), ordered_json::array());
    EXPECT_FALSE(failure);
    EXPECT_TRUE(log.lines().empty());
    // An error object sent with a success status is a failure, not a calm month.
    for (const char* other : {R"({"error": "quota"})", "null"}) {
        log.clear();
        server.on("GET", "/DONKI/notifications", Reply{.body = other});
        EXPECT_EQ(fetch_donki(&failure), ordered_json::array());
        EXPECT_EQ(failure.problem, Problem::unreadable) << other;
        EXPECT_TRUE(log.contains("ERROR - space_monitor - DONKI Fetch Error: the answer is not a list")) << other;
    }
    server.on("GET", "/DONKI/notifications", Reply{.status = 403});
    config::SPACE_API_KEY = "sekret-key";
    EXPECT_EQ(fetch_donki(&failure), ordered_json::array());
    EXPECT_EQ(failure.problem, Problem::refused);
    EXPECT_EQ(failure.status, 403);
    EXPECT_TRUE(log.contains("ERROR - space_monitor - DONKI Fetch Error: HTTP error 403"));
    // The key does go out with the request, which gives the log check below its meaning.
    EXPECT_EQ(server.requests().back().param("api_key"), "sekret-key");
    EXPECT_FALSE(log.contains("sekret"));
}

TEST_F(SpaceDataTest, ExoplanetQueryIsOneFixedAddress) {
    server.on("GET", "/TAP/sync", Reply{.body = R"([{"pl_name": "b", "disc_year": 2026}])"});
    EXPECT_EQ(fetch_exoplanets().dump(), R"([{"pl_name":"b","disc_year":2026}])");
    // The query text is sent as it stands, with plus signs for spaces and bare commas, and carries
    // no `api_key`.
    EXPECT_EQ(
        server.requests()[0].query,
        "query=select+top+5+pl_name,pl_rade,pl_bmasse,pl_orbper,sy_dist,disc_year+from+ps+order+by+disc_year+desc,"
        "pl_name+asc&format=json");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "Orvane-Calendar/1.0");
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.contains("INFO - space_monitor - Fetching Exoplanets: " + server.url("") + "/TAP/sync"));
    server.on("GET", "/TAP/sync", Reply{.body = "nope"});
    EXPECT_EQ(fetch_exoplanets(), ordered_json::array());
    EXPECT_TRUE(log.contains("ERROR - space_monitor - Exoplanet Fetch Error: the answer is not JSON"));
}

TEST_F(SpaceDataTest, OnlyHttpsHostsAreAskedExceptTheLoopbackAddress) {
    // Replaces the fixture's environment, so none of these calls should reach the fake server; the
    // request count below checks this.
    set_environment({[] {
        return Services{"http://api.example", "ftp://images.example", "https://user@x.example", "DEMO_KEY"};
    }});
    // Both the picture service and its backup have an address that is turned down, one for http
    // and one for ftp, so there is nothing to fall back to.
    EXPECT_FALSE(fetch_apod());
    EXPECT_TRUE(fetch_asteroids().empty());
    EXPECT_EQ(fetch_exoplanets(), ordered_json::array());
    EXPECT_EQ(server.request_count(), 0u);
    EXPECT_TRUE(log.contains("APOD Primary Failed: the service address is not an https address: http://api.example"));
    EXPECT_TRUE(
        log.contains("IVL Fallback Error (galaxy nebula user:nasa): the service address is not an https address"));
    // This address does use https, but it holds a user name before the host, which is enough to
    // turn it down.
    EXPECT_TRUE(log.contains("Exoplanet Fetch Error: the service address is not usable"));
    // Links are judged more loosely than service addresses: plain http passes as well, but the
    // scheme must be a web one and a host has to follow it.
    for (const auto& [link, web] : std::vector<std::pair<std::string, bool>>{{"https://apod.nasa.gov/a.jpg", true},
                                                                             {"http://x.example/", true},
                                                                             {"file:///etc/passwd", false},
                                                                             {"javascript:alert(1)", false},
                                                                             {"", false},
                                                                             {"https://", false}})
        EXPECT_EQ(nasa_requests::is_web_link(link), web) << link;
}

TEST_F(SpaceDataTest, FixedPointNumbersRoundTiesToEven) {
    // 0.125, 0.375, 0.25 and 0.75 are exact in binary and thus true ties, which go to the even
    // digit: 0.12 but 0.38, 0.2 but 0.8. 2.675 is no tie, because the stored value lies slightly
    // below it, so it becomes 2.67.
    const std::vector<std::tuple<double, int, std::string>> cases = {
        {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {2.675, 2, "2.67"},
        {0.25, 1, "0.2"},   {0.75, 1, "0.8"},   {0.001, 2, "0.00"},
        {5, 2, "5.00"},     {4, 1, "4.0"},      {1234567.89, 1, "1234567.9"},
        {-1.5, 0, "-2"}};
    for (const auto& [value, decimals, text] : cases) EXPECT_EQ(fixed_point(value, decimals), text) << value;
}

TEST_F(SpaceDataTest, TheMonitorOnlyWaitsAndStopsAtOnce) {
    // An interval of 0 is raised to one hour; otherwise the monitor would loop without a pause.
    config::SPACE_CHECK_INTERVAL_HOURS = 0;
    EXPECT_EQ(monitor_interval(), std::chrono::hours(1));
    config::SPACE_CHECK_INTERVAL_HOURS = 12;
    EXPECT_EQ(monitor_interval(), std::chrono::hours(12));
    start_monitoring();
    // The second start must do nothing while the monitor runs, which the single "started" line
    // below confirms.
    start_monitoring();
    ASSERT_TRUE(monitoring());
    const auto begun = std::chrono::steady_clock::now();
    stop_monitoring();
    // The monitor is waiting out a 12-hour interval, so stopping within two seconds means that the
    // wait was interrupted.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, milliseconds(2000));
    EXPECT_FALSE(monitoring());
    EXPECT_EQ(log.count("INFO - space_monitor - Space Monitor started."), 1u);
    // Starting the monitor fetches nothing.
    EXPECT_EQ(server.request_count(), 0u);
    start_monitoring();
    stop_monitoring();
    // The log was not cleared, so 2 is the earlier start plus this one: a stopped monitor can be
    // started again.
    EXPECT_EQ(log.count("Space Monitor started."), 2u);
}
