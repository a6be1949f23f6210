// The tracker dialog's grids as texts: their cells, the cursor's moves and the two lines of
// the current cell.
#include "period_support.h"
#include "ui/period/period_grids.h"

using namespace orvane;
using namespace orvane::period_test;
using namespace orvane::ui::period;
using period_tracker::CycleAnalysis;
using period_tracker::CyclePrediction;

namespace {

using Rows = std::vector<std::vector<std::string>>;
using PeriodGridsTest = PeriodTest;

// Returns each text unchanged, so the expected strings below are the untranslated ones the grid
// code passes in.
const config::TranslateFn english = [](const std::string& s) { return s; };

TEST_F(PeriodGridsTest, HistoryRowsFollowTheAnalysis) {
    today = ymd(2024, 3, 7);
    auto t = tracker_of({{"2024-01-01", "2024-01-05"}, {"2024-01-29", "2024-02-02"}, {"2024-03-05", std::nullopt}});
    // Rows come newest first, so row 0 is cycle 3 although the log was written oldest first.
    const TrackerGrid grid = build_history_grid(t->analyzed_cycles(), english);
    EXPECT_EQ(grid.headers, (std::vector<std::string>{"Cycle No.", "Start Date", "Duration & Length",
                                                      "Status & Analysis", "Predicted Fertile Window"}));
    // A cycle's length is counted back to the start before it: 29 January to 5 March is 36 days, 4
    // more than the average of 28 and 36. The first cycle has no earlier start, so its cell leaves
    // the length out.
    EXPECT_EQ(grid.rows,
              (Rows{{"3", "Tuesday, 05 March 2024", "Ongoing, Cycle: 36 days", "Late by 4 days from average.", "N/A"},
                    {"2", "Monday, 29 January 2024", "Period: 5 days, Cycle: 28 days", "On schedule.", "08 Feb - 14 Feb"},
                    {"1", "Monday, 01 January 2024", "Period: 5 days", "First cycle, no analysis yet.", "N/A"}}));
    EXPECT_EQ(build_history_grid(t->analyzed_cycles(), english).rows, grid.rows) << "a rebuild adds nothing";

    // The user's own date format plays no part.
    config::date_format_key = std::string("iso");
    // Built again after the setting changed, so a date column that followed the setting would show
    // here.
    EXPECT_EQ(build_history_grid(t->analyzed_cycles(), english).rows[0][1], "Tuesday, 05 March 2024");

    EXPECT_TRUE(build_history_grid({}, english).rows.empty());
    // Headers are present even without rows, so the number of columns does not depend on the data.
    EXPECT_EQ(build_history_grid({}, english).headers.size(), 5u);
}

TEST_F(PeriodGridsTest, DurationAndLengthCell) {
    // What the third column must show for one mix of end date, duration and length. A missing end
    // gives "Ongoing" and hides the day count, so the duration of 3 in those cases must not
    // appear.
    struct Case {
        std::optional<Date> end;
        int duration;
        std::optional<int> length;
        std::string cell;
    };
    const Date start = ymd(2024, 3, 1);
    const std::vector<Case> cases = {
        {ymd(2024, 3, 5), 5, 28, "Period: 5 days, Cycle: 28 days"},
        {ymd(2024, 3, 5), 5, std::nullopt, "Period: 5 days"},
        {std::nullopt, 3, 30, "Ongoing, Cycle: 30 days"},
        {std::nullopt, 3, std::nullopt, "Ongoing"},
        {ymd(2024, 3, 1), 1, 0, "Period: 1 days"},  // two starts on one day: a length of 0 is left out
    };
    for (const auto& c : cases) {
        // Only the third column is read, so the status and window are mere fillers.
        CycleAnalysis record{.cycle_number = 2, .start_date = start, .end_date = c.end, .period_duration = c.duration,
                             .cycle_length = c.length, .status_message = "s", .fertile_window_str = "w"};
        EXPECT_EQ(build_history_grid({record}, english).rows[0][2], c.cell);
    }
}

TEST_F(PeriodGridsTest, PredictionRows) {
    auto t = tracker_of({{"2024-03-01", "2024-03-05"}, {"2024-03-29", std::nullopt}});
    const TrackerGrid grid = build_prediction_grid(t->get_future_predictions(), english);
    EXPECT_EQ(grid.headers, (std::vector<std::string>{"Prediction No.", "Est. Start Date", "Est. Duration & Length",
                                                      "Status", "Est. Fertile Window"}));
    ASSERT_EQ(grid.rows.size(), 12u);
    // Derived from the log: 1 to 29 March is 28 days, and 28 more gives 26 April. The period of 5
    // days is the closed one, 1 to 5 March with both ends counted. The fertile window lies before
    // the predicted start, in the cycle that leads up to it.
    EXPECT_EQ(grid.rows[0], (std::vector<std::string>{"Pred. #3", "Friday, 26 April 2024", "Period: 5 days, Cycle: 28 days",
                                                      "Prediction based on average", "08 Apr - 14 Apr"}));
    // Twelve predictions follow the two logged cycles, so the numbers run from 3 to 14.
    EXPECT_EQ(grid.rows[11][0], "Pred. #14");
    for (const auto& row : grid.rows) EXPECT_EQ(row[2], "Period: 5 days, Cycle: 28 days");

    const CyclePrediction one_day{.cycle_number = "Pred. #2", .start_date = ymd(2024, 5, 1), .period_duration = 1,
                                  .cycle_length = 45, .status_message = "s", .fertile_window_str = "w"};
    // The plural is fixed text, so a single day also reads "1 days".
    EXPECT_EQ(build_prediction_grid({one_day}, english).rows[0][2], "Period: 1 days, Cycle: 45 days");
    EXPECT_TRUE(build_prediction_grid({}, english).rows.empty());
}

TEST_F(PeriodGridsTest, CursorMoves) {
    // A grid of 12 rows and 5 columns; nothing: the arrow is at its edge.
    struct Case {
        GridCursor from;
        GridKey key;
        bool ctrl;
        std::optional<GridCursor> to;
    };
    // A page is 5 rows and stops at the ends instead of failing: from row 2 it reaches 7, from row
    // 9 it would reach 14 and is held at 11, and from row 3 upwards it would reach -2 and is held
    // at 0. Arrows at an edge give nothing instead.
    const std::vector<Case> cases = {
        {{0, 0}, GridKey::down, false, GridCursor{1, 0}},
        {{11, 0}, GridKey::down, false, std::nullopt},
        {{0, 2}, GridKey::up, false, std::nullopt},
        {{3, 2}, GridKey::up, false, GridCursor{2, 2}},
        {{3, 4}, GridKey::right, false, std::nullopt},
        {{3, 3}, GridKey::right, false, GridCursor{3, 4}},
        {{3, 0}, GridKey::left, false, std::nullopt},
        {{4, 3}, GridKey::home, false, GridCursor{4, 0}},
        {{4, 3}, GridKey::end, false, GridCursor{4, 4}},
        {{4, 0}, GridKey::home, false, GridCursor{4, 0}},  // stays, and is said again
        {{4, 3}, GridKey::home, true, GridCursor{0, 0}},
        {{4, 3}, GridKey::end, true, GridCursor{11, 4}},
        {{2, 1}, GridKey::page_down, false, GridCursor{7, 1}},
        {{9, 1}, GridKey::page_down, false, GridCursor{11, 1}},
        {{3, 1}, GridKey::page_up, false, GridCursor{0, 1}},
        {{8, 1}, GridKey::page_up, false, GridCursor{3, 1}},
        {{5, 1}, GridKey::down, true, GridCursor{6, 1}},  // Ctrl matters for Home and End only
    };
    // The cases share one assertion, so the message names the cell, key and Ctrl state to tell
    // which one failed.
    for (const auto& c : cases)
        EXPECT_EQ(move_cursor(c.from, c.key, c.ctrl, 12, 5), c.to)
            << c.from.row << "," << c.from.col << " key " << static_cast<int>(c.key) << " ctrl " << c.ctrl;

    // One row: Up and Down are edges, the page keys stay on it.
    EXPECT_EQ(move_cursor({0, 2}, GridKey::down, false, 1, 5), std::nullopt);
    EXPECT_EQ(move_cursor({0, 2}, GridKey::up, false, 1, 5), std::nullopt);
    // The page keys return the same cell where the arrows return nothing, so on a single row they
    // repeat the cell and the arrows report an edge.
    EXPECT_EQ(move_cursor({0, 2}, GridKey::page_down, false, 1, 5), (GridCursor{0, 2}));
    EXPECT_EQ(move_cursor({0, 2}, GridKey::page_up, false, 1, 5), (GridCursor{0, 2}));
}

TEST_F(PeriodGridsTest, CellLines) {
    TrackerGrid grid;
    grid.headers = {"A", "B", "C", "D", "E"};
    // The first and last columns carry the row number, so a wrong row shows in the text as well as
    // a wrong column.
    for (int r = 0; r < 12; ++r) grid.rows.push_back({"a" + std::to_string(r), "b", "c", "d", "e" + std::to_string(r)});
    const CellLines first = cell_lines(grid, {0, 0}, english);
    EXPECT_EQ(first.display, "A: a0");
    EXPECT_EQ(first.position, "Row 1 of 12, Column 1 of 5");
    // Index 11 is the last of 12 rows and index 4 the last of 5 columns; the position adds 1 to
    // both.
    const CellLines last = cell_lines(grid, {11, 4}, english);
    EXPECT_EQ(last.display, "E: e11");
    EXPECT_EQ(last.position, "Row 12 of 12, Column 5 of 5");
    // A cursor left outside a shorter grid shows the nearest cell.
    EXPECT_EQ(cell_lines(grid, {20, 9}, english).display, "E: e11");

    // Headers without rows, and a cursor that points at no cell: there is no nearest cell to fall
    // back on, so the message stands in for the cell and the position stays empty.
    const CellLines none = cell_lines(TrackerGrid{grid.headers, {}}, {3, 3}, english);
    EXPECT_EQ(none.display, "No data to display in this view.");
    EXPECT_EQ(none.position, "");
}

}  // namespace
