#pragma once
// Monthly mood summaries: once per launch, the oldest finished diary month without an entry
// is handed to a chat-completion service, whose answer is kept in "mood_summaries.json" in
// the data folder; a month without moods gets the marker NO_DATA instead.
//
//   mood_analyzer::MoodAnalyzer analyzer(note_manager);      // GUI thread
//   auto ready = analyzer.run_automatic_check();             // a worker: may wait on the service
//   if (ready) show(ready->title, ready->message);           // back on the GUI thread
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/fileio.h"
#include "common/record_act.h"
#include "config/config.h"
#include "data/notes.h"

namespace orvane::feedback {
class Feedback;
}

namespace orvane::mood_analyzer {

inline constexpr const char* SUMMARY_FILE_NAME = "mood_summaries.json";
// Stored for a finished month whose notes carry no mood; such a month is handled but never listed.
inline constexpr const char* NO_DATA = "NO_DATA";
inline constexpr const char* MODEL_NAME = "meta-llama/llama-3.1-8b-instruct";
// The service's API root under its host (an installation setting).
inline constexpr const char* API_PATH = "/api/v1";
inline constexpr const char* CHAT_PATH = "/chat/completions";
// A model may take a while to write; the check runs off the GUI thread and nothing waits on it.
inline constexpr std::chrono::milliseconds REQUEST_TIMEOUT{60000};
// An answer is a few sentences; anything near this is not one.
inline constexpr std::size_t MAX_ANSWER_BYTES = 1 << 20;

// The data folder joined with the file name.
std::filesystem::path SUMMARY_FILE();

// The file's content: "_metadata" (with "last_automatic_generation_utc") and "summaries"
// (month key "YYYY-MM" -> summary text or NO_DATA).
using SummariesRecord = nlohmann::ordered_json;

// Always a record with both members; a missing or unusable file gives empty ones. A file that
// exists but cannot be used is remembered, so the next save sets it aside first.
SummariesRecord _load_summaries_data(const std::filesystem::path& file = SUMMARY_FILE());
// Writes the record whole and atomically; false (logged) when it was not written. An unusable
// file found by a load is set aside first and the user is told. Acts use store_month below.
bool _save_summaries_data(const SummariesRecord& data, const std::filesystem::path& file = SUMMARY_FILE());
// The exact text a save writes: two-space indent, keys sorted, ASCII escapes, no final line break.
std::string summaries_json_text(const SummariesRecord& data);

// The summaries file as a check found it before it asked for a month's summary, or as the open
// list looks at it.
struct SummariesSeen {
    std::optional<fileio::FileStamp> stamp;
    bool unreadable = false;
    SummariesRecord record;  // what it held, with both members (empty when unreadable or missing)
};
SummariesSeen look_at_summaries(const std::filesystem::path& file = SUMMARY_FILE());

// Stores the summary (or NO_DATA) of a month that had no entry when `seen`, on what the file holds
// now, under the file's lock; `generated_at`, when given, becomes the last automatic generation.
// Refused: `changed` when the month got an entry elsewhere meanwhile (kept; `now` its text);
// `unreadable` when the file changed since `seen` and cannot be read now (kept as it is, the user
// told, and the month stays due). A file that was unreadable as seen and is still the same is set
// aside first, as a save does.
store::ActResult store_month(const std::string& month_key, const std::string& summary,
                             const std::optional<std::string>& generated_at, const SummariesSeen& seen,
                             const std::filesystem::path& file = SUMMARY_FILE());

// The keys of a "summaries" map in descending text order: for "YYYY-MM" keys, newest first.
std::vector<std::string> keys_newest_first(const nlohmann::ordered_json& summaries);

// Sayings of this component (the set-aside notice, the announcement) go through the facade.
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

struct Notification;
// Shows the notice of a stored summary (said where it cannot be shown), logged under this component.
void give_notification(const Notification& ready);

// Mood key -> days of the month on which it was recorded, in the diary's order.
using MoodCounts = std::vector<std::pair<std::string, int>>;

struct ChatMessage {
    std::string role;
    std::string content;
};

// Where the chat service is and how long a request may take.
struct Service {
    std::string base_url;  // ends in API_PATH
    std::string api_key;   // never logged
    std::chrono::milliseconds timeout = REQUEST_TIMEOUT;
};
// The installation's host and key.
Service default_service();

// What the analyzer reaches outside itself; tests replace each.
struct Surroundings {
    Service service = default_service();
    std::filesystem::path summary_file = SUMMARY_FILE();
    std::function<std::chrono::sys_time<std::chrono::microseconds>()> now_utc;
    std::function<std::chrono::year_month_day()> today_local;
    // Empty: config::get_user_name.
    std::function<std::string()> user_name;
};
Surroundings default_surroundings();

// What the window shows once a summary is stored.
struct Notification {
    std::string title;
    std::string message;
};

// "YYYY-MM-DDTHH:MM:SS.ffffffZ" (the fraction left out when it is zero).
std::string time_text(std::chrono::sys_time<std::chrono::microseconds> when);

class MoodAnalyzer {
public:
    // Throws std::invalid_argument without a notes store.
    explicit MoodAnalyzer(std::shared_ptr<notes::NoteManager> note_manager,
                          Surroundings surroundings = default_surroundings());

    config::TranslateFn _;
    std::shared_ptr<notes::NoteManager> note_manager;
    // False when the service cannot be reached as configured (no key, or an address that would
    // send the key in the clear): every check then ends at once.
    bool client_ready() const { return client_ready_; }

    std::string _get_system_instruction(const std::string& user_name) const;
    std::string _build_user_prompt(const MoodCounts& current_mood_data, const std::string& previous_summary) const;
    // Finished months of the diary without an entry, oldest first.
    std::vector<std::pair<int, int>> _find_unsummarized_months() const;
    // The latest summary text of a month before the given one; empty when there is none.
    std::string _find_most_recent_summary_before(int year, int month) const;

    // The whole check, on the calling thread; for a month with moods it also asks the service
    // and stores the answer. The notification to show when a summary was stored.
    std::optional<Notification> run_automatic_check();
    // The request for one month, its answer stored; the notification when the store succeeded.
    std::optional<Notification> _generate_summary_worker(int year, int month, const MoodCounts& current_mood_data,
                                                         const std::string& previous_summary);

private:
    std::vector<std::pair<int, int>> unsummarized_in(const notes::Tree& tree) const;
    // The answer's text; throws with the reason when there is none.
    std::string ask(const std::vector<ChatMessage>& messages) const;

    Surroundings surroundings_;
    std::string base_url_;
    bool client_ready_ = false;
};

}  // namespace orvane::mood_analyzer
