#pragma once
// What the main window's calendar keeps besides its model: the background loads of the held
// year and their threads, and the time the current operation has spent waiting.
// Only the calendar's own sources include this.
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "common/worker.h"
#include "ui/core/calendar_frame.h"

namespace orvane::ui {

// What one call of the year source gave.
struct YearOutcome {
    holidays::YearDays days = std::make_shared<const holidays::DayList>();
    bool failed = false;
    std::string error;
};

// Calls the source and catches whatever it throws.
YearOutcome run_year_source(const CalendarFrame::YearSource& source, int year, const std::string& country_code,
                            bool force);

struct CalendarFrame::CalendarState {
    YearSource source;
    CachedYear cached;
    BrowserLauncher browser;

    // GUI thread only.
    std::optional<int> target_year;
    std::shared_ptr<std::atomic<bool>> latest_load_running;
    bool first_load_requested = false;
    // Raised whenever a view writes its own summary into the events line, so that a
    // status-line result started before does not overwrite it.
    unsigned long long info_generation = 0;

    // Fetches under way without a forced refresh, by year and country; a synchronous load
    // and a background load of the same year wait for the same fetch.
    std::mutex inflight_mutex;
    std::map<std::pair<int, std::string>, std::shared_future<YearOutcome>> inflight;

    // The operation now running on the GUI thread (a key press, a queued completion): how
    // long it has waited for calendar days, and the years it asked for that gave nothing
    // (true: failed or timed out; false: an empty year).
    int operation_depth = 0;
    std::chrono::steady_clock::duration waited{};
    std::map<int, bool> years_without_data;
    // Years that came too late for a drawn weekly view, whose arrival redraws it.
    std::set<int> redraw_when_held;

    // Last, so that it is destroyed (and its threads waited for) first. A body works on
    // values it was given; a result for the window goes through gui::call_after, so a
    // thread that outlives its window harms nothing.
    threads::WorkerGroup workers{"ui", "calendar worker", std::chrono::milliseconds(2000)};
};

// Marks one operation of the window on the GUI thread; nested ones share the outer one's
// time limit and its list of years without data.
class CalendarOperation {
public:
    explicit CalendarOperation(CalendarFrame& frame);
    ~CalendarOperation();
    CalendarOperation(const CalendarOperation&) = delete;
    CalendarOperation& operator=(const CalendarOperation&) = delete;
    // A new interaction starts inside the operation (after a modal dialog): a full time limit.
    void restart();

private:
    std::shared_ptr<CalendarFrame::CalendarState> state_;
};

// Starts (or joins) the fetch of a year; safe from any thread.
std::shared_future<YearOutcome> fetch_year(CalendarFrame::CalendarState& state, int year, bool force);

}  // namespace orvane::ui
