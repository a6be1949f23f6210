#pragma once
// Which tasks fall on a date by their repetition: one rule for the reminder service, the
// spoken reminders summary and the event card.
#include <chrono>
#include <string>

#include "data/reminders.h"

namespace orvane::reminders {

// The English name of the date's weekday, as "repetition_days" holds it ("Monday" ... "Sunday").
const std::string& weekday_name(std::chrono::year_month_day date);

struct DueRule {
    // Monthly and yearly tasks count (the event card offers only one-time and weekly ones).
    bool monthly_and_yearly = true;
    // A one-time task's "target_date" must be the date's text exactly as format_date writes
    // it (the summaries compare texts); otherwise any text that parse_date reads will do.
    bool one_time_date_as_text = false;
};

// Whether the task falls on `date` by its "repetition_type" ("none" when missing): "weekly"
// when the date's weekday_name is one of "repetition_days"; "monthly" when the day of the
// month of "target_date" is the date's; "yearly" when its month and day are; "none" when
// "target_date" is the date. Any other repetition, a value of the wrong type or a target date
// that does not read makes the task not due.
bool is_due_on(const TaskRecord& task, std::chrono::year_month_day date, DueRule rule = {});

}  // namespace orvane::reminders
