// The feedback report: its members as the service reads them, the log attachment, and what
// the service's answers mean.
#include "update/feedback_report.h"

#include <atomic>
#include <filesystem>

#include "common/json_format.h"

#include "common/installation.h"
#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using orvane::testing::Reply;
using orvane::testing::FeedTest;
using orvane::testing::write_text;
namespace fs = std::filesystem;
namespace fr = orvane::feedback_report;

namespace {

// Fixed values stand in for the machine the test runs on, so the report can be compared exactly.
// The first string ends up as computer_name_reported; the other six become the os_, architecture
// and processor members of system_info_client.
const fr::Platform kPlatform{"desk", "Linux", "6.1.0", "#1 SMP", "Linux-6.1.0-x86_64", "x86_64", "Some CPU"};

// The names come back in insertion order because ordered_json keeps it; a plain nlohmann::json
// would sort them and hide a change of order.
std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

// The smallest filled-in form: no email, no steps and no log. Tests change only the fields they
// are about.
fr::FeedbackForm form(const std::string& type) {
    return {type, "It breaks", "When I press X", "", "medium", "", false};
}

class Report : public FeedTest {
protected:
    // Without a time the report is stamped with the epoch, so two builds of the same form and log
    // are equal.
    ordered_json build(const fr::FeedbackForm& f, std::chrono::system_clock::time_point now = {}) {
        return fr::build_report(f, log_file, "192.168.1.20", now, kPlatform);
    }
    // Initialised from home, which the base class has already constructed. This only names the
    // path; a test that wants a log must create it.
    fs::path log_file = home.product_dir() / "orvane.log";
};

}  // namespace

TEST_F(Report, MembersAndTheirOrderForABugReportAndForTheOtherTypes) {
    fr::FeedbackForm bug = form("bug_report");
    // The email goes into the report as typed; building it neither checks nor rejects the address.
    bug.email = "not an address";
    // 1766019723 s is 20440 whole days plus 3723 s, that is 01:02:03 on 2025-12-18, the time
    // expected below.
    const ordered_json report = build(bug, std::chrono::system_clock::time_point(1766019723s));
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"computer_name_reported", "feedback_type", "title", "message",
                                                         "email_optional", "file_attached", "file_name", "file_content",
                                                         "bug_severity", "bug_steps_to_reproduce", "system_info_client"}));
    EXPECT_EQ(report["computer_name_reported"], "desk");
    EXPECT_EQ(report["email_optional"], "not an address");
    EXPECT_EQ(report["file_attached"], false);
    // Without a log the two file members are still there, holding null, so the member list does
    // not depend on the attachment.
    EXPECT_TRUE(report["file_name"].is_null());
    EXPECT_TRUE(report["file_content"].is_null());
    EXPECT_EQ(report["bug_severity"], "medium");
    EXPECT_EQ(report["bug_steps_to_reproduce"], "");
    // Objects of ordered_json are equal only if their members also stand in the same order, so
    // this fixes the inner order as well as the values.
    EXPECT_EQ(report["system_info_client"],
              ordered_json::parse(R"({"report_time_client_utc": "2025-12-18T01:02:03Z", "app_name": "Orvane",
                  "app_version": ")" + std::string(ORVANE_VERSION) + R"(", "os_system": "Linux", "os_release": "6.1.0",
                  "os_version": "#1 SMP", "os_platform_full": "Linux-6.1.0-x86_64", "architecture": "x86_64",
                  "processor": "Some CPU", "python_version": "3.10.11", "ip_address": "192.168.1.20"})"));

    for (const char* type : {"feature_request", "question", "general_comment"}) {
        fr::FeedbackForm other = form(type);
        // Steps left over from an earlier choice of type must not leak out: the bug members depend
        // on the type, not on whether the fields are filled.
        other.bug_steps = "filled in before the type changed";
        const ordered_json r = build(other);
        EXPECT_FALSE(r.contains("bug_severity")) << type;
        EXPECT_FALSE(r.contains("bug_steps_to_reproduce")) << type;
        EXPECT_EQ(r["feedback_type"], type);
    }
}

