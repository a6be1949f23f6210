// The natural-event monitor against a fake EONET: the feed request, nasa_cache.json byte for
// byte, the new-event rule, and the service announcing through speech and a notification.
#include <filesystem>

#include <gtest/gtest.h>

#include "config/config.h"
#include "console_loop.h"
#include "fake_feedback.h"
#include "fake_notifications.h"
#include "fake_server.h"
#include "feeds/nasa_monitor.h"
#include "log_capture.h"
#include "test_env.h"

using namespace orvane;
using namespace orvane::nasa_monitor;
using nlohmann::ordered_json;
using orvane::testing::FakeServer;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::write_text;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

namespace {

// Wraps the events in the outer object of the feed, from which fetch_events() takes only the
// "events" list.
std::string answer(const ordered_json& events) { return ordered_json{{"title", "EONET"}, {"events", events}}.dump(); }

// An empty title leaves the key out altogether, which is how the tests get a record without a
// title. The categories are there so that comparisons with the cache show whole records being
// kept, not just id and title.
ordered_json event(const std::string& id, const std::string& title = "") {
    ordered_json e = {{"id", id}};
    if (!title.empty()) e["title"] = title;
    // array() is spelled out because a bare braced list of pairs that start with a string would
    // become an object in this JSON library.
    e["categories"] = ordered_json::array({{{"id", 8}, {"title", "Wildfires"}}});
    return e;
}

// Gives each test its own home folder, server, log and recorders for speech and notifications. The
// monitor keeps its environment and feedback outside the fixture, so SetUp installs them and
// TearDown takes them back.
class NasaMonitorTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::setup();
        fs::create_directories(config::APP_DATA_PATH.get());
        // The 1500 ms is well under the 3000 ms delay of the silent reply used below, and the 50
        // ms replaces the configured check interval so that the service test makes several passes
        // quickly.
        set_environment({milliseconds(1500), milliseconds(50), notices});
        set_feedback(heard);
        log.clear();
    }
    void TearDown() override {
        // The thread is stopped before the environment and feedback are withdrawn, so that no pass
        // runs while they are being replaced.
        stop_monitoring();
        // This setting is global and would otherwise stay on for the next test.
        config::NASA_MONITOR_ENABLED = false;
        set_environment({});
        set_feedback(nullptr);
    }
    void serve(const std::vector<ordered_json>& events) {
        server.on("GET", "/api/v2.1/events", Reply{.body = answer(ordered_json(events))});
    }
    std::string cache_text() { return read_text(CACHE_FILE()); }

    // Members are built in this order and destroyed in reverse: the installation settings need
    // both the home folder for their file and the running server for its address.
    orvane::testing::TempHome home;
    FakeServer server;
    orvane::testing::InstallationSettings install{home.root() / "installation.json",
                                                  ordered_json{{"NASA_EONET_HOST", server.url("/")}}.dump()};
    LogCapture log;
    std::shared_ptr<orvane::testing::FakeFeedback> heard = std::make_shared<orvane::testing::FakeFeedback>();
    std::shared_ptr<platform::FakeNotificationBackend> notices = std::make_shared<platform::FakeNotificationBackend>();
};

}  // namespace

