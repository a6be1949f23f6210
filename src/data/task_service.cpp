// The reminder service: a background thread that, every 30 seconds, marks overdue tasks
// abandoned and gives the reminders and advance notices that are due.
#include <algorithm>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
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
    return detail::environment()->stop_bound.value_or(seconds(2));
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

// What one pass owes one task, decided on one reading of it.
struct Due {
    bool abandon = false;
    std::optional<seconds> reminder;  // the task's time, when its reminder is due
    bool repeating = false;
    std::optional<long long> advance;  // the interval of the advance notice due
    local_days today{};
    std::optional<year_month_day> date;
    bool any() const { return abandon || reminder || advance; }
};

// Throws for a task whose keys cannot be read as the rules need them.
Due due_of(const TaskRecord& task, LocalTime now) {
    Due due;
    due.today = floor<days>(now);
    const auto time_of_day = now - due.today;
    if (detail::abandonment_due(task, due.today)) {
        due.abandon = true;
        return due;
    }
    if (optional_text(task, "deadline")) return due;
    auto time_text = optional_text(task, "time");
    if (!time_text) return due;
    auto task_time = parse_time_of_day(*time_text);
    if (!task_time) throw std::runtime_error("time '" + *time_text + "' does not match format '%H:%M:%S'");
    if (auto d = optional_text(task, "target_date")) due.date = date_or_throw(*d, "target_date");

    year_month_day ymd{due.today};
    std::string type = detail::repetition_type(task);
    if (is_due_on(task, ymd) && time_of_day >= *task_time) {
        std::optional<year_month_day> last;
        if (auto l = optional_text(task, "last_notified_date")) last = date_or_throw(*l, "last_notified_date");
        due.repeating = type != "none";
        if (!(due.repeating && last == ymd) && !(!due.repeating && detail::flag(task, "notified_final")))
            due.reminder = *task_time;
    }
    due.advance = advance_notice_due(task, due.today, due.date, type);
    return due;
}

// The marks that record what is given, so that it is given once.
void mark(TaskRecord& task, const Due& due) {
    if (due.abandon) task["status"] = STATUS_ABANDONED;
    if (due.reminder) {
        if (due.repeating) task["last_notified_date"] = dates::iso_text(year_month_day{due.today});
        else task["notified_final"] = true;
    }
    if (due.advance) append_interval(task, *due.advance);
}

bool give_reminder(const TaskRecord& task, seconds task_time, detail::PassSpeech& speech) {
    auto _ = config::get_translation_func();
    std::string name = detail::display_name(task);
    std::tm tm{};
    tm.tm_hour = static_cast<int>(task_time.count() / 3600);
    tm.tm_min = static_cast<int>(task_time.count() / 60 % 60);
    tm.tm_sec = static_cast<int>(task_time.count() % 60);
    tm.tm_mday = 1;
    std::string time_text = config::format_time_of_day(config::get_active_time_format(), tm);
    std::string message = format_notification_message(name, time_text);
    std::string title = text::format_braces(_("Task Reminder: {taskname}"), {{"taskname", name}});
    return detail::notify(task, message, title, sound_of(task), NoticeKind::reminder, &speech);
}

bool give_advance_notice(const TaskRecord& task, local_days today, const year_month_day& date,
                         detail::PassSpeech& speech) {
    const long long days_remaining = (local_days(date) - today).count();
    auto _ = config::get_translation_func();
    std::string name = detail::display_name(task);
    std::string message = format_advanced_notification_message(name, static_cast<int>(days_remaining));
    std::string title = text::format_braces(_("Upcoming Event: {taskname}"), {{"taskname", name}});
    return detail::notify(task, message, title, sound_of(task), NoticeKind::advance, &speech);
}

