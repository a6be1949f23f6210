#include "routines/conditions.h"

#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "common/date.h"
#include "config/config.h"
#include "routines/calendar_days.h"
#include "routines/registries.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using namespace std::chrono;
using detail::logger;
using detail::params_text;

// The time of day of a local time, to the microsecond.
microseconds time_of_day(LocalTime t) { return t - floor<days>(t); }

year_month_day local_date(LocalTime t) { return year_month_day{floor<days>(t)}; }

using detail::has;
using detail::member;
using detail::text_param;

// "H:M" as a time of day; a failure naming the text otherwise.
microseconds clock_time(const std::string& text, bool allow_seconds = false) {
    auto minutes_of_day = detail::parse_hours_minutes(text, allow_seconds);
    if (!minutes_of_day) throw std::invalid_argument("time data '" + detail::for_log(text) + "' does not match format '%H:%M'");
    return minutes(*minutes_of_day);
}

// A date moved by a calendar step; a failure when it leaves the supported years.
year_month_day moved(std::optional<year_month_day> d) {
    if (!d) throw std::out_of_range("date value out of range");
    return *d;
}

std::string text_or_empty(const holidays::Text& t) { return t ? *t : std::string(); }

// An answer read from the time of day holds until the first of `changes` (times of day) after
// now, or until midnight.
void holds_until_next(const ConditionContext& ctx, std::initializer_list<microseconds> changes) {
    const auto today = floor<days>(ctx.local_now);
    const microseconds now = ctx.local_now - today;
    microseconds next = days(1);
    for (microseconds change : changes)
        if (change > now && change < next) next = change;
    ctx.holds_until(today + next);
}

// Whether `now` lies in [start, end); a start after the end is a range over midnight.
bool within(microseconds now, microseconds start, microseconds end) {
    return start <= end ? start <= now && now < end : start <= now || now < end;
}

// One weekday's entry of the day-of-week condition, both ends of its window included.
struct DayWindow {
    bool enabled = false;
    bool custom = false;  // enabled, with a window of its own
    microseconds start{0}, end{0};
    bool overnight() const { return custom && start > end; }
    // When the morning part of a window over midnight ends; none otherwise.
    microseconds end_of_morning() const { return overnight() ? end + microseconds(1) : days(1); }
};

// A faulty entry throws when `strict` (the day it is), and counts as no window otherwise: it
// is told on its own day.
DayWindow day_window(const nlohmann::ordered_json& all_days, weekday which, bool strict) {
    const std::string& name = WEEKDAYS_EN[which.iso_encoding() - 1];
    DayWindow window;
    auto it = all_days.find(name);
    if (it == all_days.end() || it->is_null()) return window;
    try {
        const auto& day = *it;
        if (!day.is_object()) throw std::invalid_argument("the entry of " + name + " is not a map");
        if (day.empty() || !detail::truthy(member(day, "enabled"))) return window;
        if (!detail::truthy(member(day, "use_custom_time"))) {
            window.enabled = true;
            return window;
        }
        window.start = clock_time(text_param(day, "start", "00:00"), true);
        window.end = clock_time(text_param(day, "end", "23:59"), true);
        window.enabled = window.custom = true;
        return window;
    } catch (const std::exception&) {
        if (strict) throw;
        return {};
    }
}

}  // namespace

