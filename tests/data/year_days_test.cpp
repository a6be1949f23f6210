// The calendar days of a year: the three sources merged, the caches, the fallbacks.
#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "holidays_fixture.h"

using namespace orvane;
using namespace orvane::holidays;
using namespace orvane::holidays::test;
using orvane::testing::Reply;

namespace {

// Covers the fallbacks of a public record: the local name is preferred, an empty or absent one
// gives way to "name", and missing or empty "types" become "Public Holiday". Two records share
// 2025-01-01, so the second must end up as a collision of the first.
const char* kPublic2025 = R"([
  {"date": "2025-01-01", "localName": "Tahun Baru", "name": "New Year's Day", "types": ["Public"]},
  {"date": "2025-01-01", "localName": "", "name": "Second Holiday"},
  {"date": "2025-08-17", "name": "Independence Day", "types": []}
])";

// A recurring date carries no year and is joined to the one asked for; a full date counts only in
// its own year, so "Old" from 2024 drops out. An explicit null history stays without a value,
// whereas an absent one becomes empty text, as "Once" and "Leap" show in the merged list.
const char* kCalendar = R"([
  {"event_name": "Flag Day", "event_type": "Observance", "is_holiday": 0, "event_recurring_date": "08-17", "history": "Flags."},
  {"event_name": "Leap", "event_type": "Odd", "is_holiday": 1, "event_recurring_date": "02-29"},
  {"event_name": "Once", "event_type": "Fair", "is_holiday": 0, "event_full_date": "2025-03-01", "history": null},
  {"event_name": "Old", "event_type": "Fair", "is_holiday": 1, "event_full_date": "2024-03-01"}
])";

// "Pet" has nothing but a name and shows the defaults: type "Personal", not a free day, empty
// history. The two entries on 1 March, one recurring and one specific, both meet the calendar's
// "Once", and the 2024 entry must stay out of 2025.
const char* kUserEvents = R"({
  "recurring": {"03-01": {"name": "Mum", "type": "Birthday", "history": "", "is_red_day": true},
                "02-28": {"name": "Pet"}},
  "specific": {"2025-03-01": {"name": "Trip", "type": "Personal", "history": "Bali", "is_red_day": false},
               "2024-05-05": {"name": "Last year", "type": "Personal", "history": "", "is_red_day": true}}
})";

// Gives the field order of a collision in one place: name, type, whether the day is free, history,
// source.
CollidedEvent collided(Text name, Text type, bool free, Text history, std::string source) {
    return {std::move(name), std::move(type), free, std::move(history), std::move(source)};
}

class YearDaysTest : public HolidaysTest {
protected:
    // The sentences are copied once, so that begin and end belong to the same vector; calling
    // said() for each would risk pairing iterators of two different ones.
    long times_said(const std::string& sentence) const {
        const auto heard = said();
        return std::count(heard.begin(), heard.end(), sentence);
    }
    // Without personal events these replies merge into four days: 1 January and 17 August from the
    // public list, 29 February and 1 March from the calendar, whose 17 August falls on a day
    // already there. Later tests rely on that 4, and on 3 when the calendar stands alone.
    void serve_all(int year = 2025, const std::string& code = "ID") {
        server_.on("GET", public_path(year, code), Reply{.body = kPublic2025});
        server_.on("GET", calendar_path(year, code), Reply{.body = kCalendar});
    }
};

