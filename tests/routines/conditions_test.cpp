// The time, weekday, interval and calendar-event conditions, the calendar days they read, and
// the type tables.
#include <condition_variable>
#include <cstdlib>
#include <set>
#include <thread>

#include "common/installation.h"
#include "routines/conditions.h"
#include "routines/registries.h"
#include "routines_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace orvane;
using namespace orvane::testing;
using nlohmann::ordered_json;

namespace {

using ConditionsTest = RoutinesTest;

// Three neighbouring days, so that a window opened on Monday night can be followed into Tuesday
// morning and, with Wednesday, into the night after that.
constexpr year_month_day kWednesday{year(2024), May, day(15)};
constexpr year_month_day kMonday{year(2024), May, day(13)};
constexpr year_month_day kTuesday{year(2024), May, day(14)};

// Builds the context a checker reads from one local time. The steady clock defaults to 1000 hours,
// well above zero, so that a last run can lie before it. The validity pointer is not set here; a
// test that wants it fills it in afterwards.
routines::ConditionContext when(LocalTime t, std::optional<routines::RunMoment> last_run = std::nullopt,
                                SteadyTime steady = SteadyTime(hours(1000))) {
    routines::ConditionContext ctx;
    ctx.local_now = t;
    ctx.steady_now = steady;
    // The wall clock takes the same tick count as the local time, with no zone offset between
    // them. A last run must be built from local time in the same way, as RunEvery does, or the
    // elapsed time would be off by the zone.
    ctx.wall_now = routines::WallTime(t.time_since_epoch());
    ctx.last_run = last_run;
    return ctx;
}

// Equality covers the whole minute: 08:30:59 and a fraction still equals 08:30, while 08:31:00
// does not. After is strict below the second: 08:30:00 sharp fails, but a fraction later holds. An
// unknown comparison is false without a warning, whereas a missing or unreadable value, or a
// missing comparison, is false with one.
TEST_F(ConditionsTest, TimeOfDay) {
    struct Case {
        const char* params;
        LocalTime now;
        bool holds;
        // Left out in most rows, so a row that says nothing also demands that no warning is
        // written.
        bool warns = false;
    } cases[] = {
        {R"({"value": "08:30", "comparison": "equal_to"})", at(kWednesday, 8, 30), true},
        {R"({"value": "08:30", "comparison": "equal_to"})", at(kWednesday, 8, 30, 59, 999), true},
        {R"({"value": "08:30", "comparison": "equal_to"})", at(kWednesday, 8, 29, 59), false},
        {R"({"value": "08:30", "comparison": "equal_to"})", at(kWednesday, 8, 31), false},
        {R"({"value": "08:30", "comparison": "after"})", at(kWednesday, 8, 30), false},
        {R"({"value": "08:30", "comparison": "after"})", at(kWednesday, 8, 30, 0, 500), true},
        {R"({"value": "08:30", "comparison": "after"})", at(kWednesday, 23, 59, 59), true},
        // Nothing spans midnight: "after" ends and "before" begins at 00:00.
        {R"({"value": "08:30", "comparison": "after"})", at(kTuesday, 0, 0), false},
        {R"({"value": "08:30", "comparison": "before"})", at(kTuesday, 0, 0), true},
        {R"({"value": "08:30", "comparison": "before"})", at(kTuesday, 8, 30), false},
        {R"({"value": "00:00", "comparison": "before"})", at(kTuesday, 0, 0), false},
        {R"({"value": "23:59", "comparison": "after"})", at(kTuesday, 23, 59, 0, 1), true},
        {R"({"value": "23:59", "comparison": "after"})", at(kTuesday, 23, 58, 59), false},
        {R"({"value": "8:5", "comparison": "equal_to"})", at(kWednesday, 8, 5, 30), true},
        {R"({"value": "08:30", "comparison": "around"})", at(kWednesday, 8, 30), false},
        {R"({"value": "24:00", "comparison": "before"})", at(kWednesday, 8, 30), false, true},
        {R"({"value": "08:30:15", "comparison": "before"})", at(kWednesday, 8, 0), false, true},
        {R"({"value": " 08:30", "comparison": "before"})", at(kWednesday, 8, 0), false, true},
        {R"({"value": "08:60", "comparison": "before"})", at(kWednesday, 8, 0), false, true},
        {R"({"value": "08:30"})", at(kWednesday, 8, 30), false, true},
        {R"({"comparison": "equal_to"})", at(kWednesday, 8, 30), false, true},
        {R"({"value": 830, "comparison": "equal_to"})", at(kWednesday, 8, 30), false, true},
    };
    for (const auto& c : cases) {
        // The count below is exact, so warnings of earlier rows must be gone first.
        logs.clear();
        EXPECT_EQ(routines::check_time(ordered_json::parse(c.params), when(c.now)), c.holds) << c.params;
        EXPECT_EQ(logs.count("WARNING - routines - Invalid time condition params: "), c.warns ? 1u : 0u) << c.params;
    }
}

// A day's window includes the instant of its end: 17:00:00 holds and 17:00:30 does not. With
// custom times switched on but none given, the day runs from 00:00 to 23:59, so 23:59:30 is
// already outside it. Days that are missing, empty or not enabled are false without a warning.
TEST_F(ConditionsTest, DayOfWeek) {
    const std::string window = R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "08:00", "end": "17:00"}}})";
    // The same window written with seconds must give the same answers, although the time-of-day
    // condition refuses a value with seconds.
    const std::string with_seconds =
        R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "08:00:00", "end": "17:00:00"}}})";
    // Belongs to Monday as one stretch from Monday 22:00 to Tuesday 17:00. Monday 03:30 is outside
    // it, because that morning belongs to Sunday's night and Sunday is not enabled.
    const std::string overnight =
        R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "22:00", "end": "17:00"}}})";
    const std::string night =
        R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "22:00", "end": "06:00"}}})";
    // Tuesday is reached from two sides: 03:30 holds through Monday's window and 23:00 through
    // Tuesday's own, while noon lies in neither.
    const std::string monday_and_tuesday_nights =
        R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "22:00", "end": "06:00"},
                     "Tuesday": {"enabled": true, "use_custom_time": true, "start": "22:00", "end": "06:00"}}})";
    // Tuesday has no custom times and so ends at midnight. Wednesday 03:00 must be false, since a
    // whole day, unlike a night window, leaves nothing over for the next morning.
    const std::string monday_and_whole_tuesday =
        R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "22:00", "end": "06:00"},
                     "Tuesday": {"enabled": true}}})";
    // On Tuesday the checker also has to look back at Monday's entry. Its unreadable start must
    // neither raise a warning then nor spoil the answer that Tuesday's own entry gives.
    const std::string faulty_monday =
        R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "25:00"},
                     "Tuesday": {"enabled": true}}})";
    struct Case {
        std::string params;
        LocalTime now;
        bool holds;
        bool warns = false;
    } cases[] = {
        {R"({"days": {"Monday": {"enabled": true}}})", at(kMonday, 0, 0), true},
        {R"({"days": {"Monday": {"enabled": true}}})", at(kMonday, 23, 59, 59, 999), true},
        {R"({"days": {"Monday": {"enabled": true}}})", at(kTuesday, 0, 0), false},
        {R"({"days": {"Monday": {"enabled": false, "use_custom_time": false}}})", at(kMonday, 12), false},
        {R"({"days": {"Monday": {"use_custom_time": true}}})", at(kMonday, 12), false},
        {R"({"days": {"Monday": {}}})", at(kMonday, 12), false},
        {R"({})", at(kMonday, 12), false},
        {R"({"days": {}})", at(kMonday, 12), false},
        {R"({"days": {"Tuesday": {"enabled": true}}})", at(kMonday, 12), false},
        {R"({"days": {"Monday": {"enabled": true, "use_custom_time": true}}})", at(kMonday, 0, 0), true},
        {R"({"days": {"Monday": {"enabled": true, "use_custom_time": true}}})", at(kMonday, 23, 59), true},
        {R"({"days": {"Monday": {"enabled": true, "use_custom_time": true}}})", at(kMonday, 23, 59, 30), false},
        {window, at(kMonday, 7, 59, 59), false},
        {window, at(kMonday, 8, 0), true},
        {window, at(kMonday, 16, 59, 59), true},
        {window, at(kMonday, 17, 0), true},
        {window, at(kMonday, 17, 0, 30), false},
        {with_seconds, at(kMonday, 7, 59, 59), false},
        {with_seconds, at(kMonday, 8, 0), true},
        {with_seconds, at(kMonday, 17, 0, 30), false},
        // A start after the end: the chosen day's night, into the next morning.
        {overnight, at(kMonday, 21, 59, 59), false},
        {overnight, at(kMonday, 22), true},
        {overnight, at(kMonday, 23, 30), true},
        {overnight, at(kMonday, 23, 59, 59), true},
        {overnight, at(kMonday, 3, 30), false},  // Sunday night's, not Monday's
        {overnight, at(kMonday, 17), false},
        {overnight, at(kTuesday, 0, 0), true},
        {overnight, at(kTuesday, 3, 30), true},
        {overnight, at(kTuesday, 17), true},
        {overnight, at(kTuesday, 17, 0, 30), false},
        {overnight, at(kTuesday, 22), false},
        {night, at(kMonday, 23, 30), true},
        {night, at(kTuesday, 3, 30), true},
        {night, at(kMonday, 3, 30), false},
        {night, at(kTuesday, 6), true},
        {night, at(kTuesday, 6, 0, 30), false},
        {monday_and_tuesday_nights, at(kTuesday, 3, 30), true},
        {monday_and_tuesday_nights, at(kTuesday, 12), false},
        {monday_and_tuesday_nights, at(kTuesday, 23), true},
        {monday_and_whole_tuesday, at(kTuesday, 12), true},
        {monday_and_whole_tuesday, at(kWednesday, 3), false},
        // A faulty day is told on its own day; the next morning it only adds nothing.
        {faulty_monday, at(kMonday, 12), false, true},
        {faulty_monday, at(kTuesday, 3), true},
        {R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "start": "25:00"}}})", at(kMonday, 12), false, true},
        {R"({"days": {"Monday": {"enabled": true, "use_custom_time": true, "end": 17}}})", at(kMonday, 12), false, true},
        {R"({"days": {"Monday": "yes"}})", at(kMonday, 12), false, true},
        {R"({"days": ["Monday"]})", at(kMonday, 12), false, true},
    };
    for (const auto& c : cases) {
        logs.clear();
        EXPECT_EQ(routines::check_day_of_week(ordered_json::parse(c.params), when(c.now)), c.holds) << c.params;
        // Exactly one warning is expected for a faulty row, so reporting the same fault for both
        // the day itself and the look back at the day before would fail.
        EXPECT_EQ(logs.count("WARNING - routines - Invalid day of week condition params: "), c.warns ? 1u : 0u)
            << c.params;
    }
    // The morning's answer holds until the window closes, the evening's until midnight.
    for (const auto& [now, until] : {std::pair{at(kTuesday, 3, 30), at(kTuesday, 6) + microseconds(1)},
                                     std::pair{at(kMonday, 23, 30), at(kTuesday, 0, 0)},
                                     std::pair{at(kMonday, 12), at(kMonday, 22)}}) {
        // The checker writes through a pointer in the context, so the object has to outlive the
        // call. A fresh one for each moment keeps an earlier answer from passing for a new one.
        routines::Validity validity;
        auto ctx = when(now);
        ctx.validity = &validity;
        routines::check_day_of_week(ordered_json::parse(night), ctx);
        // Because the end is included, the night still holds at 06:00:00 sharp and the first
        // moment it can change is one microsecond later. Monday 23:30 is good only until midnight,
        // where Tuesday's evaluation takes over, and Monday noon is good until the window opens at
        // 22:00.
        EXPECT_EQ(validity.local_until, until);
    }
    // The weekday is the English key, whatever the time locale says.
    EXPECT_TRUE(routines::check_day_of_week(ordered_json::parse(R"({"days": {"Wednesday": {"enabled": true}}})"),
                                            when(at(kWednesday, 9))));
}

