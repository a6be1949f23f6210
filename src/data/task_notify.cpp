// What the user sees and hears of a reminder: the spoken sentence, the sound, and the
// desktop notification with its snooze and done actions.
#include <ctime>
#include <future>
#include <random>
#include <stdexcept>

#include "common/guard.h"
#include "common/gui_call.h"
#include "common/json_format.h"
#include "common/text_format.h"
#include "config/config.h"
#include "data/reminders.h"
#include "data/task_internal.h"
#include "feedback/feedback.h"
#include "platform/notifications.h"

namespace orvane::reminders {
namespace {

using detail::logger;

// `n` must be above zero, which pick_template ensures by throwing on an empty list first: a zero
// would make both the remainder and the range `n - 1` meaningless.
size_t choose_index(size_t n) {
    // The environment's chooser may return any number, as the remainder brings it into range: 7
    // with 3 sentences gives index 1.
    if (auto env = detail::environment(); env->choose_template) return env->choose_template(n) % n;
    static std::mutex rng_mutex;
    static std::mt19937 rng{std::random_device{}()};
    // One generator serves every caller, and std::mt19937 must not be used from two threads at
    // once.
    std::lock_guard lock(rng_mutex);
    return std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

// The sentence is translated with its placeholders still in braces; the callers fill them in
// afterwards, so the translation is looked up by the unfilled text.
std::string pick_template(const std::vector<std::string>& texts, const config::TranslateFn& _) {
    if (texts.empty()) throw std::runtime_error("no reminder sentences are loaded");
    return _(texts[choose_index(texts.size())]);
}

// ---- GUI-thread state ----
std::map<long, TaskRecord>& registry() {
    // Allocated once and never freed, so a notification event arriving while the program exits
    // still meets a live map.
    static auto* map = new std::map<long, TaskRecord>();
    return *map;
}

long g_next_id = 0;

std::shared_ptr<platform::NotificationBackend>& backend_slot() {
    static auto* slot = new std::shared_ptr<platform::NotificationBackend>();
    return *slot;
}

// Built at first use, unless set_notification_backend has filled the slot before.
platform::NotificationBackend& backend() {
    auto& slot = backend_slot();
    if (!slot) slot = platform::make_wx_notification_backend();
    return *slot;
}

// An action leaves the erasing to handle_notification_action, which needs the record first; with
// any other end the record has no further use.
void on_notification_end(const platform::NotificationEvent& event) {
    if (event.how == platform::NotificationEnd::action) handle_notification_action(event.id, event.action);
    else registry().erase(event.id);
}

}  // namespace

std::string format_notification_message(const std::string& task_name, const std::string& task_time_str) {
    auto _ = config::get_translation_func();
    std::string tmpl = pick_template(config::NOTIFICATION_TEXTS(), _);
    return text::format_braces(tmpl, {{"name", config::user_name.get()}, {"taskname", task_name}, {"time", task_time_str}});
}

// Counts whole units of the largest kind that fits and drops the rest, with a year as 365 days and
// a month as 30: 400 gives 1 year, 364 gives 12 months, 45 gives 1 month and 29 stays 29 days.
std::string time_left_text(int days_remaining) {
    auto _ = config::get_translation_func();
    int count;
    std::string unit;
    if (days_remaining >= 365) {
        count = days_remaining / 365;
        unit = count == 1 ? _("year") : _("years");
    } else if (days_remaining >= 30) {
        count = days_remaining / 30;
        unit = count == 1 ? _("month") : _("months");
    } else {
        count = days_remaining;
        unit = count == 1 ? _("day") : _("days");
    }
    return std::to_string(count) + " " + unit;
}

std::string format_advanced_notification_message(const std::string& task_name, int days_remaining) {
    auto _ = config::get_translation_func();
    std::string time_left = time_left_text(days_remaining);
    std::string tmpl = pick_template(config::ADVANCED_NOTIFICATION_TEXTS(), _);
    return text::format_braces(tmpl,
                               {{"name", config::user_name.get()}, {"taskname", task_name}, {"time_left", time_left}});
}

namespace detail {

namespace {
void play_guarded(const std::string& sound) {
    guard::call(logger(), "Failed to play sound " + sound, [&] { play(sound); });
}

// The result tells only whether a voice exists to say the text, not that the text was heard or the
// sound played.
bool say_with_sound(const std::string& text, const std::string& sound, bool paced = false) {
    if (paced) speak_paced_notice(text);
    else speak_notice(text);
    play_guarded(sound);
    return has_voice();
}
}  // namespace

bool PassSpeech::next_turn() {
    if (stop_.stop_requested()) return false;
    // Ten texts pass without a wait; the eleventh is the first to wait.
    if (in_burst_ < kBurst) return true;
    // A speech service gone quiet is given up on after this; each of its texts is overdue far sooner.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    // Waiting in slices of 250 ms lets a stop request be noticed between them instead of after the
    // whole wait.
    while (!wait_until_heard(std::chrono::milliseconds(250))) {
        if (stop_.stop_requested()) return false;
        if (std::chrono::steady_clock::now() >= give_up) {
            logger()->warn("The reminders said before were not heard within 10 minutes; the next ones follow.");
            break;
        }
    }
    // Emptying the count here lets act_on take the turn early: the second call, made by notify,
    // then returns at once.
    in_burst_ = 0;
    return !stop_.stop_requested();
}

// Counts the text whether or not a voice exists. It does not wait by itself, so next_turn must
// come first.
bool PassSpeech::say(const std::string& text, const std::string& sound) {
    ++in_burst_;
    return say_with_sound(text, sound, true);
}

// Queues the desktop notification for the GUI, then speaks without waiting for it; the desktop's
// answer is awaited only when nothing could be said.
bool notify(const TaskRecord& task_data, const std::string& message, const std::string& title,
            const std::optional<std::string>& sound_file, NoticeKind kind, PassSpeech* speech) {
    // A stopped pass leaves before anything is queued or said, so the caller does not mark the
    // task.
    if (speech && !speech->next_turn()) return false;
    logger()->info("Triggering notification for task: {}", json::string_or(task_data, "task_name", "None"));
    // Shared, because the queued call can run after this function has returned. The copy held here
    // keeps the promise alive during the wait, so a call that never runs ends in the timeout.
    auto shown = std::make_shared<std::promise<bool>>();
    std::future<bool> shown_later = shown->get_future();
    gui::call_after([task_data, message, title, kind, shown] {
        bool ok = false;
        guard::call(logger(), "Failed to show the reminder notification",
                    [&] { ok = _create_and_show_notification(task_data, message, title, kind); });
        // Set on failure too, with `ok` still false, so that the waiting side gets its answer
        // without the full five seconds.
        shown->set_value(ok);
    });
    std::string sound = sound_file && !sound_file->empty() ? *sound_file : config::DEFAULT_REMINDER_SOUND.get();
    if (speech ? speech->say(message, sound) : say_with_sound(message, sound)) return true;
    // Not said: given only when the desktop showed it. A notification that never comes (the
    // window closing) is no notice given.
    if (shown_later.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return false;
    try {
        return shown_later.get();
    } catch (const std::future_error&) {
        return false;
    }
}

}  // namespace detail

// Without a PassSpeech the text neither waits for a turn nor counts towards a burst, and the
// outcome is dropped.
void trigger_notification(const TaskRecord& task_data, const std::string& message, const std::string& title,
                          const std::optional<std::string>& sound_file, NoticeKind kind) {
    detail::notify(task_data, message, title, sound_file, kind, nullptr);
}

bool _create_and_show_notification(const TaskRecord& task_data, const std::string& message, const std::string& title,
                                   NoticeKind kind) {
    auto _ = config::get_translation_func();
    bool abandoned = get_task_status(task_data) == STATUS_ABANDONED;
    platform::NotificationBackend& notifier = backend();
    if (!notifier.has_top_window()) {
        logger()->error("Cannot show notification, no top window found.");
        return false;
    }
    long id = ++g_next_id;
    platform::NotificationContent content;
    content.title = title;
    content.message = message;
    content.timeout_seconds = 30;
    // Only a reminder gets buttons and a kept record; an advance notice has nothing to act on. The
    // numbers 0 and 1 are those handle_notification_action tells apart.
    if (kind == NoticeKind::reminder) {
        content.actions.emplace_back(0, _("Snooze (10 min)"));
        if (detail::repetition_type(task_data) == "none" && !abandoned)
            content.actions.emplace_back(1, _("Mark as Done"));
        // Registered before the notification is shown, so that an event arriving during show()
        // already finds its record.
        registry()[id] = task_data;
    }
    switch (notifier.show(id, content, on_notification_end)) {
        case platform::ShowResult::shown:
            if (!content.actions.empty())
                logger()->debug("Bound wxEVT_NOTIFICATION_MESSAGE_ACTION for notification {}.", id);
            return true;
        // Still counts as shown, but without buttons no action can come, so the record is dropped.
        case platform::ShowResult::shown_without_actions:
            logger()->error(
                "This toolkit version does not support notification actions; interactive notifications are disabled.");
            registry().erase(id);
            return true;
        case platform::ShowResult::failed:
            registry().erase(id);
            return false;
    }
    return false;
}

void handle_notification_action(long id, int action) {
    auto _ = config::get_translation_func();
    auto it = registry().find(id);
    if (it == registry().end()) return;
    // Taken out before anything is done, so a second event for the same id finds nothing and the
    // task is acted on once.
    TaskRecord task = std::move(it->second);
    registry().erase(it);
    std::string name = json::string_or(task, "task_name", "None");
    if (action != 0 && action != 1) return;
    // Checked on the kept record, before mark_task_as_done is reached; a snooze is not stopped
    // here.
    if (action == 1 && get_task_status(task) == STATUS_ABANDONED) {
        detail::speak(_("Cannot change status of an abandoned task."));
        detail::play("error.wav");
        return;
    }
    // Acted on the task as the notice showed it; a file changed meanwhile refuses it aloud.
    const TaskAct act = action == 0 ? snooze_task(task) : mark_task_as_done(task);
    if (act.result.done() || act.result.outcome == store::Outcome::moved) {
        // Renamed elsewhere since the notice: made on it, by the name it has now.
        const char* text = act.result.done() ? (action == 0 ? "Task '{name}' snoozed for 10 minutes."
                                                            : "Task '{name}' marked as done.")
                           : action == 0 ? "The task '{name}' was renamed elsewhere to '{now}'; it was snoozed for 10 "
                                           "minutes."
                                         : "The task '{name}' was renamed elsewhere to '{now}'; it was marked as done.";
        detail::speak(text::format_braces(_(text), {{"name", name}, {"now", act.result.now}}));
        detail::play(action == 0 ? "button.wav" : "confirm.wav");
        return;
    }
    detail::speak(refusal_text(task, act));
    detail::play("error.wav");
}

const std::map<long, TaskRecord>& active_notifications() { return registry(); }

// The records go first, so an end event raised by the closing finds none to act on. The slot is
// read directly because backend() would create a backend just to close it.
void close_notifications() {
    registry().clear();
    if (auto& slot = backend_slot()) slot->close_all();
}

// A null pointer makes the next notification build the wx backend again.
void set_notification_backend(std::shared_ptr<platform::NotificationBackend> backend) {
    backend_slot() = std::move(backend);
}

}  // namespace orvane::reminders
