// The calendar model alone: no window, no display. Moves in each view, the range edges, the
// filter's search for the next visible date, and the date distance.
#include <map>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "ui/calendar/calendar_model.h"

namespace orvane::calendar_model_test {
namespace {

using dates::Date;
using ui::CalendarModel;
using ui::MoveEnd;
using ui::Nearest;

// Arguments go year, month, day, as in dates::make_date, so the tables below read like ISO dates.
Date D(int y, unsigned m, unsigned d) { return dates::make_date(y, m, d); }

// An empty optional becomes "none", so a search result can be compared with a plain string and a
// failed check prints a readable date.
std::string show(const std::optional<Date>& d) { return d ? dates::iso_text(*d) : "none"; }

// Only the date, the type and the red flag vary, because those are what the filters in these tests
// tell apart; the name is the same for each event.
holidays::DayEventEntry event(const std::string& date, const std::string& type, bool red = false) {
    holidays::DayEventEntry e;
    e.date = date;
    e.primary_name = "Event";
    e.primary_type = type;
    e.is_red_letter_day = red;
    return e;
}

// Moves `from` in `view` by the action's step; the date after it, or "refused" with the
// date left alone.
std::string move(const Date& from, const std::string& view, const std::string& action) {
    // Each call builds its own model, so no case inherits a date or view from the one before. No
    // year loader and no filter are set, which leaves the date arithmetic alone under test.
    CalendarModel model(from);
    model.set_view_mode(view);
    auto step = model.step_for(action);
    // An action that is not a move gives no step. It gets its own text so that it cannot be
    // mistaken for a move refused at the range edge.
    if (!step) return "no step";
    auto result = model.move_by(*step);
    // "moved on refusal" appears in no expected value, so a model that reports a refusal but has
    // already changed its date fails the case instead of passing as "refused".
    if (result.end != MoveEnd::moved) return model.current_date() == from ? "refused" : "moved on refusal";
    return dates::iso_text(model.current_date());
}

// Drives move() through one table. The expected text carries both the outcome and the resulting
// date, so a single comparison covers landing, clamping and refusal.
TEST(CalendarModelSteps, EachViewStepsByItsUnitClampsToMonthEndsAndRefusesTheRangeEdges) {
    struct Case {
        Date from;
        const char* view;
        const char* action;
        const char* expected;
    };
    // A month or year step keeps the day number and cuts it to the length of the target month: 31
    // January 2024 plus a month is 29 February, and 29 February 2024 plus a year is 28 February
    // 2025. A step whose target leaves years 1 to 9999 is refused whole rather than cut to the
    // edge: 28 December 9999 plus a week would be 4 January 10000, so the date stays.
    const std::vector<Case> cases = {
        {D(2026, 3, 3), "daily", "navigate_next_day", "2026-03-04"},
        {D(2024, 3, 1), "daily", "navigate_prev_day", "2024-02-29"},
        {D(2025, 12, 31), "daily", "navigate_next_day", "2026-01-01"},
        {D(2024, 1, 31), "daily", "navigate_next_month", "2024-02-29"},
        {D(2025, 1, 31), "daily", "navigate_next_month", "2025-02-28"},
        {D(2025, 3, 31), "daily", "navigate_prev_month", "2025-02-28"},
        {D(2025, 5, 31), "daily", "navigate_next_month", "2025-06-30"},
        {D(2025, 12, 15), "daily", "navigate_next_month", "2026-01-15"},
        {D(2024, 2, 29), "daily", "navigate_next_year", "2025-02-28"},
        {D(2024, 2, 29), "daily", "navigate_prev_year", "2023-02-28"},
        // The weekly view's month keys move by a week; its day and year keys as elsewhere.
        {D(2026, 3, 3), "weekly", "navigate_next_month", "2026-03-10"},
        {D(2026, 3, 3), "weekly", "navigate_prev_month", "2026-02-24"},
        {D(2026, 3, 3), "weekly", "navigate_next_day", "2026-03-04"},
        {D(2024, 2, 29), "weekly", "navigate_next_year", "2025-02-28"},
        {D(2026, 3, 31), "yearly", "navigate_prev_month", "2026-02-28"},
        {D(2024, 2, 29), "yearly", "navigate_prev_year", "2023-02-28"},
        {D(2026, 3, 3), "yearly", "navigate_prev_day", "2026-03-02"},
        // The edges of years 1 to 9999.
        {D(9999, 12, 31), "daily", "navigate_next_day", "refused"},
        {D(9999, 12, 5), "daily", "navigate_next_month", "refused"},
        {D(9999, 11, 30), "daily", "navigate_next_month", "9999-12-30"},
        {D(9999, 2, 1), "yearly", "navigate_next_year", "refused"},
        {D(9999, 12, 28), "weekly", "navigate_next_month", "refused"},
        {D(1, 1, 1), "daily", "navigate_prev_day", "refused"},
        {D(1, 1, 20), "daily", "navigate_prev_month", "refused"},
        {D(1, 1, 6), "weekly", "navigate_prev_month", "refused"},
        {D(1, 6, 1), "daily", "navigate_prev_year", "refused"},
        {D(1, 1, 2), "daily", "navigate_prev_day", "0001-01-01"},
        {D(2026, 3, 3), "yearly", "search_holiday_online", "no step"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(move(c.from, c.view, c.action), c.expected)
            << c.view << " " << c.action << " from " << dates::iso_text(c.from);
}

TEST(CalendarModelViews, CyclingAndTheMovesEachViewPrefers) {
    CalendarModel model(D(2025, 1, 1));
    EXPECT_EQ(model.current_view_mode(), "daily");
    std::vector<std::string> seen;
    // Three views make a full round, so the fourth turn shows that the cycle starts again: from
    // daily through weekly, yearly and daily back to weekly.
    for (int i = 0; i < 4; ++i) {
        model.cycle_view();
        seen.push_back(model.current_view_mode());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"weekly", "yearly", "daily", "weekly"}));

    // preferred says whether the action belongs to the view's navigation_actions(). It is a
    // separate matter from whether the action moves the date: the weekly view does not prefer
    // navigate_next_year, yet the step table above moves by it.
    struct Case {
        const char* view;
        const char* action;
        bool preferred;
    };
    const std::vector<Case> cases = {
        {"daily", "navigate_prev_year", true},    {"daily", "navigate_next_month", true},
        {"daily", "search_holiday_online", false}, {"weekly", "navigate_prev_day", true},
        {"weekly", "navigate_next_month", true},   {"weekly", "navigate_next_year", false},
        {"yearly", "navigate_prev_day", false},    {"yearly", "navigate_prev_month", true},
        {"yearly", "search_holiday_online", true}, {"unknown", "navigate_prev_day", false},
    };
    for (const auto& c : cases) {
        model.set_view_mode(c.view);
        // count() is compared with 1 to give a bool that matches the flag. The "unknown" row
        // checks that a view name outside the three brings no day move with it.
        EXPECT_EQ(model.navigation_actions().count(c.action) == 1, c.preferred) << c.view << " " << c.action;
    }
}

// A model whose years come from a map; a failing year cannot be loaded.
class FilteredModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The loader reads the map at the time of each call, so a test can fill years and failing
        // after SetUp. Capturing this is sound because the fixture owns the model that keeps the
        // loader.
        model.set_year_loader([this](int year) {
            // Counted before the failure check and the held-year check, so loads is the number of
            // times the model asked, not the number of lists it received.
            ++loads;
            // Returning false leaves the held year as it was. The edge test below relies on this:
            // after 2033 fails, 2032 is still there for the move back.
            if (failing.count(year)) return false;
            // A year already held is not read from the map again, so a later change to years does
            // not reach the model by itself. The list is copied into the shared pointer, and
            // operator[] gives an empty list for a year no test filled: such a year loads well and
            // has no events.
            if (model.held_year()->year != year)
                model.hold_year(year, std::make_shared<const holidays::DayList>(years[year]));
            return true;
        });
    }