// An interval is due as soon as either clock has counted it, provided the time of day lies in the
// window. Without parameters the interval is 60 minutes and the window closes at 23:59, which is
// why empty parameters fail at 23:59 even with no last run. Units other than minutes and hours,
// and an interval of zero, are false without a warning.
TEST_F(ConditionsTest, RunEvery) {
    const SteadyTime now{hours(1000)};
    struct Case {
        const char* params;
        LocalTime wall;
        std::optional<microseconds> ago;  // the last run, by both clocks
        bool holds;
        bool warns = false;
        // When absent, both clocks agree on the age of the last run. A negative value puts the
        // last run in the wall clock's future, as happens when the clock is set back: minus one
        // hour means it is stamped an hour ahead of now.
        std::optional<microseconds> wall_ago;  // by the wall clock, when it was set meanwhile
    } cases[] = {
        {R"({"interval_value": 10, "interval_unit": "minutes"})", at(kMonday, 12), std::nullopt, true},
        {R"({"interval_value": 10, "interval_unit": "minutes"})", at(kMonday, 12), seconds(599), false},
        {R"({"interval_value": 10, "interval_unit": "minutes"})", at(kMonday, 12), seconds(600), true},
        {R"({})", at(kMonday, 12), minutes(59), false},
        {R"({})", at(kMonday, 12), minutes(60), true},
        {R"({"interval_value": "2", "interval_unit": "hours"})", at(kMonday, 12), hours(2), true},
        // The wall clock set forward (or a suspend the steady clock did not count): due at once.
        {R"({"interval_value": 2, "interval_unit": "hours"})", at(kMonday, 12), seconds(10), true, false, hours(2)},
        {R"({"interval_value": 10, "interval_unit": "minutes"})", at(kMonday, 12), seconds(10), false, false,
         seconds(599)},
        // Set back: the time elapsed still counts, nothing waits for the clock to catch up.
        {R"({"interval_value": 10, "interval_unit": "minutes"})", at(kMonday, 12), seconds(600), true, false,
         -hours(1)},
        {R"({"interval_value": 10, "interval_unit": "minutes"})", at(kMonday, 12), seconds(599), false, false,
         -hours(1)},
        {R"({"interval_value": 1, "interval_unit": "days"})", at(kMonday, 12), std::nullopt, false},
        {R"({"interval_value": 30, "interval_unit": "seconds"})", at(kMonday, 12), std::nullopt, false},
        {R"({"interval_value": 0, "interval_unit": "minutes"})", at(kMonday, 12), std::nullopt, false},
        // The window: its end excluded; a start after the end wraps past midnight.
        {R"({"start_time": "09:00", "end_time": "17:00"})", at(kMonday, 8, 59, 59), std::nullopt, false},
        {R"({"start_time": "09:00", "end_time": "17:00"})", at(kMonday, 9), std::nullopt, true},
        {R"({"start_time": "09:00", "end_time": "17:00"})", at(kMonday, 16, 59, 59), std::nullopt, true},
        {R"({"start_time": "09:00", "end_time": "17:00"})", at(kMonday, 17), std::nullopt, false},
        {R"({})", at(kMonday, 23, 59), std::nullopt, false},
        {R"({"start_time": "22:00", "end_time": "06:00"})", at(kMonday, 21, 59, 59), std::nullopt, false},
        {R"({"start_time": "22:00", "end_time": "06:00"})", at(kMonday, 22), std::nullopt, true},
        {R"({"start_time": "22:00", "end_time": "06:00"})", at(kMonday, 23), std::nullopt, true},
        {R"({"start_time": "22:00", "end_time": "06:00"})", at(kMonday, 0), std::nullopt, true},
        {R"({"start_time": "22:00", "end_time": "06:00"})", at(kMonday, 5, 59, 59), std::nullopt, true},
        {R"({"start_time": "22:00", "end_time": "06:00"})", at(kMonday, 6), std::nullopt, false},
        {R"({"start_time": "22:00", "end_time": "06:00", "interval_value": 10, "interval_unit": "minutes"})",
         at(kMonday, 23), seconds(599), false},
        {R"({"use_time_range": false})", at(kMonday, 23, 59, 30), std::nullopt, true},
        {R"({"interval_value": "abc"})", at(kMonday, 12), std::nullopt, false, true},
        {R"({"start_time": "9"})", at(kMonday, 12), std::nullopt, false, true},
    };
    for (const auto& c : cases) {
        logs.clear();
        // Stays empty when the row gives no age, which stands for a condition that has not run
        // yet; then only the unit, the interval's value and the window decide.
        std::optional<routines::RunMoment> last;
        // The wall time uses its own age if there is one, the steady time uses the common age. For
        // ten seconds on the steady clock and two hours on the wall clock, the stamps differ by
        // almost two hours, and a two-hour interval is due through the wall clock alone.
        if (c.ago)
            last = routines::RunMoment{routines::WallTime((c.wall - c.wall_ago.value_or(*c.ago)).time_since_epoch()),
                                       now - *c.ago};
        EXPECT_EQ(routines::check_run_every(ordered_json::parse(c.params), when(c.wall, last, now)), c.holds)
            << c.params;
        EXPECT_EQ(logs.count("WARNING - routines - Invalid 'run every' condition params: "), c.warns ? 1u : 0u)
            << c.params;
    }
}

