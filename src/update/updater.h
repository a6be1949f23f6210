#pragma once
// The update check service: a background thread that reads the version the maker publishes,
// compares it with the version recorded on this computer ("latest.version") and tells the
// user of a newer one by a desktop notification, at most once a day for each version (the
// record of the last notice is "latest.dat").
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "feedback/notice.h"
#include "update/versions.h"

namespace orvane::updater {

inline constexpr const char* PRODUCT_NAME = "Orvane";
inline constexpr std::chrono::seconds FIRST_CHECK_DELAY{15};
inline constexpr std::chrono::seconds CHECK_INTERVAL_SECONDS{300};
inline constexpr std::chrono::seconds REMOTE_TIMEOUT{10};
inline const std::string REMOTE_VERSION_PATH = "/orvane/update/latest.version";

// In the per-user data folder.
std::filesystem::path VERSION_FILE();
std::filesystem::path REMINDER_FILE();
// The installation's update host with REMOTE_VERSION_PATH; empty when no host is configured.
std::string REMOTE_VERSION_URL();

// The recorded version, trimmed: the empty text for an empty file, nothing when there is no
// record (missing, or unreadable: logged).
std::optional<std::string> read_local_version(const std::filesystem::path& file = VERSION_FILE());
// The same with "0.0.0" in place of nothing.
std::string get_local_version(const std::filesystem::path& file = VERSION_FILE());
// Writes `version` exactly (no line end), creating the folder. Failures are logged.
void set_local_version(const std::string& version, const std::filesystem::path& file = VERSION_FILE());

// The published text, trimmed; nothing when it could not be fetched (logged) or when no
// update host is configured.
std::optional<std::string> get_remote_version(const std::string& url = REMOTE_VERSION_URL(),
                                              std::chrono::milliseconds timeout = REMOTE_TIMEOUT);

struct Reminder {
    std::optional<std::string> date;
    std::optional<std::string> version;
    bool operator==(const Reminder&) const = default;
};
// The last notice; both nothing when there is none or it cannot be read.
Reminder get_last_reminder(const std::filesystem::path& file = REMINDER_FILE());
// Stores {"date", "version"} as JSON, written atomically; an existing record that cannot be
// read is set aside first. Failures are logged.
void set_last_reminder(const std::string& today_str, const std::string& version,
                       const std::filesystem::path& file = REMINDER_FILE());

// What the service uses; tests hand in their own.
struct Environment {
    std::function<std::optional<std::string>()> fetch_remote;  // empty: get_remote_version()
    // Gives the notice (shown, or said in its place) and tells what became of it. Empty:
    // nobody is told (logged).
    std::function<feedback::NoticeResult(const std::string& title, const std::string& message)> notify;
    std::function<std::string()> today;  // YYYY-MM-DD; empty: the local date
    std::filesystem::path version_file;  // empty: VERSION_FILE()
    std::filesystem::path reminder_file; // empty: REMINDER_FILE()
    // The version of the running program: the installed version while none is recorded.
    std::string program_version = ORVANE_VERSION;
    std::chrono::milliseconds first_delay = FIRST_CHECK_DELAY;
    std::chrono::milliseconds interval = CHECK_INTERVAL_SECONDS;
};

// The service's notices go through the facade; what cannot be shown is said.
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);
// Shows the notice (said where it cannot be shown), logged under this component.
feedback::NoticeResult notify_user(const std::string& title, const std::string& message);

// One check. Throws what it does not handle itself (the service loop logs it).
void notify_if_needed(const Environment& env);

// A second start while the service runs does nothing.
void start_updater_service(Environment env = {});
// Asks the thread to stop; a check under way ends first (bounded wait, then left to end).
void stop_updater_service();
bool updater_service_running();

}  // namespace orvane::updater
