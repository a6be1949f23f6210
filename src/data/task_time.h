#pragma once
// Dates and times as task files write them, and the local clock the task code reads.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::reminders {

// A local date and time, without time zone (what the user's wall clock shows).
using LocalTime = std::chrono::local_time<std::chrono::microseconds>;
using Clock = std::function<LocalTime()>;

// The wall clock of this process (its TZ), to the microsecond.
LocalTime system_local_now();

// "%H:%M:%S" on the 24-hour clock, each part one or two digits; the time since midnight.
std::optional<std::chrono::seconds> parse_time_of_day(std::string_view text);

std::string format_time_of_day(std::chrono::seconds since_midnight);  // 09:05:00

// ISO text: 2024-01-05T09:05:00, with ".ffffff" only when the microseconds are not zero.
std::string iso_text(LocalTime t);
// The current UTC time as ISO text.
std::string utc_iso_now();
// Reads ISO text of a date and time without time zone ("T" or a blank between; seconds and
// a fraction of up to six digits optional; a date alone is its midnight). Text that carries
// an offset or "Z" does not parse.
std::optional<LocalTime> parse_iso(std::string_view text);

}  // namespace orvane::reminders