// Calendar days from memory, as the condition reads them; records the years it was asked for.
class FakeCalendarDays : public routines::CalendarDays {
public:
    // The request is noted before the lookup, so a year that is not there is recorded too. A null
    // result means the year is not at hand, which the condition must bear without waiting. The
    // country code is recorded but does not choose the days.
    holidays::YearDays year_days(int year, const std::string& country_code) override {
        asked.emplace_back(year, country_code);
        auto it = years.find(year);
        return it == years.end() ? nullptr : it->second;
    }
    std::map<int, holidays::YearDays> years;
    // In the order of the calls; the test empties it before each row to see what a single check
    // asked for.
    std::vector<std::pair<int, std::string>> asked;
};

// Fills only the fields the tests look at and leaves the rest at their defaults. Events that fall
// on the same date go in as collided events of the primary one, not as a second entry.
holidays::DayEventEntry entry(const std::string& date, const std::string& name, const std::string& type,
                            std::vector<holidays::CollidedEvent> collided = {}) {
    holidays::DayEventEntry e;
    e.date = date;
    e.primary_name = name;
    e.primary_type = type;
    e.primary_source = "custom";
    e.collided_events = std::move(collided);
    return e;
}

TEST_F(ConditionsTest, CalendarEvents) {
    // Shared between the environment and the test, so the test can still read the recorded
    // requests after handing it over.
    auto fake = std::make_shared<FakeCalendarDays>();
    holidays::CollidedEvent birthday;
    birthday.name = "Mom's Birthday";
    birthday.type = "Personal";
    fake->years[2024] = std::make_shared<const holidays::DayList>(holidays::DayList{
        entry("2024-02-29", "Leap Day", "Observance"),
        entry("2024-05-15", "Vesak Day", "Public Holiday", {birthday}),
        entry("2024-05-29", "Two Weeks Later", "Custom"),
    });
    fake->years[2025] = std::make_shared<const holidays::DayList>(holidays::DayList{entry("2025-01-01", "New Year", "Public Holiday")});
    routines::set_environment({.calendar_days = fake});
    config::current_country_code = std::string("PH");

    // The day looked up is today minus the offset, so a negative offset fires ahead of the event:
    // minus one day on 31 December 2024 looks at 1 January 2025 and must ask for 2025. Months
    // clamp to the last day, so 31 March minus one month becomes 29 February. A number is cut to
    // whole days, 14.9 to 14, which leads from 29 May to 15 May. With an unknown unit the offset
    // does not count at all, so today's event is found.
    struct Case {
        const char* params;
        year_month_day today;
        bool holds;
        int year_asked;
    } cases[] = {
        {R"({})", kWednesday, true, 2024},
        {R"({})", year_month_day{year(2024), May, day(16)}, false, 2024},
        {R"({"name_filter": "  BIRTHDAY "})", kWednesday, true, 2024},
        {R"({"type_filter": "personal"})", kWednesday, true, 2024},
        {R"({"type_filter": " Public Holiday "})", kWednesday, true, 2024},
        {R"({"type_filter": "Person"})", kWednesday, false, 2024},
        {R"({"name_filter": "vesak", "type_filter": "personal"})", kWednesday, false, 2024},
        {R"({"trigger_offset": -1, "trigger_unit": "days"})", year_month_day{year(2024), December, day(31)}, true, 2025},
        {R"({"trigger_offset": 1, "trigger_unit": "months"})", year_month_day{year(2024), March, day(31)}, true, 2024},
        {R"({"trigger_offset": -1, "trigger_unit": "months"})", year_month_day{year(2024), January, day(31)}, true, 2024},
        {R"({"trigger_offset": "-2", "trigger_unit": "weeks"})", kWednesday, true, 2024},
        {R"({"trigger_offset": 14.9})", year_month_day{year(2024), May, day(29)}, true, 2024},
        {R"({"trigger_offset": 3, "trigger_unit": "years"})", kWednesday, true, 2024},
        {R"({"trigger_offset": 1, "trigger_unit": "Days"})", kWednesday, true, 2024},
    };
    // Filters are trimmed and ignore case, and they also see collided events. A name matches by
    // fragment but a type only as a whole, so Person does not match Personal. Both filters must be
    // met by one and the same event: vesak with personal fails although each matches something on
    // that day.
    for (const auto& c : cases) {
        fake->asked.clear();
        EXPECT_EQ(routines::check_event_occurs(ordered_json::parse(c.params), when(at(c.today, 10))), c.holds)
            << c.params;
        // Fatal, because the next line reads the first element. It also pins that one check makes
        // a single request.
        ASSERT_EQ(fake->asked.size(), 1u) << c.params;
        EXPECT_EQ(fake->asked[0], std::make_pair(c.year_asked, std::string("PH"))) << c.params;
    }
    // The log was not cleared in the loop, so this covers all the rows above.
    EXPECT_FALSE(logs.contains("Error in check_event_occurs"));

    // A year not at hand: false, nothing waited for.
    EXPECT_FALSE(routines::check_event_occurs(ordered_json::object(), when(at(year_month_day{year(2026), May, day(1)}, 10))));
    // An offset given as text must be a whole number: 1.5 in quotes is an error although the bare
    // number 14.9 is accepted and cut. Each fault is caught inside the checker, logged once and
    // answered with false.
    for (const char* bad : {R"({"trigger_offset": "1.5"})", R"({"trigger_offset": "abc"})", R"({"name_filter": 5})"}) {
        logs.clear();
        EXPECT_FALSE(routines::check_event_occurs(ordered_json::parse(bad), when(at(kWednesday, 10)))) << bad;
        EXPECT_EQ(logs.count("ERROR - routines - Error in check_event_occurs: "), 1u) << bad;
    }
}

