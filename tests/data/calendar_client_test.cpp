// The client of the product's event calendar.
#include "holidays_fixture.h"

using namespace orvane;
using namespace orvane::holidays;
using namespace orvane::holidays::test;
using orvane::testing::Reply;

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class CalendarClient : public HolidaysTest {};

TEST_F(CalendarClient, ReshapesTheServiceListByDate) {
    // A filled recurring date wins over a full date, as for B; an empty or absent one falls back
    // to the full date, as for D and E; F has neither and is dropped. As is_holiday, 1, true and
    // 1.0 count as true, but "1", 2.0 and null do not. The 2026 dates stay, although 2025 was
    // asked for.
    server_.on("GET", calendar_path(2025, "ID"), Reply{.body = R"([
      {"event_name": "A", "event_type": "T", "is_holiday": 1, "event_recurring_date": "12-25", "history": "h"},
      {"event_name": "B", "is_holiday": true, "event_recurring_date": "01-01", "event_full_date": "2025-01-01"},
      {"event_name": "C", "is_holiday": 0, "event_recurring_date": "12-25", "history": null},
      {"event_name": "D", "is_holiday": "1", "event_recurring_date": "", "event_full_date": "2025-06-01"},
      {"event_name": "E", "is_holiday": null, "event_full_date": "2025-06-01", "extra": 5},
      {"event_name": "F", "is_holiday": false},
      {"is_holiday": 2.0, "event_full_date": "2026-01-01"},
      {"event_name": "G", "is_holiday": 1.0, "event_full_date": "2026-01-02"},
      {"event_name": 42, "event_full_date": "2025-07-01"},
      {"event_name": "H", "event_type": ["T"], "event_full_date": "2025-07-02"},
      {"event_name": "I", "history": {"x": 1}, "event_full_date": "2025-07-03"}
    ])"});
    auto data = fetch_custom_holiday_data("ID", 2025);
    ASSERT_TRUE(data);

    CustomCalendarData expected;
    expected.language_code = "ID";
    // A and C share one entry for 12-25 although B stands between them in the answer. An absent
    // type becomes nullopt, while for history absent and null differ: absent gives an empty text,
    // null gives nullopt.
    expected.recurring_events = {
        {"12-25", {{"A", "T", true, "h"}, {"C", std::nullopt, false, std::nullopt}}},
        {"01-01", {{"B", std::nullopt, true, ""}}},
    };
    expected.specific_date_events = {
        {"2025-06-01", {{"D", std::nullopt, false, ""}, {"E", std::nullopt, false, ""}}},
        {"2026-01-01", {{std::nullopt, std::nullopt, false, ""}}},
        {"2026-01-02", {{"G", std::nullopt, true, ""}}},
    };
    EXPECT_EQ(*data, expected) << "records whose texts are not texts are left out";
    EXPECT_EQ(data->language, "API-provided");

    // Cached and written; the next call asks nothing and gets the same structure.
    EXPECT_TRUE(std::filesystem::exists(cache_file()));
    EXPECT_EQ(fetch_custom_holiday_data("ID", 2025), data);
    // Still the single request of the first call, so the second was answered from the cache.
    EXPECT_EQ(server_.request_count(), 1u);
}

TEST_F(CalendarClient, AnEmptyListIsACalendarWithoutEvents) {
    server_.on("GET", calendar_path(2025, "ID"), Reply{.body = "[]"});
    auto data = fetch_custom_holiday_data("ID", 2025);
    // An empty list is a success with nothing in it. It is cached and saved like any other
    // calendar, whereas a failed request returns no value and stores nothing.
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->recurring_events.empty());
    EXPECT_TRUE(data->specific_date_events.empty());
    EXPECT_EQ(raw_cache_snapshot().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(cache_file()));
}

TEST_F(CalendarClient, KeepsFiveCalendarsAndARefreshKeepsItsPlace) {
    server_.otherwise(Reply{.body = "[]"});
    for (const char* c : {"A1", "B1", "C1", "D1", "E1"}) fetch_custom_holiday_data(c, 2025);
    // The third argument asks the server although B1 is cached. The refreshed calendar keeps its
    // second place and does not move to the end.
    fetch_custom_holiday_data("B1", 2025, true);
    auto keys = [] {
        std::vector<std::string> k;
        for (const auto& [key, v] : raw_cache_snapshot()) k.push_back(key);
        return k;
    };
    EXPECT_EQ(keys(), (std::vector<std::string>{"A1_2025", "B1_2025", "C1_2025", "D1_2025", "E1_2025"}));
    fetch_custom_holiday_data("F1", 2025);
    // The sixth calendar pushes out A1, the one that came in first. The refresh of B1 did not
    // change that order.
    EXPECT_EQ(keys(), (std::vector<std::string>{"B1_2025", "C1_2025", "D1_2025", "E1_2025", "F1_2025"}));
    // Five first fetches, one forced refresh and F1 make seven.
    EXPECT_EQ(server_.request_count(), 7u);
}

