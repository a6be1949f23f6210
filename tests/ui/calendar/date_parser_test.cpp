// The free-form date reader of the go-to-date dialog.
#include <gtest/gtest.h>

#include "ui/calendar/calendar_date_parser.h"

using namespace orvane::dates;
using orvane::ui::cal::parse_free_form_date;

namespace {

Date D(int y, unsigned m, unsigned d) { return make_date(y, m, d); }

std::string show(const std::optional<Date>& d) { return d ? iso_text(*d) : "none"; }

TEST(FreeFormDate, ReadsTheCommonForms) {
    const Date today = D(2026, 3, 3);  // a Tuesday
    struct Case {
        const char* text;
        const char* expected;  // "none": unreadable
    };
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
        // A time alone: every date part from today.
        {"10:30", "2026-03-03"}, {"6 pm", "2026-03-03"}, {"at 18:30:15", "2026-03-03"},
        {"10:30 10:31", "none"}, {"24:00", "none"}, {"13:30 pm", "none"},
        // Texts that hold no day, month, year or time.
        {"on", "none"}, {"at", "none"}, {".", "none"}, {"-", "none"}, {"/", "none"}, {"t", "none"},
        {"z", "none"}, {"utc", "none"}, {"on the", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(parse_free_form_date(c.text, today)), c.expected) << "'" << c.text << "'";
}

TEST(FreeFormDate, MissingDayClampsToTheMonthsLastDay) {
    EXPECT_EQ(show(parse_free_form_date("feb", D(2026, 3, 31))), "2026-02-28");
    EXPECT_EQ(show(parse_free_form_date("feb 2024", D(2026, 1, 30))), "2024-02-29");
    EXPECT_EQ(show(parse_free_form_date("friday", D(9999, 12, 31))), "9999-12-31");
    EXPECT_EQ(show(parse_free_form_date("saturday", D(9999, 12, 31))), "none");
}

}  // namespace
