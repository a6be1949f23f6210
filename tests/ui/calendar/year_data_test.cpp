// The held year: background loads and their stale results, the days a key finds known and
// those it leaves to a worker, failures, and the refresh.
#include "calendar_support.h"
#include "feedback/nvda.h"
#include "log_capture.h"
#include "ui/calendar/calendar_state.h"

namespace orvane::calendar_test {
namespace {

using YearDataTest = CalendarWindowTest;
using orvane::testing::LogCapture;

TEST_F(YearDataTest, FirstLoadAnnouncesTheYearAndShowsToday) {
    const int year = dates::year_of(dates::today());
    years->set(year, {day(dates::iso_text(dates::today()), "Feast", "Religious", true)});
    testing::SpeechTranscript speech;
    open_frame();
    auto lines = said(speech, 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "We are currently in " + std::to_string(year) + "."), lines.end());
    EXPECT_EQ(label(frame->date_display_text), ui::cal::format_date(dates::today(), "%A, %d %B %Y"));
    EXPECT_EQ(label(frame->holiday_info_text), "Red Day: Feast (Religious)");  // shown, not said
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Red Day: Feast (Religious)"), 0);
}

TEST_F(YearDataTest, AHeldYearIsAnnouncedAfterTheWelcome) {
    const int year = dates::year_of(dates::today());
    years->set(year, {day(dates::iso_text(dates::today()), "Feast", "Religious", true)});
    years->cache(year);
    testing::SpeechTranscript speech;
    frame = new ui::CalendarFrame(nullptr, "Orvane - v1.7.0", services());
    nvda::speak("Welcome.");  // as the application says it once the window is built
    settle();
    auto lines = said(speech, 2);
    const std::string announced = "We are currently in " + std::to_string(year) + ".";
    auto welcome = std::find(lines.begin(), lines.end(), "Welcome.");
    ASSERT_NE(welcome, lines.end());
    EXPECT_NE(std::find(welcome, lines.end(), announced), lines.end()) << ::testing::PrintToString(lines);
    EXPECT_EQ(label(frame->holiday_info_text), "Red Day: Feast (Religious)");
    EXPECT_EQ(years->calls(year), 0);
}

TEST_F(YearDataTest, StaleAndRepeatedLoadsAreDropped) {
    open_frame();
    LogCapture log;
    years->delay(2027, std::chrono::milliseconds(300));
    int first = 0, repeated = 0, latest = 0;
    frame->_load_data_for_current_year_threaded(2027, false, [&] { ++first; });
    frame->_load_data_for_current_year_threaded(2027, false, [&] { ++repeated; });  // same year still loading
    frame->_load_data_for_current_year_threaded(2028, false, [&] { ++latest; });
    settle();
    testing::pump_until([&] { return log.contains("Data for year 2027 loaded, but view is for 2028. Discarding."); });
    EXPECT_EQ(first, 0);
    EXPECT_EQ(repeated, 0);
    EXPECT_EQ(latest, 1);
    EXPECT_EQ(frame->current_year_of_data(), 2028);

    // Forced loads always run, and each completion runs.
    int forced = 0;
    frame->_load_data_for_current_year_threaded(2028, true, [&] { ++forced; });
    frame->_load_data_for_current_year_threaded(2028, true, [&] { ++forced; });
    settle();
    testing::pump_until([&] { return forced == 2; });
    EXPECT_EQ(forced, 2);
}

TEST_F(YearDataTest, AViewOfAYearNotKnownIsSaidAtOnceAndAgainWhenItsDaysCome) {
    open_frame();
    years->set(2032, {day("2032-06-01", "Fair", "", false)});
    years->delay(2032, std::chrono::milliseconds(1500));
    frame->model().set_current_date(D(2032, 6, 1));
    testing::SpeechTranscript speech;
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(frame->run_action("cycle_calendar_view"));  // the weekly view of a year not held
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(1000));
    EXPECT_EQ(speech.lines(), std::vector<std::string>{
                                  "Weekly View. Week of 31 May - 06 Jun 2032. Current selection: Tuesday: Loading..."});
    EXPECT_NE(label(frame->holiday_info_text).find("> Tuesday: Loading..."), std::string::npos);
    EXPECT_TRUE(testing::pump_until(
        [&] { return label(frame->holiday_info_text).find("> Tuesday: Fair") != std::string::npos; },
        std::chrono::seconds(5)))
        << label(frame->holiday_info_text);
    EXPECT_EQ(said(speech, 2).back(), "Tuesday: Fair");
    EXPECT_EQ(years->calls(2032), 1);

