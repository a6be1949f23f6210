/*
 * Pins the spoken summaries word for word: reminders, the next day off, personal events, weather,
 * the period note, the whole snapshot and the localized time. Tests with a case table build fresh
 * Sources for each case at a fixed Berlin time, replace a loader and compare the complete text,
 * with nullopt where nothing is to be said. Spaces and full stops are therefore part of the
 * contract. The snapshot tests join the parts and fix their order and the hours at which day turns
 * to evening. The city and the user name are shared configuration, so a test that changes one sets
 * it back.
 */
#include <thread>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "summaries_support.h"

using namespace orvane;
using namespace orvane::summaries_test;
namespace sm = orvane::ui::summaries;
using Opt = std::optional<std::string>;

namespace {

// ---- reminders ------------------------------------------------------------------------------

TEST_F(SummariesTest, RemindersOfADate) {
    const Date mon = ymd(2026, 12, 14);  // a Monday
    struct Case {
        const char* what;
        std::vector<reminders::TaskRecord> tasks;
        Date target;
        system_clock::time_point now;
        Opt expected;
    };
    const auto noon = berlin_time(mon, 12);
    reminders::TaskRecord done = task("Done", "2026-12-15", "09:00:00");
    // The case for tomorrow counts this record among its three, so a completed status does not
    // take a task out of the summary.
    done["status"] = "completed";
    // A task without a time is not counted as still to come today: with Breakfast past as well,
    // the noon summary says that no reminders remain.
    reminders::TaskRecord no_time = task("No time", "2026-12-14", "");
    reminders::TaskRecord null_time = task("Null time", "2026-12-15", "");
    // With a null time the record still counts as due on its date and is named with nothing after
    // "at". The array next to it in that case is dropped, so the count stays at one.
    null_time["time"] = nullptr;
    // For today a task counts while its time is not before now: at exactly 12:00:00 the noon task
    // is still left, one microsecond later it is gone. For another date the time does not filter,
    // and the earliest task is named first whatever the store's order. Repeating tasks match by
    // weekday, day of month or month and day, so Gym is due on Tuesday 15 December 2026 although
    // its own date is in June 2027. One-time dates must match as text, so "2026-12-5" misses
    // "2026-12-05".
    std::vector<Case> cases = {
        {"nothing due", {task("Other day", "2026-12-20", "08:00:00")}, mon, noon, std::nullopt},
        {"today: two of three still to come",
         {task("Breakfast", "2026-12-14", "08:00:00"), task("Call", "2026-12-14", "19:00:00"),
          task("Lunch", "2026-12-14", "13:00:00")},
         mon, noon, "You have 2 reminders left today, starting with 'Lunch' at 01:00 PM."},
        {"today: all passed", {task("Breakfast", "2026-12-14", "08:00:00"), no_time}, mon, noon,
         "You have no more reminders scheduled for the rest of today."},
        {"today: the current second has begun", {task("Now", "2026-12-14", "12:00:00")}, mon,
         berlin_time(mon, 12, 0, 0, 1), "You have no more reminders scheduled for the rest of today."},
        {"today: exactly now still counts", {task("Now", "2026-12-14", "12:00:00")}, mon, noon,
         "You have one reminder left today: 'Now' at 12:00 PM."},
        {"tomorrow: every task whatever its time, empty time frame",
         {task("Late", "2026-12-15", "23:00:00"), task("Early", "2026-12-15", "06:30:00"), done}, plus(mon, 1), noon,
         "You have 3 reminders left , starting with 'Early' at 06:30 AM."},
        {"tomorrow: one", {task("Dentist", "2026-12-15", "09:05:00")}, plus(mon, 1), noon,
         "You have one reminder left : 'Dentist' at 09:05 AM."},
        {"weekly by English name, also before its own date",
         {task("Gym", "2027-06-01", "18:00:00", "weekly", {"Tuesday", "Friday"})}, plus(mon, 1), noon,
         "You have one reminder left : 'Gym' at 06:00 PM."},
        {"weekly on another day", {task("Gym", "2026-12-01", "18:00:00", "weekly", {"Friday"})}, plus(mon, 1), noon,
         std::nullopt},
        {"monthly on the 31st only", {task("Rent", "2026-01-31", "10:00:00", "monthly")}, ymd(2026, 12, 31), noon,
         "You have one reminder left : 'Rent' at 10:00 AM."},
        {"monthly not on the 30th", {task("Rent", "2026-01-31", "10:00:00", "monthly")}, ymd(2026, 11, 30), noon,
         std::nullopt},
        {"yearly 29 February in a leap year", {task("Leap", "2024-02-29", "10:00:00", "yearly")}, ymd(2028, 2, 29), noon,
         "You have one reminder left : 'Leap' at 10:00 AM."},
        {"yearly across the year end", {task("New Year", "2020-01-01", "00:00:00", "yearly")}, ymd(2027, 1, 1),
         berlin_time(ymd(2026, 12, 31), 20), "You have one reminder left : 'New Year' at 12:00 AM."},
        {"one-time date without leading zeros never matches", {task("Short", "2026-12-5", "10:00:00")},
         ymd(2026, 12, 5), noon, std::nullopt},
        {"same time: the first in the store's order", {task("B", "2026-12-15", "10:00:00"), task("A", "2026-12-15", "10:00:00")},
         plus(mon, 1), noon, "You have 2 reminders left , starting with 'B' at 10:00 AM."},
        {"a time that does not read: named with an empty time", {task("Odd", "2026-12-15", "8:00")}, plus(mon, 1), noon,
         "You have one reminder left : 'Odd' at ."},
        {"malformed records are passed over", {reminders::TaskRecord::array({1, 2}), null_time}, plus(mon, 1), noon,
         "You have one reminder left : 'Null time' at ."},
    };
    for (const auto& c : cases) {
        Sources s = empty_sources(c.now);
        // Capturing by reference is enough here, because the summary is asked for while this case
        // is still alive.
        s.load_tasks = [&] { return c.tasks; };
        EXPECT_EQ(sm::get_reminders_summary_for_date(s, c.target), c.expected) << c.what;
    }
}

// Repetition days are stored as English names. If the weekday were formatted in the active locale,
// 15 December 2026 would read "Selasa", would not equal "Tuesday", and the task would silently
// drop out.
TEST_F(SummariesTest, WeeklyTasksAreDueUnderAnotherTimeLocale) {
    ASSERT_TRUE(config::_set_system_locale("id"));
    // Proves that the Indonesian names are really in force. Without this the test could pass under
    // English names and show nothing.
    ASSERT_EQ(config::format_time("%A", sm::to_tm(ymd(2026, 12, 15))), "Selasa");
    Sources s = empty_sources(berlin_time(ymd(2026, 12, 14), 12));
    s.load_tasks = [] { return std::vector{task("Gym", "2026-12-01", "18:00:00", "weekly", {"Tuesday"})}; };
    EXPECT_TRUE(sm::get_reminders_summary_for_date(s, ymd(2026, 12, 15)).has_value());
}

// ---- next day off ---------------------------------------------------------------------------

TEST_F(SummariesTest, NextDayOff) {
    const Date today = ymd(2026, 12, 20);  // a Sunday
    struct Case {
        std::vector<std::pair<int, bool>> days;  // offset from today, red
        Opt expected;
    };
    // Today is never announced, and the search ends after 31 days. One day ahead is "tomorrow", 2
    // to 7 days name the weekday, 8 to 13 are "just over a week", and from 14 on the days are
    // divided by 7 and rounded down: 20 gives 2 weeks, 21 gives 3 and 31 gives 4. In the mixed
    // case the days at 1, 2 and 3 are not red, so the answer is the red one at 5, Friday 25
    // December.
    std::vector<Case> cases = {
        {{{0, true}}, std::nullopt},
        {{{1, true}}, "Also, get ready for a break! Tomorrow is Day+1."},
        {{{2, true}}, "The next holiday, Day+2, is coming up this Tuesday, in 2 days."},
        {{{7, true}}, "The next holiday, Day+7, is coming up this Sunday, in 7 days."},
        {{{8, true}}, "Looking ahead, the next public holiday is Day+8, in just over a week."},
        {{{12, true}}, "Looking ahead, the next public holiday is Day+12, in just over a week."},  // 1 January
        {{{13, true}}, "Looking ahead, the next public holiday is Day+13, in just over a week."},
        {{{14, true}}, "Looking ahead, the next public holiday is Day+14, in about 2 weeks."},
        {{{20, true}}, "Looking ahead, the next public holiday is Day+20, in about 2 weeks."},
        {{{21, true}}, "Looking ahead, the next public holiday is Day+21, in about 3 weeks."},
        {{{31, true}}, "Looking ahead, the next public holiday is Day+31, in about 4 weeks."},
        {{{32, true}}, std::nullopt},
        {{{1, false}, {2, false}, {3, false}, {5, true}, {6, true}},
         "The next holiday, Day+5, is coming up this Friday, in 5 days."},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Days are grouped by their own year, because the loader is asked for one year at a time.
        // Offset 12 lands on 1 January 2027 and is found only if that year is loaded too.
        std::map<int, holidays::DayList> years;
        for (auto [offset, red] : c.days) {
            Date d = plus(today, offset);
            years[static_cast<int>(d.year())].push_back(day_entry(d, "Day+" + std::to_string(offset), red));
        }
        // Counts the loads per year, so that a search going day by day cannot read the same year
        // again for each date without being noticed.
        std::map<int, int> loads;
        Sources s = empty_sources(berlin_time(today, 9));
        s.load_year = [&](int y) {
            ++loads[y];
            // A year without entries is created empty by the map lookup, so the summary receives a
            // valid empty list and not a null pointer.
            return std::make_shared<const holidays::DayList>(years[y]);
        };
        // The last offset labels a failure; -1 stands for the case without any days.
        EXPECT_EQ(sm::get_next_holiday_summary(s), c.expected) << (c.days.empty() ? -1 : c.days.back().first);
        // Only years that were asked for are in the map. The check allows a year to be left unread
        // but not to be read twice.
        for (auto [y, n] : loads) EXPECT_EQ(n, 1) << "year " << y << " is read once";
    }
}

// ---- personal events ------------------------------------------------------------------------

TEST_F(SummariesTest, UpcomingPersonalEvents) {
    using ojson = nlohmann::ordered_json;
    struct Case {
        const char* what;
        Date today;
        ojson events;
        // The number of days after today that are searched, the last one included. The cases use 7
        // for the day variant and 14 for the evening one.
        int days_ahead;
        Opt expected;
    };
    const Date dec20 = ymd(2026, 12, 20);
    auto ev = [](const char* name) { return ojson{{"name", name}, {"type", "Birthday"}}; };
    // The nearest date wins across both buckets, and on the same date a specific event goes before
    // a recurring one unless it is empty. With a reach of 7, 28 December lies 8 days off and is
    // not told, while a reach of 14 tells it. Recurring keys carry only month and day, so "01-02"
    // is found 13 days after 20 December, and "02-29" matches in 2028 but not in 2027. Buckets
    // that are not objects give no event and no error.
    std::vector<Case> cases = {
        {"today is not told", dec20, {{"specific", {{"2026-12-20", ev("Today")}}}}, 7, std::nullopt},
        {"recurring tomorrow", dec20, {{"recurring", {{"12-21", ev("Ann")}}}}, 7, "Also, a heads-up: 'Ann' is tomorrow."},
        {"seven days by day", dec20, {{"specific", {{"2026-12-27", ev("Party")}}}}, 7,
         "Also, a heads-up: 'Party' is coming up in 7 days."},
        {"eight days only in the evening", dec20, {{"specific", {{"2026-12-28", ev("Trip")}}}}, 7, std::nullopt},
        {"eight days in the evening", dec20, {{"specific", {{"2026-12-28", ev("Trip")}}}}, 14,
         "Also, a heads-up: 'Trip' is coming up in 8 days."},
        {"specific before recurring", dec20,
         {{"specific", {{"2026-12-22", ev("Specific")}}}, {"recurring", {{"12-22", ev("Recurring")}}}}, 7,
         "Also, a heads-up: 'Specific' is coming up in 2 days."},
        {"the nearer of two", dec20,
         {{"specific", {{"2026-12-25", ev("Far")}}}, {"recurring", {{"12-23", ev("Near")}}}}, 7,
         "Also, a heads-up: 'Near' is coming up in 3 days."},
        {"across the year end", dec20, {{"recurring", {{"01-02", ev("Jan")}}}}, 14,
         "Also, a heads-up: 'Jan' is coming up in 13 days."},
        {"a specific date of another year", dec20, {{"specific", {{"2025-12-22", ev("Old")}}}}, 7, std::nullopt},
        {"29 February in a common year", ymd(2027, 2, 20), {{"recurring", {{"02-29", ev("Leap")}}}}, 14, std::nullopt},
        {"29 February in a leap year", ymd(2028, 2, 20), {{"recurring", {{"02-29", ev("Leap")}}}}, 14,
         "Also, a heads-up: 'Leap' is coming up in 9 days."},
        {"an empty event falls back to the recurring one", dec20,
         {{"specific", {{"2026-12-21", ojson::object()}}}, {"recurring", {{"12-21", ev("Ann")}}}}, 7,
         "Also, a heads-up: 'Ann' is tomorrow."},
        {"a list at the top", dec20, ojson::array({1, 2}), 7, std::nullopt},
        {"buckets of the wrong kind", dec20, {{"specific", ojson::array()}, {"recurring", 3}}, 7, std::nullopt},
    };
    for (const auto& c : cases) {
        Sources s = empty_sources(berlin_time(c.today, 9));
        s.load_user_events = [&] { return c.events; };
        EXPECT_EQ(sm::get_upcoming_events_summary(s, c.days_ahead), c.expected) << c.what;
    }
    Sources failing = empty_sources(berlin_time(dec20, 9));
    // A loader that throws must not break the summary. The failure becomes a sentence naming the
    // file, which keeps it apart from nullopt, the answer for no events.
    failing.load_user_events = []() -> ojson { throw std::runtime_error("unreadable"); };
    const std::string left_out = "Your personal events are left out: the file " +
                                 holidays::USER_EVENTS_FILEPATH() + " cannot be read.";
    EXPECT_EQ(sm::get_upcoming_events_summary(failing, 7), left_out);

    // The file itself damaged: said, morning and evening, never taken for a week without events.
    orvane::testing::write_text(holidays::USER_EVENTS_FILEPATH(), R"({"recurring": {"12-21": {"name": "Ann"}}})" "\nstray line\n");
    // One hour from each variant, since the day and the evening narrative both have to carry the
    // sentence.
    for (int hour : {10, 22}) {
        Sources s = empty_sources(berlin_time(dec20, hour));
        // With the replacement loader cleared, the narrative has to read the events from the
        // damaged file itself. The stray line after the closing brace makes the whole file invalid
        // JSON, although the part before it would parse.
        s.load_user_events = nullptr;
        const std::string narrative = sm::generate_snapshot_narrative(s);
        EXPECT_NE(narrative.find(left_out), std::string::npos) << narrative;
    }
}

// ---- weather --------------------------------------------------------------------------------

nlohmann::json slot(system_clock::time_point at, nlohmann::json temp, const std::string& desc = "clear sky") {
    // The temperature is passed as JSON and not as a number so that a case can put text there. The
    // time is cut to whole seconds since the epoch.
    return {{"dt", duration_cast<seconds>(at.time_since_epoch()).count()},
            {"main", {{"temp", temp}}},
            {"weather", nlohmann::json::array({{{"description", desc}}})}};
}

// Checks which forecast slot is chosen, how its temperature is rounded, and which sentence
// replaces the forecast when the lookup fails or is too slow.
TEST_F(SummariesTest, WeatherSlotNearestTheMoment) {
    const Date d14 = ymd(2026, 12, 14), d15 = ymd(2026, 12, 15);
    struct Case {
        const char* what;
        system_clock::time_point now;
        bool for_tomorrow;
        nlohmann::json list;
        Opt expected;
    };
    auto one_am = berlin_time(d14, 1);
    // The target is now, or noon of the next calendar date for tomorrow, and the slot with the
    // smallest distance wins. At 10:20 the 09:00 slot is 80 minutes away and the 12:00 slot 100,
    // so light rain is told. On a tie the earlier slot is taken. Halves round to the even number,
    // so 21.5 and 22.5 both give 22, and -0.4 is spoken as 0 without a sign. A value that is no
    // number or not believable as a temperature, such as 150, drops the sentence, while -89.2 is
    // still accepted.
    std::vector<Case> cases = {
        {"tomorrow's noon slot; at 01:00 that is the next date's noon", one_am, true,
         {slot(berlin_time(d14, 12), 5, "today"), slot(berlin_time(d15, 9), 1, "nine"),
          slot(berlin_time(d15, 12), 3, "noon"), slot(berlin_time(d15, 15), 4, "three")},
         "Tomorrow's forecast is noon, with a temperature around 3 degrees Celsius."},
        {"one hour away beats two", one_am, true,
         {slot(berlin_time(d15, 11), 2, "eleven"), slot(berlin_time(d15, 14), 4, "two")},
         "Tomorrow's forecast is eleven, with a temperature around 2 degrees Celsius."},
        {"halfway picks the earlier", one_am, true,
         {slot(berlin_time(d15, 11), 2, "eleven"), slot(berlin_time(d15, 13), 4, "one")},
         "Tomorrow's forecast is eleven, with a temperature around 2 degrees Celsius."},
        {"now, however far", berlin_time(d14, 10, 20), false,
         {slot(berlin_time(d14, 9), 21.5, "light rain"), slot(berlin_time(d14, 12), 8)},
         "The weather is currently light rain at 22 degrees Celsius."},
        {"22.5 goes to 22", one_am, false, {slot(one_am, 22.5)}, "The weather is currently clear sky at 22 degrees Celsius."},
        {"-3.2 is -3", one_am, false, {slot(one_am, -3.2)}, "The weather is currently clear sky at -3 degrees Celsius."},
        {"-0.4 is 0", one_am, false, {slot(one_am, -0.4)}, "The weather is currently clear sky at 0 degrees Celsius."},
        {"empty list", one_am, false, nlohmann::json::array(), std::nullopt},
        {"no description", one_am, false, {{{"dt", 1}, {"main", {{"temp", 3}}}, {"weather", nlohmann::json::array()}}},
         std::nullopt},
        {"a temperature that is no number", one_am, false, {slot(one_am, "warm")}, std::nullopt},
        {"far beyond any temperature", one_am, false, {slot(one_am, 1e300)}, std::nullopt},
        {"far below any temperature", one_am, true, {slot(berlin_time(d15, 12), -1e19)}, std::nullopt},
        {"hotter than ever measured", one_am, false, {slot(one_am, 150)}, std::nullopt},
        {"the coldest measured", one_am, false, {slot(one_am, -89.2)},
         "The weather is currently clear sky at -89 degrees Celsius."},
        {"a slot without time", one_am, false, {{{"main", {{"temp", 3}}}}}, std::nullopt},
    };
    for (const auto& c : cases) {
        Sources s = empty_sources(c.now);
        s.get_weather_data = [&] { return sm::WeatherResult{nlohmann::json{{"list", c.list}}, std::nullopt}; };
        EXPECT_EQ(sm::get_weather_info_string(s, c.for_tomorrow), c.expected) << c.what;
    }
    Sources failed = empty_sources(one_am);
    failed.get_weather_data = [&] {
        // The result carries a usable slot and an error at once. The error decides: the slot's 3
        // degrees are not spoken in either of the checks that follow.
        return sm::WeatherResult{nlohmann::json{{"list", {slot(one_am, 3)}}}, std::string("City not found.")};
    };
    // Without a city nothing was asked, and nothing is said of it.
    EXPECT_EQ(sm::get_weather_info_string(failed, false), std::nullopt);
    // With one, the lookup's own message is the sentence.
    config::WEATHER_CITY = "Pariss";
    EXPECT_EQ(sm::get_weather_info_string(failed, false), "City not found.");
    failed.get_weather_data = [] {
        return sm::WeatherResult{std::nullopt, std::string("Weather service returned an error: 500")};
    };
    // A full stop is added when the message has none. "City not found." above already ends in one
    // and does not get a second.
    EXPECT_EQ(sm::get_weather_info_string(failed, true), "Weather service returned an error: 500.");
    // A lookup that does not answer within the wait is said as such; it goes on by itself.
    failed.weather_wait = milliseconds(200);
    // The lambda captures nothing, because it may still be sleeping after the summary has returned
    // and must not refer to anything local.
    failed.get_weather_data = [] {
        std::this_thread::sleep_for(milliseconds(1500));
        return sm::WeatherResult{std::nullopt, std::string("late")};
    };
    // The steady clock is used for measuring because changes to the system time do not move it.
    const auto asked = steady_clock::now();
    EXPECT_EQ(sm::get_weather_info_string(failed, false), "The weather service did not answer in time.");
    // The wait is 200 ms and the lookup sleeps for 1500. Returning within 1400 shows that the
    // summary did not stay for the lookup to finish, which the sentence alone would not prove.
    EXPECT_LT(steady_clock::now() - asked, milliseconds(1400));
    // The city is shared configuration. Left set, it could make the "No city is set." error of
    // empty_sources turn up as a sentence in later snapshots.
    config::WEATHER_CITY = "";
}

// ---- period ---------------------------------------------------------------------------------

TEST_F(SummariesTest, PeriodNoteOfToday) {
    const Date p = ymd(2026, 6, 29);  // predicted start; window 11 June to 17 June
    struct Case {
        const char* what;
        Date today;
        std::optional<std::string> open_since;
        bool with_prediction;
        Opt expected;
    };
    // An open period goes before any prediction and is counted with its first day: 3 June to 12
    // June is day 10, and a start one day after today gives day 0. Otherwise the window comes
    // first, then the period. On 28 May the window is 14 days off and is told, on 27 May it is 15
    // and nothing is said. Once the window is over, 18 June gives 11 days to the 29th.
    std::vector<Case> cases = {
        {"opened today", p, "2026-06-29", true, "This is day 1 of your current period."},
        {"opened nine days ago, inside the window too", ymd(2026, 6, 12), "2026-06-03", true,
         "This is day 10 of your current period."},
        {"opened after today", ymd(2026, 6, 28), "2026-06-29", true, "This is day 0 of your current period."},
        {"no prediction", ymd(2026, 6, 12), std::nullopt, false, std::nullopt},
        {"window's first day", ymd(2026, 6, 11), std::nullopt, true,
         "According to predictions, you are likely in your fertile window."},
        {"window's last day", ymd(2026, 6, 17), std::nullopt, true,
         "According to predictions, you are likely in your fertile window."},
        {"window tomorrow", ymd(2026, 6, 10), std::nullopt, true, "Your fertile window is predicted to start tomorrow."},
        {"window in 14 days", ymd(2026, 5, 28), std::nullopt, true, "Your fertile window is predicted to start in 14 days."},
        {"window in 15 days", ymd(2026, 5, 27), std::nullopt, true, std::nullopt},
        {"period in 11 days", ymd(2026, 6, 18), std::nullopt, true, "Your next period is predicted to start in 11 days."},
        {"period tomorrow", ymd(2026, 6, 28), std::nullopt, true, "Your next period is predicted to start tomorrow."},
        {"period today", p, std::nullopt, true, "Your next period is predicted to start today."},
        {"after the prediction", ymd(2026, 6, 30), std::nullopt, true, std::nullopt},
    };
    for (const auto& c : cases) {
        auto tracker = std::make_shared<FakeTracker>();
        if (c.open_since) tracker->active = period_tracker::PeriodCycle{*c.open_since, std::nullopt};
        tracker->cycles = {logged(ymd(2026, 6, 1)), logged(ymd(2026, 5, 4))};
        // The second prediction must not be used. On 30 June its window, from 9 July, is only 9
        // days away, yet that case expects no sentence, so only the first prediction counts.
        if (c.with_prediction) tracker->predictions = {predicted(p, "11 Jun - 17 Jun"), predicted(ymd(2026, 7, 27), "09 Jul - 15 Jul")};
        Sources s = empty_sources(berlin_time(c.today, 9));
        s.period_tracker = tracker;
        EXPECT_EQ(sm::get_today_period_summary(s), c.expected) << c.what;
    }

    Sources none = empty_sources(berlin_time(p, 9));
    // Without a tracker there is no note at all, and no failure either.
    EXPECT_EQ(sm::get_today_period_summary(none), std::nullopt);
    auto empty_log = std::make_shared<FakeTracker>();
    empty_log->predictions = {predicted(p, "11 Jun - 17 Jun")};
    none.period_tracker = empty_log;
    // A prediction alone is not enough: 29 June is the predicted start itself, but with no logged
    // cycle nothing is said.
    EXPECT_EQ(sm::get_today_period_summary(none), std::nullopt);
}

// The window text has no year, so the year has to follow from the predicted start. Read in the
// prediction's year, 2027, the window would be about a year away on 17 December 2026 and the first
// two cases would fail.
TEST_F(SummariesTest, FertileWindowAcrossNewYear) {
    // Predicted start 5 January: the window runs 18 to 24 December of the year before.
    auto tracker = std::make_shared<FakeTracker>();
    // One tracker serves all the cases, since asking it for its data changes nothing in it.
    tracker->cycles = {logged(ymd(2026, 12, 8))};
    tracker->predictions = {predicted(ymd(2027, 1, 5), "18 Dec - 24 Dec")};
    struct Case {
        Date today;
        Opt expected;
    };
    std::vector<Case> cases = {
        {ymd(2026, 12, 17), "Your fertile window is predicted to start tomorrow."},
        {ymd(2026, 12, 20), "According to predictions, you are likely in your fertile window."},
        {ymd(2026, 12, 26), "Your next period is predicted to start in 10 days."},
        {ymd(2027, 1, 4), "Your next period is predicted to start tomorrow."},
    };
    for (const auto& c : cases) {
        Sources s = empty_sources(berlin_time(c.today, 9));
        s.period_tracker = tracker;
        EXPECT_EQ(sm::get_today_period_summary(s), c.expected) << dates::iso_text(c.today);
    }
}

// ---- the snapshot ---------------------------------------------------------------------------

TEST_F(SummariesTest, SnapshotVariantByHour) {
    const Date d = ymd(2026, 12, 14);
    // Evening text for both ends of the day: 03:59 and 18:00 on 14 December each prepare for the
    // 15th, because tomorrow is the next calendar date and not the next waking day. An empty
    // agenda is said aloud here, while the day text passes over it.
    const std::string evening =
        "Good evening, Meow. Let's get you prepared for tomorrow, Tuesday, 15 December 2026. Your schedule for "
        "tomorrow looks clear so far. Rest well and get ready for a great day tomorrow.";
    auto day = [](const char* greeting) {
        return std::string(greeting) +
               " Here's a look at your day for Monday, 14 December 2026. Have a wonderful and productive day!";
    };
    struct Case {
        int h, m;
        std::string expected;
    };
    // Each change of greeting is checked on both sides of the hour: morning begins at 04:00,
    // afternoon at 12:00 and evening at 18:00. The minute before still belongs to the previous
    // greeting, so the night up to 03:59 counts as evening.
    std::vector<Case> cases = {
        {3, 59, evening},
        {4, 0, day("Good morning, Meow.")},
        {11, 59, day("Good morning, Meow.")},
        {12, 0, day("Good afternoon, Meow.")},
        {17, 59, day("Good afternoon, Meow.")},
        {18, 0, evening},
        {23, 59, evening},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sm::generate_snapshot_narrative(empty_sources(berlin_time(d, c.h, c.m))), c.expected) << c.h << ":" << c.m;
}

// Fills every source at once on the last day of the year, so that each part appears and its place
// among the others is fixed in both variants.
TEST_F(SummariesTest, SnapshotPartsInOrder) {
    const Date d = ymd(2026, 12, 31);
    auto tracker = std::make_shared<FakeTracker>();
    tracker->active = period_tracker::PeriodCycle{"2026-12-31", std::nullopt};
    tracker->cycles = {logged(d)};
    // Builds the same data for either hour, so the two narratives differ only by the time of day.
    // Loaders that need the instant copy it, since the parameter is gone by the time they are
    // called.
    auto with_everything = [&](system_clock::time_point now) {
        Sources s = empty_sources(now);
        s.load_tasks = [] {
            return std::vector{task("Fireworks", "2026-12-31", "23:00:00"), task("Brunch", "2027-01-01", "11:00:00")};
        };
        s.load_year = [](int y) {
            holidays::DayList list;
            // Only 2027 has an entry, so the holiday appears only if the search goes past 31
            // December into the next year's list.
            if (y == 2027) list.push_back(day_entry(ymd(2027, 1, 1), "New Year", true));
            return std::make_shared<const holidays::DayList>(list);
        };
        s.load_user_events = [] {
            return nlohmann::ordered_json{{"recurring", {{"01-03", {{"name", "Mum"}}}}}};
        };
        s.get_weather_data = [now] {
            // The single slot lies at now. In the evening it is still the nearest to tomorrow's
            // noon, so the same snow is told as the forecast, and 1.5 rounds to 2.
            return sm::WeatherResult{nlohmann::json{{"list", {slot(now, 1.5, "snow")}}}, std::nullopt};
        };
        s.period_tracker = tracker;
        return s;
    };
    // An empty name leaves the greeting's comma and full stop in place, giving "Good morning, ."
    // without a fallback name.
    config::set_user_name("");
    EXPECT_EQ(sm::generate_snapshot_narrative(with_everything(berlin_time(d, 10))),
              "Good morning, . Here's a look at your day for Thursday, 31 December 2026. The weather is currently snow "
              "at 2 degrees Celsius. You have one reminder left today: 'Fireworks' at 11:00 PM. Also, get ready for a "
              "break! Tomorrow is New Year. Also, a heads-up: 'Mum' is coming up in 3 days. This is day 1 of your "
              "current period. Have a wonderful and productive day!");
    // At night the period speaks of today and the rest of tomorrow; the agenda keeps one full stop.
    config::set_user_name("Meow");
    // Fireworks at 23:00 is still ahead at 22:00 but is not told, because the evening agenda
    // covers 1 January and finds only Brunch. The holiday and the event are still counted from
    // today: New Year is tomorrow and 3 January is 3 days away.
    EXPECT_EQ(sm::generate_snapshot_narrative(with_everything(berlin_time(d, 22))),
              "Good evening, Meow. This is day 1 of your current period. Let's get you prepared for tomorrow, Friday, "
              "01 January 2027. Tomorrow's forecast is snow, with a temperature around 2 degrees Celsius. For your "
              "agenda tomorrow: You have one reminder left : 'Brunch' at 11:00 AM. Also, get ready for a break! "
              "Tomorrow is New Year. Also, a heads-up: 'Mum' is coming up in 3 days. Rest well and get ready for a "
              "great day tomorrow.");
}

// A task file that does not read leaves its task out: said after the reminders, day and night.
TEST_F(SummariesTest, SnapshotSaysTaskFilesThatDoNotRead) {
    const Date d = ymd(2026, 12, 14);
    const std::string said =
        "The task file Walls.orv cannot be read, so its task is left out until it reads again. It is kept as it is.";
    for (int hour : {10, 22}) {
        Sources s = empty_sources(berlin_time(d, hour));
        s.unreadable_task_files = [] { return std::vector<std::string>{"Walls.orv"}; };
        const std::string narrative = sm::generate_snapshot_narrative(s);
        // The text that must stand directly before the message. Searching for both joined together
        // proves the position as well as the wording, and shows that the evening still calls the
        // schedule clear when only an unreadable file is known.
        const std::string before = hour == 10 ? "Here's a look at your day for Monday, 14 December 2026. "
                                              : "Your schedule for tomorrow looks clear so far. ";
        EXPECT_NE(narrative.find(before + said), std::string::npos) << narrative;
    }
}

// At 01:00 on Thursday 5 March the greeting is still that of the evening, the period note speaks
// of the 5th, and the preparation is for Friday the 6th. The date does not stay with the evening
// that has just passed.
TEST_F(SummariesTest, SnapshotAfterMidnightPreparesForTheNextDate) {
    const Date d5 = ymd(2026, 3, 5);
    auto tracker = std::make_shared<FakeTracker>();
    tracker->active = period_tracker::PeriodCycle{"2026-03-05", std::nullopt};
    tracker->cycles = {logged(d5)};
    Sources s = empty_sources(berlin_time(d5, 1));
    s.period_tracker = tracker;
    EXPECT_EQ(sm::generate_snapshot_narrative(s),
              "Good evening, Meow. This is day 1 of your current period. Let's get you prepared for tomorrow, Friday, 06 "
              "March 2026. Your schedule for tomorrow looks clear so far. Rest well and get ready for a great day "
              "tomorrow.");
}

// ---- the spoken time ------------------------------------------------------------------------

TEST_F(SummariesTest, TimeOfTheCountryAtAFixedInstant) {
    // Adds the time directly to the UTC day, with no zone in between, so that each expected text
    // shows only the country's own offset.
    auto utc = [](Date d, int h, int m) { return system_clock::time_point(sys_days(d) + hours(h) + minutes(m)); };
    struct Case {
        const char* country;
        system_clock::time_point at;
        const char* pattern;
        const char* expected;
    };
    // The offset must be that of the given instant: New York shows 09:15 PM for 02:15 UTC in
    // January and for 01:15 UTC in July. Both fall on the previous evening there. A country code
    // that is not known gives UTC, so 01:15 stays as it is.
    std::vector<Case> cases = {
        {"JP", utc(ymd(2026, 12, 14), 3, 7), "%I:%M %p", "12:07 PM"},
        {"ID", utc(ymd(2026, 12, 14), 3, 7), "%H:%M", "10:07"},
        {"US_EAST", utc(ymd(2026, 1, 16), 2, 15), "%I:%M %p", "09:15 PM"},  // winter: UTC-5
        {"US_EAST", utc(ymd(2026, 7, 16), 1, 15), "%I:%M %p", "09:15 PM"},  // summer: UTC-4
        {"GB", utc(ymd(2026, 7, 16), 1, 15), "%H:%M:%S", "02:15:00"},
        {"XX", utc(ymd(2026, 7, 16), 1, 15), "%H:%M", "01:15"},  // not in the table: UTC
    };
    for (const auto& c : cases)
        EXPECT_EQ(sm::localized_time_text(c.at, sm::country_time_zone(c.country), c.pattern), c.expected) << c.country;
}

TEST_F(SummariesTest, UnknownZoneFallsBackToLocalTimeAndLogsOnce) {
    // Must exist before the call below, or the message would be written before anything is
    // listening.
    orvane::testing::LogCapture log;
    const auto at = system_clock::time_point(sys_days(ymd(2026, 12, 14)) + hours(3) + minutes(7));
    const std::string text = sm::localized_time_text(at, "Nowhere/Atlantis", "%H:%M");
    // The fallback drops the requested pattern as well as the zone: it expects the active format
    // from the configuration, applied to the same instant in local time.
    EXPECT_EQ(text, config::format_time(config::get_active_time_format(), system_clock::to_time_t(at)));
    // The searched text stops after the colon, since what follows is the error's own wording and
    // may differ between library versions.
    EXPECT_EQ(log.count("ERROR - ui - Error getting localized time for Nowhere/Atlantis: "), 1u);
}

}  // namespace
