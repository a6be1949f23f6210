/*
 * Builds the JSON report of a feedback form, posts it over https and tells the caller how that
 * ended. build_report puts the form, the log's lines when asked for and the platform's description
 * into one ordered object. submit_report turns that object into text through report_text, which
 * also notes where each member ends, so that members_gone_out can name what had left when an
 * upload is stopped. Trouble comes back as data: an unreadable log becomes a line of the report,
 * and a failed post sets the outcome's answer and error.
 */
#include "update/feedback_report.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <sys/utsname.h>
#include <unistd.h>

#include "common/fileio.h"
#include "common/guard.h"
#include "common/http.h"
#include "common/installation.h"
#include "common/json_format.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "config/config.h"

namespace orvane::feedback_report {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// A reply shown to the user is cut to a readable length.
constexpr std::size_t kShownReplyBytes = 1000;

// Decodes UTF-8, each maximal invalid sequence becoming one U+FFFD.
std::u32string decode_replacing(std::string_view s) {
    std::u32string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t c = 0, min = 0;
        // The lead byte gives the length and the first bits of the character. min is the smallest
        // value that needs that length, so that overlong forms can be refused below. Stray
        // continuation bytes, C0, C1 and F5 upward match no branch and leave len at 0.
        if (b < 0x80) len = 1, c = b;
        else if (b >= 0xC2 && b <= 0xDF) len = 2, c = b & 0x1F, min = 0x80;
        else if (b >= 0xE0 && b <= 0xEF) len = 3, c = b & 0x0F, min = 0x800;
        else if (b >= 0xF0 && b <= 0xF4) len = 4, c = b & 0x07, min = 0x10000;
        if (len == 0) {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        // Stops at the first byte that is no continuation and leaves it unread. In E2 82 41, got
        // ends at 2, the two bytes become one U+FFFD, and 41 is then decoded as "A".
        int got = 1;
        for (; got < len && i + got < s.size(); ++got) {
            const auto n = static_cast<unsigned char>(s[i + got]);
            if ((n & 0xC0) != 0x80) break;
            c = (c << 6) | (n & 0x3F);
        }
        // Complete sequences can still be invalid: E0 80 80 gives 0, below its min of 0x800, ED A0
        // 80 gives the surrogate D800, and F4 90 80 80 gives 0x110000, above the last code point.
        // Each is replaced as a whole by one U+FFFD.
        if (got < len || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += U'\uFFFD';
            i += std::max(1, got);
            continue;
        }
        out += c;
        i += len;
    }
    return out;
}

// The same characters at which Python's str.splitlines ends a line. The pair CR LF is joined by
// split_log_lines, since this looks at one character only.
bool line_boundary(char32_t c) {
    switch (c) {
        case U'\n': case U'\r': case U'\v': case U'\f': case 0x1C: case 0x1D: case 0x1E:
        case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            return false;
    }
}

// The value of the first "model name" line, without the blanks around it. Empty when the file
// cannot be read or has no such line, in which case describe_platform falls back to the
// architecture.
std::string first_cpu_model() {
    const fileio::ReadResult r = fileio::read_file("/proc/cpuinfo");
    if (!r.ok()) return {};
    for (size_t at = 0; at < r.data.size();) {
        size_t end = r.data.find('\n', at);
        if (end == std::string::npos) end = r.data.size();
        const std::string_view line(r.data.data() + at, end - at);
        if (line.rfind("model name", 0) == 0)
            if (auto colon = line.find(':'); colon != std::string_view::npos) return text::trim(line.substr(colon + 1));
        at = end + 1;
    }
    return {};
}

}  // namespace

fs::path LOG_FILE() { return config::APP_DATA_PATH.get() / LOG_FILE_NAME; }

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(when.time_since_epoch()).count();
    long long seconds = micros / 1000000, fraction = micros % 1000000;
    // Division truncates toward zero, so a time before 1970 leaves a negative fraction. One
    // microsecond before the epoch gives seconds 0 and fraction -1, turned here into -1 and
    // 999999, which prints as 23:59:59.999999 of the day before.
    if (fraction < 0) fraction += 1000000, seconds -= 1;
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = buf;
    if (fraction != 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, ".%06lld", fraction);
        out += frac;
    }
    return out + "Z";
}