// A cache and a fetch the test controls, with a steady clock it moves.
struct FetchScript {
    // Guards the fields below, since a fetch runs on another thread. The tests set fields without
    // it only while no fetch is running.
    std::mutex mutex;
    // A held fetch sleeps on this, so whoever clears the hold must also notify.
    std::condition_variable cv;
    // Keyed by year alone; the country code plays no part. Only a successful fetch adds to it.
    std::map<int, holidays::YearDays> cache;
    int fetches = 0;
    bool succeed = false;
    holidays::YearDays partial;  // what a failed fetch still gives (personal events), if anything
    bool hold = false;  // a fetch waits while this is set
    std::set<std::thread::id> fetch_threads;
    // Moves only through advance, so waits of 30 or 60 seconds cost the test no real time.
    SteadyTime now{hours(1)};

    // Hands over three callbacks: the cache lookup, the slow fetch and the clock. They hold a bare
    // pointer to this script, so the script must outlive the source; the tests declare the script
    // first, which makes the source go first.
    std::shared_ptr<routines::CachedCalendarDays> source() {
        return routines::CachedCalendarDays::create(
            [this](int y, const std::string&) -> std::optional<holidays::YearDays> {
                std::lock_guard lock(mutex);
                auto it = cache.find(y);
                // No value means the cache knows nothing of the year, which is distinct from a
                // cached null list.
                if (it == cache.end()) return std::nullopt;
                return it->second;
            },
            [this](int y, const std::string&) -> holidays::YearDays {
                // A lock that the wait can release: while the fetch hangs, the test can still read
                // the count and the source can still look into the cache.
                std::unique_lock lock(mutex);
                // Counted before the wait, so the test can see that a fetch has begun while it is
                // still being held.
                ++fetches;
                fetch_threads.insert(std::this_thread::get_id());
                cv.wait(lock, [this] { return !hold; });
                // Null unless the test set a partial list. It is not put in the cache, so a later
                // lookup misses again and the source has to try once more.
                if (!succeed) return partial;
                cache[y] = std::make_shared<const holidays::DayList>(holidays::DayList{entry("2025-01-01", "New Year", "")});
                return cache[y];
            },
            [this] {
                std::lock_guard lock(mutex);
                return now;
            });
    }
    int count() {
        std::lock_guard lock(mutex);
        return fetches;
    }
    // Moving the clock starts nothing by itself; a retry that has become due begins with the next
    // call to year_days.
    void advance(seconds s) {
        std::lock_guard lock(mutex);
        now += s;
    }
};

