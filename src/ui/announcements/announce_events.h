#pragma once
// The event card (a plain-text card of one event or reminder of a date, for the clipboard)
// and the event histories of a date: the texts, built from the date's look-up and the tasks.
#include <optional>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/holidays.h"
#include "data/reminders.h"
#include "ui/announcements/summaries.h"

namespace orvane::ui {

// One event or reminder of a date that can be shared. An event has a history (possibly empty)
// and no time; a reminder has a time (possibly empty) and no history.
struct DateActivity {
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::optional<std::string> history;
    std::optional<std::string> time;
    std::string source;  // "event" or "reminder"
    bool operator==(const DateActivity&) const = default;
};

// One event of a date with a history.
struct EventHistoryItem {
    std::string name;
    std::string history;  // trimmed, never empty
    bool operator==(const EventHistoryItem&) const = default;
};

// The date's first event, its other events in stored order, then the one-time and weekly
// tasks due on the date, in the order of `tasks`. `time_pattern` writes a reminder's time.
std::vector<DateActivity> date_activities(summaries::Date date, const std::optional<holidays::HolidayCheckResult>& events,
                                          const std::vector<reminders::TaskRecord>& tasks,
                                          const std::string& time_pattern, const config::TranslateFn& _);

// The pattern of the card's date: the weekday first, then the active date format; a format
// that already names the weekday is used as it is.
std::string card_date_pattern(const std::string& active_date_pattern);

// The card's lines joined by "\n", without a final line break.
std::string event_card_text(const DateActivity& item, summaries::Date date, const std::string& active_date_pattern,
                            const config::TranslateFn& _);

// The date's events that have a history, each (name, history) pair once, first event first.
std::vector<EventHistoryItem> event_history_items(const std::optional<holidays::HolidayCheckResult>& events,
                                                  const config::TranslateFn& _);

}  // namespace orvane::ui
