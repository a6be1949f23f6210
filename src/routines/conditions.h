#pragma once
// The condition checkers of time: the time of day, the weekday, calendar events and the
// repeating interval. Each answers for the moment in its context and keeps no state.
#include "routines/routine_types.h"

namespace orvane::routines {

// "value" (H:M) compared by "comparison": equal_to (the whole minute), after, before.
bool check_time(const Params& params, const ConditionContext& ctx);

// "days": English weekday name to {enabled, use_custom_time, start, end}; the window of a
// day includes both ends and never wraps past midnight.
bool check_day_of_week(const Params& params, const ConditionContext& ctx);

// An event on today's date, or on the date "trigger_offset" days, weeks or months away,
// whose name contains "name_filter" and whose type is "type_filter" (both ignoring case).
// Reads only calendar days already in memory (see calendar_days.h).
bool check_event_occurs(const Params& params, const ConditionContext& ctx);

// Every "interval_value" "interval_unit" (minutes or hours) since ctx.last_run by the wall
// clock (or by the time elapsed, when that is over first), within the daily window
// "start_time" to "end_time" (the end excluded) when "use_time_range".
bool check_run_every(const Params& params, const ConditionContext& ctx);

}  // namespace orvane::routines
