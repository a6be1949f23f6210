/*
 * Exercises the daily horoscope lookup against a local server that plays the web service. A sign
 * is checked first, then one GET is sent, and the "data" object of the answer is handed back;
 * other outcomes give an empty result, mostly with an error line in the log. The fixture's server
 * and log are shared by the steps of a test, so the log is cleared before each case that examines
 * it.
 */
#include "feeds/horoscope.h"

#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::FeedTest;
using orvane::testing::Reply;

namespace {

const char* kPath = "/api/v1/get-horoscope/daily";
const char* kReading = R"({"data": {"date": "Mar 1, 2024", "horoscope_data": "Bright.", "lucky_number": 7}, "status": 200})";

class Horoscope : public FeedTest {
protected:
    // The base set-up has to run first, since install() builds on what it prepares.
    void SetUp() override {
        FeedTest::SetUp();
        install("HOROSCOPE_API_URL");
    }
};

}  // namespace

TEST_F(Horoscope, SignInAnyCaseAsksForItsReadingInLowerCase) {
    server.on("GET", kPath, Reply{.body = kReading});
    for (const char* sign : {"LEO", "Leo", "leo"}) {
        auto data = horoscope::get_horoscope(sign);
        ASSERT_TRUE(data) << sign;
        EXPECT_EQ((*data)["horoscope_data"], "Bright.");
        EXPECT_EQ((*data)["lucky_number"], 7);
        // Only the sign is lower-cased; the day goes into the query as the caller wrote it, as
        // "Tomorrow" shows further down.
        EXPECT_EQ(server.requests().back().query, "sign=leo&day=today") << sign;
    }
    horoscope::get_horoscope("Pisces", "Tomorrow");
    EXPECT_EQ(server.requests().back().query, "sign=pisces&day=Tomorrow");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(Horoscope, UnknownSignSendsNothing) {
    // Signs are not trimmed, so " leo" is as unknown as "ophiuchus".
    for (const char* sign : {" leo", "leo ", "", "ophiuchus"}) {
        log.clear();
        EXPECT_FALSE(horoscope::get_horoscope(sign)) << sign;
        EXPECT_TRUE(log.contains(std::string("ERROR - horoscope - Invalid zodiac sign: ") + sign)) << sign;
    }
    // The count covers the whole loop: the sign is refused before a request is made.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(Horoscope, BadAndSlowAnswersGiveNothing) {
    struct Case {
        const char* what;
        Reply reply;
        std::string logged;  // empty: nothing logged
    };
    // A status of 404 or 500 loses even a good body. A null "data" is the quiet case, giving
    // nothing and logging nothing, whereas a missing or textual one is reported as an unexpected
    // format. The slow reply takes 1500 ms against a limit of 500 ms.
    const std::vector<Case> cases = {
        {"404 with data", Reply{.status = 404, .body = kReading}, "ERROR - horoscope - Error fetching horoscope: status 404"},
        {"500", Reply{.status = 500, .body = kReading}, "ERROR - horoscope - Error fetching horoscope: status 500"},
        {"not JSON", Reply{.body = "<html>"}, "ERROR - horoscope - Error fetching horoscope: the answer is not a JSON"},
        {"no data", Reply{.body = R"({"status": 200})"},
         R"(ERROR - horoscope - Unexpected API response format: {"status":200})"},
        {"a list", Reply{.body = "[1]"}, "ERROR - horoscope - Unexpected API response format: [1]"},
        {"a number", Reply{.body = "5"}, "ERROR - horoscope - Unexpected API response format: 5"},
        {"data a text", Reply{.body = R"({"data": "x"})"}, "ERROR - horoscope - Unexpected API response format: "},
        {"data null", Reply{.body = R"({"data": null})"}, ""},
        {"slow", Reply{.body = kReading, .delay = 1500ms}, "ERROR - horoscope - Error fetching horoscope: "},
    };
    for (const auto& c : cases) {
        server.on("GET", kPath, c.reply);
        log.clear();
        EXPECT_FALSE(horoscope::get_horoscope("aries", "today", 500ms)) << c.what;
        if (c.logged.empty()) EXPECT_TRUE(log.lines().empty()) << c.what;
        else EXPECT_TRUE(log.contains(c.logged)) << c.what;
    }
    // An empty object is still a reading, unlike null: the result holds a value that has no
    // fields.
    server.on("GET", kPath, Reply{.body = R"({"data": {}})"});
    auto empty = horoscope::get_horoscope("aries");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(Horoscope, PublicHostByDefaultAndNoCleartextOverTheNetwork) {
    // Without the setting the built-in https address applies. A setting that is present but
    // refused gives an empty address and does not fall back to that default.
    install_json("{}");
    EXPECT_EQ(horoscope::API_URL(), "https://horoscope-app-api.vercel.app/api/v1/get-horoscope/daily");
    install_json(R"({"HOROSCOPE_API_URL": "http://horoscope.example"})");
    EXPECT_EQ(horoscope::API_URL(), "");
    EXPECT_FALSE(horoscope::get_horoscope("leo"));
    EXPECT_TRUE(log.contains("is not configured"));
}
