// The update check: when the user is told of a new version, what is recorded, and the
// service thread around it.
#include "update/updater.h"

#include <atomic>
#include <filesystem>
#include <thread>

#include "web_client_test.h"

using namespace orvane;
using namespace std::chrono_literals;
using orvane::testing::read_text;
using orvane::testing::Reply;
using orvane::testing::FeedTest;
using orvane::testing::write_text;
namespace fs = std::filesystem;

namespace {

struct Notice {
    std::string title, message;
    // Lets EXPECT_EQ compare whole lists of notices, title and message together.
    bool operator==(const Notice&) const = default;
};

// Runs the update check with its surroundings replaced: the published version, the day and the
// fate of a notice are supplied by the test, while the version and reminder files are real files
// in the private home. Those files outlive a single check(), so several calls in one test act like
// successive checks of one installation.
class UpdateCheck : public FeedTest {
protected:
    // One check against `published` on `day`; the notices it showed.
    std::vector<Notice> check(std::optional<std::string> published, const std::string& day = "2026-12-18") {
        std::vector<Notice> shown;
        updater::Environment env;
        env.fetch_remote = [published] { return published; };
        // Captures by reference: shown collects the notices, and given is read at the moment of
        // the notice, so a test can change it between two checks. The environment lives only as
        // long as this call, as shown does.
        env.notify = [&](const std::string& t, const std::string& m) {
            shown.push_back({t, m});
            return given;
        };
        env.today = [day] { return day; };
        env.version_file = version_file;
        env.reminder_file = reminder_file;
        // Fixed, so that the tests know which version counts as installed when there is no version
        // file.
        env.program_version = "1.7.0";
        updater::notify_if_needed(env);
        return shown;
    }
    void installed(const std::string& text) { write_text(version_file, text); }
    std::string recorded() { return fs::exists(version_file) ? read_text(version_file) : "<none>"; }

    fs::path version_file = home.product_dir() / "latest.version";
    fs::path reminder_file = home.product_dir() / "latest.dat";
    feedback::NoticeResult given{.shown = true};  // what became of each notice
};

Notice notice(const std::string& version) {
    return {"Orvane Update Available",
            "Version " + version + " is now available.\nPlease presss U from the Main window to Install the new update."};
}

}  // namespace

TEST_F(UpdateCheck, ANewerVersionIsToldOnceADayForEachVersion) {
    installed("1.7.0\n");
    EXPECT_EQ(check("1.8.0"), std::vector{notice("1.8.0")});
    EXPECT_EQ(updater::get_last_reminder(reminder_file), (updater::Reminder{"2026-12-18", "1.8.0"}));
    EXPECT_EQ(read_text(reminder_file), R"({"date": "2026-12-18", "version": "1.8.0"})");
    // Telling the user does not touch the version file, not even its line end; only the reminder
    // record changes.
    EXPECT_EQ(recorded(), "1.7.0\n");
    EXPECT_TRUE(log.contains("INFO - updater - Update available: 1.8.0. Notifying user."));

    log.clear();
    EXPECT_TRUE(check("1.8.0").empty());  // the same day
    EXPECT_FALSE(log.contains("INFO"));
    EXPECT_EQ(check("1.8.0", "2026-12-19"), std::vector{notice("1.8.0")});  // the next day
    // The reminder holds one date and one version, and a notice is held back only if both match.
    // After 1.8.0 on the 19th, 1.9.0 on the same day is therefore told at once.
    EXPECT_EQ(check("1.9.0", "2026-12-19"), std::vector{notice("1.9.0")});  // a still newer one, the same day
    // The record compares as text: 1.8 is not the 1.8.0 told of.
    updater::set_last_reminder("2026-12-19", "1.8", reminder_file);
    EXPECT_EQ(check("1.8.0", "2026-12-19"), std::vector{notice("1.8.0")});
}