TEST(ReportTime, MicrosecondsOnlyWhenThereAreAny) {
    using std::chrono::system_clock;
    EXPECT_EQ(fr::utc_timestamp(system_clock::time_point(1766019723s)), "2025-12-18T01:02:03Z");
    // The fraction is padded to six digits: 450 microseconds become .000450, not .450.
    EXPECT_EQ(fr::utc_timestamp(system_clock::time_point(1766019723s + 450us)), "2025-12-18T01:02:03.000450Z");
    EXPECT_EQ(fr::utc_timestamp(system_clock::time_point(0s)), "1970-01-01T00:00:00Z");
}

TEST(ReportLog, LinesAsTheServiceReadsThem) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string bytes;
        Lines lines;
    };
    // A line end closes a line rather than opening one, so "a\nb\n" gives two lines, while a
    // second newline in a row gives an empty one. CR LF counts once. A stray byte, or a character
    // cut off at the end, becomes one U+FFFD. Literals are split after some hex escapes because
    // the escape would otherwise swallow a following letter such as d.
    for (const Case& c : std::vector<Case>{
             {"", {}},
             {"a\nb\n", {"a", "b"}},
             {"a\r\nb", {"a", "b"}},
             {"a\rb\r\n\r\nc", {"a", "b", "", "c"}},
             {"a\vb\fc\x1c" "d\x1d" "e\x1e" "f", {"a", "b", "c", "d", "e", "f"}},
             {"a\xc2\x85" "b\xe2\x80\xa8" "c\xe2\x80\xa9", {"a", "b", "c"}},
             {"bad \xff byte\n\xe2\x82", {"bad \xef\xbf\xbd byte", "\xef\xbf\xbd"}},
             {"caf\xc3\xa9\n\n", {"caf\xc3\xa9", ""}},
         })
        EXPECT_EQ(fr::split_log_lines(c.bytes), c.lines) << c.bytes;
}

TEST_F(Report, TheLogIsAttachedOnlyWhenAskedForAndThere) {
    fr::FeedbackForm f = form("question");
    f.attach_log = true;
    ordered_json r = build(f);  // asked for, not there
    EXPECT_EQ(r["file_attached"], false);
    EXPECT_TRUE(r["file_content"].is_null());

    // An empty log still counts as attached: its content is an empty array, not null.
    write_text(log_file, "");
    r = build(f);
    EXPECT_EQ(r["file_attached"], true);
    EXPECT_EQ(r["file_name"], "orvane.log");
    EXPECT_EQ(r["file_content"], ordered_json::array());

    write_text(log_file, "first\r\nsecond\n");
    EXPECT_EQ(build(f)["file_content"], ordered_json({"first", "second"}));
    f.attach_log = false;
    EXPECT_TRUE(build(f)["file_name"].is_null());

    // A folder in its place: attached as the one line of the error.
    fs::remove(log_file);
    // A path that exists but cannot be read as a file takes the error branch, whatever rights the
    // tests run with.
    fs::create_directories(log_file);
    f.attach_log = true;
    r = build(f);
    EXPECT_EQ(r["file_attached"], true);
    ASSERT_EQ(r["file_content"].size(), 1u);
    // rfind from position 0 is a starts-with check; the rest of the text is left open.
    EXPECT_EQ(r["file_content"][0].get<std::string>().rfind("Error reading log file: ", 0), 0u);
    EXPECT_TRUE(log.contains("ERROR - ui - Could not attach log file: "));
}