TEST_F(ConditionsTest, MissingYearsAreFetchedInTheBackgroundWithBackOff) {
    FetchScript script;
    auto days = script.source();

    // A fetch that hangs never holds the caller, and is not started twice.
    script.hold = true;
    // The first call starts the fetch and returns at once with nothing; the second comes while the
    // fetch is pending and must not start another.
    EXPECT_EQ(days->year_days(2025, "ID"), nullptr);
    EXPECT_EQ(days->year_days(2025, "ID"), nullptr);
    // Gives the background thread up to 200 times 5 ms, one second, to enter the fetch. If it
    // never does, the count on the next line fails.
    for (int i = 0; i < 200 && script.count() == 0; ++i) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(script.count(), 1);
    {
        // The flag changes under the lock, so the waiting fetch cannot miss the change between
        // testing it and falling asleep.
        std::lock_guard lock(script.mutex);
        script.hold = false;
    }
    script.cv.notify_all();
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    EXPECT_FALSE(script.fetch_threads.count(std::this_thread::get_id()));

    // It failed: tried again after 30 s, then after 60 s more.
    EXPECT_EQ(days->year_days(2025, "ID"), nullptr);
    // One second short of the 30, so asking again must not fetch. Waiting for idle before counting
    // gives a fetch started too early the time to show up in the count.
    script.advance(seconds(29));
    EXPECT_EQ(days->year_days(2025, "ID"), nullptr);
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    EXPECT_EQ(script.count(), 1);
    // Completes the 30 seconds. The second fetch fails as well, which doubles the next wait to 60
    // seconds.
    script.advance(seconds(1));
    days->year_days(2025, "ID");
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    EXPECT_EQ(script.count(), 2);
    script.advance(seconds(59));
    days->year_days(2025, "ID");
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    EXPECT_EQ(script.count(), 2);
    EXPECT_TRUE(logs.contains("could not be fetched; retrying in 60 s."));

    script.succeed = true;
    script.advance(seconds(1));
    // The call that starts the successful fetch still returns null; only a later call, after the
    // fetch has ended, finds the year.
    EXPECT_EQ(days->year_days(2025, "ID"), nullptr);
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    EXPECT_EQ(script.count(), 3);
    auto found = days->year_days(2025, "ID");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->at(0).date, "2025-01-01");
    // The year now comes without a further fetch.
    EXPECT_EQ(script.count(), 3);
}

