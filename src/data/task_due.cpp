/*
 * Decides whether a task falls on a date from its repetition and the fields that go with it.
 * Weekly tasks match by weekday name; the others compare the stored target date, wholly or in
 * part. No state is kept, so the answer depends on the arguments alone.
 */
#include "data/task_due.h"

#include <algorithm>

#include "common/date.h"

namespace orvane::reminders {

using namespace std::chrono;

const std::string& weekday_name(year_month_day date) {
    // iso_encoding runs from 1 for Monday to 7 for Sunday, so Wednesday, 3, gives index 2.
    return DAYS_OF_WEEK.at(weekday(sys_days(date)).iso_encoding() - 1);
}

bool is_due_on(const TaskRecord& task, year_month_day date, DueRule rule) {
    if (!task.is_object()) return false;
    std::string repetition = "none";
    if (auto it = task.find("repetition_type"); it != task.end()) {
        if (!it->is_string()) return false;
        repetition = it->get<std::string>();
    }
    if (repetition == "weekly") {
        auto days = task.find("repetition_days");
        if (days == task.end() || !days->is_array()) return false;
        const std::string& name = weekday_name(date);
        return std::any_of(days->begin(), days->end(), [&](const auto& d) { return d.is_string() && d == name; });
    }
    const bool by_day = repetition == "monthly" || repetition == "yearly";
    if (repetition != "none" && !(by_day && rule.monthly_and_yearly)) return false;
    auto target = task.find("target_date");
    if (target == task.end() || !target->is_string()) return false;
    const std::string& text = target->get_ref<const std::string&>();
    if (repetition == "none" && rule.one_time_date_as_text) return text == dates::iso_text(date);
    auto own = dates::parse_iso_date(text);
    if (!own) return false;
    // A target on the 31st is due only in months that have a 31st.
    if (repetition == "monthly") return own->day() == date.day();
    if (repetition == "yearly") return own->month() == date.month() && own->day() == date.day();
    return *own == date;
}

}  // namespace orvane::reminders
