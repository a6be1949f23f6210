#pragma once
// The date keys of user_events.json: "YYYY-MM-DD" in the "specific" bucket, "MM-DD" in the
// "recurring" one, always zero-padded.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::holidays {

// The key an event of `date` is stored under: "2025-03-07", or "03-07" for one of every year.
std::string personal_event_key(std::chrono::year_month_day date, bool is_recurring);

// The date of a "specific" key: four digits, two and two, joined by "-", nothing around them,
// naming a date that exists (2024-02-29 does, 2025-02-29 does not).
std::optional<std::chrono::year_month_day> parse_specific_event_key(std::string_view key);
// The month and day of a "recurring" key: two digits, "-", two digits, nothing around them,
// naming a day that some year has (02-29 does, 02-30 does not).
std::optional<std::chrono::month_day> parse_recurring_event_key(std::string_view key);

}  // namespace orvane::holidays
