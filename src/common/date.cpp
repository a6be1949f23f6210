/*
 * Builds, shifts, measures and formats calendar dates with std::chrono. Day steps go through
 * sys_days, a plain count of days, while month and year steps change the fields and then shorten
 * the day to fit. The functions that return an optional refuse results outside the supported
 * years; plus_days and week_start leave that check to the caller.
 */
#include "common/date.h"

#include <algorithm>
#include <cstdio>

namespace orvane::dates {

using namespace std::chrono;

// Combines the parts unchecked: 30 February can be built, and ok() or in_range then reports it.
Date make_date(int y, unsigned m, unsigned d) { return Date{year(y), month(m), day(d)}; }

int year_of(const Date& d) { return static_cast<int>(d.year()); }

bool in_range(const Date& d) { return d.ok() && year_of(d) >= MIN_YEAR && year_of(d) <= MAX_YEAR; }

Date today() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The C struct counts years from 1900 and months from 0.
    return make_date(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
}

Date plus_days(const Date& d, long long n) { return Date{sys_days(d) + days(n)}; }

std::optional<Date> add_days(const Date& d, long long n) {
    // Beyond this the sum would leave the range anyway, and chrono's own range with it.
    if (n > 4'000'000 || n < -4'000'000) return std::nullopt;
    Date r = plus_days(d, n);
    if (!in_range(r)) return std::nullopt;
    return r;
}

Date last_day_of_month(int y, unsigned m) {
    year_month_day_last last{year(y) / month(m) / std::chrono::last};
    return Date{last};
}

namespace {

// The last day of the month, when the year is a supported one.
std::optional<Date> month_end_in_range(long long y, long long m) {
    // Tested on the wide value, before the narrowing to int below. The month must already be 1 to
    // 12.
    if (y < MIN_YEAR || y > MAX_YEAR) return std::nullopt;
    Date last = last_day_of_month(static_cast<int>(y), static_cast<unsigned>(m));
    return last;
}

}  // namespace

std::optional<Date> add_months(const Date& d, long long n) {
    // 200,000 months exceed 16,000 years, so no such step from a supported date could stay in
    // range.
    if (n > 200'000 || n < -200'000) return std::nullopt;
    // Counts months from January of year 0, which turns the carry into a division. For 31 January
    // 2024 plus 1, 24288 + 0 + 1 = 24289 gives year 2024, month 2, and the day drops to 29.
    long long index = static_cast<long long>(year_of(d)) * 12 + (static_cast<unsigned>(d.month()) - 1) + n;
    // C++ division rounds toward zero, so negative values are rounded down by hand: -1 gives year
    // -1, month 12, which the range check refuses.
    long long y = index >= 0 ? index / 12 : -((-index + 11) / 12);
    long long m = index - y * 12 + 1;
    auto last = month_end_in_range(y, m);
    if (!last) return std::nullopt;
    unsigned dd = std::min(static_cast<unsigned>(d.day()), static_cast<unsigned>(last->day()));
    return make_date(static_cast<int>(y), static_cast<unsigned>(m), dd);
}

std::optional<Date> add_years(const Date& d, long long n) {
    if (n > 20'000 || n < -20'000) return std::nullopt;
    long long y = year_of(d) + n;
    auto last = month_end_in_range(y, static_cast<unsigned>(d.month()));
    if (!last) return std::nullopt;
    // 29 February 2024 plus one year becomes 28 February 2025.
    unsigned dd = std::min(static_cast<unsigned>(d.day()), static_cast<unsigned>(last->day()));
    return make_date(static_cast<int>(y), static_cast<unsigned>(d.month()), dd);
}

std::optional<Date> apply_step(const Date& d, const DateStep& step) {
    switch (step.unit) {
        case DateStep::Unit::days: return add_days(d, step.amount);
        case DateStep::Unit::months: return add_months(d, step.amount);
        case DateStep::Unit::years: return add_years(d, step.amount);
    }
    return std::nullopt;
}

Date week_start(const Date& d) {
    // A Wednesday, code 3, moves back two days; a Monday stays where it is.
    weekday wd{sys_days(d)};
    // iso_encoding: Monday 1 ... Sunday 7.
    return plus_days(d, -static_cast<long long>(wd.iso_encoding() - 1));
}

long long days_between(const Date& a, const Date& b) { return (sys_days(b) - sys_days(a)).count(); }

std::tm to_tm(const Date& d) {
    std::tm tm{};
    tm.tm_year = year_of(d) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(d.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(d.day()));
    // c_encoding has Sunday as 0, as tm_wday expects.
    tm.tm_wday = static_cast<int>(weekday(sys_days(d)).c_encoding());
    tm.tm_yday = static_cast<int>((sys_days(d) - sys_days(d.year() / January / 1)).count());
    // Negative means it is not known whether daylight saving applies.
    tm.tm_isdst = -1;
    return tm;
}

std::string iso_text(const Date& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", year_of(d), static_cast<unsigned>(d.month()),
                  static_cast<unsigned>(d.day()));
    return buf;
}

std::optional<Date> parse_iso_date(std::string_view text) {
    // Reads up to max digits and succeeds with at least min. It moves pos even on failure, which
    // does no harm because the chain below stops there.
    auto number = [&](size_t& pos, size_t min, size_t max, int& out) {
        size_t start = pos;
        out = 0;
        while (pos < text.size() && pos - start < max && text[pos] >= '0' && text[pos] <= '9')
            out = out * 10 + (text[pos++] - '0');
        return pos - start >= min;
    };
    auto dash = [&](size_t& pos) { return pos < text.size() && text[pos++] == '-'; };
    size_t pos = 0;
    int y = 0, m = 0, d = 0;
    // "2024-3-5" passes; "2024-123-1" fails because the month stops after two digits and no dash
    // follows.
    if (!number(pos, 4, 4, y) || !dash(pos) || !number(pos, 1, 2, m) || !dash(pos) || !number(pos, 1, 2, d) ||
        pos != text.size())
        return std::nullopt;
    Date date = make_date(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
    // Four digits cannot exceed 9999, so only the lower bound needs a test.
    if (!date.ok() || y < MIN_YEAR) return std::nullopt;
    return date;
}

}  // namespace orvane::dates
