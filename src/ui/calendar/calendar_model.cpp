/*
 * Keeps the selected date, the view, the filter and one year of events, and decides where a move
 * of the date ends. A filtered move goes through find_next_visible_date, which steps through
 * candidates, has load_year bring in each one's year and tests it with passes_filter. The loader
 * is expected to store its result through hold_year, because visibility is judged from the held
 * year and not from the loader's answer alone. Only the held year is behind a mutex; date, view,
 * filter, mark and loader are plain members, for one thread at a time.
 */
#include "ui/calendar/calendar_model.h"

#include <cstdlib>

#include "common/log.h"

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// How far a filter change or a refresh looks for a visible date, each way.
constexpr int kNearestAttempts = 35;

}  // namespace

// ---- pure rules --------------------------------------------------------------------------------

namespace cal {

// Compares texts, so an entry is found only if its date is written exactly as iso_text writes it.
const holidays::DayEventEntry* find_entry(const holidays::DayList& list, const dates::Date& date) {
    const std::string key = dates::iso_text(date);
    for (const auto& entry : list)
        if (entry.date == key) return &entry;
    return nullptr;
}

std::set<std::string> extract_types(const holidays::DayList& list) {
    std::set<std::string> types;
    for (const auto& entry : list) {
        if (entry.primary_type && !entry.primary_type->empty()) types.insert(*entry.primary_type);
        for (const auto& ev : entry.collided_events)
            if (ev.type && !ev.type->empty()) types.insert(*ev.type);
    }
    return types;
}

bool is_filter_active(const CalendarFilters& f) {
    return f.red_date_status != FILTER_RED_DATE_ALL || f.selected_event_type != FILTER_TYPE_ALL;
}

// Both conditions must hold. The type may match any event of the day: with "red_only" and type
// "Cultural", a red day passes when just one of its collided events is "Cultural". An unknown
// red-date status hides every date.
bool passes_filter(const CalendarFilters& f, const holidays::DayEventEntry* entry) {
    if (f.red_date_status != FILTER_RED_DATE_ALL) {
        if (f.red_date_status != FILTER_RED_DATE_RED_ONLY || !entry || !entry->is_red_letter_day) return false;
    }
    const std::string& type = f.selected_event_type;
    if (type == FILTER_TYPE_ALL) return true;
    if (type == FILTER_TYPE_ALL_EVENTS) return entry != nullptr;
    if (!entry) return false;
    if (entry->primary_type && *entry->primary_type == type) return true;
    for (const auto& ev : entry->collided_events)
        if (ev.type && *ev.type == type) return true;
    return false;
}

}  // namespace cal

// ---- the model -----------------------------------------------------------------------------------

const std::vector<std::string>& CalendarModel::view_modes() {
    static const std::vector<std::string> modes{"daily", "weekly", "yearly"};
    return modes;
}

// The yearly set also holds "search_holiday_online", which is no move: step_for returns nothing
// for it.
const std::map<std::string, std::set<std::string>>& CalendarModel::nav_map() {
    static const std::map<std::string, std::set<std::string>> m = {
        {"daily",
         {"navigate_prev_day", "navigate_next_day", "navigate_prev_month", "navigate_next_month", "navigate_prev_year",
          "navigate_next_year"}},
        {"weekly", {"navigate_next_day", "navigate_prev_day", "navigate_next_month", "navigate_prev_month"}},
        {"yearly",
         {"navigate_next_year", "navigate_prev_year", "navigate_next_month", "navigate_prev_month",
          "search_holiday_online"}}};
    return m;
}

CalendarModel::CalendarModel(const dates::Date& start) : current_date_(start), view_mode_(view_modes().front()) {}

void CalendarModel::set_year_loader(YearLoader loader) { loader_ = std::move(loader); }

// The caller's pointer keeps its year alive and unchanged even if hold_year replaces it meanwhile.
std::shared_ptr<const HeldYear> CalendarModel::held_year() const {
    std::lock_guard lock(held_mutex_);
    return held_;
}

void CalendarModel::hold_year(int year, const holidays::YearDays& days) {
    auto held = std::make_shared<HeldYear>();
    // A null list becomes an empty one, so readers can dereference `events` without a check; the
    // year still counts as held.
    held->events = days ? days : std::make_shared<const holidays::DayList>();
    held->event_types = cal::extract_types(*held->events);
    held->year = year;
    // The new year is built completely before the lock is taken, so readers see either the old
    // value or the new one, never a mix.
    std::lock_guard lock(held_mutex_);
    held_ = std::move(held);
}

bool CalendarModel::load_year(int year) {
    if (loader_) return loader_(year);
    return held_year()->year == year;
}

void CalendarModel::cycle_view() {
    const auto& modes = view_modes();
    // An unknown view keeps index 0 and so moves on to "weekly"; from "yearly", (2 + 1) % 3 leads
    // back to "daily".
    size_t index = 0;
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i] == view_mode_) index = i;
    view_mode_ = modes[(index + 1) % modes.size()];
}

const std::set<std::string>& CalendarModel::navigation_actions() const {
    static const std::set<std::string> none;
    auto row = nav_map().find(view_mode_);
    return row == nav_map().end() ? none : row->second;
}

