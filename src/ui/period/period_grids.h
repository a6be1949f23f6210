#pragma once
// The tracker dialog's two grids as texts: column titles, one row of cell texts per cycle, the
// moves of the cursor and the two lines that show (and say) the cell under it. No toolkit here.
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/period_tracker.h"

namespace orvane::ui::period {

struct TrackerGrid {
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> rows;  // one cell per header
};

// 0-based; each view keeps its own for the life of the dialog.
struct GridCursor {
    int row = 0;
    int col = 0;
    bool operator==(const GridCursor&) const = default;
};

// One row per analysed cycle, in the analysis' order (newest first).
TrackerGrid build_history_grid(const std::vector<period_tracker::CycleAnalysis>& cycles, const config::TranslateFn& _);
// One row per prediction, earliest first.
TrackerGrid build_prediction_grid(const std::vector<period_tracker::CyclePrediction>& predictions,
                                  const config::TranslateFn& _);

enum class GridKey { down, up, right, left, home, end, page_up, page_down };

// Where `key` takes the cursor in a grid of `rows` by `cols` (both at least 1), or nothing
// when an arrow is at that edge. Ctrl matters for Home and End only.
std::optional<GridCursor> move_cursor(GridCursor at, GridKey key, bool ctrl, int rows, int cols);

struct CellLines {
    std::string display;   // "Start Date: Monday, 05 February 2024"
    std::string position;  // "Row 1 of 3, Column 2 of 5"
};
// The two lines for the cell under `at`; for a grid without rows the no-data text and an
// empty position. A cursor outside the rows is taken to the nearest cell.
CellLines cell_lines(const TrackerGrid& grid, GridCursor at, const config::TranslateFn& _);

}  // namespace orvane::ui::period
