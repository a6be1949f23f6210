/*
 * Checks the logger through the text it writes: line layout, local-time stamps, one logger per
 * name, whole lines from several threads, and the default sink. All tests but the last read their
 * lines back through a LogCapture made before those lines are written. The last one installs the
 * stderr sink and catches the two standard streams instead.
 */
#include "common/log.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "test_env.h"

using namespace orvane;
using orvane::testing::LogCapture;

namespace {

// A time zone far from UTC, so that a line stamped in UTC is caught.
class JakartaTime {
public:
    // Members are built before this body runs, so TZ is already set when tzset reads it.
    JakartaTime() { tzset(); }
    ~JakartaTime() {
        // The EnvVar has to end before tzset reads the zone again; left to the member's own
        // destruction, it would end after this body.
        tz_.reset();
        tzset();
    }

private:
    std::optional<orvane::testing::EnvVar> tz_{std::in_place, "TZ", "Asia/Jakarta"};
};

}  // namespace

TEST(Log, LineLayoutAndLevelNames) {
    LogCapture capture;
    auto config = log::get("config");
    config->info("Settings loaded");
    config->warn("text");
    log::get("sounds")->error("Could not load {}: {}", "click.wav", "gone");
    log::get("sounds")->critical("stopping");
    // Both levels lie below the one in force, so the count of four lines also checks the filter.
    config->debug("not shown at INFO");
    config->trace("nor this");

    const std::vector<std::string> expected{
        "INFO - config - Settings loaded",
        "WARNING - config - text",
        "ERROR - sounds - Could not load click.wav: gone",
        "CRITICAL - sounds - stopping",
    };
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), expected.size());
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - )");
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        // match_continuous ties the match to the start of the line, so its length is where the
        // text to compare begins.
        ASSERT_TRUE(std::regex_search(lines[i], m, stamp, std::regex_constants::match_continuous)) << lines[i];
        EXPECT_EQ(lines[i].substr(static_cast<size_t>(m.length())), expected[i]);
    }
}

TEST(Log, StampIsLocalTime) {
    JakartaTime zone;
    LogCapture capture;
    std::time_t before = std::time(nullptr);
    log::get("config")->info("now");
    std::time_t after = std::time(nullptr);

    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    std::tm tm{};
    // Parsing stops after the seconds and leaves the comma and milliseconds unread.
    ASSERT_NE(strptime(lines[0].c_str(), "%Y-%m-%d %H:%M:%S", &tm), nullptr) << lines[0];
    // -1 makes mktime work out daylight saving from the zone itself.
    tm.tm_isdst = -1;
    // A UTC stamp read back as Jakarta time would land seven hours early, far outside the one
    // second allowed below.
    std::time_t stamped = std::mktime(&tm);  // read back as local time
    // time() reads a coarse clock that can trail the logger's by a tick across a second's edge.
    EXPECT_GE(stamped, before - 1);
    EXPECT_LE(stamped, after + 1);
}

TEST(Log, OneLoggerPerNameAndLaterLoggersUseTheSink) {
    auto a = log::get("feeds");
    EXPECT_EQ(a, log::get("feeds"));
    LogCapture capture;
    // This logger was made before the capture, so its line arrives only if loggers follow the sink
    // in force when they write.
    a->info("from an older logger");
    log::get("made-after-the-sink")->info("from a newer one");
    EXPECT_TRUE(capture.contains(" - INFO - feeds - from an older logger"));
    EXPECT_TRUE(capture.contains(" - INFO - made-after-the-sink - from a newer one"));
}

TEST(Log, LinesFromManyThreadsStayWhole) {
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            // The logger is looked up anew for each line, so the threads race in log::get as well
            // as in writing.
            for (int i = 0; i < 50; ++i) log::get("worker" + std::to_string(t))->info("message {} {}", t, i);
        });
    for (auto& th : threads) th.join();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 200u);
    // \1 must repeat the digit of the logger's name, so a line spliced together from two threads
    // does not match.
    const std::regex whole(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2},\d{3} - INFO - worker(\d) - message \1 \d+)");
    for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, whole)) << l;
}

TEST(Log, DefaultSinkIsStandardError) {
    log::set_sink(log::make_stderr_sink());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    log::get("config")->warn("to stderr");
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "");
    EXPECT_TRUE(std::regex_search(err, std::regex(R"(,\d{3} - WARNING - config - to stderr\n)"))) << err;
}