TEST_F(YearDaysTest, MergesThePublicHolidaysTheEventCalendarAndPersonalEventsByDate) {
    serve_all();
    orvane::testing::write_text(events_file(), kUserEvents);

    auto days = get_holidays_for_year(2025, "ID");

    // The sources are merged in a fixed order: public holidays, event calendar, personal events.
    // The first to claim a date supplies its main entry and the later ones are appended as
    // collisions, so on 1 March "Once" leads, followed by the recurring "Mum" and then the
    // specific "Trip". "Once" stays the main entry even though "Mum" is a free day too.
    DayList expected = {
        {"2025-01-01", "Tahun Baru", "Public", true, "nager", "",
         {collided("Second Holiday", "Public Holiday", true, "", "nager")}},
        {"2025-02-28", "Pet", "Personal", false, "personal", "", {}},
        // A month-day key is joined to the year unchecked, and sorts as text.
        {"2025-02-29", "Leap", "Odd", true, "custom", "", {}},
        {"2025-03-01", "Once", "Fair", true, "custom", std::nullopt,
         {collided("Mum", "Birthday", true, "", "personal"), collided("Trip", "Personal", false, "Bali", "personal")}},
        {"2025-08-17", "Independence Day", "Public Holiday", true, "nager", "",
         {collided("Flag Day", "Observance", false, "Flags.", "custom")}},
    };
    EXPECT_EQ(*days, expected);

    // Both services were asked once, the calendar with its key and agent.
    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].path, public_path(2025, "ID"));
    EXPECT_EQ(reqs[1].path, calendar_path(2025, "ID"));
    EXPECT_EQ(reqs[1].header("Authorization"), "Bearer " + kServiceKey);
    EXPECT_EQ(reqs[1].header("User-Agent"), "OrvaneNVDAAddon/1.5.3");
    // The service key goes to the calendar alone; the public service must not receive it.
    EXPECT_EQ(reqs[0].header("Authorization"), "");

    // Complete: cached under its key and saved.
    auto cached = merged_cache_snapshot();
    ASSERT_EQ(cached.size(), 1u);
    // The key joins year, country and interface language, so changing any of the three leads to
    // another entry.
    EXPECT_EQ(cached[0].first, (MergedCacheKey{2025, "ID", "en"}));
    EXPECT_EQ(cached[0].second, days);  // the very list
    EXPECT_TRUE(std::filesystem::exists(cache_file()));
    EXPECT_TRUE(logs_.contains("INFO - holidays - Nager fetch succeeded. Saving complete merged data to cache."));
}

TEST_F(YearDaysTest, ACachedYearIsServedFromMemoryUntilAForcedRefresh) {
    serve_all();
    auto first = get_holidays_for_year(2025, "ID");
    server_.clear_requests();
    logs_.clear();

    // A personal event added afterwards reaches the year only through a forced refresh.
    ASSERT_TRUE(add_personal_event("12-24", true, {"Eve", "Personal", "", false}));
    auto again = get_holidays_for_year(2025, "ID");
    EXPECT_EQ(again, first);
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_TRUE(logs_.contains("Serving (2025, 'ID', 'en') from complete offline cache."));

    auto forced = get_holidays_for_year(2025, "ID", true);
    // A forced refresh asks both services again, the calendar included, although its answer was
    // cached as well.
    EXPECT_EQ(server_.request_count(), 2u);
    EXPECT_TRUE(logs_.contains("Force refresh initiated for (2025, 'ID', 'en')."));
    // The recurring key "12-24" was joined to 2025, so the event is found under the full date.
    EXPECT_TRUE(check_date_is_holiday(std::chrono::year_month_day{std::chrono::year{2025}, std::chrono::December, std::chrono::day{24}}, forced));
    // The refreshed list takes the place of the old one; otherwise the next ordinary call would
    // bring back the year without the event.
    EXPECT_EQ(merged_cache_snapshot().at(0).second, forced);

    // Another interface language is another entry.
    config::current_language = "id";
    get_holidays_for_year(2025, "ID");
    // Two requests came from the forced refresh and one from the new language, which is the public
    // list alone.
    EXPECT_EQ(server_.request_count(), 3u);  // the calendar stays cached: it has no language
    EXPECT_EQ(merged_cache_snapshot().size(), 2u);
    // The language is a global setting, so it is put back before the test ends.
    config::current_language = "en";
}

