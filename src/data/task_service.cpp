// The reminder service: a background thread that, every 30 seconds, marks overdue tasks
// abandoned and gives the reminders and advance notices that are due.
#include <algorithm>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/date.h"
#include "common/guard.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "data/reminders.h"
#include "data/task_due.h"
#include "data/task_internal.h"

namespace orvane::reminders {
namespace {

using namespace std::chrono;
using detail::logger;

std::mutex g_service_mutex;  // one start or stop at a time

// Never destroyed: a pass left running past the stop bound must not meet freed state.
threads::ServiceThread& reminder_thread() {
    static auto* thread = new threads::ServiceThread("reminders");
    return *thread;
}

std::mutex g_settings_mutex;
PeriodCheckFactory g_period_factory;

milliseconds check_interval() {
    return detail::environment()->check_interval.value_or(seconds(CHECK_INTERVAL_SECONDS));
}

milliseconds stop_bound() {
    return detail::environment()->stop_bound.value_or(seconds(CHECK_INTERVAL_SECONDS + 5));
}

// ---- one task ----

std::optional<std::string> sound_of(const TaskRecord& task) {
    auto it = task.find("sound_file");
    if (it != task.end() && it->is_string()) return it->get<std::string>();
    return std::nullopt;
}

// A key that holds text; nothing when missing, null or empty; a failure for any other value.
std::optional<std::string> optional_text(const TaskRecord& task, const char* key) {
    auto it = task.find(key);
    if (it == task.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::runtime_error(std::string(key) + " is not text: " + it->dump());
    std::string value = it->get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

year_month_day date_or_throw(const std::string& text, const char* key) {
    auto date = dates::parse_iso_date(text);
    if (!date) throw std::runtime_error(std::string(key) + " '" + text + "' does not match format '%Y-%m-%d'");
    return *date;
}

std::vector<long long> integer_list(const TaskRecord& task, const char* key) {
    std::vector<long long> out;
    auto it = task.find(key);
    if (it == task.end() || !it->is_array()) return out;
    for (const auto& v : *it)
        if (v.is_number_integer()) out.push_back(v.get<long long>());
    return out;
}

void append_interval(TaskRecord& task, long long n) {
    auto it = task.find("sent_advanced_reminders");
    if (it == task.end() || !it->is_array()) {
        task["sent_advanced_reminders"] = TaskRecord::array();
        it = task.find("sent_advanced_reminders");
    }
    for (const auto& v : *it)
        if (v.is_number_integer() && v.get<long long>() == n) return;
    it->push_back(n);
}

void record_outcome(const TaskRecord& task, UpdateResult result) {
    if (result == UpdateResult::missing)
        logger()->info("Task file of '{}' is gone; its reminder is not recorded.", json::string_or(task, "task_name"));
}

void give_reminder(TaskRecord& task, seconds task_time, local_days today, bool repeating) {
    auto _ = config::get_translation_func();
    std::string name = detail::display_name(task);
    std::tm tm{};
    tm.tm_hour = static_cast<int>(task_time.count() / 3600);
    tm.tm_min = static_cast<int>(task_time.count() / 60 % 60);
    tm.tm_sec = static_cast<int>(task_time.count() % 60);
    tm.tm_mday = 1;
    std::string time_text = config::format_time_of_day(config::TIME_FORMAT_STRING(), tm);
    std::string message = format_notification_message(name, time_text);
    std::string title = text::format_braces(_("Task Reminder: {taskname}"), {{"taskname", name}});
    std::string today_text = dates::iso_text(year_month_day{today});
    auto mark = [&](TaskRecord& r) {
        if (repeating) r["last_notified_date"] = today_text;
        else r["notified_final"] = true;
        return true;
    };
    // Recorded before it is shown, so that a snooze from the notification always comes after
    // the mark; the notification keeps the record with its mark.
    mark(task);
    record_outcome(task, update_task_file(task, mark));
    trigger_notification(task, message, title, sound_of(task), NoticeKind::reminder);
}

// The interval of the advance notice due today, if any.
std::optional<long long> advance_notice_due(const TaskRecord& task, local_days today,
                                            const std::optional<year_month_day>& date, const std::string& type) {
    if (type != "none" || !date || !detail::flag(task, "enable_advanced_reminders")) return std::nullopt;
    long long days_remaining = (local_days(*date) - today).count();
    if (days_remaining <= 0) return std::nullopt;
    std::vector<long long> sent = integer_list(task, "sent_advanced_reminders");
    for (long long n : integer_list(task, "advanced_reminder_intervals_days"))
        if (days_remaining <= n && std::find(sent.begin(), sent.end(), n) == sent.end()) return n;
    return std::nullopt;
}

void give_advance_notice(TaskRecord& task, local_days today, const year_month_day& date, long long n) {
    const long long days_remaining = (local_days(date) - today).count();
    auto _ = config::get_translation_func();
    std::string name = detail::display_name(task);
    std::string message = format_advanced_notification_message(name, static_cast<int>(days_remaining));
    std::string title = text::format_braces(_("Upcoming Event: {taskname}"), {{"taskname", name}});
    append_interval(task, n);
    record_outcome(task, update_task_file(task, [n](TaskRecord& r) {
                       append_interval(r, n);
                       return true;
                   }));
    trigger_notification(task, message, title, sound_of(task), NoticeKind::advance);
}

// What the pass does with one task. Without `acting` it only answers whether it would change
// or announce anything, touching nothing; with it, it does so on `*acting`, the pass's own copy
// of the task (which may be `task` itself).
bool process_task(const TaskRecord& task, LocalTime now, TaskRecord* acting) {
    local_days today = floor<days>(now);
    auto time_of_day = now - today;
    if (detail::abandonment_due(task, today)) {
        if (acting) check_abandoned_status(*acting);
        return true;
    }
    if (optional_text(task, "deadline")) return false;
    auto time_text = optional_text(task, "time");
    if (!time_text) return false;
    auto task_time = parse_time_of_day(*time_text);
    if (!task_time) throw std::runtime_error("time '" + *time_text + "' does not match format '%H:%M:%S'");
    std::optional<year_month_day> date;
    if (auto d = optional_text(task, "target_date")) date = date_or_throw(*d, "target_date");

    year_month_day ymd{today};
    std::string type = detail::repetition_type(task);
    const bool due = is_due_on(task, ymd);

    bool reminded = false;
    if (due && time_of_day >= *task_time) {
        std::optional<year_month_day> last;
        if (auto l = optional_text(task, "last_notified_date")) last = date_or_throw(*l, "last_notified_date");
        bool repeating = type != "none";
        if (!(repeating && last == ymd) && !(!repeating && detail::flag(task, "notified_final"))) {
            if (!acting) return true;
            give_reminder(*acting, *task_time, today, repeating);
            reminded = true;
        }
    }
    auto notice = advance_notice_due(acting ? *acting : task, today, date, type);
    if (!notice) return reminded;
    if (!acting) return true;
    give_advance_notice(*acting, today, *date, *notice);
    return true;
}

// ---- the loop ----

void _reminder_check_loop(const std::stop_token& stop) {
    logger()->info("Reminder check loop started.");
    PeriodCheck period_check;
    PeriodCheckFactory factory;
    {
        std::lock_guard lock(g_settings_mutex);
        factory = g_period_factory;
    }
    if (factory)
        period_check =
            guard::call(logger(), "Failed to initialize PeriodTracker for notifications", PeriodCheck(), factory);
    while (!stop.stop_requested()) {
        run_reminder_pass(period_check);
        threads::wait_for_stop(stop, check_interval());
    }
    logger()->info("Reminder check loop stopped.");
}

}  // namespace

void run_reminder_pass(const PeriodCheck& period_check) {
    guard::call(logger(), "Error during reminder check", [&] {
        LocalTime now = local_now();
        if (period_check) guard::call(logger(), "Error during period notification check", period_check);
        // The kept records are only read here; a task that is acted on is copied, and acted on
        // once the folder is read, on its file's content under the store's lock.
        std::vector<TaskRecord> acted_on;
        detail::visit_tasks([&](const TaskRecord& task) {
            const std::string error = guard::error_of([&] {
                if (process_task(task, now, nullptr)) acted_on.push_back(task);
            });
            if (!error.empty())
                logger()->error("Error processing task {}: {}", json::string_or(task, "task_name", "None"), error);
        });
        for (TaskRecord& task : acted_on)
            guard::call(logger(), "Error processing task " + json::string_or(task, "task_name", "None"),
                        [&] { process_task(task, now, &task); });
    });
}

void set_period_check_factory(PeriodCheckFactory factory) {
    std::lock_guard lock(g_settings_mutex);
    g_period_factory = std::move(factory);
}

void start_reminder_service() {
    std::lock_guard lock(g_service_mutex);
    threads::ServiceThread& thread = reminder_thread();
    if (thread.running()) {
        logger()->info("Reminder service already running.");
        return;
    }
    if (!thread.start("reminder service", [](std::stop_token stop) { _reminder_check_loop(stop); })) return;
    logger()->info("Reminder service started.");
}

void stop_reminder_service() {
    std::lock_guard lock(g_service_mutex);
    threads::ServiceThread& thread = reminder_thread();
    if (!thread.running()) {
        thread.join(milliseconds(0));  // one that ended by itself
        logger()->info("Reminder service not running or already stopped.");
        return;
    }
    logger()->info("Stopping reminder service...");
    thread.request_stop();
    // One left running holds its own state and ends by itself once its pass is over.
    thread.join(stop_bound(), "Reminder thread did not stop in time.");
    logger()->info("Reminder service stopped.");
}

bool reminder_service_running() {
    std::lock_guard lock(g_service_mutex);
    return reminder_thread().running();
}

}  // namespace orvane::reminders
