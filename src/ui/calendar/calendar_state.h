#pragma once
// What the main window's calendar keeps besides its model: the background loads of the held
// year and their threads, and the years fetched lately. No key waits for a fetch.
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
#include <vector>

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

    // Fetches under way without a forced refresh, by year and country; the loads, the events
    // line and the views that need the same year share one fetch.
    std::mutex inflight_mutex;
    std::map<std::pair<int, std::string>, std::shared_future<YearOutcome>> inflight;

    // Years fetched lately for the views and the filter's search, newest first and only a few,
    // so that a week across two years needs neither a second fetch nor the one held slot. A
    // forced load forgets them: the days have changed.
    struct FetchedYear {
        int year = 0;
        std::string country;
        holidays::YearDays days;
    };
    std::vector<FetchedYear> fetched_lately;
    static constexpr std::size_t kFetchedLately = 3;
    std::optional<holidays::YearDays> fetched(int year, const std::string& country) const;
    // The holiday cache's days of the year, else those fetched lately.
    std::optional<holidays::YearDays> stored(int year, const std::string& country) const;
    void remember(int year, const std::string& country, const holidays::YearDays& days);

    // Years asked for by a key that did not know them; their arrival draws the view again.
    std::set<int> awaited;
    // What the weekly or yearly view said of its selection last, and what it shows now: a
    // year's arrival says the selection again only when it changed.
    std::string said_summary;
    std::string drawn_summary;
    // A filtered move that waits for the years its search needs, and the key count it began at.
    struct WaitingMove {
        dates::DateStep step;
        unsigned long long key = 0;
    };
    std::optional<WaitingMove> waiting_move;
    // The date whose events line a key promised once its year comes.
    std::optional<Date> line_owed;
    // The date whose line a look-up waiting for its year will say: promised already.
    std::optional<Date> line_coming;

    // Last, so that it is destroyed (and its threads waited for) first. A body works on
    // values it was given; a result for the window goes through gui::call_after, so a
    // thread that outlives its window harms nothing.
    threads::WorkerGroup workers{"ui", "calendar worker", std::chrono::milliseconds(2000)};
};

// The fetch of a year that one call began: run once, on whichever thread first asks for its
// result. Dropped unrun (its thread could not start), it fails for everyone waiting on it.
class YearFetchTask {
public:
    YearFetchTask(CalendarFrame::YearSource source, int year, std::string country, bool force);
    ~YearFetchTask();
    YearFetchTask(const YearFetchTask&) = delete;
    YearFetchTask& operator=(const YearFetchTask&) = delete;
    void run();
    std::shared_future<YearOutcome> result() const { return result_; }

private:
    CalendarFrame::YearSource source_;
    int year_;
    std::string country_;
    bool force_;
    std::promise<YearOutcome> promise_;
    std::shared_future<YearOutcome> result_;
    std::atomic<bool> ran_{false};
};

// A year's fetch as one caller holds it: the task when this caller began it, else only the
// result of the one under way.
struct YearFetch {
    std::shared_future<YearOutcome> result;
    std::shared_ptr<YearFetchTask> task;
    // Runs the fetch here when this caller began it, then waits for its result: a worker that
    // needs the year fetches it itself instead of waking another thread for it.
    YearOutcome get() const;
};

// Joins the fetch of a year under way, or begins one without starting a thread; safe from any
// thread.
YearFetch begin_year_fetch(CalendarFrame::CalendarState& state, int year, bool force);

// Whether a fetch of the year, for the country in force, is under way; safe from any thread.
bool year_fetch_under_way(CalendarFrame::CalendarState& state, int year);

// Starts (or joins) the fetch of a year on a worker of its own; safe from any thread.
std::shared_future<YearOutcome> fetch_year(CalendarFrame::CalendarState& state, int year, bool force);

}  // namespace orvane::ui