TEST_F(ConditionsTest, AYearWithoutItsPublicHolidaysServesItsOtherDays) {
    FetchScript script;
    // What a fetch yields when the holidays are missing: here one birthday.
    script.partial = std::make_shared<const holidays::DayList>(holidays::DayList{entry("2025-03-04", "Ann", "birthday")});
    auto days = script.source();
    EXPECT_EQ(days->year_days(2025, "ID"), nullptr);
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    auto served = days->year_days(2025, "ID");
    ASSERT_NE(served, nullptr);
    EXPECT_EQ(served->at(0).primary_name, "Ann");
    EXPECT_TRUE(logs.contains("came without the public holidays; using them and retrying in 30 s."));

    // Asked again after the wait; meanwhile, and while that fetch runs, the same days serve.
    script.hold = true;
    script.advance(seconds(30));
    // Compares the pointers, not the contents: the very same list is served. This call also starts
    // the retry, as the 30 seconds have just passed.
    EXPECT_EQ(days->year_days(2025, "ID"), served);
    // Waits until the second fetch has really begun, so that the next call is made while it is
    // running.
    for (int i = 0; i < 200 && script.count() < 2; ++i) std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(days->year_days(2025, "ID"), served);
    {
        // Both flags change under one lock. The held fetch reads the success flag only after it
        // wakes, so this same attempt succeeds.
        std::lock_guard lock(script.mutex);
        script.hold = false;
        script.succeed = true;
    }
    script.cv.notify_all();
    ASSERT_TRUE(days->wait_idle(seconds(5)));
    EXPECT_EQ(script.count(), 2);
    EXPECT_EQ(days->year_days(2025, "ID")->at(0).primary_name, "New Year") << "the complete year replaces them";
}