TEST_F(UpdateCheck, OnlyANoticeTheUserGotIsRecorded) {
    installed("1.7.0");
    // Said in place of a notification that could not be shown: the user knows.
    given = {.shown = false, .spoken = true, .failure = "no notification service accepted it"};
    // given.shown is false here, yet the notice counts as delivered because it was spoken; the
    // reminder is written just as for a shown one.
    EXPECT_EQ(check("1.8.0").size(), 1u);
    EXPECT_EQ(updater::get_last_reminder(reminder_file), (updater::Reminder{"2026-12-18", "1.8.0"}));

    // Neither shown nor said: nothing recorded, and the next check tells it again.
    fs::remove(reminder_file);
    given = {.shown = false, .spoken = false, .failure = "no notification service accepted it"};
    log.clear();
    EXPECT_EQ(check("1.8.0").size(), 1u);
    // Same day and same version as the line before, and told again: without a record there is
    // nothing to hold it back.
    EXPECT_EQ(check("1.8.0").size(), 1u);
    EXPECT_FALSE(fs::exists(reminder_file));
    EXPECT_TRUE(log.contains("WARNING - updater - The update notice for 1.8.0 reached nobody (no notification service "
                             "accepted it); it is given again at the next check."));
    given = {.shown = true};
    EXPECT_EQ(check("1.8.0").size(), 1u);
    // The first delivered notice wrote the record, so the daily limit applies again from here on.
    EXPECT_TRUE(check("1.8.0").empty());
}

TEST_F(UpdateCheck, WhatIsRecordedWhenThePublishedVersionIsNotNewer) {
    struct Case {
        const char* installed;  // nullptr: no file
        const char* published;
        bool told;
        const char* recorded_after;
    };
    // A newer version is told and the version file stays as it is. Otherwise nothing is told, and
    // the file takes over the published text if that differs, even when it is lower: 1.8.0
    // installed and 1.6.0 published leaves 1.6.0. 1.7 equals 1.7.0 as a version but not as text,
    // so it is written too. The release candidate 1.8.0rc1 lies between 1.7.0 and 1.8.0, so it is
    // told to the one and recorded for the other.
    for (const Case& c : std::vector<Case>{
             {"1.9.0", "1.10.0", true, "1.9.0"},
             {"1.7.0", "1.7.0", false, "1.7.0"},
             {"1.7.0", "1.7", false, "1.7"},
             {"1.7.0", "V1.7.0", false, "V1.7.0"},
             {"1.8.0", "1.6.0", false, "1.6.0"},
             {"1.8.0", "1.8.0rc1", false, "1.8.0rc1"},
             {"1.7.0", "1.8.0rc1", true, "1.7.0"},
             // Nothing recorded: the running program (1.7.0) is what is installed.
             {nullptr, "1.7.0", false, "<none>"},
             {nullptr, "1.6.0", false, "1.6.0"},
             {nullptr, "1.8.0", true, "<none>"},
         }) {
        fs::remove(version_file);
        // All cases run on the same day, so a reminder left by one of them could silence the next.
        fs::remove(reminder_file);
        if (c.installed) installed(c.installed);
        EXPECT_EQ(check(c.published).size(), c.told ? 1u : 0u) << c.installed << " / " << c.published;
        EXPECT_EQ(recorded(), c.recorded_after) << c.installed << " / " << c.published;
    }
}

TEST_F(UpdateCheck, AFreshInstallationIsNotToldDailyOfTheVersionItRuns) {
    for (const char* day : {"2026-12-18", "2026-12-19", "2026-12-20"}) EXPECT_TRUE(check("1.7.0", day).empty()) << day;
    // 1.7 is the running 1.7.0 in another spelling: no notice, but the differing text is recorded,
    // which creates the version file.
    EXPECT_TRUE(check("1.7", "2026-12-21").empty());
    EXPECT_EQ(recorded(), "1.7");
}