TEST_F(CalendarClient, AFailedRequestKeepsTheCachedCalendarSilently) {
    server_.on("GET", calendar_path(2025, "ID"), Reply{.body = R"([{"event_name": "A", "event_recurring_date": "01-01"}])"});
    auto good = fetch_custom_holiday_data("ID", 2025);
    // Besides bad statuses and answers of the wrong shape, there are 200000 nested brackets, which
    // could exhaust the stack of a recursive parser, and a valid list of 5 * 1024 * 1024 spaces
    // plus two brackets, refused for its length alone.
    const Reply failures[] = {Reply{.status = 404}, Reply{.status = 500}, Reply{.body = "not json"},
                              Reply{.body = R"({"a": 1})"}, Reply{.body = "[1]"},
                              Reply{.body = std::string(200000, '[')},
                              Reply{.body = "[" + std::string(5 * 1024 * 1024, ' ') + "]"}};
    for (const auto& reply : failures) {
        SCOPED_TRACE(reply.status);
        server_.on("GET", calendar_path(2025, "ID"), reply);
        listen();
        // The forced call goes past the cache to the server, and on failure falls back to the
        // calendar already held, without speaking.
        EXPECT_EQ(fetch_custom_holiday_data("ID", 2025, true), good);
        EXPECT_TRUE(said().empty());
        EXPECT_EQ(raw_cache_snapshot().at(0).second, good);
    }
    EXPECT_TRUE(logs_.contains("ERROR - holidays - Network error fetching API data for ID/2025: the server answered with status 404."));
    EXPECT_TRUE(logs_.contains("ERROR - holidays - Error parsing API response for ID/2025: the answer is not a list"));
    EXPECT_TRUE(logs_.contains("ERROR - holidays - Network error fetching API data for ID/2025: the answer is longer than "));
}

TEST_F(CalendarClient, AFailureWithNothingCachedIsSpokenUnlessForced) {
    struct Case {
        Reply reply;
        const char* said;
    };
    // A failed request and an unreadable answer are spoken differently. In the last case one
    // element that is no object spoils the whole list, whereas a record with a wrongly typed text
    // field is merely left out.
    const Case cases[] = {
        {Reply{.status = 500}, "Custom event data for country ID is unavailable and not in cache."},
        {Reply{.body = "{"}, "Error parsing custom event data for country ID."},
        {Reply{.body = R"([{"event_name": "A"}, "x"])"}, "Error parsing custom event data for country ID."},
    };
    for (const auto& c : cases) {
        server_.on("GET", calendar_path(2025, "ID"), c.reply);
        listen();
        EXPECT_FALSE(fetch_custom_holiday_data("ID", 2025));
        EXPECT_EQ(said(), std::vector<std::string>{c.said});
        listen();
        // The same failure with a forced refresh returns nothing as well, but stays silent.
        EXPECT_FALSE(fetch_custom_holiday_data("ID", 2025, true));
        EXPECT_TRUE(said().empty());
    }
    // Failures are not cached, so a later call is free to ask again.
    EXPECT_TRUE(raw_cache_snapshot().empty());
    EXPECT_FALSE(std::filesystem::exists(cache_file()));
}

TEST_F(CalendarClient, ASlowServiceIsCutOffByTheTimeLimit) {
    server_.on("GET", calendar_path(2025, "ID"), Reply{.body = "[]", .delay = std::chrono::seconds(30)});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fetch_custom_holiday_data("ID", 2025, true));
    auto took = std::chrono::steady_clock::now() - start;
    // The limit lies between these bounds. The lower one shows that the client does not give up
    // early, the upper one that it does not wait for the answer due after 30 seconds.
    EXPECT_GE(took, std::chrono::seconds(14));
    EXPECT_LT(took, std::chrono::seconds(25));
    EXPECT_TRUE(logs_.contains("Network error fetching API data for ID/2025: "));
}

TEST_F(CalendarClient, ASlowButSteadyAnswerIsTakenWhole) {
    // 165 bytes in 20 pieces, one a second: longer than the time limit, never silent for it.
    std::string body = R"([{"event_name": "Slow Day", "is_holiday": 1, "event_full_date": "2025-06-01", "history": ")";
    // The text so far is 90 characters long and the closing quote, brace and bracket take 3, so 72
    // letters of padding bring it to 165.
    body += std::string(165 - body.size() - 3, 'h') + "\"}]";
    ASSERT_EQ(body.size(), 165u);
    // Nine bytes a second keep the connection busy for longer than the limit of the previous test.
    // The client therefore has to limit the silence between pieces and not the whole transfer.
    server_.on("GET", calendar_path(2025, "ID"),
               Reply{.body = body, .trickle_block = 9, .trickle_every = std::chrono::seconds(1)});
    listen();
    auto data = fetch_custom_holiday_data("ID", 2025);
    ASSERT_TRUE(data) << ::testing::PrintToString(logs_.lines());
    ASSERT_EQ(data->specific_date_events.size(), 1u);
    EXPECT_EQ(data->specific_date_events[0].second.at(0).name, "Slow Day");
    EXPECT_TRUE(said().empty());
}

TEST_F(CalendarClient, WithoutKeyOrAddressNothingIsAsked) {
    // An empty key counts as not configured. Unlike a failed request, this is logged but not
    // spoken, even though the call is not forced.
    settings_[installation::API_KEY.name] = "";
    reload();
    listen();
    EXPECT_FALSE(fetch_custom_holiday_data("ID", 2025));
    EXPECT_TRUE(said().empty());
    EXPECT_TRUE(logs_.contains("ERROR - holidays - API_KEY is not configured."));

    // The key is put back first, so that the missing address is the one thing left to complain
    // about.
    settings_[installation::API_KEY.name] = kServiceKey;
    settings_.erase(installation::WEB_SERVICE_URL.name);
    reload();
    EXPECT_FALSE(fetch_custom_holiday_data("ID", 2025));
    EXPECT_TRUE(logs_.contains("The event calendar service is not configured"));

    EXPECT_FALSE(fetch_custom_holiday_data("", 2025));
    // Covers every call above: each gave up before a connection was made.
    EXPECT_EQ(server_.request_count(), 0u);
    // The key itself never reaches the log.
    for (const auto& line : logs_.lines()) EXPECT_EQ(line.find(kServiceKey), std::string::npos) << line;
}

}  // namespace
