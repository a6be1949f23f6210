// Starting the separate updater, and the local address the feedback form reports.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "common/gui_call.h"
#include "common/installation.h"
#include "config/config.h"
#include "fake_feedback.h"
#include "log_capture.h"
#include "menu_support.h"
#include "test_env.h"
#include "wx_env.h"
#include "update/local_address.h"
#include "update/updater_launch.h"

using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::FakeFeedback;
using Texts = std::vector<std::string>;
using orvane::testing::TempDir;
namespace fs = std::filesystem;
using Outcome = updater_launch::LaunchOutcome;

namespace {

// A program folder with blanks in its path, the updater's files as the test wants them, and
// an interpreter that writes down how it was started.
class UpdaterLaunchTest : public ::testing::Test {
protected:
    // Order matters here: the program folder is redirected before a test runs, so the updater's
    // files are looked up in the temporary folder, and the feedback object is handed over last,
    // once the address is in place.
    void SetUp() override {
        config::setup();
        paths::override_program_dir(folder.path);
        set_base_url("https://service.example/");
        updater_launch::set_feedback(heard);
    }
    // All four settings belong to the process rather than to the fixture, so each is undone. The
    // variable is unset before reload(), since reloading first would read this test's installation
    // file once more.
    void TearDown() override {
        updater_launch::set_feedback(nullptr);
        paths::override_program_dir({});
        unsetenv("ORVANE_INSTALLATION");
        installation::reload();
    }
    // An empty url writes "{}", so the address is absent rather than blank. The file lies beside
    // the program folder, not in it, and so survives a test that empties that folder. reload()
    // comes last because the values were already read during SetUp.
    void set_base_url(const std::string& url) {
        fs::path file = folder.path.parent_path() / "installation.json";
        orvane::testing::write_text(file, url.empty() ? "{}" : "{\"WEB_SERVICE_URL\": \"" + url + "\"}");
        setenv("ORVANE_INSTALLATION", file.c_str(), 1);
        installation::reload();
    }
    void put_script() { orvane::testing::write_text(folder.path / "updater.dat", "update steps\n"); }
    // With executable false the file exists but lacks the execute bit, which separates a start
    // that fails from a component that is missing.
    void put_interpreter(bool executable = true) {
        fs::path p = folder.path / "runtime" / "interpreter";
        // The script climbs two levels from runtime/ to the program folder's parent and writes
        // started.txt there: the argument count, each argument, its pid, then its session id, the
        // sixth field of /proc/<pid>/stat. It writes a .tmp file and renames it, so whoever sees
        // started.txt sees it whole.
        orvane::testing::write_text(p,
                            "#!/bin/sh\n"
                            "out=\"$(dirname \"$0\")/../../started.txt\"\n"
                            "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done;"
                            " echo \"pid $$\"; echo \"sid $(cut -d' ' -f6 /proc/$$/stat)\"; } > \"$out.tmp\"\n"
                            "mv \"$out.tmp\" \"$out\"\n");
        fs::permissions(p, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    }
    fs::path started_file() const { return folder.path.parent_path() / "started.txt"; }
    std::vector<std::string> started_lines() const {
        std::vector<std::string> lines;
        std::istringstream in(orvane::testing::read_text(started_file()));
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }

    orvane::testing::TempHome home;
    TempDir folder{"Program Files With Blanks"};
    std::shared_ptr<FakeFeedback> heard = std::make_shared<FakeFeedback>();
};

}  // namespace

TEST_F(UpdaterLaunchTest, StartsTheInterpreterWithTheScriptAndTheAddressInASessionOfItsOwn) {
    put_script();
    put_interpreter();
    // Called directly on the test's own thread, with no launch thread and no event pumping. The
    // file is looked for straight afterwards, so the call must not return before the script has
    // had time to write it.
    EXPECT_EQ(updater_launch::run_updater_thread_logic(), Outcome::started);
    ASSERT_TRUE(fs::exists(started_file()));
    auto lines = started_lines();
    // One line for the count, two for the arguments, one for the pid and one for the session id. A
    // path split at its blanks would raise both the count and this total.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "2");
    EXPECT_EQ(lines[1], (folder.path / "updater.dat").string());
    EXPECT_EQ(lines[2], "https://service.example/");
    // substr(4) drops the "pid " and "sid " labels, leaving only the numbers to compare.
    EXPECT_EQ(lines[3].substr(4), lines[4].substr(4));  // its own session: the session id is its pid
    EXPECT_EQ(heard->spoken(), Texts{"Checking for updates..."});
    EXPECT_TRUE(heard->played().empty());
}

TEST_F(UpdaterLaunchTest, MissingComponentsAreToldAndNothingStarts) {
    struct Case {
        bool script, interpreter;
    };
    for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        // Wiping the whole folder clears what the previous case put there; the installation file
        // in the parent stays, so the address is still configured and only the components can be
        // at fault.
        fs::remove_all(folder.path);
        fs::create_directories(folder.path);
        if (c.script) put_script();
        if (c.interpreter) put_interpreter();
        // A fresh capture for each case, so that a message logged in an earlier round cannot
        // satisfy the check below.
        LogCapture log;
        heard->clear();
        EXPECT_EQ(updater_launch::run_updater_thread_logic(), Outcome::missing_components);
        EXPECT_EQ(heard->spoken(), Texts{"Updater components are missing. The application might be corrupted."});
        EXPECT_EQ(heard->played(), Texts{"error.wav"});
        // Both paths are named whichever of the two is absent.
        EXPECT_TRUE(log.contains("Updater components not found. Checked for " + (folder.path / "updater.dat").string() +
                                 " and " + (folder.path / "runtime" / "interpreter").string()));
        EXPECT_FALSE(fs::exists(started_file()));
    }
}