TEST_F(UpdateCheck, TextsThatAreNoVersionEndTheCheckWithTheError) {
    installed("1.7.0");
    // The whole text has to be one version. "1.8 1.9" is refused although either half would pass
    // and would be newer than what is installed.
    for (const char* published : {"latest", "1.8 1.9", "<html>oops</html>"}) {
        log.clear();
        EXPECT_TRUE(check(published).empty());
        EXPECT_TRUE(log.contains(std::string("ERROR - updater - Updater: Error parsing versions ('") + published +
                                 "' vs '1.7.0'): Invalid version: '" + published + "'"))
            << published;
    }
    installed("");  // an empty record is never repaired
    log.clear();
    EXPECT_TRUE(check("1.8.0").empty());
    EXPECT_TRUE(log.contains("Error parsing versions ('1.8.0' vs '')"));
    EXPECT_EQ(recorded(), "");
    // Nothing published: nothing parsed, shown or written.
    log.clear();
    EXPECT_TRUE(check(std::nullopt).empty());
    EXPECT_TRUE(check("").empty());
    // The record that failed to parse above is still in place, so the absence of an error shows
    // that the check ends before it parses anything.
    EXPECT_FALSE(log.contains("ERROR"));
    EXPECT_FALSE(fs::exists(reminder_file));
}

TEST_F(UpdateCheck, AReminderRecordThatCannotBeReadMeansNoRecord) {
    installed("1.7.0");
    struct Case {
        const char* content;
        bool logged;
    };
    // Content that is not complete JSON passes without this log message, and so does an object
    // that lacks its version. Only well-formed JSON of the wrong kind, the list, is logged. In
    // each case the notice is given as if no reminder existed.
    for (const Case& c : std::vector<Case>{{"", false},
                                           {"{\"date\": \"2026-12-18\", \"vers", false},
                                           {"\x80\x04\x95", false},
                                           {"[\"2026-12-18\", \"1.8.0\"]", true},
                                           {"{\"date\": \"2026-12-18\"}", false}}) {
        write_text(reminder_file, c.content);
        log.clear();
        EXPECT_EQ(check("1.8.0").size(), 1u) << c.content;
        EXPECT_EQ(log.contains("Error reading last update reminder file: "), c.logged) << c.content;
        // The notice has put a good record in place of the damaged one, so the damage does not
        // make the reminder repeat all day.
        EXPECT_EQ(updater::get_last_reminder(reminder_file), (updater::Reminder{"2026-12-18", "1.8.0"})) << c.content;
    }
    // What could not be read was kept aside, not written over.
    size_t aside = 0;
    // Searching with rfind from position 0 can only match at the start of the name, so this counts
    // the names beginning with that prefix.
    for (const auto& e : fs::directory_iterator(home.product_dir()))
        if (e.path().filename().string().rfind("latest.dat.damaged-", 0) == 0) ++aside;
    EXPECT_GE(aside, 1u);
}

TEST_F(UpdateCheck, FilesThatCannotBeWrittenAreLoggedAndTheCheckGoesOn) {
    // A folder at the path of a file makes both reading and writing fail, without depending on
    // file permissions.
    fs::create_directories(reminder_file);  // a folder in the record's place
    installed("1.7.0");
    EXPECT_EQ(check("1.8.0").size(), 1u);
    EXPECT_EQ(check("1.8.0").size(), 1u);  // not recorded, so told again
    EXPECT_TRUE(log.contains("ERROR - updater - Error reading last update reminder file: "));
    EXPECT_TRUE(log.contains("ERROR - updater - Error writing last update reminder file: "));

    fs::remove(version_file);
    fs::create_directories(version_file);
    log.clear();
    // An unreadable version file gives the same 0.0.0 as a missing one, but with an error in the
    // log.
    EXPECT_EQ(updater::get_local_version(version_file), "0.0.0");
    EXPECT_TRUE(log.contains("ERROR - updater - Failed to read local version file: "));
    updater::set_local_version("1.6.0", version_file);
    EXPECT_TRUE(log.contains("ERROR - updater - Failed to write local version file: "));
}