std::optional<dates::DateStep> CalendarModel::step_for(const std::string& action) const {
    using dates::DateStep;
    const bool weekly = view_mode_ == "weekly";
    if (action == "navigate_prev_day") return DateStep::days(-1);
    if (action == "navigate_next_day") return DateStep::days(1);
    if (action == "navigate_prev_month") return weekly ? DateStep::days(-7) : DateStep::months(-1);
    if (action == "navigate_next_month") return weekly ? DateStep::days(7) : DateStep::months(1);
    if (action == "navigate_prev_year") return DateStep::years(-1);
    if (action == "navigate_next_year") return DateStep::years(1);
    return std::nullopt;
}

bool CalendarModel::is_filter_active() const { return cal::is_filter_active(filters_); }

bool CalendarModel::is_date_visible(const dates::Date& d) {
    if (!is_filter_active()) return true;
    const int year = dates::year_of(d);
    if (held_year()->year != year) {
        auto held = held_year()->year;
        logger()->warn("Visibility check for {} but data is for {}. Attempting sync load.", dates::iso_text(d),
                       held ? std::to_string(*held) : "None");
        load_year(year);
    }
    // Read again because the load may have replaced the held year. Year and events then come from
    // this one snapshot, and a year that could not be loaded makes the date hidden.
    auto held = held_year();
    if (held->year != year) return false;
    return cal::passes_filter(filters_, cal::find_entry(*held->events, d));
}

VisibleSearch CalendarModel::find_next_visible_date(const dates::Date& start, int direction_days, int max_attempts) {
    dates::Date candidate = start;
    for (int attempt = 0; attempt < max_attempts; ++attempt) {
        auto next = dates::add_days(candidate, direction_days);
        if (!next) return {std::nullopt, SearchEnd::out_of_range};
        candidate = *next;
        // Loading before the visibility test lets a failed load end the search as load_failed;
        // is_date_visible alone would report the date as merely hidden. The loader is asked for
        // every candidate, even within one year.
        if (!load_year(dates::year_of(candidate))) return {std::nullopt, SearchEnd::load_failed};
        if (is_date_visible(candidate)) return {candidate, SearchEnd::found};
        // With one-day steps this first holds at attempt 1830, 1831 days from the start, beyond
        // the default limit of 732. With seven-day steps it already holds at attempt 366, 2569
        // days away.
        if (attempt > 0 && attempt % 366 == 0 && std::llabs(dates::days_between(start, candidate)) > 1830) {
            logger()->warn("Extended search in _find_next_visible_date_in_direction. Breaking.");
            break;
        }
    }
    return {std::nullopt, SearchEnd::none};
}

MoveResult CalendarModel::move_by(const dates::DateStep& step) {
    MoveResult result{MoveEnd::moved, current_date_};
    if (!is_filter_active()) {
        auto moved = dates::apply_step(current_date_, step);
        if (!moved) {
            result.end = MoveEnd::out_of_range;
            return result;
        }
        current_date_ = *moved;
        return result;
    }
    const int direction = step.direction();
    dates::Date start = current_date_;
    // Month and year steps search from their target: one month on from 2025-01-15 the target is
    // 2025-02-15, so start becomes 2025-02-14 and the first step lands on the target. Day steps
    // search from the selected date itself.
    if (step.unit != dates::DateStep::Unit::days) {
        auto target = dates::apply_step(current_date_, step);
        if (!target) {
            result.end = MoveEnd::out_of_range;
            return result;
        }
        // The target itself is the first candidate.
        start = dates::plus_days(*target, -direction);
    }
    auto found = find_next_visible_date(start, direction);
    switch (found.end) {
        case SearchEnd::found: current_date_ = *found.date; break;
        case SearchEnd::none: result.end = MoveEnd::none_visible; break;
        case SearchEnd::out_of_range: result.end = MoveEnd::out_of_range; break;
        case SearchEnd::load_failed: result.end = MoveEnd::load_failed; break;
    }
    return result;
}

Nearest CalendarModel::move_to_nearest_visible_date() {
    if (!is_filter_active()) return Nearest::visible;
    // Asks the loader even when this year is already held, which is_date_visible would not do. A
    // failure needs no check here: the searches then find no date unless they can load it
    // themselves.
    load_year(dates::year_of(current_date_));
    if (is_date_visible(current_date_)) return Nearest::visible;
    // Each search steps before it tests: these try the selected date first.
    auto found = find_next_visible_date(dates::plus_days(current_date_, -1), 1, kNearestAttempts);
    // Forward wins whatever the distance: a visible date 30 days ahead is taken over one from
    // yesterday.
    if (!found.date) found = find_next_visible_date(dates::plus_days(current_date_, 1), -1, kNearestAttempts);
    if (!found.date) return Nearest::none;
    current_date_ = *found.date;
    return Nearest::moved;
}

DistanceStep CalendarModel::mark_for_distance() {
    if (!marked_date_) {
        marked_date_ = current_date_;
        return {DistanceStep::Kind::marked, current_date_};
    }
    // Copied, because reset() below destroys the marked value.
    const dates::Date first = *marked_date_;
    if (first == current_date_) return {DistanceStep::Kind::remarked, first};
    marked_date_.reset();
    // The order of the two dates does not matter: a mark on 25 December and a press on 20 December
    // of the same year give 5.
    return {DistanceStep::Kind::measured, first, std::llabs(dates::days_between(first, current_date_))};
}

}  // namespace orvane::ui