    // A week across two years (Wednesday 31 December 2036): each year is fetched once, the
    // selection said again only when its own year changed it, and a move within the week
    // needs no fetch, although one year only can be held.
    years->set(2036, {day("2036-12-31", "Eve", "", false)});
    years->set(2037, {day("2037-01-01", "New Year", "National", true)});
    years->delay(2036, std::chrono::milliseconds(300));
    years->delay(2037, std::chrono::milliseconds(600));
    frame->model().set_current_date(D(2036, 12, 31));
    testing::SpeechTranscript week;
    frame->render_weekly_view(false);
    EXPECT_EQ(week.lines(), std::vector<std::string>{"Wednesday: Loading..."});
    settle();
    EXPECT_NE(label(frame->holiday_info_text).find("> Wednesday: Eve"), std::string::npos);
    EXPECT_NE(label(frame->holiday_info_text).find("Thursday: New Year"), std::string::npos);
    EXPECT_EQ(said(week, 2), (std::vector<std::string>{"Wednesday: Loading...", "Wednesday: Eve"}));
    testing::SpeechTranscript moved;
    press("navigate_next_day");
    EXPECT_EQ(said(moved, 1), std::vector<std::string>{"Thursday: New Year"});
    press("navigate_prev_day");
    EXPECT_EQ(years->calls(2036), 1);
    EXPECT_EQ(years->calls(2037), 1);

    // A day that a failing year leaves unknown is not claimed plain.
    years->fail(2041);
    frame->model().set_current_date(D(2040, 12, 31));
    frame->render_weekly_view(false);
    settle();
    EXPECT_NE(label(frame->holiday_info_text).find("Tuesday: Loading..."), std::string::npos);
    EXPECT_EQ(label(frame->holiday_info_text).find("Tuesday: Clear"), std::string::npos);
}

TEST_F(YearDataTest, MovesInAYearWithoutDaysNeverWaitForItsSlowService) {
    // The service gave nothing for 2034 (offline, no cache) and every new ask hangs.
    open_frame();
    go(D(2034, 3, 1));
    years->delay(2034, std::chrono::milliseconds(1500));
    for (const char* expected : {"2034-03-02", "2034-03-03"}) {
        testing::SpeechTranscript speech;
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(frame->run_action("navigate_next_day"));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500)) << expected;
        EXPECT_EQ(said(speech, 1), std::vector<std::string>{expected});
    }
    testing::pump_until([&] { return false; }, std::chrono::milliseconds(1700));
    EXPECT_EQ(label(frame->holiday_info_text), "Nothing special on this date.");
}

// The history asked while the year a move reached is still coming: the date's line, which the
// move's own look-up says when the days come, is said once.
TEST_F(YearDataTest, ALineOwedTwiceForAComingYearIsSaidOnce) {
    years->set(2035, {day("2035-03-01", "Fair", "Local", false)});
    open_frame();
    go(D(2034, 3, 1));
    years->delay(2035, std::chrono::milliseconds(800));
    testing::SpeechTranscript speech;
    // As a typed date (G) reaches it: the date said, the line to follow.
    frame->model().set_current_date(D(2035, 3, 1));
    frame->_load_year_behind_the_answer(2035);
    frame->update_display_and_speak(true, true);
    frame->show_event_history();
    settle();
    testing::pump_until([&] { return false; }, std::chrono::milliseconds(1500));
    EXPECT_EQ(speech.lines(), (std::vector<std::string>{
                                  "2035-03-01", "Event data for this year is not yet available. Please try again shortly.",
                                  "Info: Fair (Local)"}));
}