TEST(RoutineTypes, TablesInEditorOrderWithTheirLabels) {
    const auto& conditions = routines::CONDITION_META();
    const auto& actions = routines::ACTION_META();
    // Fatal, since the labels below are read by position. The positions pin the order in which the
    // editor shows the types.
    ASSERT_EQ(conditions.size(), 16u);
    ASSERT_EQ(actions.size(), 18u);
    EXPECT_EQ(conditions.front().label(), "Time of Day");
    EXPECT_EQ(conditions.back().label(), "User is Idle");
    EXPECT_EQ(actions.front().label(), "Enable/Disable Another Routine");
    EXPECT_EQ(actions[5].label(), "Control Volume");
    EXPECT_EQ(actions[14].label(), "Play Sound (.wav)");
    EXPECT_EQ(actions.back().label(), "Add Delay");
    // The lookup covers both tables, conditions and actions, and gives no value for an unknown
    // key.
    EXPECT_EQ(routines::type_label("lock_screen"), "Lock Screen");
    EXPECT_EQ(routines::type_label("user_idle"), "User is Idle");
    EXPECT_EQ(routines::type_label("no_such_type"), std::nullopt);

    // Every registered checker and runner is a type the editor offers, and no key twice.
    std::set<std::string> condition_keys, action_keys;
    for (const auto& m : conditions) condition_keys.insert(m.key);
    for (const auto& m : actions) action_keys.insert(m.key);
    // A set drops repeats, so sizes equal to those of the tables prove that no key occurs twice.
    EXPECT_EQ(condition_keys.size(), 16u);
    EXPECT_EQ(action_keys.size(), 18u);
    // Checked in one direction only: a registered key that the tables lack fails, while a type in
    // the table without a checker would pass here.
    for (const auto& [key, fn] : routines::CONDITION_CHECKERS().entries()) EXPECT_TRUE(condition_keys.count(key)) << key;
    for (const auto& [key, fn] : routines::ACTION_RUNNERS().entries()) EXPECT_TRUE(action_keys.count(key)) << key;

    EXPECT_EQ(routines::WEEKDAYS_EN.front(), "Monday");
    EXPECT_EQ(routines::WEEKDAYS_EN.back(), "Sunday");
    for (const char* params : {"{}", R"({"keys": "ctrl+alt+r"})"})
        EXPECT_FALSE(routines::check_global_hotkey(ordered_json::parse(params), routines::ConditionContext::now()));
}

