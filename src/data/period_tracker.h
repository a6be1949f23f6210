#pragma once
// The period tracker as its readers see it: the logged cycles and the predictions made from
// them. The tracker itself (cycle log, analysis, dialog) is not part of this build yet:
// make_period_tracker() says so and gives nothing.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::period_tracker {

// One logged cycle.
struct PeriodCycle {
    std::string start_date;               // "YYYY-MM-DD"
    std::optional<std::string> end_date;  // "YYYY-MM-DD"; nothing while the period is open
};

// One analysed or predicted cycle.
struct CycleAnalysis {
    std::chrono::year_month_day start_date;  // the (predicted) first day of the period
    // The fertile window's first and last day, each "%d %b" in the active time locale, joined
    // by " - ", without a year. It runs from 18 to 12 days before start_date.
    std::string fertile_window_str;
};

// Readers may call these from any thread; an implementation guards its own state.
class PeriodTracker {
public:
    virtual ~PeriodTracker() = default;
    // The first stored cycle (in stored order) without an end date.
    virtual std::optional<PeriodCycle> get_active_period() const = 0;
    // One row per stored cycle, newest start first; empty when none is stored.
    virtual std::vector<CycleAnalysis> analyzed_cycles() const = 0;
    // `num_months` predictions, the first one average cycle length after the newest stored
    // start (not moved past today), each next one the same length later. Empty when there
    // is no cycle length from 20 to 45 days to average.
    virtual std::vector<CycleAnalysis> get_future_predictions(int num_months = 12) const = 0;
};

// The current user's tracker, or nothing when it cannot be made (logged).
std::shared_ptr<PeriodTracker> make_period_tracker();

}  // namespace orvane::period_tracker