TEST_F(Report, WhatTheServiceAnswersMeans) {
    const ordered_json report = build(form("bug_report"));
    server.on("POST", "/feedback.php", {.status = 200, .body = "OK"});
    fr::SubmitOutcome out = fr::submit_report(report, server.url(""));
    EXPECT_EQ(out.answer, fr::Answer::accepted);
    // Stops the test here if nothing arrived, since at(0) below needs a request.
    ASSERT_EQ(server.request_count(), 1u);
    const auto sent = server.requests().at(0);
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Authorization"), "");
    EXPECT_EQ(ordered_json::parse(sent.body), report);

    struct Case {
        Reply reply;
        fr::Answer answer;
        long status;
        std::string body;
    };
    // A 201 is refused, so success in general is not enough. HTML is reduced to text, a
    // 5000-character body is cut to 1000, and an empty one is replaced by the reason phrase. The 3
    // s delay outlasts the 1 s limit, leaving status 0.
    for (const Case& c : std::vector<Case>{
             {{.status = 201, .body = "created"}, fr::Answer::refused, 201, "created"},
             {{.status = 500, .body = "<h1>down</h1>"}, fr::Answer::refused, 500, "down\n"},  // shown plain
             {{.status = 400, .body = std::string(5000, 'e')}, fr::Answer::refused, 400, std::string(1000, 'e')},
             {{.status = 200, .delay = 3s}, fr::Answer::unreachable, 0, ""},
             // Never followed: the page it leads to would answer 200 for a report it never got.
             {{.status = 302, .body = "", .headers = {{"Location", "/thanks"}}}, fr::Answer::refused, 302, "Found"},
             {{.status = 307, .body = "<p>Moved</p>", .headers = {{"Location", "/feedback2.php"}}}, fr::Answer::refused,
              307, "Moved\n"},
         }) {
        server.on("POST", "/feedback.php", c.reply);
        server.on("GET", "/thanks", {.status = 200, .body = "Thank you"});
        server.on("POST", "/feedback2.php", {.status = 200, .body = "OK"});
        // Clears the earlier cases' requests, so a count of 1 shows that this case neither retried
        // nor followed a redirect.
        server.clear_requests();
        out = fr::submit_report(report, server.url(""), 1s);
        EXPECT_EQ(server.request_count(), 1u) << c.reply.status;
        EXPECT_EQ(out.answer, c.answer) << c.reply.status;
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.body, c.body);
        // Among these cases only the unreachable one carries an error text; a refusal is explained
        // by its status and body.
        EXPECT_EQ(out.error.empty(), c.answer != fr::Answer::unreachable);
    }
    // The report holds the user's log and address: never sent in the clear to another machine.
    EXPECT_EQ(fr::submit_report(report, "http://feedback.example.invalid").answer, fr::Answer::unreachable);
    server.stop();
    EXPECT_EQ(fr::submit_report(report, server.url("")).answer, fr::Answer::unreachable);
    // An empty address is told apart from a service that does not respond.
    EXPECT_EQ(fr::submit_report(report, "").answer, fr::Answer::not_configured);
}

TEST_F(Report, TheTextSentIsTheReportMemberByMember) {
    fr::FeedbackForm f = form("bug_report");
    // The title contains text that looks like the end of a value and the start of a member, so
    // member ends found by searching the text would be wrong.
    f.title = "Caf\xc3\xa9 \"quoted\", \"title\": x";
    const ordered_json report = build(f);
    const fr::ReportText text = fr::report_text(report);
    EXPECT_EQ(text.text, json::dump(report, json::Layout::compact()));
    ASSERT_EQ(text.member_ends.size(), 11u);
    // The last member ends one byte before the end of the text, leaving the closing brace.
    EXPECT_EQ(text.member_ends.back(), (std::pair<std::string, std::size_t>{"system_info_client", text.text.size() - 1}));
    // Index 2 is title. Its end is the offset just past the closing quote, so a count of bytes
    // sent equal to it means the title went out whole.
    const std::size_t title_end = text.member_ends[2].second;
    EXPECT_EQ(text.text.substr(0, title_end).back(), '"');
    EXPECT_EQ(fr::members_gone_out(text, 0), "none of its members");
    EXPECT_EQ(fr::members_gone_out(text, title_end), "computer_name_reported, feedback_type and title");
    EXPECT_EQ(fr::members_gone_out(text, title_end + 5), "computer_name_reported, feedback_type, title and part of message");
}

