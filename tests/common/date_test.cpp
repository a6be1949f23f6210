// Calendar arithmetic and the ISO form of dates.
#include <gtest/gtest.h>

#include "common/date.h"

using namespace orvane::dates;

namespace {

// The year is not limited to the supported range here: the week test builds a day in year 10000
// with it.
Date D(int y, unsigned m, unsigned d) { return make_date(y, m, d); }

// Gives a refused step or a failed parse the text "none", so one expected column serves for dates
// and refusals alike.
std::string show(const std::optional<Date>& d) { return d ? iso_text(*d) : "none"; }

// A month or year step keeps the day number if the new month has it and otherwise takes that
// month's last day: January 31 plus one month asks for February 31 and gives the 29th in 2024, the
// 28th in 2025. The range runs from 0001-01-01 to 9999-12-31, and a step that leaves it gives no
// date instead of stopping at the edge.
TEST(CalendarArithmetic, StepsClampToTheMonthAndStopAtTheRange) {
    struct Case {
        Date from;
        DateStep step;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {D(2024, 1, 31), DateStep::months(1), "2024-02-29"},   // leap year
        {D(2025, 1, 31), DateStep::months(1), "2025-02-28"},   // common year
        {D(2025, 2, 28), DateStep::months(1), "2025-03-28"},   // the clamped day is not remembered
        {D(2025, 3, 31), DateStep::months(-1), "2025-02-28"},
        {D(2024, 3, 31), DateStep::months(-1), "2024-02-29"},
        {D(2025, 5, 31), DateStep::months(1), "2025-06-30"},
        {D(2025, 12, 15), DateStep::months(1), "2026-01-15"},
        {D(2025, 1, 15), DateStep::months(-1), "2024-12-15"},
        {D(2024, 2, 29), DateStep::years(1), "2025-02-28"},
        {D(2024, 2, 29), DateStep::years(-1), "2023-02-28"},
        {D(2024, 2, 29), DateStep::years(4), "2028-02-29"},
        {D(2025, 12, 31), DateStep::days(1), "2026-01-01"},
        {D(2024, 3, 1), DateStep::days(-1), "2024-02-29"},
        {D(2026, 3, 3), DateStep::days(7), "2026-03-10"},
        {D(2026, 3, 3), DateStep::days(-7), "2026-02-24"},
        {D(9999, 12, 31), DateStep::days(1), "none"},
        {D(1, 1, 1), DateStep::days(-1), "none"},
        {D(9999, 12, 1), DateStep::months(1), "none"},
        {D(1, 1, 31), DateStep::months(-1), "none"},
        {D(9999, 2, 1), DateStep::years(1), "none"},
        {D(1, 6, 1), DateStep::years(-1), "none"},
        {D(9999, 11, 30), DateStep::months(1), "9999-12-30"},
        {D(1, 1, 2), DateStep::days(-1), "0001-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(apply_step(c.from, c.step)), c.expected) << iso_text(c.from) << " by " << c.step.amount;
}

TEST(CalendarArithmetic, WeeksRunMondayToSunday) {
    // Wednesday goes back two days. Sunday closes its week, so January 4 goes back six, across the
    // new year.
    EXPECT_EQ(week_start(D(2025, 12, 31)), D(2025, 12, 29));  // Wednesday
    EXPECT_EQ(week_start(D(2026, 1, 4)), D(2025, 12, 29));    // Sunday
    EXPECT_EQ(week_start(D(2025, 12, 29)), D(2025, 12, 29));  // Monday
    EXPECT_EQ(week_start(D(1, 1, 1)), D(1, 1, 1));            // a Monday
    // The week of the last supported day ends past the range; texts may still show it.
    EXPECT_EQ(plus_days(week_start(D(9999, 12, 31)), 6), D(10000, 1, 2));
    // The result is the second date minus the first, so neighbouring days are 1 apart and a whole
    // common year from its first day to its last is 364. Reversed arguments give a negative count:
    // January and February 2025 make 31 + 28 = 59.
    EXPECT_EQ(days_between(D(2025, 1, 1), D(2025, 12, 31)), 364);
    EXPECT_EQ(days_between(D(2025, 3, 1), D(2025, 1, 1)), -59);
    EXPECT_EQ(days_between(D(2024, 2, 28), D(2024, 3, 1)), 2);
}

TEST(IsoDate, WritesFourDigitYearsAndReadsWhatStrptimeReads) {
    EXPECT_EQ(iso_text(D(5, 1, 9)), "0005-01-09");
    EXPECT_EQ(iso_text(D(2025, 12, 31)), "2025-12-31");
    struct Case {
        const char* text;
        const char* expected;  // "none": does not parse
    };
    // Month and day may have one or two digits, the year exactly four, and the whole text must be
    // used up.
    const std::vector<Case> cases = {
        {"2024-01-05", "2024-01-05"},
        {"2024-1-5", "2024-01-05"},    // leading zeros optional
        {"2024-02-29", "2024-02-29"},
        {"0001-01-01", "0001-01-01"},
        {"2025-02-29", "none"},        // not a leap year
        {"2025-13-01", "none"},
        {"0000-01-01", "none"},
        {"24-01-05", "none"},          // the year has four digits
        {"20245-01-05", "none"},
        {"2024-001-05", "none"},
        {"2024-01-05T10:00:00", "none"},  // nothing may follow
        {"2024-01-05 ", "none"},
        {" 2024-01-05", "none"},
        {"2024/01/05", "none"},
        {"2024-01-", "none"},
        {"", "none"},
    };
    // An accepted text is compared after being written out again, so "2024-1-5" is expected back
    // with its zeros.
    for (const auto& c : cases) EXPECT_EQ(show(parse_iso_date(c.text)), c.expected) << "'" << c.text << "'";
}

}  // namespace