TEST(RoutineTypes, LabelsAndWeekdaysFollowALanguageSwitch) {
    TempHome home;
    const fs::path program = home.root() / "program";
    const fs::path dir = program / "locales" / "id" / "LC_MESSAGES";
    fs::create_directories(dir);
    // Only two messages are translated, so the others show the fallback to English. The empty
    // first message is the catalogue's header and declares the character set.
    write_text(dir / "messages.po",
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"Lock Screen\"\nmsgstr \"Kunci Layar\"\n\nmsgid \"Monday\"\nmsgstr \"Senin\"\n");
    // Compiles the catalogue with the msgfmt tool, which must be installed. The quotes keep the
    // shell from splitting paths with spaces.
    const std::string cmd = "msgfmt -o '" + (dir / "messages.mo").string() + "' '" + (dir / "messages.po").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Set before the setup, so that the setup runs with the directory that holds the compiled
    // catalogue.
    paths::override_program_dir(program);
    config::setup();

    EXPECT_EQ(routines::get_translated_weekdays(),
              (std::vector<std::string>{"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"}));
    config::set_language("id");
    // The tables were already used in English above; a translated answer now shows that labels are
    // resolved at each call and not kept from the first one.
    EXPECT_EQ(routines::type_label("lock_screen"), "Kunci Layar");
    EXPECT_EQ(routines::type_label("delay"), "Add Delay");
    EXPECT_EQ(routines::get_translated_weekdays().front(), "Senin");
    EXPECT_EQ(routines::get_translated_weekdays().back(), "Sunday");

    config::set_language("en");
    EXPECT_EQ(routines::type_label("lock_screen"), "Lock Screen");
    // The program directory applies to the whole process, so it is put back and the setup
    // repeated, lest later tests look in this test's tree.
    paths::override_program_dir({});
    config::setup();
}

}  // namespace