TEST_F(UpdateCheck, LocalVersionFileReadsAndWrites) {
    const fs::path gone = home.root() / "no" / "such" / "latest.version";
    EXPECT_EQ(updater::get_local_version(gone), "0.0.0");
    updater::set_local_version("1.8.0", gone);  // creates the folders
    EXPECT_EQ(read_text(gone), "1.8.0");
    // Shorter than the text before it, so a write that did not truncate the file would leave
    // "1.9.0" behind.
    updater::set_local_version("1.9", gone);
    EXPECT_EQ(read_text(gone), "1.9");
    write_text(gone, "  \t\n");
    EXPECT_EQ(updater::get_local_version(gone), "");
    // Covers the whole test: neither the missing file nor the one holding only white space is
    // worth a log line.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UpdateCheck, PublishedVersionFromTheServer) {
    server.on("GET", "/orvane/update/latest.version", {.status = 200, .body = " 1.8.0\r\n", .content_type = "text/plain"});
    install("UPDATE_HOST");
    EXPECT_EQ(updater::REMOTE_VERSION_URL(), server.url("/orvane/update/latest.version"));
    EXPECT_EQ(updater::get_remote_version(), "1.8.0");

    struct Case {
        Reply reply;
        std::optional<std::string> result;
        const char* logged;
    };
    // A null logged means that the log must stay empty. In the oversized case 5002 bytes are sent
    // and 5000 reported, as the two spaces are trimmed first. The UTF-16 body needs its explicit
    // length of 10, because it contains zero bytes. In ISO-8859-1 the byte e9 is é and becomes c3
    // a9 in UTF-8; with no character set declared, the stray bytes e9 and c3 each become the
    // replacement character ef bf bd.
    for (const Case& c : std::vector<Case>{
             {{.status = 200, .body = ""}, "", nullptr},
             // A page is handed on as sent, so that its number is never taken for a version.
             {{.status = 200, .body = "<html><body><h1>404</h1></body></html>\n", .content_type = "text/html"},
              "<html><body><h1>404</h1></body></html>", nullptr},
             {{.status = 404, .body = "1.8.0"}, std::nullopt, "Could not fetch remote version: HTTP 404"},
             {{.status = 500}, std::nullopt, "Could not fetch remote version: HTTP 500"},
             {{.status = 200, .body = "1.9", .delay = 3s}, std::nullopt, "Could not fetch remote version: "},
             // Trimmed before it is measured.
             {{.status = 200, .body = "1.9.0" + std::string(5000, '\n'), .content_type = "text/plain"}, "1.9.0", nullptr},
             {{.status = 200, .body = " " + std::string(5000, '9') + " "}, std::nullopt,
              "Could not fetch remote version: a text of 5000 bytes, longer than a version can be"},
             // Slow but steady: each wait is within the limit, the whole answer is not.
             {{.status = 200, .body = "1.9.1\n", .trickle_block = 1, .trickle_every = 300ms}, "1.9.1", nullptr},
             // In the character set it declares; what does not decode is replaced.
             {{.status = 200, .body = std::string("\xff\xfe" "1\0.\0" "9\0\n\0", 10), .content_type = "text/plain; charset=UTF-16"},
              "1.9", nullptr},
             {{.status = 200, .body = "1.9 caf\xe9", .content_type = "text/plain; Charset=\"ISO-8859-1\""},
              "1.9 caf\xc3\xa9", nullptr},
             {{.status = 200, .body = "1.9 caf\xe9\xc3", .content_type = "text/plain"},
              "1.9 caf\xef\xbf\xbd\xef\xbf\xbd", nullptr},
         }) {
        server.on("GET", "/v", c.reply);
        log.clear();
        // The limit of 1 s is for a single wait. The answer delayed by 3 s breaks it, while the
        // six bytes sent 300 ms apart do not, although together they take longer than a second.
        EXPECT_EQ(updater::get_remote_version(server.url("/v"), 1s), c.result) << c.reply.status;
        if (c.logged) EXPECT_TRUE(log.contains(std::string("WARNING - updater - ") + c.logged)) << c.reply.status;
        else EXPECT_TRUE(log.lines().empty());
    }
    // No host in the installation: not configured, and nothing is asked.
    const size_t asked = server.request_count();
    EXPECT_EQ(updater::get_remote_version(""), std::nullopt);
    EXPECT_EQ(server.request_count(), asked);
}

