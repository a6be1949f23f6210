// The feedback report: its members as the service reads them, the log attachment, and what
// the service's answers mean.
#include "update/feedback_report.h"

#include <filesystem>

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

const fr::Platform kPlatform{"desk", "Linux", "6.1.0", "#1 SMP", "Linux-6.1.0-x86_64", "x86_64", "Some CPU"};

std::vector<std::string> keys_of(const ordered_json& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

fr::FeedbackForm form(const std::string& type) {
    return {type, "It breaks", "When I press X", "", "medium", "", false};
}

class Report : public FeedTest {
protected:
    ordered_json build(const fr::FeedbackForm& f, std::chrono::system_clock::time_point now = {}) {
        return fr::build_report(f, log_file, "192.168.1.20", now, kPlatform);
    }
    fs::path log_file = home.product_dir() / "orvane.log";
};

}  // namespace

TEST_F(Report, MembersAndTheirOrderForABugReportAndForTheOtherTypes) {
    fr::FeedbackForm bug = form("bug_report");
    bug.email = "not an address";
    const ordered_json report = build(bug, std::chrono::system_clock::time_point(1766019723s));
    EXPECT_EQ(keys_of(report), (std::vector<std::string>{"computer_name_reported", "feedback_type", "title", "message",
                                                         "email_optional", "file_attached", "file_name", "file_content",
                                                         "bug_severity", "bug_steps_to_reproduce", "system_info_client"}));
    EXPECT_EQ(report["computer_name_reported"], "desk");
    EXPECT_EQ(report["email_optional"], "not an address");
    EXPECT_EQ(report["file_attached"], false);
    EXPECT_TRUE(report["file_name"].is_null());
    EXPECT_TRUE(report["file_content"].is_null());
    EXPECT_EQ(report["bug_severity"], "medium");
    EXPECT_EQ(report["bug_steps_to_reproduce"], "");
    EXPECT_EQ(report["system_info_client"],
              ordered_json::parse(R"({"report_time_client_utc": "2025-12-18T01:02:03Z", "app_name": "Orvane",
                  "app_version": ")" + std::string(ORVANE_VERSION) + R"(", "os_system": "Linux", "os_release": "6.1.0",
                  "os_version": "#1 SMP", "os_platform_full": "Linux-6.1.0-x86_64", "architecture": "x86_64",
                  "processor": "Some CPU", "python_version": "3.10.11", "ip_address": "192.168.1.20"})"));

    for (const char* type : {"feature_request", "question", "general_comment"}) {
        fr::FeedbackForm other = form(type);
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
    EXPECT_EQ(fr::utc_timestamp(system_clock::time_point(1766019723s + 450us)), "2025-12-18T01:02:03.000450Z");
    EXPECT_EQ(fr::utc_timestamp(system_clock::time_point(0s)), "1970-01-01T00:00:00Z");
}

TEST(ReportLog, LinesAsTheServiceReadsThem) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string bytes;
        Lines lines;
    };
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
    fs::create_directories(log_file);
    f.attach_log = true;
    r = build(f);
    EXPECT_EQ(r["file_attached"], true);
    ASSERT_EQ(r["file_content"].size(), 1u);
    EXPECT_EQ(r["file_content"][0].get<std::string>().rfind("Error reading log file: ", 0), 0u);
    EXPECT_TRUE(log.contains("ERROR - ui - Could not attach log file: "));
}

TEST_F(Report, WhatTheServiceAnswersMeans) {
    const ordered_json report = build(form("bug_report"));
    server.on("POST", "/feedback.php", {.status = 200, .body = "OK"});
    fr::SubmitOutcome out = fr::submit_report(report, server.url(""));
    EXPECT_EQ(out.answer, fr::Answer::accepted);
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
    for (const Case& c : std::vector<Case>{
             {{.status = 201, .body = "created"}, fr::Answer::refused, 201, "created"},
             {{.status = 500, .body = "<h1>down</h1>"}, fr::Answer::refused, 500, "down\n"},  // shown plain
             {{.status = 400, .body = std::string(5000, 'e')}, fr::Answer::refused, 400, std::string(1000, 'e')},
             {{.status = 200, .delay = 3s}, fr::Answer::unreachable, 0, ""},
         }) {
        server.on("POST", "/feedback.php", c.reply);
        out = fr::submit_report(report, server.url(""), 1s);
        EXPECT_EQ(out.answer, c.answer) << c.reply.status;
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.body, c.body);
        EXPECT_EQ(out.error.empty(), c.answer != fr::Answer::unreachable);
    }
    // The report holds the user's log and address: never sent in the clear to another machine.
    EXPECT_EQ(fr::submit_report(report, "http://feedback.example.invalid").answer, fr::Answer::unreachable);
    server.stop();
    EXPECT_EQ(fr::submit_report(report, server.url("")).answer, fr::Answer::unreachable);
    EXPECT_EQ(fr::submit_report(report, "").answer, fr::Answer::not_configured);
}
