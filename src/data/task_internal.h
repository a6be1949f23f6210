#pragma once
// State shared by the files of the reminders component.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include <spdlog/spdlog.h>

#include "data/reminders.h"

namespace orvane::reminders::detail {

std::shared_ptr<spdlog::logger> logger();
// The environment as it stands (a snapshot: a change made meanwhile takes the next call).
std::shared_ptr<const Environment> environment();
void speak(const std::string& text);
// A text said on the service's own (a reminder): the user's next key does not drop it.
void speak_notice(const std::string& text);
// A reminder of a pass, which waits for each ten to be heard: never counted away.
void speak_paced_notice(const std::string& text);
// Whether a speech facade was handed to the component: a text spoken is then said.
bool has_voice();
// Waits, at most `bound`, until what the component said was heard (true at once without speech).
bool wait_until_heard(std::chrono::milliseconds bound);
void play(const std::string& sound);

// Serialises every write of a task file (and the reads that decide such a write).
std::mutex& store_mutex();

// The task's name for messages: its "task_name", or the translated "Unnamed Task".
std::string display_name(const TaskRecord& record);
// "repetition_type", "none" when the key is missing.
std::string repetition_type(const TaskRecord& record);
bool flag(const TaskRecord& record, const char* key);

// Every readable task of the folder as load_tasks gives it, handed to `visit` by reference to
// the record kept from the last read (a file that changed is read again first), under the
// kept records' lock: `visit` must not load tasks itself, and copies what it keeps.
// A stop request ends a sweep of the folder between two files: the tasks not read yet are not
// visited, and the next look lists the folder again.
void visit_tasks(const std::function<void(const TaskRecord&)>& visit, const std::stop_token& stop = {});

// What one pass says, however long it takes: its texts, each with its sound, in bursts of ten;
// a burst begins only once the one before was heard, so that a long pass never floods the
// speech and none of its texts is summed up unsaid.
class PassSpeech {
public:
    static constexpr int kBurst = 10;
    explicit PassSpeech(std::stop_token stop = {}) : stop_(std::move(stop)) {}
    // Waits, when the burst is full, until it was heard. False when the pass was stopped first.
    bool next_turn();
    // Whether the next text waits for the burst before it to be heard.
    bool must_wait() const { return in_burst_ >= kBurst; }
    // True when it was said (false: no speech was handed to the component).
    bool say(const std::string& text, const std::string& sound);
    bool stopped() const { return stop_.stop_requested(); }

private:
    std::stop_token stop_;
    int in_burst_ = 0;
};

// trigger_notification, its text and sound said through `speech` when one is given, its
// turn waited for first. True once it was said or shown: only then is it given.
bool notify(const TaskRecord& task_data, const std::string& message, const std::string& title,
            const std::optional<std::string>& sound_file, NoticeKind kind, PassSpeech* speech);

// A task not completed or abandoned whose deadline lies before `today`; throws for a deadline
// that is no text.
bool abandonment_due(const TaskRecord& record, std::chrono::local_days today);

}  // namespace orvane::reminders::detail