    // Selects the date in the view under the filter.
    void at(const Date& d, const std::string& view, const ui::CalendarFilters& filters) {
        // All three settings are replaced each time, since the table tests reuse one model and a
        // view or filter would otherwise carry over into the next case.
        model.set_current_date(d);
        model.set_view_mode(view);
        model.set_filters(filters);
    }

    CalendarModel model{D(2025, 5, 10)};
    std::map<int, holidays::DayList> years;
    std::set<int> failing;
    int loads = 0;
};

TEST_F(FilteredModelTest, MovesGoToTheNextVisibleDateOrNowhere) {
    // The two types and the single red day let each filter pick different dates. Under "Target" 12
    // May and 1 August are hidden; under "red_only" just 1 August is left, and since its type is
    // "Other", "red_only" together with "Target" leaves nothing.
    years[2025] = {event("2025-05-05", "Target"), event("2025-06-20", "Target"), event("2025-05-12", "Other"),
                   event("2025-08-01", "Other", true)};
    years[2026] = {event("2026-01-03", "Target")};
    struct Case {
        Date from;
        const char* view;
        const char* action;
        ui::CalendarFilters filters;
        const char* expected;  // "none": nothing visible that way; the date stays
    };
    // The weekly rows show that the search beyond a hidden target goes day by day. 20 June is 41
    // days after 10 May and 5 May is 46 days before 20 June; neither is a multiple of 7, so a
    // search in whole weeks would step over both.
    const std::vector<Case> cases = {
        {D(2025, 5, 10), "daily", "navigate_next_day", {"all", "Target"}, "2025-06-20"},
        {D(2025, 5, 10), "daily", "navigate_prev_day", {"all", "Target"}, "2025-05-05"},
        // The step's target (10 June) is hidden: the next visible date beyond it.
        {D(2025, 5, 10), "daily", "navigate_next_month", {"all", "Target"}, "2025-06-20"},
        // A visible target is taken.
        {D(2025, 4, 5), "daily", "navigate_next_month", {"all", "Target"}, "2025-05-05"},
        // A week step moves like a day step.
        {D(2025, 5, 10), "weekly", "navigate_next_month", {"all", "Target"}, "2025-06-20"},
        {D(2025, 6, 20), "weekly", "navigate_prev_month", {"all", "Target"}, "2025-05-05"},
        {D(2025, 5, 10), "daily", "navigate_next_day", {"all", "all_events"}, "2025-05-12"},
        {D(2025, 5, 10), "daily", "navigate_next_day", {"red_only", "all"}, "2025-08-01"},
        {D(2025, 5, 10), "daily", "navigate_next_day", {"red_only", "Target"}, "none"},
        {D(2025, 12, 1), "yearly", "navigate_next_year", {"all", "Target"}, "none"},
        // Into the next year, which is loaded on the way.
        {D(2025, 6, 20), "daily", "navigate_next_day", {"all", "Target"}, "2026-01-03"},
        // From 10 April back: nothing within reach.
        {D(2025, 5, 10), "daily", "navigate_prev_month", {"all", "Target"}, "none"},
    };
    for (const auto& c : cases) {
        at(c.from, c.view, c.filters);
        // The step is dereferenced unchecked, so each action in this table must be one that
        // step_for() knows as a move.
        auto result = model.move_by(*model.step_for(c.action));
        const std::string label = std::string(c.view) + " " + c.action + " from " + dates::iso_text(c.from);
        if (std::string(c.expected) == "none") {
            EXPECT_EQ(result.end, MoveEnd::none_visible) << label;
            EXPECT_EQ(model.current_date(), c.from) << label;
        } else {
            EXPECT_EQ(result.end, MoveEnd::moved) << label;
            EXPECT_EQ(dates::iso_text(model.current_date()), c.expected) << label;
        }
        // before must name the starting date in both outcomes, also when nothing visible was found
        // and the date stayed.
        EXPECT_EQ(result.before, c.from) << label;
    }
}