TEST_F(NasaMonitorTest, FeedRequestAndItsAnswers) {
    // The keys are deliberately unsorted, "zz" holding "b" before "a". Comparing the dumped text
    // shows that unknown fields and the order of keys survive the fetch.
    const std::string events = R"([{"id":"E1","title":"Fire","zz":{"b":1,"a":[true,null]}}])";
    server.on("GET", "/api/v2.1/events", Reply{.body = R"({"events": )" + events + "}"});
    EXPECT_EQ(fetch_events().dump(), events);
    EXPECT_EQ(server.requests().back().query, "limit=5&status=open");
    // A key of blanks counts as no key. Otherwise the outer blanks are cut and the rest is
    // percent-encoded, so " k y& " is sent as k%20y%26.
    for (const auto& [key, query] : std::vector<std::pair<std::string, std::string>>{
             {" \t ", "limit=10&status=open"}, {" k y& ", "limit=10&status=open&api_key=k%20y%26"}}) {
        config::NASA_API_KEY = key;
        fetch_events(10);
        EXPECT_EQ(server.requests().back().query, query);
    }
    server.on("GET", "/api/v2.1/events", Reply{.status = 401});
    fetch_events();
    EXPECT_TRUE(log.contains("Failed to fetch NASA events: HTTP error 401"));
    // The key from the loop above is still set during this failed request, and it must not reach
    // the log with the error.
    EXPECT_FALSE(log.contains("k y"));
    log.clear();
    config::NASA_API_KEY = "";
    // An answer without "events" counts as an empty list, not as a failure, so neither case logs a
    // line.
    for (const char* empty : {R"({"events": []})", R"({"other": 1})"}) {
        server.on("GET", "/api/v2.1/events", Reply{.body = empty});
        EXPECT_EQ(fetch_events(), ordered_json::array());
    }
    EXPECT_TRUE(log.lines().empty());

    struct Case {
        const char* what;
        Reply reply;
    };
    // In the "not UTF-8" case a lone lead byte stands before the closing quote. The body is
    // refused although its header claims latin-1, so the declared charset does not rescue it.
    for (const auto& c : std::vector<Case>{{"list", Reply{.body = "[1]"}},
                                           {"null", Reply{.body = "null"}},
                                           {"404", Reply{.status = 404}},
                                           {"503", Reply{.status = 503}},
                                           {"not UTF-8", Reply{.body = "{\"events\": [\"\xc3\"]}",
                                                         .content_type = "application/json; charset=latin-1"}},
                                           {"silent", Reply{.body = "{}", .delay = milliseconds(3000)}}}) {
        SCOPED_TRACE(c.what);
        log.clear();
        server.on("GET", "/api/v2.1/events", c.reply);
        EXPECT_EQ(fetch_events(), ordered_json::array());
        // Exactly one line per failure: callers get the same empty list as for a quiet feed, so
        // the log is the only place where the two differ.
        EXPECT_EQ(log.count("ERROR - nasa_monitor - Failed to fetch NASA events: "), 1u);
    }
}

TEST_F(NasaMonitorTest, CacheFileLayoutAndRoundTrip) {
    EXPECT_EQ(load_cache(), ordered_json::array());
    // Reading must not create the file; its absence is what marks a first run.
    EXPECT_FALSE(fs::exists(CACHE_FILE()));

    save_cache(ordered_json::array());
    EXPECT_EQ(cache_text(), "[]");

    ordered_json records = ordered_json::parse(
        R"([{"id": "EONET_1", "title": "Caf\u00e9 fire"}, {"title": "t", "id": 2, "n": 1.5, "e": {}, "l": []}])");
    save_cache(records);
    EXPECT_EQ(cache_text(),
              "[\n    {\n        \"id\": \"EONET_1\",\n        \"title\": \"Caf\\u00e9 fire\"\n    },\n"
              "    {\n        \"title\": \"t\",\n        \"id\": 2,\n        \"n\": 1.5,\n        \"e\": {},\n        "
              "\"l\": []\n    }\n]");
    EXPECT_EQ(load_cache().dump(), records.dump());

    log.clear();
    // Unreadable text is read as an empty list without a log line, and the file keeps its content.
    for (const char* broken : {"", "[", "plain prose"}) {
        write_text(CACHE_FILE(), broken);
        EXPECT_EQ(load_cache(), ordered_json::array()) << broken;
        EXPECT_EQ(cache_text(), broken);
    }
    EXPECT_TRUE(log.lines().empty());

    // With its folder gone the save fails. It logs the error instead of throwing, and it does not
    // create the folder again.
    fs::remove_all(config::APP_DATA_PATH.get());
    save_cache(records);
    EXPECT_TRUE(log.contains("ERROR - nasa_monitor - Failed to save NASA cache: "));
    EXPECT_FALSE(fs::exists(config::APP_DATA_PATH.get()));
}

