// The daily, weekly and yearly views and the events/status line.
#include "calendar_support.h"

namespace orvane::calendar_test {
namespace {

using ViewsTest = CalendarWindowTest;

// Cuts at each newline and keeps empty pieces, so n newlines give n + 1 entries and an empty text
// gives one empty entry. For "a\nb" the loop adds "a" and moves start to 2; the last push, outside
// the loop, adds "b", which has no newline after it.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(text.substr(start, nl - start));
    out.push_back(text.substr(start));
    return out;
}

TEST_F(ViewsTest, CyclingDrawsAndSaysEachView) {
    // December gets two red days and three others, November one plain day, so that the yearly view
    // has to count the two kinds apart: "2 holidays, 3 events" against "1 events".
    years->set(2025, {day("2025-12-01", "A", "National", true), day("2025-12-08", "B", "National", true),
                      day("2025-12-10", "C", "Info", false), day("2025-12-11", "D", "Info", false),
                      day("2025-12-12", "E", "Info", false), day("2025-11-30", "F", "Info", false)});
    // Three entries on one date. The week line names the first and adds "(+2 more)", while the
    // month line counts the date once: "1 holidays".
    years->set(2026, {day("2026-01-01", "New Year", "National", true,
                          {also("Feast", "Religious", true), also("Fair", "Local", false)})});
    open_frame();
    go(D(2025, 12, 31));
    // One transcript runs through the whole walk and is compared at the end, so an extra or
    // misplaced line at any step fails the test.
    testing::SpeechTranscript speech;

    press("cycle_calendar_view");
    EXPECT_EQ(frame->current_view_mode(), "weekly");
    EXPECT_EQ(label(frame->date_display_text), "Week of 29 Dec - 04 Jan 2026");
    // The week runs from Monday 29 December to Sunday 4 January and so needs the days of two
    // years. The "> " marks the selected date, here Wednesday the 31st.
    auto week = split_lines(label(frame->holiday_info_text));
    EXPECT_EQ(week, (std::vector<std::string>{"Monday: Clear", "Tuesday: Clear", "> Wednesday: Clear",
                                              "Thursday: New Year (+2 more)", "Friday: Clear", "Saturday: Clear",
                                              "Sunday: Clear"}));
    EXPECT_EQ(frame->current_year_of_data(), 2026);  // the week's later year stays held
    EXPECT_NE(label(frame->instructions_display).find("Weekly View"), std::string::npos);

    // Moves on to 1 January, so that the yearly view opened next shows 2026 and marks January.
    press("navigate_next_day");
    press("cycle_calendar_view");
    EXPECT_EQ(frame->current_view_mode(), "yearly");
    auto months = split_lines(label(frame->holiday_info_text));
    // The checks below index up to entry 11, so a wrong number of lines must end the test first.
    ASSERT_EQ(months.size(), 12u);
    EXPECT_EQ(months[0], "> January: 1 holidays");
    EXPECT_EQ(months[1], "February: No events");

    press("navigate_prev_year");  // 1 January 2025
    press("navigate_prev_month");  // 1 December 2024
    press("navigate_next_year");  // 1 December 2025
    months = split_lines(label(frame->holiday_info_text));
    EXPECT_EQ(months[10], "November: 1 events");
    EXPECT_EQ(months[11], "> December: 2 holidays, 3 events");

    press("cycle_calendar_view");
    EXPECT_EQ(frame->current_view_mode(), "daily");
    EXPECT_EQ(said(speech, 8), (std::vector<std::string>{
                                   "Weekly View. Week of 29 Dec - 04 Jan 2026. Current selection: Wednesday: Clear",
                                   "Thursday: New Year (+2 more)",
                                   "Yearly View. Year Overview: 2026. Current selection: January: 1 holidays",
                                   "January: No events",
                                   "December: Loading...",  // 2024 is not known yet
                                   "December: No events",   // said when it comes
                                   "December: 2 holidays, 3 events",
                                   "Daily View. 2025-12-01",
                               }));
    // The daily view fills the line in without saying it.
    EXPECT_EQ(label(frame->holiday_info_text), "Red Day: A (National)");
    auto played = sounds();
    // One turn sound for each of the three view changes. They are counted, not compared as a list,
    // because the moves in between add sounds of their own.
    EXPECT_EQ(std::count(played.begin(), played.end(), "turn.wav"), 3);
}

TEST_F(ViewsTest, AYearWithoutDaysShowsClearAndNoEvents) {
    open_frame();
    go(D(2030, 6, 12), "weekly");
    frame->render_current_view(false);
    // The lines are searched, not compared whole, because the selected one starts with "> ".
    for (const auto& line : split_lines(label(frame->holiday_info_text)))
        EXPECT_NE(line.find("Clear"), std::string::npos) << line;
    frame->model().set_view_mode("yearly");
    frame->render_current_view(false);
    for (const auto& line : split_lines(label(frame->holiday_info_text)))
        EXPECT_NE(line.find("No events"), std::string::npos) << line;
    // A filter does not change what the views list.
    frame->model().set_filters({"red_only", "all"});
    frame->render_current_view(false);
    // The year has no red day, so a filter applied to the list would have removed months; all
    // twelve lines must still be there.
    EXPECT_EQ(split_lines(label(frame->holiday_info_text)).size(), 12u);
}

TEST_F(ViewsTest, SpaceSaysTheLineAndOldLookUpsAreDropped) {
    // The first entry has no type, so its text carries no brackets. It also decides the opening
    // word: the line starts with "Info" although the second entry is a red day.
    years->set(2025, {day("2025-03-03", "Fair", "", false, {also("Rest", "Holiday", true)})});
    open_frame();
    go(D(2025, 3, 3));
    testing::SpeechTranscript speech;
    press("speak_date_details");
    EXPECT_EQ(said(speech, 1), std::vector<std::string>{"Info: Fair; also: Rest (Holiday)"});
    EXPECT_EQ(sounds(), std::vector<std::string>{"view.wav"});

    // A result for a date no longer selected is not shown.
    frame->holiday_info_text->SetLabel("kept");
    // Hands in a result for 4 March while 3 March is selected. The marker text set above must
    // survive, which shows that the date is compared before the label is written.
    frame->_finalize_holiday_info_update({}, D(2025, 3, 4), true, "info.wav", 0);
    EXPECT_EQ(label(frame->holiday_info_text), "kept");

    // Nor one that a view's own summary replaced meanwhile.
    frame->model().set_view_mode("weekly");
    // The look-up starts first and the week is drawn before its result can be handled. When
    // settle() lets the result through, it must not overwrite the week's text.
    frame->_start_holiday_info_worker(frame->current_date(), false);
    frame->render_weekly_view(false);
    const std::string week = label(frame->holiday_info_text);
    settle();
    EXPECT_EQ(label(frame->holiday_info_text), week);

    // Space and at once another view: what the user asked to hear is still said.
    frame->model().set_view_mode("daily");
    go(D(2025, 3, 3));
    testing::SpeechTranscript asked;
    // Both actions run without a settle() between them, so the answer for the date is still owed
    // when the view changes. It has to be spoken but kept out of the label, which by then belongs
    // to the week.
    ASSERT_TRUE(frame->run_action("speak_date_details"));
    ASSERT_TRUE(frame->run_action("cycle_calendar_view"));
    settle();
    const auto heard = asked.lines();
    // Searched for anywhere in the transcript, because the weekly view speaks its own text as
    // well.
    EXPECT_NE(std::find(heard.begin(), heard.end(), "Info: Fair; also: Rest (Holiday)"), heard.end());
    EXPECT_EQ(frame->current_view_mode(), "weekly");
    EXPECT_NE(label(frame->holiday_info_text).find("> Monday: Fair"), std::string::npos) << "the view keeps its text";

    // Moving quickly: only the last date's line arrives.
    frame->model().set_view_mode("daily");
    // Five moves from 3 March with no settle() between them leave several look-ups under way. Only
    // the one for 8 March matches the selection at the end, and that day has no event.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(frame->run_action("navigate_next_day"));
    settle();
    EXPECT_EQ(frame->current_date(), D(2025, 3, 8));
    EXPECT_EQ(label(frame->holiday_info_text), "Nothing special on this date.");
}

}  // namespace
}  // namespace orvane::calendar_test