TEST_F(FilteredModelTest, RangeEdgesAndFailedYearsStopAFilteredMoveWithoutMovingIt) {
    // 31 December 9999 exists but has no event, so the one-day move looks further and meets the
    // end of the range. That is reported as out_of_range, not none_visible; the year step fails
    // the same way because its own target lies outside.
    at(D(9999, 12, 30), "daily", {"all", "all_events"});
    EXPECT_EQ(model.move_by(dates::DateStep::days(1)).end, MoveEnd::out_of_range);
    EXPECT_EQ(model.move_by(dates::DateStep::years(1)).end, MoveEnd::out_of_range);
    EXPECT_EQ(model.current_date(), D(9999, 12, 30));

    years[2032] = {event("2032-12-30", "Target")};
    failing.insert(2033);
    at(D(2032, 12, 31), "daily", {"all", "Target"});
    // The first candidate is 1 January 2033, in the failing year. The search must stop there with
    // load_failed, since it cannot tell whether a visible date was passed over.
    EXPECT_EQ(model.move_by(dates::DateStep::days(1)).end, MoveEnd::load_failed);
    EXPECT_EQ(model.current_date(), D(2032, 12, 31));
    // Backward stays within the held year.
    EXPECT_EQ(model.move_by(dates::DateStep::days(-1)).end, MoveEnd::moved);
    EXPECT_EQ(model.current_date(), D(2032, 12, 30));

    // Without a filter nothing is loaded: the move is plain arithmetic.
    failing.insert(2034);
    at(D(2033, 12, 31), "daily", {});
    // Taken after at(), so the comparison below covers the move alone. 2034 is marked as failing,
    // yet the move into it succeeds because the loader is not asked.
    const int before = loads;
    EXPECT_EQ(model.move_by(dates::DateStep::days(1)).end, MoveEnd::moved);
    EXPECT_EQ(model.current_date(), D(2034, 1, 1));
    EXPECT_EQ(loads, before);
}