TEST_F(NasaMonitorTest, NewEventsAreThoseNotRemembered) {
    // No list yet: everything fetched is new and remembered.
    serve({event("A", "One"), event("B", "Two")});
    EXPECT_EQ(check_new_events().size(), 2u);
    const std::string first = cache_text();
    EXPECT_EQ(ordered_json::parse(first), ordered_json::array({event("A", "One"), event("B", "Two")}));

    // Nothing new: the file is left as it is.
    write_text(CACHE_FILE(), first + " ");
    // The added space is a marker: the file is still valid JSON, but a rewrite would drop the
    // space and show up in the next comparison.
    EXPECT_TRUE(check_new_events().empty());
    EXPECT_EQ(cache_text(), first + " ");

    // One new among known ones: only it is new; the list becomes the fetched one (B forgotten).
    serve({event("C", "Three"), event("A", "One")});
    // The fetched ids are compared with the old list before that list is replaced. A is known, so
    // only C comes back, yet the file then holds C and A as fetched.
    auto fresh = check_new_events();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0]["id"], "C");
    EXPECT_EQ(ordered_json::parse(cache_text()), ordered_json::array({event("C", "Three"), event("A", "One")}));
    serve({event("B", "Two"), event("C", "Three")});
    // B was dropped from the list by the previous check, so it counts as new again, while C is
    // still remembered.
    EXPECT_EQ(check_new_events().size(), 1u);

    // A failed fetch changes nothing.
    const std::string kept = cache_text();
    server.on("GET", "/api/v2.1/events", Reply{.status = 500});
    // Saving the empty result of a failed fetch would forget the known events and announce them
    // again at the next success.
    EXPECT_TRUE(check_new_events().empty());
    EXPECT_EQ(cache_text(), kept);

    // Two unseen records with one id are both new.
    serve({event("D"), event("D")});
    // Fetched records are compared with the remembered list, not with each other, so the repeated
    // id counts twice.
    EXPECT_EQ(check_new_events().size(), 2u);
}

TEST_F(NasaMonitorTest, ARememberedRecordWithoutIdOrAnUnreadableListNeverStopsTheCheck) {
    // The remembered record without an id is passed over, and A after it is still recognised,
    // which leaves B as the only new event.
    write_text(CACHE_FILE(), R"([{"title": "no id"}, {"id": "A"}])");
    serve({event("A"), event("B")});
    auto fresh = check_new_events();
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0]["id"], "B");

    // The first two are valid JSON but not lists, the third is not JSON. Each is treated as
    // nothing remembered, so both A and B, still being served, are new.
    for (const char* unusable : {"null", "{}", "[oops"}) {
        SCOPED_TRACE(unusable);
        // Removes the copy set aside in the previous round, so that the count below starts from
        // zero for each text.
        for (const auto& f : fs::directory_iterator(config::APP_DATA_PATH.get()))
            if (f.path().filename() != "nasa_cache.json" && f.path().filename() != "config.ini") fs::remove(f.path());
        write_text(CACHE_FILE(), unusable);
        EXPECT_EQ(check_new_events().size(), 2u);
        EXPECT_EQ(ordered_json::parse(cache_text()).size(), 2u);
        // The old file is kept aside, not lost.
        int aside = 0;
        // Searching backwards from position 0 matches at the start of the name only, so whatever
        // follows "damaged" does not matter.
        for (const auto& f : fs::directory_iterator(config::APP_DATA_PATH.get()))
            if (f.path().filename().string().rfind("nasa_cache.json.damaged", 0) == 0) {
                ++aside;
                EXPECT_EQ(read_text(f.path()), unusable);
            }
        EXPECT_EQ(aside, 1);
    }
}

