#pragma once
// Reading a date typed in free form: numbers and English month and weekday names in any
// common order, e.g. "25-12-2025", "dec 25 2025", "25/12/25", "2025-12-25",
// "1st of January", "friday", "25 December 2025 18:30".
//
// - An all-numeric date is read month first when both readings fit (05-06-2025 is 6 May);
//   a first number that cannot be a month is the day, and one above 31 (or written with
//   three or more digits) is the year, followed by month and day.
// - A year of one or two digits is the year with those last digits that lies from 50 years
//   before to 49 years after today's year.
// - Parts the text does not give come from `today`; without a day, today's day of the month,
//   or the month's last day when the month is shorter.
// - A weekday name without a day gives the first such weekday on or after that date.
// - A time of day ("18:30", "6 pm", "06:30:15 am") is read and dropped; a time alone is today.
// - A text of no number, month, weekday or time (filler words, separators) is unreadable.
// - Any other word, a day or month out of range, or a year outside 1 to 9999 makes the text
//   unreadable.
#include <optional>
#include <string_view>

#include "common/date.h"

namespace orvane::ui::cal {

std::optional<dates::Date> parse_free_form_date(std::string_view text, const dates::Date& today);

}  // namespace orvane::ui::cal