bool check_time(const Params& params, const ConditionContext& ctx) {
    try {
        if (!has(params, "value")) throw std::invalid_argument("'value' is missing");
        if (!has(params, "comparison")) throw std::invalid_argument("'comparison' is missing");
        const auto& value = member(params, "value");
        if (!value.is_string()) throw std::invalid_argument("'value' is not text");
        const microseconds at = clock_time(value.get<std::string>());
        const auto& comparison = member(params, "comparison");
        const microseconds now = time_of_day(ctx.local_now);
        if (comparison == "equal_to") {
            holds_until_next(ctx, {at, at + minutes(1)});
            return floor<minutes>(now) == at;
        }
        if (comparison == "after") {
            holds_until_next(ctx, {at + microseconds(1)});
            return now > at;
        }
        if (comparison == "before") {
            holds_until_next(ctx, {at});
            return now < at;
        }
        ctx.holds();
        return false;
    } catch (const std::exception& e) {
        logger()->warn("Invalid time condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

bool check_day_of_week(const Params& params, const ConditionContext& ctx) {
    try {
        if (!params.is_object() && !params.is_null()) throw std::invalid_argument("the parameters are not a map");
        // Each answer holds for the day, or within it until a custom window opens or closes.
        const auto& all_days = member(params, "days");
        if (all_days.is_null()) {
            ctx.holds();
            return false;
        }
        if (!all_days.is_object()) throw std::invalid_argument("'days' is not a map");
        const auto today_date = floor<days>(ctx.local_now);
        const microseconds now = time_of_day(ctx.local_now);
        // A day's window over midnight runs into the next morning: the early hours belong to
        // the day before, as "Monday 22:00-06:00" is read.
        const DayWindow yesterday = day_window(all_days, weekday{today_date - days(1)}, /*strict=*/false);
        const bool in_last_night = yesterday.overnight() && now <= yesterday.end;
        const DayWindow today = day_window(all_days, weekday{today_date}, /*strict=*/true);
        if (!today.custom) {
            holds_until_next(ctx, {yesterday.end_of_morning()});
            return today.enabled || in_last_night;
        }
        holds_until_next(ctx, {today.start, today.end + microseconds(1), yesterday.end_of_morning()});
        const bool in_today = today.overnight() ? today.start <= now : today.start <= now && now <= today.end;
        return in_today || in_last_night;
    } catch (const std::exception& e) {
        logger()->warn("Invalid day of week condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

bool check_run_every(const Params& params, const ConditionContext& ctx) {
    try {
        const long long interval_value = has(params, "interval_value") ? detail::whole_number(member(params, "interval_value")) : 1;
        const auto& unit_value = member(params, "interval_unit");
        const std::string unit = !has(params, "interval_unit") ? "hours" : unit_value.is_string() ? unit_value.get<std::string>() : "";
        const bool use_time_range = !has(params, "use_time_range") || detail::truthy(member(params, "use_time_range"));
        // Every answer holds until the window opens or closes; a "not yet" until the interval is over.
        std::optional<std::pair<microseconds, microseconds>> window;
        if (use_time_range) {
            const microseconds start = clock_time(text_param(params, "start_time", "00:00"));
            const microseconds end = clock_time(text_param(params, "end_time", "23:59"));
            const microseconds now = time_of_day(ctx.local_now);
            window.emplace(start, end);
            if (!within(now, start, end)) {
                holds_until_next(ctx, {start, end});
                return false;
            }
        }
        auto answer = [&](bool result) {
            if (window) holds_until_next(ctx, {window->first, window->second});
            else ctx.holds();
            return result;
        };
        long long per_unit = unit == "minutes" ? 60 : unit == "hours" ? 3600 : 0;
        if (interval_value <= 0 || per_unit == 0) return answer(false);
        if (interval_value > std::numeric_limits<long long>::max() / per_unit / 1000) return answer(false);
        if (!ctx.last_run) return answer(true);
        // Beyond a century it is never over again (and the bounds would overflow); asked again in a day.
        if (interval_value * per_unit > 3'200'000'000LL) {
            ctx.holds_until(ctx.steady_now + hours(24));
            ctx.holds_until(ctx.local_now + hours(24));
            return answer(false);
        }
        const seconds interval(interval_value * per_unit);
        // Due once the wall clock says so (set forward, or a suspend the steady clock did not
        // count), or once that much time has passed, so a clock set back holds nothing up.
        const bool over =
            ctx.wall_now - ctx.last_run->wall >= interval || ctx.steady_now - ctx.last_run->steady >= interval;
        if (!over) {
            ctx.holds_until(ctx.last_run->steady + interval);
            // The wall clock's moment as local time: a clock set either way ends the answer.
            ctx.holds_until(ctx.local_now + (ctx.last_run->wall + interval - ctx.wall_now));
        }
        return answer(over);
    } catch (const std::exception& e) {
        logger()->warn("Invalid 'run every' condition params: {}. Error: {}", params_text(params), e.what());
        return false;
    }
}

bool check_event_occurs(const Params& params, const ConditionContext& ctx) {
    try {
        const long long offset = has(params, "trigger_offset") ? detail::whole_number(member(params, "trigger_offset")) : 0;
        const std::string unit = text_param(params, "trigger_unit", "days");
        const std::string name_filter = detail::strip(detail::lower(text_param(params, "name_filter", "")));
        const std::string type_filter = detail::strip(detail::lower(text_param(params, "type_filter", "")));

        year_month_day target = local_date(ctx.local_now);
        if (offset != 0) {
            if (unit == "days") target = moved(dates::add_days(target, -offset));
            else if (unit == "weeks") target = moved(dates::add_days(target, -offset * 7));
            else if (unit == "months") target = moved(dates::add_months(target, -offset));
        }

        // An answer on days at hand holds for the day while they stay; none at hand may come any time.
        const std::shared_ptr<CalendarDays> source = calendar_days();
        holidays::YearDays year_events =
            source->year_days(static_cast<int>(target.year()), config::current_country_code.get());
        if (!year_events || year_events->empty()) return false;
        const bool counted = source->version().has_value();
        const bool found = [&] {
            auto info = holidays::check_date_is_holiday(target, *year_events);
            if (!info) return false;
            std::vector<std::pair<const holidays::Text*, const holidays::Text*>> events{{&info->name, &info->type}};
            for (const auto& other : info->all_collided_events) events.emplace_back(&other.name, &other.type);
            for (const auto& [name, type] : events) {
                const bool name_matches =
                    name_filter.empty() || detail::lower(text_or_empty(*name)).find(name_filter) != std::string::npos;
                const bool type_matches = type_filter.empty() || detail::lower(text_or_empty(*type)) == type_filter;
                if (name_matches && type_matches) return true;
            }
            return false;
        }();
        if (counted) {
            holds_until_next(ctx, {});
            ctx.rests_on(Input::calendar);
        }
        return found;
    } catch (const std::exception& e) {
        logger()->error("Error in check_event_occurs: {}", e.what());
        return false;
    }
}

}  // namespace orvane::routines