TEST_F(UpdaterLaunchTest, AFailedStartIsToldAndLogged) {
    put_script();
    put_interpreter(/*executable=*/false);
    LogCapture log;
    EXPECT_EQ(updater_launch::run_updater_thread_logic(), Outcome::failed);
    EXPECT_EQ(heard->spoken(), Texts{"Error launching the updater."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    // Only the fixed beginning is compared, because the reason after it comes from the system.
    EXPECT_TRUE(log.contains("Failed to launch updater process: "));
}

TEST_F(UpdaterLaunchTest, WithoutAServiceAddressItSaysItIsNotConfigured) {
    put_script();
    put_interpreter();
    // Replaces the address from SetUp while both components are in place, so the missing address
    // is the one thing that can stop the start.
    set_base_url("");
    EXPECT_EQ(updater_launch::run_updater_thread_logic(), Outcome::not_configured);
    EXPECT_EQ(heard->spoken(), Texts{"The update service is not configured."});
    EXPECT_EQ(heard->played(), Texts{"error.wav"});
    EXPECT_FALSE(fs::exists(started_file()));
}

TEST_F(UpdaterLaunchTest, TheLaunchThreadTellsOnTheGuiThreadAndEndsAfterItsUpdater) {
    ORVANE_REQUIRE_GUI();
    put_script();
    put_interpreter();
    gui::Liveness window;
    updater_launch::start_launch_thread(window.token());
    // Waiting for idle does not run the GUI thread's events, which is what lets the next check
    // find nothing spoken yet.
    ASSERT_TRUE(updater_launch::wait_until_idle(std::chrono::seconds(5)));
    // Handed over, not spoken by the worker: the sentence comes with the GUI thread's turn.
    EXPECT_TRUE(heard->spoken().empty());
    orvane::testing::pump_events();
    EXPECT_EQ(heard->spoken(), Texts{"Checking for updates..."});
    EXPECT_TRUE(orvane::testing::pump_until([&] { return fs::exists(started_file()); }));
    auto t0 = std::chrono::steady_clock::now();
    // Returning sooner than the two seconds it was allowed shows that the wait ended with the
    // thread's work, not with the limit.
    updater_launch::shutdown(std::chrono::seconds(2));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

TEST_F(UpdaterLaunchTest, ASecondPressWhileTheUpdaterRunsStartsNoSecondOne) {
    ORVANE_REQUIRE_GUI();
    put_script();
    const fs::path runs = folder.path.parent_path() / "runs.txt";
    const fs::path release = folder.path.parent_path() / "release";
    fs::path p = folder.path / "runtime" / "interpreter";
    // Each start appends one line to runs.txt, then the script polls for the release file. At most
    // 600 naps of 0.05 s, about 30 s, keep it from lingering if the test stops early.
    orvane::testing::write_text(p, "#!/bin/sh\n"
                                   "echo run >> '" + runs.string() + "'\n"
                                   "i=0; while [ ! -e '" + release.string() + "' ] && [ $i -lt 600 ]; do"
                                   " sleep 0.05; i=$((i+1)); done\n");
    fs::permissions(p, fs::perms::owner_all);
    gui::Liveness window;
    // Counts the starts by counting lines; before the first start there is no file, which counts
    // as zero.
    auto runs_seen = [&] {
        std::istringstream in(fs::exists(runs) ? orvane::testing::read_text(runs) : std::string());
        int n = 0;
        for (std::string l; std::getline(in, l);) ++n;
        return n;
    };
    updater_launch::start_launch_thread(window.token());
    // The first script must be known to run before the second press, otherwise the two presses
    // would merely race.
    ASSERT_TRUE(orvane::testing::pump_until([&] { return runs_seen() == 1; }));
    updater_launch::start_launch_thread(window.token());
    // Becomes idle although the first script is still waiting for its release file, so idle speaks
    // of the launching and not of the updater's own life.
    ASSERT_TRUE(updater_launch::wait_until_idle(std::chrono::seconds(5)));
    orvane::testing::pump_events();
    EXPECT_EQ(heard->spoken(), Texts{"Checking for updates..."});
    // Once the first has ended, the next press starts one again.
    orvane::testing::write_text(release, "");
    // A press made before the first script has noticed the release file starts nothing, so the
    // press is repeated at each poll until a second run is recorded. That run finds the file at
    // once and skips its loop.
    EXPECT_TRUE(orvane::testing::pump_until([&] {
        updater_launch::start_launch_thread(window.token());
        return runs_seen() == 2;
    }));
    EXPECT_EQ(runs_seen(), 2);
    updater_launch::shutdown(std::chrono::seconds(2));
}

TEST_F(UpdaterLaunchTest, AnOutcomeForAWindowThatHasGoneIsNotTold) {
    ORVANE_REQUIRE_GUI();
    {
        // The inner block ends this window's life before any event is pumped, so the outcome
        // reaches the GUI thread with a token whose window has gone.
        gui::Liveness window;
        updater_launch::start_launch_thread(window.token());
    }
    ASSERT_TRUE(updater_launch::wait_until_idle(std::chrono::seconds(5)));
    orvane::testing::pump_events();
    EXPECT_TRUE(heard->spoken().empty());
    EXPECT_TRUE(heard->played().empty());
}

TEST(LocalAddress, RouteAddressOrNA) {
    // A loopback target is reached from the loopback address, which makes the answer the same on
    // every machine. Text that is no address, and an IPv6 address, both give "N/A".
    EXPECT_EQ(local_address::local_ipv4_address("127.0.0.1", 80), "127.0.0.1");
    EXPECT_EQ(local_address::local_ipv4_address("not an address", 80), "N/A");
    EXPECT_EQ(local_address::local_ipv4_address("::1", 80), "N/A");
}