TEST_F(FilteredModelTest, AHiddenDateMovesToTheNearestVisibleOneForwardFirst) {
    // For the outcomes none and visible, expected is the starting date, 10 May 2025, because the
    // model must not move in either case.
    struct Case {
        std::vector<std::string> visible;
        ui::CalendarFilters filters;
        Nearest end;
        const char* expected;
    };
    // The reach is 34 days each way, edges included: from 10 May it ends on 13 June and on 6
    // April. With 14 June (35 days on) and 30 April (10 days back) the forward search finds
    // nothing, so the backward one decides.
    const std::vector<Case> cases = {
        // Forward within 34 days wins over a nearer date before.
        {{"2025-05-07", "2025-05-30"}, {"all", "Target"}, Nearest::moved, "2025-05-30"},
        {{"2025-06-13"}, {"all", "Target"}, Nearest::moved, "2025-06-13"},  // the 34th day after
        {{"2025-06-14", "2025-04-30"}, {"all", "Target"}, Nearest::moved, "2025-04-30"},
        {{"2025-04-06"}, {"all", "Target"}, Nearest::moved, "2025-04-06"},  // the 34th day before
        {{"2025-04-05", "2025-06-14"}, {"all", "Target"}, Nearest::none, "2025-05-10"},
        {{"2025-05-10"}, {"all", "Target"}, Nearest::visible, "2025-05-10"},
        {{}, {}, Nearest::visible, "2025-05-10"},  // no filter: every date is visible
    };
    for (const auto& c : cases) {
        holidays::DayList list;
        for (const auto& d : c.visible) list.push_back(event(d, "Target"));
        years[2025] = list;
        // The loader skips a year that is already held, so without this the second and later cases
        // would still see the first case's list for 2025. Holding another year forces the reload.
        model.hold_year(2024, {});  // the fixture's loader then reads the new list
        at(D(2025, 5, 10), "daily", c.filters);
        EXPECT_EQ(model.move_to_nearest_visible_date(), c.end) << c.expected;
        EXPECT_EQ(dates::iso_text(model.current_date()), c.expected);
    }
}

TEST_F(FilteredModelTest, TheSearchStepsBeforeItTestsAndGivesUpFarAway) {
    years[2025] = {event("2025-05-10", "Target")};
    at(D(2025, 5, 10), "daily", {"all", "Target"});
    // The arguments are the start, the step in days and the number of attempts. Here 11, 12 and 13
    // May are tested, so the event on the start date itself is not found.
    EXPECT_EQ(show(model.find_next_visible_date(D(2025, 5, 10), 1, 3).date), "none");  // the start is no candidate
    EXPECT_EQ(show(model.find_next_visible_date(D(2025, 5, 9), 1, 1).date), "2025-05-10");
    EXPECT_EQ(show(model.find_next_visible_date(D(2025, 5, 12), -1, 1).date), "none");
    // Two attempts back from 12 May test the 11th and then the 10th; with one attempt, as above,
    // the search ends on the 11th.
    EXPECT_EQ(show(model.find_next_visible_date(D(2025, 5, 12), -1, 2).date), "2025-05-10");

    // Week-sized steps pass 1,830 days at the 366th attempt: the search stops there.
    loads = 0;
    // 2000 attempts are allowed, so it is the distance limit and not this count that ends the
    // search. loads is cleared first because the searches above may have asked the loader too.
    auto far = model.find_next_visible_date(D(2025, 5, 11), 7, 2000);
    EXPECT_EQ(far.end, ui::SearchEnd::none);
    EXPECT_EQ(loads, 367);
}

TEST(CalendarModelDistance, FirstPressMarksASecondOnTheSameDateMarksAgainAnotherMeasures) {
    CalendarModel model(D(2025, 3, 1));
    auto first = model.mark_for_distance();
    EXPECT_EQ(first.kind, ui::DistanceStep::Kind::marked);
    EXPECT_EQ(model.marked_date(), D(2025, 3, 1));
    EXPECT_EQ(model.mark_for_distance().kind, ui::DistanceStep::Kind::remarked);
    model.set_current_date(D(2025, 1, 1));
    // From 1 January to 1 March 2025 is 31 + 28 = 59 days. The mark is the later date here, and
    // the count is still positive.
    auto measured = model.mark_for_distance();
    EXPECT_EQ(measured.kind, ui::DistanceStep::Kind::measured);
    EXPECT_EQ(measured.first, D(2025, 3, 1));
    EXPECT_EQ(measured.days, 59);  // backward counts the same
    // Measuring uses up the mark, so the next press starts a new pair instead of measuring from
    // the old date.
    EXPECT_FALSE(model.marked_date());
    EXPECT_EQ(model.mark_for_distance().kind, ui::DistanceStep::Kind::marked);
}

}  // namespace
}  // namespace orvane::calendar_model_test
