/*
 * Turns analysed cycles and predictions into rows of finished text, works out where a key takes
 * the cursor in such a grid, and words the cell it lands on. Nothing is remembered between calls:
 * the caller holds the grid and the cursor and passes them in. A grid comes from one of the two
 * builders, move_cursor gets that grid's size with the key, and cell_lines describes the result.
 * Titles and cells are matched by position alone, so a column added to a header list needs its
 * cell at the same place in the rows.
 */
#include "ui/period/period_grids.h"

#include <algorithm>

#include "common/date.h"
#include "common/text_format.h"

namespace orvane::ui::period {
namespace {

std::string start_text(const period_tracker::Date& d) {
    return config::format_time(config::DATE_FORMAT_STRING(), dates::to_tm(d));
}

std::string fill(const std::string& tmpl, const char* key, int n) {
    return text::format_braces(tmpl, {{key, std::to_string(n)}});
}

// Commas and blanks at either end go, so a missing part leaves no dangling separator.
std::string trim_separators(const std::string& s) {
    // "Period: 5 days, " becomes "Period: 5 days". Text made of separators alone has no first
    // character to keep, and returning early keeps npos out of substr.
    const auto first = s.find_first_not_of(", ");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(", ") - first + 1);
}

}  // namespace

TrackerGrid build_history_grid(const std::vector<period_tracker::CycleAnalysis>& cycles, const config::TranslateFn& _) {
    TrackerGrid grid;
    grid.headers = {_("Cycle No."), _("Start Date"), _("Duration & Length"), _("Status & Analysis"),
                    _("Predicted Fertile Window")};
    for (const auto& c : cycles) {
        // The days counted so far in an open period are not shown.
        const std::string duration_part =
            c.end_date ? fill(_("Period: {d} days"), "d", c.period_duration) : _("Ongoing");
        // A length that is absent or zero gives an empty part, whose separator trim_separators
        // then removes. The test for a value must stay ahead of the dereference.
        const std::string length_part =
            c.cycle_length && *c.cycle_length != 0 ? fill(_("Cycle: {l} days"), "l", *c.cycle_length) : "";
        grid.rows.push_back({std::to_string(c.cycle_number), start_text(c.start_date),
                             trim_separators(duration_part + ", " + length_part), c.status_message,
                             c.fertile_window_str});
    }
    return grid;
}

TrackerGrid build_prediction_grid(const std::vector<period_tracker::CyclePrediction>& predictions,
                                  const config::TranslateFn& _) {
    TrackerGrid grid;
    grid.headers = {_("Prediction No."), _("Est. Start Date"), _("Est. Duration & Length"), _("Status"),
                    _("Est. Fertile Window")};
    // Both parts are filled in for a prediction, so there is no dangling separator to trim.
    for (const auto& p : predictions)
        grid.rows.push_back({p.cycle_number, start_text(p.start_date),
                             fill(_("Period: {d} days"), "d", p.period_duration) + ", " +
                                 fill(_("Cycle: {l} days"), "l", p.cycle_length),
                             p.status_message, p.fertile_window_str});
    return grid;
}

std::optional<GridCursor> move_cursor(GridCursor at, GridKey key, bool ctrl, int rows, int cols) {
    constexpr int kPage = 5;
    switch (key) {
        case GridKey::down:
            if (at.row >= rows - 1) return std::nullopt;
            return GridCursor{at.row + 1, at.col};
        case GridKey::up:
            if (at.row <= 0) return std::nullopt;
            return GridCursor{at.row - 1, at.col};
        case GridKey::right:
            if (at.col >= cols - 1) return std::nullopt;
            return GridCursor{at.row, at.col + 1};
        case GridKey::left:
            if (at.col <= 0) return std::nullopt;
            return GridCursor{at.row, at.col - 1};
        case GridKey::home:
            return GridCursor{ctrl ? 0 : at.row, 0};
        case GridKey::end:
            // In a grid of 3 by 5, Ctrl+End gives row 2, column 4, while End alone keeps the row.
            return GridCursor{ctrl ? rows - 1 : at.row, cols - 1};
        case GridKey::page_up:
            // A page move stops at the edge instead of returning nothing: from row 3, max(0, -2)
            // gives row 0, and from row 0 the same cell comes back as a move.
            return GridCursor{std::max(0, at.row - kPage), at.col};
        case GridKey::page_down:
            return GridCursor{std::min(rows - 1, at.row + kPage), at.col};
    }
    return std::nullopt;
}

CellLines cell_lines(const TrackerGrid& grid, GridCursor at, const config::TranslateFn& _) {
    if (grid.rows.empty() || grid.headers.empty()) return {_("No data to display in this view."), ""};
    const int rows = static_cast<int>(grid.rows.size());
    const int cols = static_cast<int>(grid.headers.size());
    // The return for an empty grid keeps both upper bounds at 0 or more, which std::clamp needs.
    at.row = std::clamp(at.row, 0, rows - 1);
    at.col = std::clamp(at.col, 0, cols - 1);
    const auto& row = grid.rows[static_cast<size_t>(at.row)];
    // A row with fewer cells than there are titles gives an empty value instead of a read past its
    // end.
    const std::string value = static_cast<size_t>(at.col) < row.size() ? row[static_cast<size_t>(at.col)] : "";
    CellLines lines;
    lines.display = grid.headers[static_cast<size_t>(at.col)] + ": " + value;
    lines.position = text::format_braces(_("Row {row} of {total_rows}, Column {col} of {total_cols}"),
                                         {{"row", std::to_string(at.row + 1)},
                                          {"total_rows", std::to_string(rows)},
                                          {"col", std::to_string(at.col + 1)},
                                          {"total_cols", std::to_string(cols)}});
    return lines;
}

}  // namespace orvane::ui::period
