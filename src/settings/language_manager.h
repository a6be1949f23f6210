#pragma once
// Language packs: the service's language list, installing a pack's catalogue and metadata
// below the locales folder, removing a pack, the completeness notice of a switch, and the
// silent check for pack updates at start. No wxWidgets: the dialog in ui/language is thin
// over this.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "feedback/feedback.h"

namespace spdlog {
class logger;
}

namespace orvane::language_manager {

using json::ordered_json;

// The component's logger ("language_manager"); it writes errors only.
std::shared_ptr<spdlog::logger> logger();

// Speech and sounds of the language packs (the dialog's included) go through the facade.
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);
void speak(const std::string& text);
void play(const std::string& sound);

// The service's addresses; empty when the installation names no usable web service.
std::string LANGUAGES_API_URL();
std::string TRANSLATION_URL();

inline constexpr std::chrono::seconds LIST_TIMEOUT{10};
inline constexpr std::chrono::seconds DOWNLOAD_TIMEOUT{15};
inline constexpr std::chrono::seconds CHECK_TIMEOUT{15};

// The threads of list fetches, downloads and the start-up check. A closed dialog does not
// wait for them; they hold only copies of what they work on.
threads::WorkerGroup& pack_workers();

// ---- the language list ---------------------------------------------------------------------
struct ListFetch {
    bool configured = true;
    std::optional<ordered_json> languages;  // the received list, when the fetch succeeded
    std::string error;                      // the failure's text otherwise
};
// Asks the service for its list (worker thread). A failure is logged.
ListFetch fetch_language_list(std::chrono::milliseconds timeout = LIST_TIMEOUT);

// One row of the dialog's list; nothing when the record lacks what a row shows.
struct ListRow {
    std::string name, code, progress, contributors;
    bool installed = false;
};
std::optional<ListRow> list_row(const ordered_json& record, const std::vector<std::string>& installed_folders);

// A JSON integer as its digits (85), a number with a fraction in its shortest form (85.0).
std::string percent_text(const ordered_json& percent);

// The folders directly inside the locales folder, in listing order; empty when there is no
// such folder, nothing when it cannot be listed (logged, and told in *error).
std::optional<std::vector<std::string>> get_installed_languages_metadata(std::string* error = nullptr);

// A code that can name a pack folder: not empty, not "." or "..", no separator or colon.
bool is_plain_code(std::string_view code);

// ---- installing and removing -----------------------------------------------------------------
struct DownloadJob {
    std::string code, name, url;
    ordered_json server_last_updated;  // copied as received; null when the record has none
    ordered_json contributors = ordered_json::array();
};
// What a download of `record` needs; nothing when it lacks code, name or download_url.
std::optional<DownloadJob> download_job(const ordered_json& record);

// The metadata file's exact text.
std::string metadata_text(const DownloadJob& job, const std::string& downloaded_at);
// Local time as "2025-01-31T14:05:09.123456" (no fraction when the microseconds are zero).
std::string iso_local_time(std::chrono::system_clock::time_point when);

// Downloads and installs a pack below `locale_dir` (worker thread): the failure's text, or
// empty on success. A failure is logged.
std::string install_pack(const DownloadJob& job, const std::filesystem::path& locale_dir,
                         std::chrono::system_clock::time_point now);

// Removes the pack folder of `code`: the failure's text, or empty when nothing failed
// (a code that names no pack folder removes nothing). A failure is logged.
std::string remove_pack(const std::string& code, const std::filesystem::path& locale_dir);

// ---- switching -------------------------------------------------------------------------------
// The `percent` of the first record with `code`; nothing when none has one that is a number.
std::optional<ordered_json> percent_for(const ordered_json& languages, const std::string& code);

struct Completeness {
    std::string notice;  // translated, filled; empty when there is none
    bool warn = false;   // shown in a warning box as well
};
Completeness completeness(const std::optional<ordered_json>& percent, const config::TranslateFn& fresh);

// ---- the check for updates at start ------------------------------------------------------------
// The service names of installed packs whose stored version is older than the service's.
// Throws when the list itself is unusable; a pack whose files are unusable is skipped.
std::vector<std::string> find_outdated_packs(const ordered_json& languages, const std::filesystem::path& locale_dir);
// The notice to give, or nothing (no update, or any failure: the check reports none).
std::optional<std::string> silent_update_notice(std::chrono::milliseconds timeout = CHECK_TIMEOUT);
// Plays the notification sound, then says `notice`.
void announce_update_notice(const std::string& notice);
// Runs the check on a worker; its notice reaches the GUI thread. Returns at once.
void check_for_updates_silently();

}  // namespace orvane::language_manager