std::vector<std::string> split_log_lines(std::string_view bytes) {
    const std::u32string text = decode_replacing(bytes);
    std::vector<std::string> lines;
    std::u32string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!line_boundary(text[i])) {
            line += text[i];
            continue;
        }
        // CR LF ends one line, not two: the LF is skipped here, otherwise each such line would be
        // followed by an empty one.
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        lines.push_back(text::encode_utf8(line));
        line.clear();
    }
    // Only text after the last line end is still held here. "a\n\nb" gives "a", "" and "b", while
    // "a\n" gives "a" alone.
    if (!line.empty()) lines.push_back(text::encode_utf8(line));
    return lines;
}

Platform describe_platform() {
    Platform p;
    char host[256] = {};
    // One byte less than the buffer is offered, so the zeroed last byte ends the string even if a
    // long name is cut. On failure the name stays empty.
    if (gethostname(host, sizeof host - 1) == 0) p.computer_name = host;
    utsname u{};
    if (uname(&u) == 0) {
        p.system = u.sysname;
        p.release = u.release;
        p.version = u.version;
        p.architecture = u.machine;
        p.platform_full = std::string(u.sysname) + "-" + u.release + "-" + u.machine;
    }
    p.processor = first_cpu_model();
    if (p.processor.empty()) p.processor = p.architecture;
    return p;
}

nlohmann::ordered_json build_report(const FeedbackForm& form, const fs::path& log_file, const std::string& ip_address,
                                    std::chrono::system_clock::time_point now, const Platform& platform) {
    nlohmann::ordered_json report;
    report["computer_name_reported"] = platform.computer_name;
    report["feedback_type"] = form.feedback_type;
    report["title"] = form.title;
    report["message"] = form.message;
    report["email_optional"] = form.email;
    // The three file members are set before it is known whether there is a log. An ordered_json
    // keeps a key at its first place, so the later assignments change the values without moving
    // them, and a report without a log still has all three.
    report["file_attached"] = false;
    report["file_name"] = nullptr;
    report["file_content"] = nullptr;
    if (form.feedback_type == "bug_report") {
        report["bug_severity"] = form.bug_severity;
        report["bug_steps_to_reproduce"] = form.bug_steps;
    }
    if (form.attach_log) {
        std::error_code ec;
        // A log that does not exist leaves file_attached false. One that exists but cannot be read
        // counts as attached, with the error as its only line, so the reader of the report learns
        // why the log is absent.
        if (fs::exists(log_file, ec)) {
            report["file_attached"] = true;
            report["file_name"] = LOG_FILE_NAME;
            const fileio::ReadResult r = fileio::read_file(log_file);
            if (r.ok()) {
                report["file_content"] = split_log_lines(r.data);
            } else {
                logger()->error("Could not attach log file: {}", r.error);
                report["file_content"] = nlohmann::ordered_json::array({"Error reading log file: " + r.error});
            }
        }
    }
    report["system_info_client"] = {
        {"report_time_client_utc", utc_timestamp(now)},
        {"app_name", APP_NAME},
        {"app_version", APP_VERSION},
        {"os_system", platform.system},
        {"os_release", platform.release},
        {"os_version", platform.version},
        {"os_platform_full", platform.platform_full},
        {"architecture", platform.architecture},
        {"processor", platform.processor},
        {"python_version", "3.10.11"},
        {"ip_address", ip_address},
    };
    return report;
}

std::string service_url() { return installation::get(installation::WEB_SERVICE_URL); }

ReportText report_text(const nlohmann::ordered_json& report) {
    // The compact layout, member by member.
    ReportText out;
    out.text = "{";
    for (const auto& [key, value] : report.items()) {
        if (!out.member_ends.empty()) out.text += ", ";
        out.text += json::dump(nlohmann::ordered_json(key), json::Layout::compact()) + ": " +
                    json::dump(value, json::Layout::compact());
        // The end is the offset just past the member, before any separator. For {"a": 1, "b": 2}
        // the ends are 7 and 15. members_gone_out relies on this and on the two-byte ", " between
        // members.
        out.member_ends.emplace_back(key, out.text.size());
    }
    out.text += "}";
    return out;
}