// A year of a large store takes exactly the events whose keys begin with its digits, and a
// change reaches the next build.
TEST_F(YearDaysTest, AYearOfAHundredThousandEventsHoldsItsOwnDays) {
    // An empty public list and a missing calendar leave the personal events as the sole source of
    // days, so the result can be compared with `expected` directly.
    server_.on("GET", public_path(2025, "ID"), Reply{.body = "[]"});
    server_.on("GET", calendar_path(2025, "ID"), Reply{.status = 404});
    std::string text = "{\"recurring\": {\"07-04\": {\"name\": \"Every year\"}}, \"specific\": {";
    std::set<std::string> expected{"2025-07-04"};
    // Every year gets 12 months of 28 days, 336 dates, so no key repeats and each is a real day.
    // 100,000 keys run from 1800 into 2097, and 2025 has its full 336, at i = 75600 to 75935.
    for (int i = 0; i < 100000; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "%04d-%02d-%02d", 1800 + i / 336, 1 + i / 28 % 12, 1 + i % 28);
        text += std::string(i ? "," : "") + "\"" + key + "\": {\"name\": \"E" + std::to_string(i) + "\"}";
        // rfind with position 0 tests for a prefix without searching the rest of the key. The
        // recurring 4 July coincides with a specific date of 2025, and the set holds it once.
        if (std::string(key).rfind("2025", 0) == 0) expected.insert(key);
    }
    // Keys that only begin with the year's digits are its too; one a digit short is not.
    for (const char* odd : {"20250-01-01", "2025", "202-05-05"}) {
        text += std::string(",\"") + odd + "\": {\"name\": \"Odd\"}";
        if (std::string(odd).rfind("2025", 0) == 0) expected.insert(odd);
    }
    orvane::testing::write_text(events_file(), text + "}}");

    // Collects into a set, because this test is about which dates belong to the year and not about
    // their order or collisions.
    auto dates_of = [](const YearDays& days) {
        std::set<std::string> out;
        for (const auto& d : *days) out.insert(d.date);
        return out;
    };
    EXPECT_EQ(dates_of(get_holidays_for_year(2025, "ID")), expected);

    ASSERT_TRUE(add_personal_event("2025-12-31", false, {"New", "Personal", "", false}));
    ASSERT_TRUE(delete_personal_event("2025-12-28", false));
    expected.insert("2025-12-31");
    expected.erase("2025-12-28");
    // Forced, because the first build is cached and would hide both edits. One date comes and one
    // goes, so the year keeps its 338 dates.
    EXPECT_EQ(dates_of(get_holidays_for_year(2025, "ID", true)), expected);
    // The 100,000 dates and three odd keys, plus one added and one deleted: editing a single day
    // must not lose the events of other years.
    EXPECT_EQ(load_user_events()["specific"].size(), 100000u + 3u);
}

TEST_F(YearDaysTest, TheCachedLookUpAsksNothingAndSaysNothing) {
    server_.otherwise(Reply{.status = 503});
    listen();
    EXPECT_EQ(cached_holidays_for_year(2025, "ID"), std::nullopt);
    get_holidays_for_year(2025, "ID");  // nothing anywhere: an empty year is recorded
    // The look-up reports the recorded empty year as no value. Otherwise a failed fetch would pass
    // for a year that has no holidays.
    EXPECT_EQ(cached_holidays_for_year(2025, "ID"), std::nullopt);

    serve_all();
    set_retry_interval(std::chrono::milliseconds(0));  // the failed year is asked again at once
    auto days = get_holidays_for_year(2025, "ID");
    // The interval is put back at once, as it outlives this call and later failures depend on it.
    set_retry_interval(std::chrono::minutes(5));
    server_.clear_requests();
    listen();
    // After a successful fetch the look-up hands out the stored year. Another year, an empty
    // country or another language has no entry, and the look-up must then say so instead of
    // fetching.
    EXPECT_EQ(cached_holidays_for_year(2025, "ID"), days);
    EXPECT_EQ(cached_holidays_for_year(2026, "ID"), std::nullopt);
    EXPECT_EQ(cached_holidays_for_year(2025, ""), std::nullopt);
    config::current_language = "id";
    EXPECT_EQ(cached_holidays_for_year(2025, "ID"), std::nullopt);
    config::current_language = "en";
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_TRUE(said().empty());
}