TEST_F(NasaMonitorTest, AnnouncementTexts) {
    EXPECT_EQ(announcement(ordered_json::array({event("A", "Fire")})), "Earth Monitor: New Event detected. Fire.");
    // Several events are told as a number and the title of the first one in the list, so the order
    // of the feed decides which is "latest".
    EXPECT_EQ(announcement(ordered_json::array({event("A", "Fire"), event("B", "Ice"), event("C")})),
              "Earth Monitor: 3 New Events detected. Latest: Fire.");
    // A missing or null title becomes "Unknown Event". An empty one is used as it is, which leaves
    // a lone full stop.
    EXPECT_EQ(announcement(ordered_json::array({event("A")})), "Earth Monitor: New Event detected. Unknown Event.");
    EXPECT_EQ(announcement(ordered_json::parse(R"([{"id": "A", "title": null}])")),
              "Earth Monitor: New Event detected. Unknown Event.");
    EXPECT_EQ(announcement(ordered_json::parse(R"([{"id": "A", "title": ""}])")),
              "Earth Monitor: New Event detected. .");
}

TEST_F(NasaMonitorTest, TheServiceAnnouncesNewEventsAndStopsPromptly) {
    orvane::testing::ConsoleLoop gui;
    ASSERT_TRUE(gui.ok());
    // An interval of 0 hours is raised to one hour, so the thread cannot spin. The setting only
    // counts while the environment gives no interval, hence the nullopt for this check and the 50
    // ms put back after it.
    config::NASA_CHECK_INTERVAL_HOURS = 0;
    set_environment({milliseconds(1500), std::nullopt, notices});
    EXPECT_EQ(check_interval(), std::chrono::hours(1));
    set_environment({milliseconds(1500), milliseconds(50), notices});

    // Off: the thread runs but asks nothing.
    serve({event("A", "Fire & <Smoke>")});
    start_monitoring();
    ASSERT_TRUE(monitoring());
    // At 50 ms a pass, 300 ms leaves time for several passes, so zero requests shows that the
    // switch is checked before the feed is asked.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(server.request_count(), 0u);

    // The switch is turned on while the thread is already running, which shows that it is read
    // during the run and not only at the start.
    config::NASA_MONITOR_ENABLED = true;
    // The wait runs the console loop meanwhile instead of just sleeping.
    ASSERT_TRUE(gui.run_until([&] { return !notices->shown().empty(); }));
    EXPECT_EQ(heard->spoken(), std::vector<std::string>{"Earth Monitor: New Event detected. Fire & <Smoke>."});
    EXPECT_EQ(notices->shown()[0].content.title, "Orvane Earth Monitor");
    // Plain text: the notification layer escapes it for a service that reads markup.
    EXPECT_EQ(notices->shown()[0].content.message, "Earth Monitor: New Event detected. Fire & <Smoke>.");
    EXPECT_EQ(notices->shown()[0].content.timeout_seconds, 10);
    EXPECT_TRUE(notices->shown()[0].content.actions.empty());

    // Later passes find nothing new and say nothing; a broken answer is logged and the service goes on.
    server.on("GET", "/api/v2.1/events", Reply{.body = R"({"events": [{"title": "no id"}]})"});
    // An event without an id makes the pass fail. Waiting for two further requests shows that the
    // thread got past a failed pass and asked again.
    ASSERT_TRUE(server.wait_for_requests(server.request_count() + 2, milliseconds(3000)));
    gui.drain();
    EXPECT_EQ(heard->spoken().size(), 1u);
    // At least one, not an exact number, because how many passes fit in depends on timing.
    EXPECT_GE(log.count("ERROR - nasa_monitor - Error in NASA Monitor loop: "), 1u);
    EXPECT_EQ(log.count("INFO - nasa_monitor - NASA Monitor started."), 1u);

    const auto begun = std::chrono::steady_clock::now();
    stop_monitoring();
    EXPECT_FALSE(monitoring());
    // The stop must return within two seconds, with the thread gone by then.
    EXPECT_LT(std::chrono::steady_clock::now() - begun, milliseconds(2000));
}