std::string members_gone_out(const ReportText& report, std::uint64_t sent) {
    std::vector<std::string> whole;
    std::string part;
    // Member text starts after the opening brace, at offset 1, and each later member two bytes
    // after the previous end.
    std::size_t begin = 1;
    for (const auto& [key, end] : report.member_ends) {
        // With ends 7 and 15, 12 bytes sent cover all of "a" and pass the start of "b" at 9,
        // giving "a and part of b". With 8 sent only the separator was begun, so "b" is not named.
        if (end <= sent) whole.push_back(key);
        else if (sent > begin && part.empty()) part = "part of " + key;
        begin = end + 2;
    }
    if (!part.empty()) whole.push_back(part);
    if (whole.empty()) return "none of its members";
    std::string out;
    for (std::size_t i = 0; i < whole.size(); ++i)
        out += (i == 0 ? "" : i + 1 == whole.size() ? " and " : ", ") + whole[i];
    return out;
}

SubmitOutcome submit_report(const nlohmann::ordered_json& report, const std::string& base_url,
                            std::chrono::milliseconds timeout, std::function<bool()> stop,
                            std::function<void(std::uint64_t, std::uint64_t)> on_upload) {
    SubmitOutcome out;
    // Trailing slashes go because FEEDBACK_PATH brings its own. An address of slashes alone
    // therefore ends up empty and counts as not configured.
    std::string base = base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) {
        out.answer = Answer::not_configured;
        logger()->warn("Feedback not sent: the product's web service is not configured (installation setting {}).",
                       installation::WEB_SERVICE_URL.name);
        return out;
    }
    const std::string failure = guard::error_of([&] {
        const ReportText body = report_text(report);
        // Set before the post, so that the outcome carries the report's size even when the post
        // fails.
        out.total = body.text.size();
        // The log and the address travel only over https.
        const http::Request req{.url = base + FEEDBACK_PATH,
                                .headers = {{"Content-Type", "application/json"}},
                                .timeout = timeout,
                                .https_only = true,
                                .stop = stop,
                                .limit = http::Limit::each_wait,
                                .follow_redirects = false,
                                .on_upload = on_upload};
        const http::Response r = http::post(req, body.text);
        out.sent = r.sent;
        // Asked before answered(), so that a stop by the caller is reported as withdrawn and not
        // as an unreachable service.
        if (r.stopped) {
            out.answer = Answer::withdrawn;
            if (r.sent == 0)
                logger()->info("Feedback withdrawn before it was sent.");
            else
                logger()->warn("Feedback withdrawn after {} of {} bytes had gone out ({}); the rest was not sent.",
                               r.sent, out.total, members_gone_out(body, r.sent));
            return;
        }
        if (!r.answered()) {
            out.answer = Answer::unreachable;
            out.error = r.error;
            logger()->error("Feedback could not be sent: {}", text::for_log(r.error));
            return;
        }
        out.status = r.status;
        if (r.status == 200) {
            out.answer = Answer::accepted;
            return;
        }
        out.answer = Answer::refused;
        out.body = text::clip(text::plain_outside(r.body), kShownReplyBytes);
        // A reply that is empty or only blanks would leave the user nothing to read, so the status
        // line's reason stands in for it.
        if (text::trim(out.body).empty()) out.body = text::plain_outside(r.reason, true);
        // Redirects arrive here as refusals because following them is turned off. Their target is
        // named in the log only, when the service gave one.
        std::string elsewhere;
        if (r.status >= 300 && r.status < 400)
            if (auto to = r.headers.find("location"); to != r.headers.end())
                elsewhere = " (sent on to " + http::outside_text(http::redact(to->second), req) + ", not followed)";
        logger()->error("The feedback service refused the report: HTTP {}{}: {}", r.status, elsewhere,
                        http::outside_text(r.body, req));
    });
    // A failure caught around the whole exchange overrides whatever answer was set inside it,
    // while the sent and total already noted are kept.
    if (!failure.empty()) {
        out.answer = Answer::unreachable;
        out.error = failure;
    }
    return out;
}

}  // namespace orvane::feedback_report