TEST_F(YearDaysTest, RegionalCodesAreAskedForAsTheirCountryButCachedApart) {
    server_.on("GET", public_path(2025, "US"), Reply{.body = R"([{"date": "2025-07-04", "name": "Independence Day"}])"});
    server_.on("GET", calendar_path(2025, "US"), Reply{.body = "[]"});
    // The order of this list matters: the snapshot is expected in order of insertion, with US_EAST
    // first and US_CENTRAL last.
    for (const char* code : {"US_EAST", "US_PACIFIC", "US_CENTRAL"}) {
        auto days = get_holidays_for_year(2025, code);
        EXPECT_EQ(days->size(), 1u) << code;
    }
    for (const auto& r : server_.requests()) EXPECT_TRUE(r.path.ends_with("/US") || r.path.ends_with("/US/year/2025")) << r.path;
    auto cached = merged_cache_snapshot();
    ASSERT_EQ(cached.size(), 3u);
    EXPECT_EQ(std::get<1>(cached[0].first), "US_EAST");
    EXPECT_EQ(std::get<1>(cached[2].first), "US_CENTRAL");
    // The calendar's answer is kept under the country that was asked for, so the three regions
    // share it, while each has a merged year of its own.
    EXPECT_EQ(raw_cache_snapshot().size(), 1u);  // one calendar for all three
    // A code without a region passes through unchanged.
    EXPECT_EQ(api_country_code("GB"), "GB");
}

TEST_F(YearDaysTest, CountryCodesArePercentEncodedInTheRequestPaths) {
    server_.otherwise(Reply{.status = 404});
    get_holidays_for_year(2025, "../../x y");
    auto reqs = server_.requests();
    ASSERT_EQ(reqs.size(), 2u);
    // Unencoded, the dot segments would have been folded away and the blank refused.
    EXPECT_EQ(reqs[0].path, "/api/v3/PublicHolidays/2025/../../x y");
    EXPECT_EQ(reqs[1].path, "/calendar/../../x y/year/2025");
}

TEST_F(YearDaysTest, AnEmptyCountryCodeAsksNothing) {
    listen();
    // The caller gets an empty list it can read without a check, not an absent one. The mistake is
    // logged but not spoken.
    EXPECT_TRUE(get_holidays_for_year(2025, "")->empty());
    EXPECT_TRUE(said().empty());
    EXPECT_EQ(server_.request_count(), 0u);
    EXPECT_TRUE(merged_cache_snapshot().empty());
    EXPECT_TRUE(logs_.contains("ERROR - holidays - get_holidays_for_year called with no country_code."));
}

// Every bad answer of the public service is a failed fetch: a good stored year stays as it
// was, in memory and on disk, and a forced refresh returns it silently.
TEST_F(YearDaysTest, ABadPublicAnswerNeverReplacesAStoredYear) {
    struct Case {
        const char* what;
        Reply reply;
    };
    // One element without a date, or one that is no record, fails the whole answer, even beside a
    // good element. A record with a date but an unreadable name is merely dropped; if that leaves
    // none, the answer counts as empty. An empty list is a failure here because a good year is
    // stored; with nothing stored it is accepted as a complete year.
    const Case cases[] = {
        {"server error", Reply{.status = 500, .body = "oops"}},
        {"not found", Reply{.status = 404}},
        {"not JSON", Reply{.body = "<html>"}},
        {"not a list", Reply{.body = R"({"date": "2025-01-01"})"}},
        {"element without date", Reply{.body = R"([{"date": "2025-05-01", "name": "A"}, {"name": "B"}])"}},
        {"element not a record", Reply{.body = R"([{"date": "2025-05-01", "name": "A"}, 7])"}},
        {"cut off", Reply{.body = std::string(kPublic2025), .cut_off = true}},
        {"nested too deep", Reply{.body = "[" + std::string(200000, '[')}},
        {"larger than any year", Reply{.body = "[" + std::string(5 * 1024 * 1024, ' ') + "]"}},
        // A year of public holidays never has none.
        {"empty list", Reply{.body = "[]"}},
        {"only records that cannot be read", Reply{.body = R"([{"date": "2025-05-01", "name": 5}])"}},
    };
    serve_all();
    auto good = get_holidays_for_year(2025, "ID");
    // The file's text is kept so that any rewrite with other content shows up, including one that
    // would still load.
    const std::string stored_file = orvane::testing::read_text(cache_file());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server_.on("GET", public_path(2025, "ID"), c.reply);
        // The calendar fails as well, so nothing fresh could be merged and the stored year is all
        // there is to return.
        server_.on("GET", calendar_path(2025, "ID"), Reply{.status = 503});
        logs_.clear();
        listen();
        // The refresh is forced because an ordinary call would be answered from memory and the bad
        // reply would not be requested at all.
        auto result = get_holidays_for_year(2025, "ID", true);
        EXPECT_TRUE(said().empty());
        EXPECT_EQ(result, good);
        EXPECT_EQ(merged_cache_snapshot().at(0).second, good);
        EXPECT_EQ(orvane::testing::read_text(cache_file()), stored_file);
        EXPECT_TRUE(logs_.contains("ERROR - holidays - Nager API request failed for 2025/ID: "));
        EXPECT_TRUE(logs_.contains("WARNING - holidays - Nager fetch failed. Using existing offline cache for (2025, 'ID', 'en')."));
    }
}

