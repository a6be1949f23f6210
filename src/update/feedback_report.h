#pragma once
// The feedback report: what the feedback form sends to the product's web service, with a
// description of this computer and, when asked for, the lines of the log file.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::feedback_report {

inline const std::string FEEDBACK_PATH = "/feedback.php";
inline const std::string LOG_FILE_NAME = "orvane.log";
inline constexpr std::chrono::seconds SUBMIT_TIMEOUT{15};
// What the program's own name and version are called in the report.
inline const std::string APP_NAME = "Orvane";
inline const std::string APP_VERSION = ORVANE_VERSION;

// What the user entered, trimmed, with the type and severity as their keys.
struct FeedbackForm {
    std::string feedback_type;  // "bug_report", "feature_request", "question", "general_comment"
    std::string title;
    std::string message;
    std::string email;
    std::string bug_severity;   // for "bug_report" only
    std::string bug_steps;      // for "bug_report" only
    bool attach_log = false;
};

// "orvane.log" in the per-user data folder.
std::filesystem::path LOG_FILE();

// "2026-12-18T01:02:03.000450Z"; no fraction when the microseconds are zero.
std::string utc_timestamp(std::chrono::system_clock::time_point when);

// A text file's lines: invalid UTF-8 becomes U+FFFD, every line boundary ends a line (the line
// ends are dropped), and a final line end adds no empty line.
std::vector<std::string> split_log_lines(std::string_view bytes);

// The platform's own report of this computer.
struct Platform {
    std::string computer_name, system, release, version, platform_full, architecture, processor;
};
Platform describe_platform();

// The report in the order the service reads it. `ip_address` is "N/A" when unknown.
nlohmann::ordered_json build_report(const FeedbackForm& form, const std::filesystem::path& log_file,
                                    const std::string& ip_address, std::chrono::system_clock::time_point now,
                                    const Platform& platform = describe_platform());

// `withdrawn`: stopped by the caller before the report had all gone out; nothing was taken.
enum class Answer { accepted, refused, unreachable, not_configured, withdrawn };
struct SubmitOutcome {
    Answer answer = Answer::unreachable;
    long status = 0;
    std::string body;   // the service's reply, shortened, for a refusal
    std::string error;  // why there was no reply
};

// The product's web service address from the installation (empty: not configured).
std::string service_url();

// POSTs the report as JSON to the service; 200 alone counts as accepted. Blocks for at most
// `timeout`; run it off the GUI thread. `stop` true withdraws it while it has not all gone out.
// Never throws.
SubmitOutcome submit_report(const nlohmann::ordered_json& report, const std::string& base_url = service_url(),
                            std::chrono::milliseconds timeout = SUBMIT_TIMEOUT, std::function<bool()> stop = {});

}  // namespace orvane::feedback_report
