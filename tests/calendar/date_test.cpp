// Calendar arithmetic and the free-form date reader.
#include <gtest/gtest.h>

#include "ui/calendar_date.h"
#include "ui/calendar_date_parser.h"

using namespace orvane::ui::cal;

namespace {

// Keeps the table rows short. The week test builds 10000-01-02 with it, so make_date has to accept
// dates past the supported range.
Date D(int y, unsigned m, unsigned d) { return make_date(y, m, d); }

// Turns an empty result into "none", so that a table can expect a refusal as text and a failure
// prints readable dates.
std::string show(const std::optional<Date>& d) { return d ? iso_text(*d) : "none"; }

// Month and year steps keep the day where the target month has it and otherwise take that month's
// last day: 31 January 2024 plus one month would be 31 February, so it becomes the 29th. A step
// that leaves the years 1 to 9999 gives no date rather than the nearest one. The result decides
// this, so 9999-11-30 plus a month is still fine.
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

// The start of a week is the Monday on or before the date. Sunday 2026-01-04 goes back six days to
// 2025-12-29, across the year's end, and a Monday gives itself.
TEST(CalendarArithmetic, WeeksRunMondayToSunday) {
    EXPECT_EQ(week_start(D(2025, 12, 31)), D(2025, 12, 29));  // Wednesday
    EXPECT_EQ(week_start(D(2026, 1, 4)), D(2025, 12, 29));    // Sunday
    EXPECT_EQ(week_start(D(2025, 12, 29)), D(2025, 12, 29));  // Monday
    // Since the first supported day is a Monday, finding a week's start never leads before the
    // range.
    EXPECT_EQ(week_start(D(1, 1, 1)), D(1, 1, 1));            // a Monday
    // The week of the last supported day ends past the range; texts may still show it.
    EXPECT_EQ(plus_days(week_start(D(9999, 12, 31)), 6), D(10000, 1, 2));
    // The count runs from the first date to the second and leaves out the starting day, hence 364
    // in a year of 365 days. Reversed dates give a negative count: January and February 2025 have
    // 31 + 28 = 59 days.
    EXPECT_EQ(days_between(D(2025, 1, 1), D(2025, 12, 31)), 364);
    EXPECT_EQ(days_between(D(2025, 3, 1), D(2025, 1, 1)), -59);
    // Two days, because 29 February lies between them.
    EXPECT_EQ(days_between(D(2024, 2, 28), D(2024, 3, 1)), 2);
    // The year is padded to four digits.
    EXPECT_EQ(iso_text(D(5, 1, 9)), "0005-01-09");
}

// A fixed today makes the results repeatable, since parts missing from the text are taken from it:
// "25" gets March 2026, and "march" gets day 3 of 2026.
TEST(FreeFormDate, ReadsTheCommonForms) {
    const Date today = D(2026, 3, 3);  // a Tuesday
    struct Case {
        const char* text;
        const char* expected;  // "none": unreadable
    };
    // A number that can't be a month decides the order, so 25/12/25 is read day first. After a
    // month name, 25 is a day but 32 can only be a year, which gives 2032 with today's day.
    // Two-digit years are placed around 2026: 75 is 49 ahead and becomes 2075, while 76 becomes
    // 1976. A time is dropped but must still be valid, so 24:00 or 13pm refuses the whole text, as
    // an unknown word does. A full date wins over a weekday: 25 December 2025 is a Thursday, yet
    // "Friday" before it changes nothing.
    const std::vector<Case> cases = {
        {"25-12-2025", "2025-12-25"},
        {"dec 25 2025", "2025-12-25"},
        {"25/12/25", "2025-12-25"},
        {"  dec 25 2025  ", "2025-12-25"},
        {"01/02/2025", "2025-01-02"},   // both ways fit: month first
        {"05-06-2025", "2025-05-06"},
        {"12/25/2025", "2025-12-25"},
        {"2025-12-25", "2025-12-25"},   // year first
        {"2025/1/5", "2025-01-05"},
        {"25.12.2025", "2025-12-25"},
        {"20251225", "2025-12-25"},
        {"25 December 2025", "2025-12-25"},
        {"DECEMBER 25TH, 2025", "2025-12-25"},
        {"1st of January 2027", "2027-01-01"},
        {"Sept 9 2025", "2025-09-09"},
        {"9 sep. 2025", "2025-09-09"},
        {"2025 dec 25", "2025-12-25"},
        {"dec 2025", "2025-12-03"},     // the day from today
        {"dec 25", "2026-12-25"},       // the year from today
        {"12/25", "2026-12-25"},
        {"25/12", "2026-12-25"},
        {"25", "2026-03-25"},
        {"2025", "2025-03-03"},
        {"march", "2026-03-03"},
        {"25 December 2025 18:30", "2025-12-25"},  // the time is dropped
        {"2025-12-25T18:30:00", "2025-12-25"},
        {"dec 25 2025 6pm", "2025-12-25"},
        {"dec 25 2025 at 6 pm", "2025-12-25"},
        {"dec 25 2025 06:30:15.5 a.m.", "2025-12-25"},
        {"on friday", "2026-03-06"},    // the next Friday
        {"Tuesday", "2026-03-03"},      // today is one
        {"Friday 25 December 2025", "2025-12-25"},
        {"99-01-01", "1999-01-01"},     // two-digit years: 50 back to 49 ahead
        {"1/2/75", "2075-01-02"},
        {"1/2/76", "1976-01-02"},
        {"0025-12-25", "0025-12-25"},   // four digits: the year as written
        {"31-02-2025", "none"},
        {"tomorrow", "none"},
        {"dec 25 next year", "none"},
        {"13/13/2025", "none"},
        {"dec 32", "2032-12-03"},      // above 31: a year
        {"dec 0 2025", "none"},
        {"0/5/2025", "none"},
        {"25:00", "none"},
        {"2025-12-25 24:00", "none"},
        {"dec 25 2025 13pm", "none"},
        {"pm", "none"},
        {"1 2 3 4", "none"},
        {"dec jan 5", "none"},
        {"10000-01-01", "none"},
        {"99999999999999999999", "none"},
        {"25 décembre 2025", "none"},
        {"", "2026-03-03"},  // nothing given: the dialog never asks for this
    };
    // The quotes make blanks and the empty text visible in a failure message.
    for (const auto& c : cases) EXPECT_EQ(show(parse_free_form_date(c.text, today)), c.expected) << "'" << c.text << "'";
}

// A day borrowed from today is clamped: "feb" on 31 March 2026 gives the 28th. A day written in
// the text is not, which is why 31-02-2025 is refused in the table above.
TEST(FreeFormDate, MissingDayClampsToTheMonthsLastDay) {
    EXPECT_EQ(show(parse_free_form_date("feb", D(2026, 3, 31))), "2026-02-28");
    EXPECT_EQ(show(parse_free_form_date("feb 2024", D(2026, 1, 30))), "2024-02-29");
    // 9999-12-31 is a Friday, so "friday" gives that day itself. The next Saturday would be
    // 10000-01-01, past the range, so there is no date to give.
    EXPECT_EQ(show(parse_free_form_date("friday", D(9999, 12, 31))), "9999-12-31");
    EXPECT_EQ(show(parse_free_form_date("saturday", D(9999, 12, 31))), "none");
}

}  // namespace