TEST_F(YearDaysTest, AHugeNameIsCutBeforeItIsStored) {
    // One mebibyte, 1,048,576 characters, is cut to 4,096 in each text field, so a single reply
    // cannot fill the memory or the cache file.
    const std::string huge(1024 * 1024, 'n');
    server_.on("GET", public_path(2025, "ID"), Reply{.body = R"([{"date": "2025-01-01", "localName": ")" + huge +
                                                                 R"(", "types": [")" + huge + R"("]}])"});
    server_.on("GET", calendar_path(2025, "ID"),
               Reply{.body = R"([{"event_name": ")" + huge + R"(", "history": ")" + huge + R"(", "event_full_date": "2025-02-01"}])"});
    auto days = get_holidays_for_year(2025, "ID");
    ASSERT_EQ(days->size(), 2u);
    for (const auto& day : *days) {
        // The name must have exactly the limit, which also rules out a missing one, as that would
        // count as 0. Type and history need only stay within it, because each of the two days
        // lacks one of them.
        EXPECT_EQ(day.primary_name.value_or("").size(), 4096u) << day.date;
        EXPECT_LE(day.primary_type.value_or("").size(), 4096u) << day.date;
        EXPECT_LE(day.history.value_or("").size(), 4096u) << day.date;
    }
}

TEST_F(YearDaysTest, APublicRecordWhoseNameIsNoTextIsLeftOut) {
    server_.on("GET", public_path(2025, "ID"),
               Reply{.body = R"([{"date": "2025-01-01", "localName": 7}, {"date": "2025-01-02", "name": [1]},)"
                             R"( {"date": "2025-01-03", "localName": "", "name": "Kept"}])"});
    auto days = get_holidays_for_year(2025, "ID");
    // Just the records with a number or a list for a name are dropped; the third stays and takes
    // "name" because its local name is empty. One odd name does not cost the user the whole year.
    ASSERT_EQ(days->size(), 1u);
    EXPECT_EQ(days->front().primary_name, "Kept");
}

TEST_F(YearDaysTest, WithThePublicServiceDownTheOtherSourcesAreServedButNotStored) {
    // A success status with an unreadable list is as much a failure as an error status.
    for (const Reply& down : {Reply{.status = 500}, Reply{.body = R"({"not": "a list"})"}}) {
        SCOPED_TRACE(down.status);
        reload();  // a fresh start: the failure of the year before was said already
        server_.on("GET", public_path(2025, "ID"), down);
        server_.on("GET", calendar_path(2025, "ID"), Reply{.body = kCalendar});
        logs_.clear();
        listen();
        auto partial = get_holidays_for_year(2025, "ID");
        EXPECT_EQ(said(), std::vector<std::string>{"Main API failed. Displaying available data from other sources."});
        // The calendar's three days: 29 February, 1 March and 17 August, where "Flag Day" now
        // stands as the main entry.
        EXPECT_EQ(partial->size(), 3u);
        // A partial year is handed out but not stored as a complete one, since later calls would
        // then go without the public holidays for good.
        EXPECT_TRUE(merged_cache_snapshot().empty());
        EXPECT_TRUE(logs_.contains("Nager fetch failed and no full cache available. Returning partial data for (2025, 'ID', 'en')."));

        // Forced, the same is silent.
        listen();
        get_holidays_for_year(2025, "ID", true);
        EXPECT_TRUE(said().empty());
    }
}