// The limit is on each wait: a slow but steady answer, and a long upload that keeps moving, are
// taken; the upload's progress is told as it goes.
TEST_F(Report, ASlowAnswerOrALongUploadThatKeepsMovingIsTaken) {
    const ordered_json report = build(form("question"));
    // Nine bytes, one every 200 ms, take longer than the 1 s limit in total, but no single wait
    // comes near it.
    server.on("POST", "/feedback.php", {.status = 200, .body = "OK, taken", .trickle_block = 1, .trickle_every = 200ms});
    EXPECT_EQ(fr::submit_report(report, server.url(""), 1s).answer, fr::Answer::accepted);

    fr::FeedbackForm with_log = form("bug_report");
    with_log.attach_log = true;
    std::string lines;
    while (lines.size() < (20u << 20)) lines += "2026-12-28 10:00:00 - INFO - a line of the log, long enough\n";
    write_text(log_file, lines);
    const ordered_json large = build(with_log);
    server.on("POST", "/feedback.php", {.status = 200, .body = "OK"});
    // At 256 KiB per 40 ms, 20 MiB takes about 3.2 s, longer than the 2 s limit passed below.
    server.read_bodies_slowly(256 * 1024, 40ms);
    std::uint64_t last = 0, total = 0;
    const auto began = std::chrono::steady_clock::now();
    const fr::SubmitOutcome out = fr::submit_report(large, server.url(""), 2s, {}, [&](std::uint64_t sent, std::uint64_t of) {
        last = sent;
        total = of;
    });
    EXPECT_EQ(out.answer, fr::Answer::accepted) << out.error;
    // Shows that the upload really outlasted the limit; on a faster one the test would prove
    // nothing.
    EXPECT_GT(std::chrono::steady_clock::now() - began, 2s);
    // Progress counts the bytes of the report text alone, without the request headers.
    EXPECT_EQ(total, fr::report_text(large).text.size());
    EXPECT_EQ(last, total);
    EXPECT_EQ(out.sent, total);
}

// A stop withdraws what has not gone out, and the log says what had.
TEST_F(Report, AWithdrawalSaysWhatHadGoneOut) {
    fr::FeedbackForm with_log = form("bug_report");
    with_log.attach_log = true;
    // One 8 MiB line without a break. At 64 KiB per 50 ms it needs about 6.4 s, which leaves ample
    // time to stop midway.
    write_text(log_file, std::string(8u << 20, 'l'));
    const ordered_json report = build(with_log);
    server.on("POST", "/feedback.php", {.status = 200, .body = "OK"});
    server.read_bodies_slowly(64 * 1024, 50ms);
    std::atomic<bool> stop{false};
    const fr::SubmitOutcome out = fr::submit_report(report, server.url(""), 5s, [&] { return stop.load(); },
                                                    [&](std::uint64_t sent, std::uint64_t) {
                                                        // Past 1 MiB the short members before file_content
                                                        // are long gone and most of the log is still to
                                                        // come, so the members named in the warning are the
                                                        // same on every run.
                                                        if (sent > (1u << 20)) stop = true;
                                                    });
    EXPECT_EQ(out.answer, fr::Answer::withdrawn);
    EXPECT_GT(out.sent, 1u << 20);
    EXPECT_LT(out.sent, out.total);
    // The exact byte count varies between runs, so the expected text is built from the outcome,
    // which must agree with the log.
    EXPECT_TRUE(log.contains("WARNING - ui - Feedback withdrawn after " + std::to_string(out.sent) + " of " +
                             std::to_string(out.total) +
                             " bytes had gone out (computer_name_reported, feedback_type, title, message, email_optional, "
                             "file_attached, file_name and part of file_content); the rest was not sent."));
    EXPECT_FALSE(log.contains("before it was sent"));
}
