/*
 * Turns the look-up of a date and the task list into plain values: the shareable items, the text
 * of one item's card, and the histories without repeats. date_activities supplies the items of
 * which one goes to event_card_text; event_history_items works from the look-up alone. The
 * functions keep no state and do not touch the window, so the caller passes in the date, the
 * patterns and the translation.
 */
#include "ui/announcements/announce_events.h"

#include <algorithm>

#include "common/text_format.h"
#include "data/task_due.h"
#include "data/task_time.h"

namespace orvane::ui {
namespace {

DateActivity event_item(const holidays::Text& name, const holidays::Text& type, const holidays::Text& history) {
    return DateActivity{name, type, history.value_or(""), std::nullopt, "event"};
}

// Reads the pattern conversion by conversion. In "%%A" the second percent sign is skipped together
// with the first, so the A is plain text and the answer is false; "%d %a" gives true.
bool has_weekday(const std::string& pattern) {
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (pattern[i + 1] == 'A' || pattern[i + 1] == 'a') return true;
        ++i;  // "%%" and other conversions
    }
    return false;
}

// A name or type that is missing or null is written "N/A".
std::string shown(const std::optional<std::string>& value) { return value ? *value : "N/A"; }

}  // namespace

std::vector<DateActivity> date_activities(summaries::Date date, const std::optional<holidays::HolidayCheckResult>& events,
                                          const std::vector<reminders::TaskRecord>& tasks,
                                          const std::string& time_pattern, const config::TranslateFn& _) {
    std::vector<DateActivity> items;
    if (events) {
        items.push_back(event_item(events->name, events->type, events->history));
        for (const auto& other : events->all_collided_events) items.push_back(event_item(other.name, other.type, other.history));
    }
    for (const auto& task : tasks) {
        if (!reminders::is_due_on(task, date, {.monthly_and_yearly = false, .one_time_date_as_text = true})) continue;
        std::string time_text;
        // A time that is missing, not text or not readable leaves time_text empty; the reminder is
        // still listed, and its card has no "Time:" line.
        if (task.contains("time") && task["time"].is_string()) {
            if (auto at = reminders::parse_time_of_day(task["time"].get<std::string>()))
                time_text = config::format_time_of_day(time_pattern, summaries::to_tm(date, *at));
        }
        std::optional<std::string> name;
        // A name that is not text is left unset instead of making the JSON conversion throw; the
        // card then writes "N/A".
        if (task.contains("task_name") && task["task_name"].is_string()) name = task["task_name"].get<std::string>();
        items.push_back(DateActivity{name, _("Reminder"), std::nullopt, time_text, "reminder"});
    }
    return items;
}

std::string card_date_pattern(const std::string& active_date_pattern) {
    // "%d.%m.%Y" becomes "%A, %d.%m.%Y", while "%a %d.%m." stays as it is.
    return has_weekday(active_date_pattern) ? active_date_pattern : "%A, " + active_date_pattern;
}

std::string event_card_text(const DateActivity& item, summaries::Date date, const std::string& active_date_pattern,
                            const config::TranslateFn& _) {
    const std::string date_text = config::format_time(card_date_pattern(active_date_pattern), summaries::to_tm(date));
    const std::string rule = "--------------------";
    std::vector<std::string> lines{"\U0001F5D3\uFE0F " + _("Event Info from Orvane"), rule,
                                   _("What:") + " " + shown(item.name), _("When:") + " " + date_text};
    if (item.time && !item.time->empty()) lines.push_back(_("Time:") + " " + *item.time);
    lines.push_back(_("Type:") + " " + shown(item.type));
    // Without a history the blank line and the heading are left out too, so the closing rule
    // follows the type directly.
    if (item.history && !item.history->empty()) {
        lines.push_back("");
        lines.push_back(_("Details:"));
        lines.push_back(*item.history);
    }
    lines.push_back(rule);
    std::string card;
    for (size_t i = 0; i < lines.size(); ++i) card += (i ? "\n" : "") + lines[i];
    return card;
}

std::vector<EventHistoryItem> event_history_items(const std::optional<holidays::HolidayCheckResult>& events,
                                                  const config::TranslateFn& _) {
    std::vector<EventHistoryItem> items;
    if (!events) return items;
    auto add = [&](const holidays::Text& name, const holidays::Text& history, const char* fallback) {
        // White space alone counts as no history. Trimming comes before the comparison below, so
        // two histories that differ only in the space around them are the same.
        std::string trimmed = text::trim(history.value_or(""));
        if (trimmed.empty()) return;
        // A name that is missing, null or empty takes the neutral name, so a title never reads "History for: ".
        EventHistoryItem item{name && !name->empty() ? *name : _(fallback), trimmed};
        // Name and history must both match. Two nameless further events with one history fold into
        // a single "Additional Event", but a nameless first event with that history stays beside
        // it as "Main Event". The linear search keeps the stored order.
        if (std::find(items.begin(), items.end(), item) == items.end()) items.push_back(std::move(item));
    };
    add(events->name, events->history, "Main Event");
    for (const auto& other : events->all_collided_events) add(other.name, other.history, "Additional Event");
    return items;
}

}  // namespace orvane::ui