TEST_F(YearDaysTest, WithNothingAnywhereAnEmptyYearIsRecordedAndAskedForAgainNextTime) {
    server_.otherwise(Reply{.status = 503});
    listen();
    EXPECT_TRUE(get_holidays_for_year(2025, "ID")->empty());
    // The calendar's failure is spoken before the sentence about the whole year, so the order of
    // the two is part of the check.
    EXPECT_EQ(said(), (std::vector<std::string>{"Custom event data for country ID is unavailable and not in cache.",
                                                "Event data could not be fetched and is not available in the cache."}));
    auto cached = merged_cache_snapshot();
    ASSERT_EQ(cached.size(), 1u);
    // The empty year is held in memory, but nothing goes to disk, so a restart does not begin with
    // a year that was never fetched.
    EXPECT_TRUE(cached[0].second->empty());
    EXPECT_FALSE(std::filesystem::exists(cache_file()));
    EXPECT_TRUE(logs_.contains("All data sources and caches failed for (2025, 'ID', 'en'). Returning empty list."));

    server_.clear_requests();
    serve_all();
    // With the interval at zero the recorded failure is due again at once; otherwise the next call
    // would return the empty year without asking.
    set_retry_interval(std::chrono::milliseconds(0));
    EXPECT_EQ(get_holidays_for_year(2025, "ID")->size(), 4u);
    EXPECT_EQ(server_.request_count(), 2u);
    set_retry_interval(std::chrono::minutes(5));
}

