// The calendar's texts and rules: the events/status line, the view lines, the filter and the
// online search address.
#include <gtest/gtest.h>

#include "config/config.h"
#include "test_env.h"
#include "ui/core/calendar_frame.h"
#include "ui/calendar/calendar_logic.h"

using namespace orvane;
using namespace orvane::ui::cal;
using holidays::CollidedEvent;
using holidays::DayEventEntry;
using holidays::HolidayCheckResult;

namespace {

// Returns each text unchanged, so the expected strings are the untranslated English ones.
const config::TranslateFn plain = [](const std::string& s) { return s; };

// Name and type may each be std::nullopt, which stands for a missing value and is tested apart
// from an empty text.
CollidedEvent collided(holidays::Text name, holidays::Text type, bool free) {
    CollidedEvent e;
    e.name = std::move(name);
    e.type = std::move(type);
    e.is_free_contribution = free;
    return e;
}

// Builds what a check of one date returns: the main event, plus the others that fall on the same
// day in `more`.
HolidayCheckResult result(bool red, std::string name, holidays::Text type, std::vector<CollidedEvent> more = {}) {
    HolidayCheckResult r;
    r.is_red_day = red;
    r.name = std::move(name);
    r.type = std::move(type);
    r.all_collided_events = std::move(more);
    return r;
}

// The date is taken as text, so the tests can also pass malformed ones. The name is fixed because
// the counting and filter checks do not depend on it.
DayEventEntry entry(const std::string& date, bool red, holidays::Text type, std::vector<CollidedEvent> more = {}) {
    DayEventEntry e;
    e.date = date;
    e.primary_name = "Event";
    e.primary_type = std::move(type);
    e.is_red_letter_day = red;
    e.collided_events = std::move(more);
    return e;
}

// The line starts with "Red Day" or "Info", then the main event, then the others after "; also: ".
TEST(StatusLine, ComposesEveryShape) {
    struct Case {
        std::optional<HolidayCheckResult> r;
        std::string expected;
    };
    // A missing type and an empty one both drop the brackets. An additional event whose flag is
    // false gets the "(informational)" ending, whatever the main event is, and one without a name
    // is called "Additional Event".
    const std::vector<Case> cases = {
        {std::nullopt, "Nothing special on this date."},
        {result(true, "N", "T"), "Red Day: N (T)"},
        {result(false, "N", std::nullopt), "Info: N"},
        {result(false, "N", ""), "Info: N"},
        {result(true, "N", "T", {collided("M", "U", false)}), "Red Day: N (T); also: M (U) - (informational)"},
        {result(true, "N", "T", {collided("M", "U", true), collided("K", "V", false)}),
         "Red Day: N (T); also: M (U); K (V) - (informational)"},
        {result(false, "N", "T", {collided(std::nullopt, std::nullopt, true)}), "Info: N (T); also: Additional Event"},
        {result(false, "N", "T", {collided("M", "", false)}), "Info: N (T); also: M - (informational)"},
    };
    for (const auto& c : cases) EXPECT_EQ(compose_status_line(c.r, plain), c.expected);

    // Texts pass through the translation; the separators do not.
    const config::TranslateFn upper = [](const std::string& s) { return "<" + s + ">"; };
    // The marks show which pieces are looked up. "; also: " goes through with its punctuation and
    // spaces, so a translation must be keyed on exactly that text. Event names and types are data
    // and stay as they are.
    EXPECT_EQ(compose_status_line(result(true, "N", "T", {collided("M", "U", false)}), upper),
              "<Red Day>: N (T)<; also: >M (U) - <(informational)>");
}

// Covers the week view's day line, the year view's month line, and the summary of the selected
// line.
TEST(ViewLines, WeekDayMonthAndSelection) {
    EXPECT_EQ(weekly_day_line("Monday", std::nullopt, plain), "Monday: Clear");
    EXPECT_EQ(weekly_day_line("Monday", result(true, "New Year", "National"), plain), "Monday: New Year");
    // Only the main event is named. The others are just counted, informational or not, so two of
    // them give "(+2 more)".
    EXPECT_EQ(weekly_day_line("Monday", result(true, "N", "T", {collided("A", "x", true), collided("B", "y", false)}),
                              plain),
              "Monday: N (+2 more)");

    // March gets two red entries and three others, and April one red entry.
    holidays::DayList list = {entry("2025-03-01", true, "A"),  entry("2025-03-05", true, "A"),
                              entry("2025-03-07", false, "B"), entry("2025-03-09", false, "B"),
                              entry("2025-03-11", false, "B"), entry("2025-04-01", true, "A"),
                              entry("2025", true, "A"),        entry("2025-xx-01", true, "A"),
                              entry("2025-13-01", true, "A")};
    // The result is indexed by month number, so March is counts[3] and not counts[2].
    auto counts = count_by_month(list);
    EXPECT_EQ(yearly_month_line("March", counts[3], plain), "March: 2 holidays, 3 events");
    // A part whose count is zero is left out, and the wording stays plural for 1.
    EXPECT_EQ(yearly_month_line("April", counts[4], plain), "April: 1 holidays");
    EXPECT_EQ(yearly_month_line("May", counts[5], plain), "May: No events");
    int total = 0;
    for (const auto& c : counts) total += c.red + c.info;
    // The sum runs over every slot, so a malformed date counted under a wrong index would also
    // show: 2 + 3 + 1 = 6.
    EXPECT_EQ(total, 6);  // the three entries without a month 1 to 12 are skipped

    // Selected lines carry a leading "> ". With two of them the first one wins, and the marker is
    // removed.
    EXPECT_EQ(selection_summary({"Monday: Clear", "> Tuesday: New Year", "> Wednesday: Clear"}), "Tuesday: New Year");
    EXPECT_EQ(selection_summary({"Monday: Clear"}), "");
}

// The red-date setting and the event type are two separate conditions, and a date must meet both
// to be visible.
TEST(Filters, VisibilityAndTexts) {
    using ui::CalendarFilters;
    // These entries differ in one respect at a time: red or not, and whether "Personal" is the
    // main type, an additional type or absent.
    const DayEventEntry red_personal = entry("2025-05-01", true, "National", {collided("X", "Personal", false)});
    const DayEventEntry red_other = entry("2025-05-02", true, "National", {collided("X", "Religious", false)});
    const DayEventEntry info_personal = entry("2025-05-03", false, "Personal");
    const DayEventEntry info_lower = entry("2025-05-04", false, "national");
    struct Case {
        CalendarFilters f;
        const DayEventEntry* e;
        bool visible;
    };
    // A null entry is a date with no event. It passes only when both settings are "all", since
    // "all_events" needs some event, of whatever type, and "red_only" needs a red one.
    const std::vector<Case> cases = {
        {{"all", "all"}, nullptr, true},
        {{"all", "all_events"}, nullptr, false},
        {{"all", "all_events"}, &info_personal, true},
        {{"red_only", "all"}, nullptr, false},
        {{"red_only", "all"}, &info_personal, false},
        {{"red_only", "all"}, &red_other, true},
        {{"red_only", "Personal"}, &red_personal, true},   // a collided type counts
        {{"red_only", "Personal"}, &red_other, false},
        {{"red_only", "Personal"}, &info_personal, false},
        {{"all", "National"}, &info_lower, false},          // exact, case-sensitive
        {{"all", "national"}, &info_lower, true},
        {{"all", "Personal"}, nullptr, false},
    };
    // The message names the filter and the date, as the cases share one check, and it must cope
    // with the null entry.
    for (const auto& c : cases)
        EXPECT_EQ(passes_filter(c.f, c.e), c.visible) << c.f.red_date_status << "/" << c.f.selected_event_type << " "
                                                      << (c.e ? c.e->date : "no entry");
    EXPECT_FALSE(is_filter_active({"all", "all"}));
    // "all_events" counts as active because it hides the dates without an event.
    EXPECT_TRUE(is_filter_active({"all", "all_events"}));

    EXPECT_EQ(filter_status_text({"all", "all"}, plain), "None");
    EXPECT_EQ(filter_status_text({"red_only", "all"}, plain), "Red Dates Only");
    EXPECT_EQ(filter_status_text({"all", "all_events"}, plain), "All Events");
    // The parts are joined with "; ". A real type is introduced by "Type: ", while the "All
    // Events" choice stands without it.
    EXPECT_EQ(filter_status_text({"red_only", "Personal"}, plain), "Red Dates Only; Type: Personal");

    holidays::DayList list = {red_personal, red_other, info_personal, info_lower, entry("2025-06-01", false, "")};
    auto types = extract_types(list);
    // "Religious" comes only from an additional event, and the empty type of the June entry is
    // left out. The set orders by character code, so "national" follows all the capitalised names
    // and stays distinct from "National".
    EXPECT_EQ(types, (std::set<std::string>{"National", "Personal", "Religious", "national"}));
    // The label is put among the types on purpose: the list already offers "All Events" near the
    // top and must not show it twice.
    types.insert("All Events");
    EXPECT_EQ(filter_choice_list(types, plain),
              (std::vector<std::string>{"All Types", "All Events", "National", "Personal", "Religious", "national"}));

    // Compared by address: the result points into the list itself, not to a copy, so it must not
    // be used after the list is changed or destroyed.
    EXPECT_EQ(find_entry(list, dates::make_date(2025, 5, 3)), &list[2]);
    EXPECT_EQ(find_entry(list, dates::make_date(2025, 5, 9)), nullptr);
}

TEST(OnlineSearch, QuestionAndEncodedAddress) {
    // Created before setup, so that configuration is set up with the temporary home in place.
    orvane::testing::TempHome home;
    config::setup();
    const dates::Date date = dates::make_date(2025, 12, 25);
    EXPECT_EQ(search_question(date, "ID", plain), "Is 2025-12-25 a public holiday in Indonesia?");
    // The display name holds spaces and brackets, which the address check below needs encoded. A
    // code with no name, as in the next check, is used as it is.
    EXPECT_EQ(search_question(date, "US_EAST", plain), "Is 2025-12-25 a public holiday in United States (Eastern)?");
    EXPECT_EQ(search_question(date, "XX", plain), "Is 2025-12-25 a public holiday in XX?");

    // Spaces become %20, not "+", and the brackets and question mark are encoded as well. The
    // "/search?q=" part is added to the base address.
    EXPECT_EQ(search_url("https://search.example", "Is 2025-12-25 a public holiday in United States (Eastern)?"),
              "https://search.example/search?q=Is%202025-12-25%20a%20public%20holiday%20in%20United%20States%20%28"
              "Eastern%29%3F");
    // UTF-8 bytes, upper-case digits; "_.-~/" stay; "&", "=", "#" and "+" cannot end the value.
    EXPECT_EQ(search_url("https://s.example", "¿Es día? a_b.c-d~e/f&g=h#i+j"),
              "https://s.example/search?q=%C2%BFEs%20d%C3%ADa%3F%20a_b.c-d~e/f%26g%3Dh%23i%2Bj");
}

}  // namespace
