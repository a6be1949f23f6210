#pragma once
// The developer-news watcher: a background thread that looks at the developer news once a
// minute and announces a new newest item with a desktop notification, once; the id of the
// item announced last is kept in "news.dat" in the data folder.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "feedback/notice.h"

namespace orvane::news_watcher {

inline constexpr const char* APP_NAME = "Orvane";
inline constexpr std::chrono::seconds CHECK_INTERVAL{60};
inline constexpr std::chrono::milliseconds FETCH_TIMEOUT{5000};
inline constexpr int NOTIFICATION_TIMEOUT_SECONDS = 10;

// "news.dat" in the data folder of the configuration component.
std::filesystem::path SEEN_FILE();

// The id stored last, or nothing when none can be read.
std::optional<nlohmann::json> get_last_seen_id(const std::filesystem::path& file = SEEN_FILE());
// Stores `news_id` alone, creating the data folder; throws when it cannot. A file there that
// cannot be read is set aside first.
void set_last_seen_id(const nlohmann::json& news_id, const std::filesystem::path& file = SEEN_FILE());

// The news document of a 200 answer, whatever its kind; an empty list on any failure.
nlohmann::json fetch_latest_news(std::chrono::milliseconds timeout = FETCH_TIMEOUT);

// What the notification says of a title.
std::string notification_message(const std::string& title);

struct Notification {
    std::string title;
    std::string message;
    std::string app_name;
    int timeout_seconds = NOTIFICATION_TIMEOUT_SECONDS;
    std::string spoken;  // said in its place where it cannot be shown
};

// What one watcher uses; tests hand in their own.
struct Options {
    std::function<nlohmann::json()> fetch;  // empty: fetch_latest_news
    // Empty: the desktop's notifications, else said through the facade.
    std::function<feedback::NoticeResult(const Notification&)> notify;
    std::filesystem::path seen_file;                    // empty: SEEN_FILE()
    std::chrono::milliseconds interval = CHECK_INTERVAL;
};

// What one run of the watcher remembers beside the record: the id it told last, so that a
// record that cannot be kept does not bring the same news back at every pass.
struct RunMemory {
    std::optional<nlohmann::json> told;
    bool unkept_said = false;  // the user was told once that the record cannot be kept
};

// One pass: fetch, compare the newest item's id, announce it when it is new and store it once
// the user got it. A store that fails is logged and said once a run. Throws what the
// notification throws.
void news_pass(const Options& options, RunMemory& memory);

// Starts the watcher thread (a second start while one runs does nothing); its first pass
// runs at once.
void start_news_watcher(Options options = {});
// Asks the watcher to stop and waits for it (a bounded wait, logged when it runs out).
void stop_news_watcher();
bool news_watcher_running();

// Where a notice that cannot be shown is said (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

}  // namespace orvane::news_watcher