TEST_F(YearDaysTest, OfflineAFailedYearIsKeptAndItsFailureSaidOnce) {
    const struct {
        const char* what;
        Reply calendar;
        std::string sentence;
    } cases[] = {
        {"nothing anywhere", Reply{.status = 503}, "Event data could not be fetched and is not available in the cache."},
        {"only the event calendar", Reply{.body = kCalendar}, "Main API failed. Displaying available data from other sources."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The round before ended with a successful year on disk. It has to be removed before the
        // reload, or this case would start with a stored year and no failure to speak of.
        std::filesystem::remove(cache_file());
        reload();
        server_.on("GET", public_path(2025, "ID"), Reply{.status = 503});
        server_.on("GET", calendar_path(2025, "ID"), c.calendar);
        server_.clear_requests();
        listen();
        auto first = get_holidays_for_year(2025, "ID");
        // The contents are compared, not the handles, so a repeated call may return another list
        // as long as it holds the same days.
        for (int move = 0; move < 5; ++move) EXPECT_EQ(*get_holidays_for_year(2025, "ID"), *first);
        EXPECT_EQ(times_said(c.sentence), 1);
        // One request to each service for six calls. Without the interval, every move through the
        // calendar while offline would wait for both services again.
        EXPECT_EQ(server_.request_count(), 2u) << "within the retry interval nothing is asked again";

        // After the interval the services are asked again; a second failure is not said again.
        set_retry_interval(std::chrono::milliseconds(0));
        get_holidays_for_year(2025, "ID");
        EXPECT_GT(server_.request_count(), 2u);
        EXPECT_EQ(times_said(c.sentence), 1);

        // Once a fetch succeeds, a later failure is news again.
        serve_all();
        // The success does two things: it stores the four days, and it clears the memory of the
        // failure, so the next one is spoken again.
        EXPECT_EQ(get_holidays_for_year(2025, "ID")->size(), 4u);
        set_retry_interval(std::chrono::minutes(5));
        listen();
        // A year not asked for before, so no stored list can stand in and the failure comes up
        // afresh. The two calls that follow must produce a single sentence.
        server_.on("GET", public_path(2026, "ID"), Reply{.status = 503});
        server_.on("GET", calendar_path(2026, "ID"), c.calendar);
        get_holidays_for_year(2026, "ID");
        get_holidays_for_year(2026, "ID");
        EXPECT_EQ(times_said(c.sentence), 1) << "another year is said once too";
    }
}

TEST_F(YearDaysTest, AFailedRefreshIsSilentAndLeavesTheSentenceForTheUser) {
    server_.otherwise(Reply{.status = 503});
    listen();
    get_holidays_for_year(2025, "ID", true);  // the start-up pre-cache
    EXPECT_TRUE(said().empty());
    // The silent failure must not count as already said, or the user's own request would return an
    // empty year without an explanation.
    get_holidays_for_year(2025, "ID");
    // The last sentence is compared because one about the calendar may come before it.
    EXPECT_EQ(said().back(), "Event data could not be fetched and is not available in the cache.");
}

TEST_F(YearDaysTest, AnEmptyPublicListIsACompleteYear) {
    server_.on("GET", public_path(2025, "ID"), Reply{.body = "[]"});
    server_.on("GET", calendar_path(2025, "ID"), Reply{.body = kCalendar});
    auto days = get_holidays_for_year(2025, "ID");
    EXPECT_EQ(days->size(), 3u);
    // Being stored is what sets this year apart from a partial one: the service answered, and with
    // no earlier year to contradict it the empty list is believed.
    EXPECT_EQ(merged_cache_snapshot().at(0).second, days);
}

TEST_F(YearDaysTest, TheTwentyFirstYearEvictsTheFirstAndARefreshKeepsItsPlace) {
    for (int y = 2000; y <= 2020; ++y)
        server_.on("GET", public_path(y, "ID"),
                   Reply{.body = R"([{"date": ")" + std::to_string(y) + R"(-01-01", "name": "N"}])"});
    // Answers the calendar requests of all these years with an empty list, so each year holds its
    // single public holiday.
    server_.otherwise(Reply{.body = "[]"});
    // Fills the cache to its limit of 20 with the years 2000 to 2019, leaving 2020 as the one too
    // many.
    for (int y = 2000; y < 2020; ++y) get_holidays_for_year(y, "ID");
    ASSERT_EQ(merged_cache_snapshot().size(), 20u);

    get_holidays_for_year(2005, "ID", true);  // present: nothing goes, and it keeps its place
    auto cached = merged_cache_snapshot();
    ASSERT_EQ(cached.size(), 20u);
    // Entries stand in order of insertion, so 2005 is at index 5, and the refresh did not move it
    // to the end.
    EXPECT_EQ(std::get<0>(cached[5].first), 2005);

    get_holidays_for_year(2020, "ID");
    cached = merged_cache_snapshot();
    ASSERT_EQ(cached.size(), 20u);
    // Eviction goes by first insertion and not by last use: 2000 leaves, 2001 becomes the first
    // and 2020 is appended.
    EXPECT_EQ(std::get<0>(cached.front().first), 2001);
    EXPECT_EQ(std::get<0>(cached.back().first), 2020);
}

TEST_F(YearDaysTest, ConcurrentCallersAllGetAYearAndTheFileStaysReadable) {
    serve_all();
    std::vector<std::thread> threads;
    // Every thread forces a refresh, so all six fetch, merge and save at overlapping times instead
    // of five being served from memory.
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([] { EXPECT_EQ(get_holidays_for_year(2025, "ID", true)->size(), 4u); });
    for (auto& t : threads) t.join();
    // Starting afresh brings the year back from the file, so a file garbled by overlapping saves
    // would show in the next check.
    reload();
    EXPECT_EQ(merged_cache_snapshot().at(0).second->size(), 4u);
}

// ---- date look-up ----------------------------------------------------------------------------------

std::chrono::year_month_day ymd(int y, unsigned m, unsigned d) {
    // Nothing here rejects an impossible date, so callers must pass real days.
    return std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d};
}