// Acts on a task the kept records tell is due, on what its file holds now: read again under
// the store's lock and judged again, so a task changed meanwhile is reminded by its new
// content or not at all. An abandonment is written at once. A reminder is given first and
// marked after, on the file as it is then and only while it still owes that reminder: a
// reminder not said or shown stays due, and one whose mark could not be written is given
// again. The notification keeps the record with its marks, so its snooze acts on the task
// as the pass leaves it.
void act_on(const TaskRecord& kept, LocalTime now, detail::PassSpeech& speech) {
    Due due;
    TaskRecord seen;
    auto read = [&] {
        return update_task_file(kept, [&](TaskRecord& fresh) {
            due = due_of(fresh, now);
            seen = fresh;
            if (!due.abandon) return false;
            mark(fresh, due);
            return true;
        });
    };
    UpdateResult result = read();
    // The wait for the burst before to be heard can be long: the task is judged again on its
    // file as it is once its turn comes (changed, completed or deleted meanwhile).
    if (result == UpdateResult::declined && (due.reminder || due.advance) && speech.must_wait()) {
        if (!speech.next_turn()) return;
        due = {};
        result = read();
    }
    if (result == UpdateResult::missing)
        logger()->info("Task file of '{}' is gone; its reminder is not given.", json::string_or(kept, "task_name"));
    if (due.abandon) {
        if (result == UpdateResult::written)
            logger()->info("Task '{}' marked as ABANDONED (Deadline: {})", json::string_or(seen, "task_name", "None"),
                           json::string_or(seen, "deadline"));
        return;
    }
    if (result != UpdateResult::declined || !(due.reminder || due.advance)) return;
    TaskRecord marked = seen;
    mark(marked, due);
    bool given = false;
    if (due.reminder) given = give_reminder(marked, *due.reminder, speech);
    else if (due.advance) given = give_advance_notice(marked, due.today, *due.date, speech);
    if (!given) {
        if (!speech.stopped())
            logger()->warn("The reminder of '{}' was neither said nor shown; it stays due.",
                       json::string_or(seen, "task_name", "None"));
        return;
    }
    update_task_file(kept, [&](TaskRecord& fresh) {
        const Due now_due = due_of(fresh, now);
        if (now_due.reminder != due.reminder || now_due.advance != due.advance) return false;
        mark(fresh, due);
        return true;
    });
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
    bool started = true;
    while (!stop.stop_requested()) {
        run_reminder_pass(period_check, stop);
        // A task file that does not read is said once at start; the tree and the snapshot say
        // it while it lasts.
        if (std::exchange(started, false))
            guard::call(logger(), "Error telling unreadable task files", [] {
                if (auto text = unreadable_tasks_text(unreadable_task_files()); !text.empty())
                    detail::speak_notice(text);
            });
        threads::wait_for_stop(stop, check_interval());
    }
    logger()->info("Reminder check loop stopped.");
}

}  // namespace

void run_reminder_pass(const PeriodCheck& period_check, const std::stop_token& stop) {
    guard::call(logger(), "Error during reminder check", [&] {
        LocalTime now = local_now();
        if (period_check) guard::call(logger(), "Error during period notification check", period_check);
        // The kept records are only read here; a task they tell is due is copied, and acted on
        // once the folder is read, on its file's content under the store's lock.
        std::vector<TaskRecord> acted_on;
        detail::visit_tasks([&](const TaskRecord& task) {
            const std::string error = guard::error_of([&] {
                if (due_of(task, now).any()) acted_on.push_back(task);
            });
            if (!error.empty())
                logger()->error("Error processing task {}: {}", json::string_or(task, "task_name", "None"), error);
        }, stop);
        // A stop ends the pass between two tasks: those left are neither marked nor said, and
        // are given at the next start.
        detail::PassSpeech speech(stop);
        for (const TaskRecord& task : acted_on) {
            if (stop.stop_requested()) break;
            guard::call(logger(), "Error processing task " + json::string_or(task, "task_name", "None"),
                        [&] { act_on(task, now, speech); });
        }
        if (stop.stop_requested())
            logger()->info("Reminder pass stopped; the tasks not reached yet are checked at the next pass.");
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
