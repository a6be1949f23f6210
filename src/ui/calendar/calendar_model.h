#pragma once
// The main window's calendar without the window: the selected date, the view, the date filter,
// the held year of calendar days and the rules that move the date. The window renders it,
// speaks and plays sounds; tests drive it without a display. No wxWidgets here.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/date.h"
#include "data/holidays.h"

namespace orvane::ui {

inline const std::string FILTER_RED_DATE_ALL = "all";
inline const std::string FILTER_RED_DATE_RED_ONLY = "red_only";
inline const std::string FILTER_TYPE_ALL = "all";
inline const std::string FILTER_TYPE_ALL_EVENTS = "all_events";

struct CalendarFilters {
    std::string red_date_status = FILTER_RED_DATE_ALL;
    std::string selected_event_type = FILTER_TYPE_ALL;
};

// The year whose calendar days are held: list, event types and year, replaced together.
struct HeldYear {
    holidays::YearDays events = std::make_shared<const holidays::DayList>();
    std::set<std::string> event_types;
    std::optional<int> year;
};

// How a search for a date the filter lets through ended.
enum class SearchEnd { found, none, out_of_range, load_failed };
struct VisibleSearch {
    std::optional<dates::Date> date;
    SearchEnd end = SearchEnd::none;
};

// What a move of the selected date did. `moved` may leave the date where it was (a filtered
// search can come back to it); the other ends leave it untouched.
enum class MoveEnd { moved, out_of_range, none_visible, load_failed };
struct MoveResult {
    MoveEnd end = MoveEnd::moved;
    dates::Date before;
};

// After a filter change or a refresh: whether the selected date had to move to stay visible.
enum class Nearest { visible, moved, none };

// What one press of the date-distance key did.
struct DistanceStep {
    enum class Kind { marked, remarked, measured } kind = Kind::marked;
    dates::Date first;
    long long days = 0;  // measured: the distance in whole days, never negative
};

class CalendarModel {
public:
    // The views in cycling order.
    static const std::vector<std::string>& view_modes();
    // Per view, the move actions that take precedence over other actions of the same key.
    static const std::map<std::string, std::set<std::string>>& nav_map();

    explicit CalendarModel(const dates::Date& start);
    CalendarModel(const CalendarModel&) = delete;
    CalendarModel& operator=(const CalendarModel&) = delete;

    // Makes a year the held one (by hold_year) and says whether it could; the search and
    // the visibility check call it for every year they enter. Without one only the year
    // already held counts.
    using YearLoader = std::function<bool(int year)>;
    void set_year_loader(YearLoader loader);

    // ---- state ------------------------------------------------------------------------------
    const dates::Date& current_date() const { return current_date_; }
    void set_current_date(const dates::Date& d) { current_date_ = d; }
    const std::string& current_view_mode() const { return view_mode_; }
    void set_view_mode(const std::string& view) { view_mode_ = view; }
    const CalendarFilters& active_filters() const { return filters_; }
    void set_filters(const CalendarFilters& filters) { filters_ = filters; }

    // The held year, read as one value from any thread.
    std::shared_ptr<const HeldYear> held_year() const;
    void hold_year(int year, const holidays::YearDays& days);
    // Asks the loader for the year; true when it is held.
    bool load_year(int year);

    // ---- views ------------------------------------------------------------------------------
    void cycle_view();
    // The move actions that take precedence in the current view (none for an unknown view).
    const std::set<std::string>& navigation_actions() const;
    // The step of a move action in the current view: "navigate_*_month" is a week in the
    // weekly view. Nothing for a name that is no move.
    std::optional<dates::DateStep> step_for(const std::string& action) const;

    // ---- filters and moves --------------------------------------------------------------------
    bool is_filter_active() const;
    // Whether the filter lets the date through; loads the date's year first when another is held.
    bool is_date_visible(const dates::Date& d);
    // The first date after `start`, `direction_days` at a time, that the filter lets through.
    VisibleSearch find_next_visible_date(const dates::Date& start, int direction_days, int max_attempts = 732);
    // Moves the selected date by the step; with a filter, to the step's target when visible,
    // else to the nearest visible date beyond it (a day step of any size moves like one day).
    MoveResult move_by(const dates::DateStep& step);
    // When the filter hides the selected date: the first visible date of it and the 34 days
    // after, else of it and the 34 days before, is selected.
    Nearest move_to_nearest_visible_date();

    // ---- date distance --------------------------------------------------------------------------
    // The first press marks the selected date; a press on the marked date marks it again;
    // a press on another date measures and forgets the mark.
    DistanceStep mark_for_distance();
    const std::optional<dates::Date>& marked_date() const { return marked_date_; }

private:
    dates::Date current_date_;
    std::string view_mode_;
    CalendarFilters filters_;
    std::optional<dates::Date> marked_date_;
    YearLoader loader_;
    mutable std::mutex held_mutex_;
    std::shared_ptr<const HeldYear> held_ = std::make_shared<HeldYear>();
};

namespace cal {

// The first entry of the list for the date, or null.
const holidays::DayEventEntry* find_entry(const holidays::DayList& list, const dates::Date& date);
// The distinct non-empty event types of the list (primary and further events).
std::set<std::string> extract_types(const holidays::DayList& list);
bool is_filter_active(const CalendarFilters& filters);
// Whether a date whose entry in its (held) year is `entry` (null: none) passes the filter.
bool passes_filter(const CalendarFilters& filters, const holidays::DayEventEntry* entry);

}  // namespace cal
}  // namespace orvane::ui