TEST(DateLookUp, ResolvesEachKindOfDay) {
    // Collisions differ in name, free flag and source alone, as these are what the resolution is
    // tested on.
    auto c = [](const char* name, bool free, const char* source) { return collided(name, "T", free, "", source); };
    // The entries stand in the order of their days, from 1 January, because the loop below finds
    // the expected name by position. The entry without a date comes last so as not to shift the
    // others, and it must not match any day.
    DayList list = {
        {"2025-01-01", "A", "Public", true, "nager", "", {}},
        {"2025-01-02", "B", "Public", true, "nager", "", {c("P", false, "personal"), c("Q", true, "custom")}},
        {"2025-01-03", "C", "Public", true, "nager", "", {c("Second", true, "nager")}},
        {"2025-01-04", "D", "Info", true, "custom", "h", {c("Off", true, "personal")}},
        {"2025-01-05", "E", "Personal", false, "personal", std::nullopt, {}},
        {"2025-01-06", "F", "X", false, "elsewhere", "", {}},
        {"", "no date", "X", true, "nager", "", {}},
    };
    struct Case {
        unsigned day;
        const char* resolution;
        bool red;
        Text colliding_name;
        std::optional<bool> informational;
        size_t collided;
    };
    // On a public holiday the first collision supplies the colliding name: "P" is not a free day,
    // so it is informational, while "Second" is free and is not, even though it comes from the
    // public service itself. On a custom or personal day a collision is counted but not named. An
    // unknown source still gives a result, with an empty resolution.
    const Case cases[] = {
        {1, "nager_only", true, std::nullopt, std::nullopt, 0},
        {2, "nager_with_custom_collision", true, "P", true, 2},
        {3, "nager_with_custom_collision", true, "Second", false, 1},
        {4, "custom_red_day", true, std::nullopt, std::nullopt, 1},
        {5, "custom_informational", false, std::nullopt, std::nullopt, 0},
        {6, "", false, std::nullopt, std::nullopt, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.day);
        auto r = check_date_is_holiday(ymd(2025, 1, k.day), list);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->resolution_type, k.resolution);
        EXPECT_EQ(r->is_red_day, k.red);
        EXPECT_EQ(r->colliding_name, k.colliding_name);
        EXPECT_EQ(r->colliding_is_informational, k.informational);
        // The colliding type is present exactly when the colliding name is, so callers may test
        // either one.
        EXPECT_EQ(r->colliding_type.has_value(), k.colliding_name.has_value());
        EXPECT_EQ(r->all_collided_events.size(), k.collided);
        EXPECT_EQ(r->name, list[k.day - 1].primary_name);
    }
    EXPECT_EQ(check_date_is_holiday(ymd(2025, 1, 4), list)->history, "h");
    // A day with no entry, the same day in another year, an empty list and a default YearDays with
    // no list behind it must all give no result instead of a failure.
    EXPECT_FALSE(check_date_is_holiday(ymd(2025, 1, 7), list));
    EXPECT_FALSE(check_date_is_holiday(ymd(2026, 1, 1), list));
    EXPECT_FALSE(check_date_is_holiday(ymd(2025, 1, 1), DayList{}));
    EXPECT_FALSE(check_date_is_holiday(ymd(2025, 1, 1), holidays::YearDays{}));
}

TEST_F(YearDaysTest, DistinctTypesAreListedOnceInCharacterCodeOrder) {
    server_.on("GET", public_path(2025, "ID"),
               Reply{.body = R"([{"date": "2025-01-01", "name": "A", "types": ["beta"]},
                                 {"date": "2025-01-01", "name": "B", "types": ["Zeta"]},
                                 {"date": "2025-02-01", "name": "C", "types": ["Zeta"]}])"});
    server_.on("GET", calendar_path(2025, "ID"),
               Reply{.body = R"([{"event_name": "x", "event_type": "", "event_recurring_date": "03-01"},
                                 {"event_name": "y", "event_recurring_date": "03-02"},
                                 {"event_name": "z", "event_type": "Alpha", "event_recurring_date": "01-01"}])"});
    // Types are gathered from collisions too: "Alpha" appears just as a collision on 1 January.
    // The empty type and the absent one add nothing. Sorting by character code puts capitals
    // first, so "Zeta" precedes "beta".
    EXPECT_EQ(get_distinct_event_types_for_year(2025, "ID"), (std::vector<std::string>{"Alpha", "Zeta", "beta"}));

    // No reply is set up for 2030, so both services fail there, and the result must be an empty
    // list.
    server_.otherwise(Reply{.status = 500});
    EXPECT_TRUE(get_distinct_event_types_for_year(2030, "ID").empty());
}

}  // namespace