// Space pressed again and again while the year loads: the date each time at once, the line once.
TEST_F(YearDataTest, DetailsAskedInAYearStillLoadingSayTheDateAtOnceAndTheLineOnce) {
    years->set(2035, {day("2035-03-01", "Fair", "Local", false)});
    open_frame();
    go(D(2034, 3, 1));
    years->delay(2035, std::chrono::milliseconds(800));
    frame->model().set_current_date(D(2035, 3, 1));
    frame->_load_year_behind_the_answer(2035);
    testing::SpeechTranscript speech;
    for (int press = 0; press < 3; ++press) {
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(frame->run_action("speak_date_details"));
        EXPECT_EQ(said(speech, press + 1).size(), static_cast<size_t>(press + 1));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(500));
    }
    settle();
    testing::pump_until([&] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(speech.lines(),
              (std::vector<std::string>{"2035-03-01", "2035-03-01", "2035-03-01", "Info: Fair (Local)"}));
}

// A filtered move whose search reaches a year still coming goes on by itself when it comes, and
// says where it landed once; a key pressed meanwhile leaves it.
TEST_F(YearDataTest, AFilteredMoveIntoAComingYearGoesOnWhenItComesUnlessAnotherKeyCame) {
    const std::string not_yet = "Event data for this year is not yet available. Please try again shortly.";
    for (bool other_key : {false, true}) {
        SCOPED_TRACE(other_key ? "another key meanwhile" : "no other key");
        years->set(2032, {day("2032-12-20", "Eve", "Info", false)});
        years->set(2033, {day("2033-01-05", "Fair", "Info", false)});
        years->delay(2033, std::chrono::milliseconds(600));
        open_frame();
        go(D(2032, 12, 20));
        frame->model().set_filters({"all", "all_events"});
        testing::SpeechTranscript speech;
        ASSERT_TRUE(frame->run_action("navigate_next_day"));
        EXPECT_EQ(said(speech, 1), std::vector<std::string>{not_yet});
        if (other_key) ++frame->keys_answered;
        settle();
        testing::pump_until([&] { return false; }, std::chrono::milliseconds(300));
        if (other_key) {
            EXPECT_EQ(frame->current_date(), D(2032, 12, 20));
            EXPECT_EQ(speech.lines(), std::vector<std::string>{not_yet});
        } else {
            EXPECT_EQ(frame->current_date(), D(2033, 1, 5));
            EXPECT_EQ(speech.lines(), (std::vector<std::string>{not_yet, "2033-01-05"}));
        }
        close_frame();
    }
}

TEST_F(YearDataTest, AFailedLoadLeavesTheWindowWhole) {
    years->set(2032, {day("2032-12-31", "Eve", "Info", false)});
    years->fail(2033);
    open_frame();
    go(D(2032, 12, 31));
    frame->update_display_and_speak(false, false);
    settle();
    ASSERT_EQ(label(frame->holiday_info_text), "Info: Eve (Info)");
    LogCapture log;
    testing::SpeechTranscript speech;
    press("navigate_next_day");
    EXPECT_EQ(frame->current_date(), D(2033, 1, 1));
    EXPECT_EQ(label(frame->date_display_text), "2033-01-01");
    EXPECT_EQ(said(speech, 1), std::vector<std::string>{"2033-01-01"});
    // Nothing is known of the new date: the line is not replaced by a claim that it is plain.
    EXPECT_EQ(label(frame->holiday_info_text), "Info: Eve (Info)");
    EXPECT_TRUE(log.contains("Year data worker for 2033 failed: the calendar service broke"));
    testing::SpeechTranscript asked;
    press("speak_date_details");
    EXPECT_EQ(said(asked, 1), std::vector<std::string>{"The events of this date could not be read."});
    EXPECT_EQ(sounds(), (std::vector<std::string>{"move.wav", "error.wav"}));

    // A filtered move that would need the failing year is abandoned, and the user told why.
    go(D(2032, 12, 31));
    frame->model().set_filters({"all", "all_events"});
    clear_sounds();
    testing::SpeechTranscript told;
    press("navigate_next_day");
    EXPECT_EQ(frame->current_date(), D(2032, 12, 31));
    EXPECT_EQ(said(told, 1),
              std::vector<std::string>{"Event data for this year is not yet available. Please try again shortly."});
    EXPECT_EQ(sounds(), std::vector<std::string>{"error.wav"});
}

