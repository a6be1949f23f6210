#pragma once
// Calendar dates: the proleptic Gregorian calendar from 1 January of year 1 to 31 December
// 9999, day steps, month and year steps that keep the day of the month where the month has
// it (else its last day), Monday-to-Sunday weeks, and the "YYYY-MM-DD" form that files and
// year lists use.
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::dates {

// A calendar date without time of day or time zone.
using Date = std::chrono::year_month_day;

inline constexpr int MIN_YEAR = 1;
inline constexpr int MAX_YEAR = 9999;

// A move of the selected date: a signed number of days, months or years.
struct DateStep {
    enum class Unit { days, months, years };
    Unit unit = Unit::days;
    int amount = 0;

    static DateStep days(int n) { return {Unit::days, n}; }
    static DateStep months(int n) { return {Unit::months, n}; }
    static DateStep years(int n) { return {Unit::years, n}; }
    // +1 forward in time, -1 backward (a zero step counts as backward).
    int direction() const { return amount > 0 ? 1 : -1; }
    bool operator==(const DateStep&) const = default;
};

Date make_date(int year, unsigned month, unsigned day);
int year_of(const Date& d);
// A real date within the supported years.
bool in_range(const Date& d);
// Today on the computer's local clock (its TZ).
Date today();

// The results of these lie within the supported years, or there is none.
std::optional<Date> add_days(const Date& d, long long n);
std::optional<Date> add_months(const Date& d, long long n);
std::optional<Date> add_years(const Date& d, long long n);
std::optional<Date> apply_step(const Date& d, const DateStep& step);

// Day arithmetic without the range check, for texts that may show a day past the range
// (the week that holds 31 December 9999 ends in year 10000).
Date plus_days(const Date& d, long long n);
// The Monday on or before the date.
Date week_start(const Date& d);
// b - a in whole days.
long long days_between(const Date& a, const Date& b);
Date last_day_of_month(int year, unsigned month);

// The date at midnight, with its weekday and day of the year, for strftime.
std::tm to_tm(const Date& d);

// "YYYY-MM-DD" with a four-digit year.
std::string iso_text(const Date& d);
// "%Y-%m-%d" as strptime reads it: a four-digit year, then month and day with or without a
// leading zero, nothing after. An impossible date (February 30) or year 0 does not parse.
std::optional<Date> parse_iso_date(std::string_view text);

}  // namespace orvane::dates
