/*
 * Turns dates into the text keys that events are stored under and back again; both parsers share
 * one month-and-day reader and give nullopt for text that does not fit.
 */
#include "data/personal_event_key.h"

#include <cstdio>

#include "common/date.h"

namespace orvane::holidays {
namespace {

using namespace std::chrono;

// The number written by exactly `text.size()` decimal digits.
std::optional<unsigned> digits(std::string_view text) {
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Callers pass two or four characters, so the sum stays at 9999 or below and cannot
        // overflow.
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

std::optional<month_day> month_day_of(std::string_view key) {
    if (key.size() != 5 || key[2] != '-') return std::nullopt;
    auto m = digits(key.substr(0, 2)), d = digits(key.substr(3, 2));
    if (!m || !d) return std::nullopt;
    month_day md{month{*m}, day{*d}};
    return md.ok() ? std::optional(md) : std::nullopt;
}

}  // namespace

std::string personal_event_key(year_month_day date, bool is_recurring) {
    if (!is_recurring) return dates::iso_text(date);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%02u-%02u", static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buf;
}

std::optional<year_month_day> parse_specific_event_key(std::string_view key) {
    if (key.size() != 10 || key[4] != '-') return std::nullopt;
    auto y = digits(key.substr(0, 4));
    // The length check above leaves exactly the five characters that month_day_of demands.
    auto md = month_day_of(key.substr(5));
    if (!y || !md) return std::nullopt;
    year_month_day date = year{static_cast<int>(*y)} / md->month() / md->day();
    // Without a year, 02-29 passes month_day_of, so "2025-02-29" is turned down only here.
    return date.ok() ? std::optional(date) : std::nullopt;
}

std::optional<month_day> parse_recurring_event_key(std::string_view key) { return month_day_of(key); }

}  // namespace orvane::holidays