TEST_F(UpdateCheck, TheServiceWaitsChecksSurvivesFailuresAndStops) {
    // Atomic because the service thread counts while the test reads. The fetch function refers to
    // this local variable, so the service has to be stopped before the test returns.
    std::atomic<int> checks{0};
    updater::Environment env;
    env.version_file = version_file;
    env.reminder_file = reminder_file;
    env.first_delay = 50ms;
    env.interval = 50ms;
    env.fetch_remote = [&]() -> std::optional<std::string> {
        if (++checks == 1) throw std::runtime_error("the first check breaks");
        return "1.7.0";
    };
    updater::start_updater_service(env);
    updater::start_updater_service(env);  // a second start changes nothing
    EXPECT_EQ(log.count("Updater service started."), 1u);
    // Polls for up to about two seconds instead of sleeping for a fixed time. Reaching three
    // checks proves that the loop went on after the exception in the first.
    for (int i = 0; i < 200 && checks < 3; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_GE(checks, 3);
    EXPECT_TRUE(updater::updater_service_running());
    EXPECT_TRUE(log.contains("ERROR - updater - Unhandled exception in updater loop: the first check breaks"));
    updater::stop_updater_service();
    EXPECT_FALSE(updater::updater_service_running());
    EXPECT_TRUE(log.contains("INFO - updater - Stopping updater service..."));
    // Read straight after the stop, so stop_updater_service() must return only once the loop has
    // ended and logged it.
    EXPECT_TRUE(log.contains("INFO - updater - Updater check loop stopped."));

    // Stopped within the first wait: no check at all. A stop with nothing running is silent.
    checks = 0;
    env.first_delay = 10s;
    // Also shows that the service can be started again after a stop.
    updater::start_updater_service(env);
    updater::stop_updater_service();
    EXPECT_EQ(checks, 0);
    log.clear();
    updater::stop_updater_service();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(UpdateCheck, APageInPlaceOfTheVersionIsAParseErrorNeverAVersion) {
    installed("1.7.0");
    install("UPDATE_HOST");
    for (const char* page : {"<html><body><h1>404</h1></body></html>", "<p>2.0</p>", "1.9<br>"}) {
        server.on("GET", "/orvane/update/latest.version", {.status = 200, .body = page, .content_type = "text/html"});
        log.clear();
        std::vector<Notice> shown;
        // Unlike check(), this leaves fetch_remote at its default, so the page travels the real
        // way from the fake server through the fetch into the parser.
        updater::Environment env;
        env.notify = [&](const std::string& t, const std::string& m) {
            shown.push_back({t, m});
            return given;
        };
        env.version_file = version_file;
        env.reminder_file = reminder_file;
        updater::notify_if_needed(env);
        EXPECT_TRUE(shown.empty()) << page;
        // The log must quote the page unchanged. "1.9<br>" begins with a number newer than 1.7.0,
        // and cutting the version out of it would have produced a notice.
        EXPECT_TRUE(log.contains(std::string("Error parsing versions ('") + page + "' vs '1.7.0')")) << page;
        EXPECT_EQ(recorded(), "1.7.0") << page;
        EXPECT_FALSE(fs::exists(reminder_file)) << page;
    }
}