TEST_F(YearDataTest, AFailedFirstLoadStillShowsToday) {
    years->fail(dates::year_of(dates::today()));
    open_frame();
    EXPECT_EQ(label(frame->date_display_text), ui::cal::format_date(dates::today(), "%A, %d %B %Y"));
    EXPECT_EQ(label(frame->holiday_info_text), "The events of this date could not be read.");
    EXPECT_FALSE(frame->current_year_of_data().has_value());
}

TEST_F(YearDataTest, RefreshForcesTheLoadAndSaysTheLine) {
    years->set(2025, {day("2025-08-17", "Independence Day", "National", true)});
    open_frame();
    go(D(2025, 8, 16));
    frame->model().set_filters({"red_only", "all"});  // hides the 16th: the 17th is the nearest
    testing::SpeechTranscript speech;
    press("refresh_data");
    EXPECT_EQ(frame->current_date(), D(2025, 8, 17));
    auto lines = said(speech, 3);
    EXPECT_EQ(lines, (std::vector<std::string>{"Refreshing data for 2025...", "Data refresh attempt complete.",
                                               "Red Day: Independence Day (National)"}));
    EXPECT_EQ(sounds(), (std::vector<std::string>{"info.wav", "info.wav"}));

    // The menu's "Refresh Data" reaches the same operation by name.
    testing::SpeechTranscript menu;
    press("refresh_holiday_data_threaded");
    EXPECT_EQ(said(menu, 1).at(0), "Refreshing data for 2025...");
}

TEST_F(YearDataTest, TheWorkersOfAYearShareOneFetchAndAFetchWithoutAThreadFails) {
    years->set(2031, {day("2031-06-01", "Fair", "Info", false)});
    years->set(2032, {day("2032-06-01", "Show", "Info", false)});
    open_frame();
    go(D(2030, 6, 1));
    // The year's load and the events line both need 2031: it is asked for once.
    press("navigate_next_year");
    testing::pump_until([&] { return label(frame->holiday_info_text) == "Info: Fair (Info)"; });
    EXPECT_EQ(label(frame->holiday_info_text), "Info: Fair (Info)");
    EXPECT_EQ(years->calls(2031), 1);

    // No worker can start for 2032: the moves and loads that need it fail at once, and leave
    // no fetch under way for the next operation to wait on.
    threads::fail_thread_starts_for_tests(true);
    press("navigate_next_year");
    EXPECT_EQ(frame->current_date(), D(2032, 6, 1));
    EXPECT_FALSE(frame->_ensure_year_data_loaded_if_needed_sync(2032));
    threads::fail_thread_starts_for_tests(false);
    EXPECT_EQ(years->calls(2032), 0);
    EXPECT_FALSE(frame->_ensure_year_data_loaded_if_needed_sync(2032));  // now on its way
    settle();
    EXPECT_TRUE(frame->_ensure_year_data_loaded_if_needed_sync(2032));
    EXPECT_EQ(years->calls(2032), 1);
}

TEST_F(YearDataTest, FinishedFetchesAreNotKept) {
    open_frame();
    go(D(2030, 6, 1));
    for (int i = 0; i < 6; ++i) press("navigate_next_year");
    EXPECT_EQ(frame->current_date(), D(2036, 6, 1));
    // Walking through the years keeps no finished fetch (and its year's list) but the latest.
    std::lock_guard lock(frame->calendar_state_->inflight_mutex);
    EXPECT_LE(frame->calendar_state_->inflight.size(), 1u);
}
}  // namespace
}  // namespace orvane::calendar_test
