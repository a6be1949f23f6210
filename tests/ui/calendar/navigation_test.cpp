// Moving the selected date by day, week, month and year, with and without a filter.
#include "calendar_support.h"

namespace orvane::calendar_test {
namespace {

using NavigationTest = CalendarWindowTest;

// The same month-end and week rules as in the model's table, here through the window: each case
// also checks the sound, and in the daily view the spoken and shown date.
TEST_F(NavigationTest, MovesLandOnTheRightDateAndSayIt) {
    open_frame();
    struct Case {
        Date from;
        const char* view;
        const char* action;
        Date expected;
    };
    const std::vector<Case> cases = {
        {D(2024, 1, 31), "daily", "navigate_next_month", D(2024, 2, 29)},
        {D(2025, 1, 31), "daily", "navigate_next_month", D(2025, 2, 28)},
        {D(2025, 3, 31), "daily", "navigate_prev_month", D(2025, 2, 28)},
        {D(2026, 3, 3), "daily", "navigate_next_month", D(2026, 4, 3)},
        {D(2026, 3, 3), "yearly", "navigate_prev_month", D(2026, 2, 3)},
        {D(2026, 3, 3), "weekly", "navigate_next_month", D(2026, 3, 10)},
        {D(2026, 3, 3), "weekly", "navigate_prev_month", D(2026, 2, 24)},
        {D(2026, 3, 3), "weekly", "navigate_next_day", D(2026, 3, 4)},
        {D(2024, 2, 29), "daily", "navigate_next_year", D(2025, 2, 28)},
        {D(2024, 2, 29), "yearly", "navigate_prev_year", D(2023, 2, 28)},
        {D(2024, 3, 1), "daily", "navigate_prev_day", D(2024, 2, 29)},
    };
    for (const auto& c : cases) {
        go(c.from, c.view);
        // Created after go(), so that the one expected line belongs to the key press and not to
        // the way the starting date was reached.
        testing::SpeechTranscript speech;
        press(c.action);
        EXPECT_EQ(frame->current_date(), c.expected) << c.action << " from " << dates::iso_text(c.from);
        EXPECT_EQ(sounds(), std::vector<std::string>{"move.wav"}) << c.action;
        // The other views word their text differently, with a week title or month lines, so the
        // ISO date is expected in the daily view alone.
        if (std::string(c.view) == "daily") {
            EXPECT_EQ(said(speech, 1), std::vector<std::string>{dates::iso_text(c.expected)});
            EXPECT_EQ(label(frame->date_display_text), dates::iso_text(c.expected));
        }
    }
}

// Refusal has to be silent as well as without effect: the date, the sounds, the speech and the
// label are each checked, since any of them could change although the date did not.
TEST_F(NavigationTest, MovesPastTheSupportedRangeDoNothing) {
    open_frame();
    // The first element spells out std::pair and so fixes the element type; the braced ones after
    // it are converted to that type.
    for (auto [from, action] : {std::pair{D(9999, 12, 31), "navigate_next_day"}, {D(9999, 12, 31), "navigate_next_year"},
                                {D(9999, 12, 5), "navigate_next_month"}, {D(1, 1, 1), "navigate_prev_day"},
                                {D(1, 1, 20), "navigate_prev_month"}}) {
        go(from);
        // A marker text that no redraw would write. Had the date been drawn again, even the same
        // date, the marker would be gone.
        frame->date_display_text->SetLabel("unchanged");
        testing::SpeechTranscript speech;
        press(action);
        EXPECT_EQ(frame->current_date(), from) << action;
        EXPECT_TRUE(sounds().empty()) << action;
        EXPECT_TRUE(speech.lines().empty()) << action;
        EXPECT_EQ(label(frame->date_display_text), "unchanged");
    }
    // A filtered step past the end likewise.
    go(D(9999, 12, 30));
    // No day is set for 9999, so 31 December is hidden and the search runs past the end of the
    // range. Nothing is said then, not even the sentence about no further matching dates.
    frame->model().set_filters({"all", "all_events"});
    testing::SpeechTranscript speech;
    press("navigate_next_day");
    EXPECT_EQ(frame->current_date(), D(9999, 12, 30));
    EXPECT_TRUE(speech.lines().empty());
}

TEST_F(NavigationTest, AMoveIntoAnotherYearIsSaidAtOnceAndItsLineFollows) {
    open_frame();
    go(D(2025, 12, 31));
    years->set(2026, {day("2026-01-01", "New Year", "National", true)});
    // The delay keeps 2026 on its way while the checks before settle() run, so they show that the
    // date does not wait for the year's days.
    years->delay(2026, std::chrono::milliseconds(400));
    testing::SpeechTranscript speech;
    // The action is run directly and settle() comes later: in between, the date must already be
    // said, drawn and given its sound once.
    ASSERT_TRUE(frame->run_action("navigate_next_day"));
    EXPECT_EQ(sounds(), std::vector<std::string>{"move.wav"});
    EXPECT_EQ(label(frame->date_display_text), "2026-01-01");
    EXPECT_EQ(speech.lines(), std::vector<std::string>{"2026-01-01"});
    settle();
    EXPECT_EQ(frame->current_year_of_data(), 2026);
    // The holiday line is drawn when the year comes but not spoken, so the transcript still holds
    // the date alone.
    EXPECT_EQ(said(speech, 1), std::vector<std::string>{"2026-01-01"});  // no "We are currently in"
    EXPECT_EQ(label(frame->holiday_info_text), "Red Day: New Year (National)");
}

// Counterpart of the test before: with 2026 in the cache the year must be held as soon as
// run_action() returns, without a round through the event loop.
TEST_F(NavigationTest, AMoveIntoAYearTheCacheHoldsIsDrawnAndSaidAtOnce) {
    open_frame();
    go(D(2025, 12, 31));
    years->set(2026, {day("2026-01-01", "New Year", "National", true)});
    years->cache(2026);
    // If the service were asked after all, this delay would keep 2026 from being held in time for
    // the first check below; the call count at the end confirms it.
    years->delay(2026, std::chrono::milliseconds(400));  // never asked
    const int before = years->calls(2026);
    testing::SpeechTranscript speech;
    ASSERT_TRUE(frame->run_action("navigate_next_day"));
    // Before any event is handled: the same outcome as after a load, in the same order.
    EXPECT_EQ(frame->current_year_of_data(), 2026);
    EXPECT_EQ(label(frame->date_display_text), "2026-01-01");
    EXPECT_EQ(speech.lines(), std::vector<std::string>{"2026-01-01"});
    EXPECT_EQ(sounds(), std::vector<std::string>{"move.wav"});
    settle();
    EXPECT_EQ(label(frame->holiday_info_text), "Red Day: New Year (National)");
    EXPECT_EQ(years->calls(2026), before);
}

TEST_F(NavigationTest, ASecondMoveWithinTheNewYearDoesNotWaitForTheFirst) {
    open_frame();
    go(D(2025, 12, 31));
    years->set(2026, {day("2026-01-01", "New Year", "National", true)});
    years->delay(2026, std::chrono::milliseconds(300));
    // Calls are compared as a difference, so a fetch made before the moves does not disturb the
    // result.
    const int before = years->calls(2026);
    testing::SpeechTranscript speech;
    ASSERT_TRUE(frame->run_action("navigate_next_day"));
    // Run with no settle() in between, while 2026 is still delayed. The second move starts from 1
    // January, which shows that the first had already changed the selected date.
    ASSERT_TRUE(frame->run_action("navigate_next_day"));
    EXPECT_EQ(frame->current_date(), D(2026, 1, 2));
    settle();
    // Each said once, at once.
    EXPECT_EQ(said(speech, 2), (std::vector<std::string>{"2026-01-01", "2026-01-02"}));
    EXPECT_EQ(years->calls(2026) - before, 1);  // the load and the look-up waited for one fetch
}

// The window's side of the filtered search: a hit changes the date with the move sound, a miss
// leaves the date and gives one spoken sentence in place of the sound.
TEST_F(NavigationTest, FilteredMovesFindTheNextVisibleDateOrSaySoWithoutMoving) {
    years->set(2025, {day("2025-05-05", "A", "Target", false), day("2025-06-20", "B", "Target", false),
                      day("2025-05-12", "C", "Other", false)});
    open_frame();
    struct Case {
        const char* view;
        const char* action;
        // Empty when no visible date lies in that direction; the selection then has to remain on
        // 10 May 2025.
        std::optional<Date> expected;
    };
    const std::vector<Case> cases = {
        {"daily", "navigate_next_day", D(2025, 6, 20)},
        {"daily", "navigate_next_month", D(2025, 6, 20)},  // target 10 June hidden: the next visible one
        {"weekly", "navigate_next_month", D(2025, 6, 20)},  // 7 days behave like 1
        {"daily", "navigate_prev_day", D(2025, 5, 5)},
        {"daily", "navigate_prev_month", std::nullopt},  // from 10 April back: nothing within reach
    };
    // A search that met a year still loading would give a different answer, so both earlier years
    // are visited before the cases run.
    go(D(2023, 12, 1));  // the search back reaches 2024 and 2023: they are known
    go(D(2024, 12, 1));
    for (const auto& c : cases) {
        go(D(2025, 5, 10), c.view);
        frame->model().set_filters({"all", "Target"});
        testing::SpeechTranscript speech;
        press(c.action);
        if (c.expected) {
            EXPECT_EQ(frame->current_date(), *c.expected) << c.view << " " << c.action;
            EXPECT_EQ(sounds(), std::vector<std::string>{"move.wav"});
        } else {
            // The month step aims at 10 April, which is hidden, and no event is set before it. The
            // selection returns neither to that target nor to any date on the way but stays at the
            // start.
            EXPECT_EQ(frame->current_date(), D(2025, 5, 10));
            EXPECT_TRUE(sounds().empty());
            EXPECT_EQ(said(speech, 1),
                      std::vector<std::string>{"No further dates match the current filter in this direction."});
        }
    }
    // A calendar step lands on its target when that is visible.
    go(D(2025, 4, 5));
    // 5 April plus a month is 5 May, itself a "Target" day, so it is taken and no search beyond it
    // is needed.
    frame->model().set_filters({"all", "Target"});
    press("navigate_next_month");
    EXPECT_EQ(frame->current_date(), D(2025, 5, 5));
}

TEST_F(NavigationTest, TodayIsSaidInTheLongFormWhenAlreadySelected) {
    open_frame();
    // Read once, so that the starting date and all expected texts of this test name the same day.
    const Date now = dates::today();
    go(now);
    testing::SpeechTranscript speech;
    press("navigate_to_today");
    // The selection does not change, so the answer uses the long form with the weekday and the
    // info sound, not the ISO date and move sound of a real move.
    EXPECT_EQ(said(speech, 1), std::vector<std::string>{"Already on today's date: " +
                                                        ui::cal::format_date(now, "%A, %d %B %Y")});
    EXPECT_EQ(sounds(), std::vector<std::string>{"info.wav"});

    // From another date (even one a filter hides) today is selected and said with its line.
    go(dates::plus_days(now, -3));
    // No red day is set for today, so this filter hides it. The jump to today must select it all
    // the same: unlike the step keys, it does not look for the next visible date.
    frame->model().set_filters({"red_only", "all"});
    testing::SpeechTranscript again;
    press("navigate_to_today");
    EXPECT_EQ(frame->current_date(), now);
    auto lines = said(again, 2);
    // Stops the test here if a line is missing, because the checks below index into the list.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], dates::iso_text(now));
    EXPECT_EQ(lines[1], "Nothing special on this date.");
    // The order matters: the move sound belongs to the date, the info sound to the line about the
    // day that follows it.
    EXPECT_EQ(sounds(), (std::vector<std::string>{"move.wav", "info.wav"}));
}

}  // namespace
}  // namespace orvane::calendar_test
