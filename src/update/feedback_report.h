#pragma once
// The feedback report: what the feedback form sends to the product's web service, with a
// description of this computer and, when asked for, the lines of the log file.
#include <chrono>
#include <cstdint>
#include <utility>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::feedback_report {

inline const std::string FEEDBACK_PATH = "/feedback.php";
inline const std::string LOG_FILE_NAME = "orvane.log";
// Bounds the connection and each wait for data, not the whole upload: a large log on a slow
// line goes out for as long as it keeps moving.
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

// The report as it is sent (compact JSON), and where each member ends in that text, so that a
// withdrawal can tell which members had already gone out.
struct ReportText {
    std::string text;
    std::vector<std::pair<std::string, std::size_t>> member_ends;
};
ReportText report_text(const nlohmann::ordered_json& report);

// Which members of `sent` bytes of the text had gone out, for the log ("title, message and
// part of file_content").
std::string members_gone_out(const ReportText& report, std::uint64_t sent);

// `withdrawn`: stopped by the caller before the report had all gone out (`sent` of `total`
// bytes had). `refused`: any answer but the service's 200, a redirect among them.
enum class Answer { accepted, refused, unreachable, not_configured, withdrawn };
struct SubmitOutcome {
    Answer answer = Answer::unreachable;
    long status = 0;
    std::string body;   // the service's reply, shortened (its status words when it sent none), for a refusal
    std::string error;  // why there was no reply
    std::uint64_t sent = 0, total = 0;
};

// The product's web service address from the installation (empty: not configured).
std::string service_url();

// POSTs the report as JSON to the service; 200 alone counts as accepted, and a redirect is
// never followed. `timeout` bounds the connection and each wait for data; run it off the GUI
// thread. `stop` true withdraws what has not gone out yet. `on_upload` is told, as it goes, how
// much of the report has gone out. Never throws.
SubmitOutcome submit_report(const nlohmann::ordered_json& report, const std::string& base_url = service_url(),
                            std::chrono::milliseconds timeout = SUBMIT_TIMEOUT, std::function<bool()> stop = {},
                            std::function<void(std::uint64_t sent, std::uint64_t total)> on_upload = {});

}  // namespace orvane::feedback_report
