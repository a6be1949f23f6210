/*
 * Checks the functions behind the event card and the history command on fixed dates, without
 * opening a window. An entry built for a day, with further events from `other`, goes through the
 * real holiday check in look_up, and the result feeds date_activities or event_history_items.
 * event_card_text is tested on items written out by hand. The expected lists pin the order as well
 * as the content, and the identity translation keeps the texts in English.
 */
#include <gtest/gtest.h>

#include "summaries_support.h"
#include "ui/announcements/announce_events.h"

using namespace orvane;
using namespace orvane::summaries_test;
using ui::DateActivity;
using ui::EventHistoryItem;

namespace {

const config::TranslateFn identity = [](const std::string& s) { return s; };

holidays::CollidedEvent other(const std::string& name, const std::string& type, const std::string& history) {
    holidays::CollidedEvent e;
    e.name = name;
    e.type = type;
    e.history = history;
    e.source = "custom";
    return e;
}

// Wraps one entry in a list of its own, so the result can come from nothing but that entry.
std::optional<holidays::HolidayCheckResult> look_up(Date d, const holidays::DayEventEntry& entry) {
    return holidays::check_date_is_holiday(d, holidays::DayList{entry});
}

TEST_F(SummariesTest, ItemsOfADateInOrder) {
    const Date tue = ymd(2026, 12, 15);
    auto entry = day_entry(tue, "Holiday", true, "", {other("First", "Cultural", "One"), other("Second", "Personal", "")});
    // Lacks its name and has an unreadable time; it must still be listed, not dropped.
    reminders::TaskRecord no_name = task("x", "2026-12-15", "bad");
    no_name.erase("task_name");
    // 15 December 2026 is a Tuesday, so the weekly task that began in 2020 falls on it. The yearly
    // one matches day and month but is left out, like the monthly one.
    std::vector<reminders::TaskRecord> tasks = {
        task("Call", "2026-12-15", "14:30:00"),
        task("Elsewhere", "2026-12-16", "14:30:00"),
        task("Gym", "2020-01-01", "07:00:00", "weekly", {"Tuesday"}),
        task("Rent", "2026-01-15", "09:00:00", "monthly"),  // the card offers no monthly tasks
        task("Birthday", "2000-12-15", "09:00:00", "yearly"),
        no_name,
    };
    auto items = ui::date_activities(tue, look_up(tue, entry), tasks, "%H:%M", identity);
    // The day's own event comes first, then the collided ones, then reminders in the order of the
    // task list: Call at 14:30 stands before Gym at 07:00. An event without history has an empty
    // text, while a reminder has no history value at all. The unreadable time \"bad\" becomes an
    // empty one.
    std::vector<DateActivity> expected = {
        {"Holiday", "National", "", std::nullopt, "event"},
        {"First", "Cultural", "One", std::nullopt, "event"},
        {"Second", "Personal", "", std::nullopt, "event"},
        {"Call", "Reminder", std::nullopt, "14:30", "reminder"},
        {"Gym", "Reminder", std::nullopt, "07:00", "reminder"},
        {std::nullopt, "Reminder", std::nullopt, "", "reminder"},
    };
    EXPECT_EQ(items, expected);
    // The 17th is a Thursday, and none of the tasks falls on it.
    EXPECT_TRUE(ui::date_activities(ymd(2026, 12, 17), std::nullopt, tasks, "%H:%M", identity).empty());
}

TEST_F(SummariesTest, EventCardLayout) {
    const Date tue = ymd(2026, 12, 15);
    const std::string head = "\U0001F5D3\uFE0F Event Info from Orvane\n--------------------\n";
    struct Case {
        const char* what;
        DateActivity item;
        std::string date_format;
        std::string expected;
    };
    // The weekday is put in front unless the date format already has one, long or short:
    // \"%d/%m/%Y\" gives \"Tuesday, 15/12/2026\", but \"%a, %d %b %Y\" stays \"Tue, 15 Dec 2026\".
    // Lines for time and details appear only when there is something to show.
    std::vector<Case> cases = {
        {"a birthday with a one-line history",
         {"Ann", "Birthday", "Born in 1990.", std::nullopt, "event"},
         "%d %B %Y",
         head + "What: Ann\nWhen: Tuesday, 15 December 2026\nType: Birthday\n\nDetails:\nBorn in 1990.\n--------------------"},
        {"no history: no empty line",
         {"Holiday", "National", "", std::nullopt, "event"},
         "%d/%m/%Y",
         head + "What: Holiday\nWhen: Tuesday, 15/12/2026\nType: National\n--------------------"},
        {"a reminder with its time; the weekday only once",
         {"Call", "Reminder", std::nullopt, "14:30", "reminder"},
         "%A, %d %B %Y",
         head + "What: Call\nWhen: Tuesday, 15 December 2026\nTime: 14:30\nType: Reminder\n--------------------"},
        {"short weekday format kept as it is; missing name and type",
         {std::nullopt, std::nullopt, std::nullopt, "", "reminder"},
         "%a, %d %b %Y",
         head + "What: N/A\nWhen: Tue, 15 Dec 2026\nType: N/A\n--------------------"},
        {"a history of several lines is kept whole",
         {"Day", "Cultural", "Line one\n\nLine two", std::nullopt, "event"},
         "%Y-%m-%d",
         head + "What: Day\nWhen: Tuesday, 2026-12-15\nType: Cultural\n\nDetails:\nLine one\n\nLine two\n--------------------"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::event_card_text(c.item, tue, c.date_format, identity), c.expected) << c.what;
}

TEST_F(SummariesTest, HistoriesOfADate) {
    const Date d = ymd(2026, 8, 17);
    struct Case {
        const char* what;
        holidays::DayEventEntry entry;
        std::vector<EventHistoryItem> expected;
    };
    auto nameless = day_entry(d, "", false, "Story");
    // Missing and empty are different here, so the name given to day_entry is taken away again.
    nameless.primary_name = std::nullopt;
    auto nameless_other = other("", "Cultural", " Tale ");
    nameless_other.name = std::nullopt;
    // Two items are the same when both the name and the trimmed history agree; either one
    // differing keeps both. Blank histories drop out before that.
    std::vector<Case> cases = {
        {"only blanks and line breaks", day_entry(d, "Birthday", false, " \n\t\r\n "), {}},
        {"trimmed", day_entry(d, "Day", true, "\n\n  Long ago.\n \n"), {{"Day", "Long ago."}}},
        {"same name and history after trimming: once", day_entry(d, "Day", true, "Text", {other("Day", "X", " Text\n")}),
         {{"Day", "Text"}}},
        {"same history, other names: two", day_entry(d, "Day", true, "Text", {other("Other", "X", "Text")}),
         {{"Day", "Text"}, {"Other", "Text"}}},
        {"same name, other histories: two", day_entry(d, "Day", true, "A", {other("Day", "X", "B")}),
         {{"Day", "A"}, {"Day", "B"}}},
        {"a holiday without history and an event with one", day_entry(d, "Holiday", true, "", {other("Fest", "X", "Old")}),
         {{"Fest", "Old"}}},
        {"names that are missing", [&] {
             // Works on a copy, which then gets the nameless second event.
             auto e = nameless;
             e.collided_events = {nameless_other};
             return e;
         }(),
         {{"Main Event", "Story"}, {"Additional Event", "Tale"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::event_history_items(look_up(d, c.entry), identity), c.expected) << c.what;
    EXPECT_TRUE(ui::event_history_items(std::nullopt, identity).empty());
}

}  // namespace
