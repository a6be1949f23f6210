// The Linux readers behind the system conditions, on recorded trees and outputs.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/command.h"
#include "platform/power.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "platform/radios.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace orvane;
using namespace orvane::platform;

namespace {

// Replaces the whole file on each call, so a test changes a recorded value by putting it again.
// The stream is a temporary that closes at the end of the statement, so a reader called next finds
// the text complete. Bytes after an embedded NUL are written too, since the length comes from the
// string.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Each test gets a fresh fixture and so a tree of its own. `home` must stay declared before
// `root`, which is initialised from it.
class ReadersTest : public ::testing::Test {
protected:
    orvane::testing::TempHome home;
    fs::path root = home.root();
};

TEST_F(ReadersTest, PowerSupplyClass) {
    const fs::path ps = root / "power_supply";
    // An empty directory is enough for the source to be available; only a missing one, as at the
    // end of the test, makes it unavailable.
    fs::create_directories(ps);
    auto source = make_sysfs_power_source(ps);
    ASSERT_TRUE(source->available());
    EXPECT_FALSE(source->battery()) << "a desktop without a battery";

    // The source was made before these files existed and is kept through the test, so battery()
    // has to read the tree anew at each call.
    put(ps / "AC" / "type", "Mains\n");
    put(ps / "AC" / "online", "1\n");
    put(ps / "BAT0" / "type", "Battery\n");
    put(ps / "BAT0" / "capacity", "56\n");
    put(ps / "BAT0" / "status", "Discharging\n");
    auto battery = source->battery();
    ASSERT_TRUE(battery);
    EXPECT_EQ(battery->percent, 56);
    EXPECT_EQ(battery->plugged, true) << "the mains supply decides over the battery's status";

    put(ps / "AC" / "online", "0\n");
    EXPECT_EQ(source->battery()->plugged, false);

    // No mains supply listed: the battery's own status tells, and "Unknown" cannot.
    fs::remove_all(ps / "AC");
    // Without `capacity` the percentage must come from the energy pair: 25000 / 50000 gives 50.
    fs::remove(ps / "BAT0" / "capacity");
    put(ps / "BAT0" / "energy_now", "25000\n");
    put(ps / "BAT0" / "energy_full", "50000\n");
    put(ps / "BAT0" / "status", "Charging\n");
    EXPECT_DOUBLE_EQ(source->battery()->percent, 50.0);
    EXPECT_EQ(source->battery()->plugged, true);
    put(ps / "BAT0" / "status", "Unknown\n");
    EXPECT_FALSE(source->battery()->plugged.has_value());

    EXPECT_FALSE(make_sysfs_power_source(root / "absent")->available());
}

TEST_F(ReadersTest, ProcTree) {
    const fs::path proc = root / "proc";
    put(proc / "stat", "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
    put(proc / "meminfo", "MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    250 kB\n");
    // The length is given because a plain C string would end at the first NUL: 14 characters of
    // path, a NUL, 5 of `--new` and a NUL make 21. The name expected is the last path component of
    // the first argument.
    put(proc / "12" / "cmdline", std::string("/usr/bin/gedit\0--new\0", 21));
    put(proc / "13" / "comm", "kworker\n");
    put(proc / "self" / "comm", "not a process\n");
    fs::create_directories(proc / "14");
    // Process 14 has neither `cmdline` nor `comm`, so its name can only come from the link's
    // target, which need not exist.
    fs::create_symlink("/usr/lib/firefox-esr/firefox-esr", proc / "14" / "exe");

    auto table = make_proc_process_table(proc);
    ASSERT_TRUE(table->available());
    auto names = table->names();
    // The table's order is not part of what is tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"firefox-esr", "gedit", "kworker"}));
    EXPECT_EQ(table->name_of(12), "gedit");
    EXPECT_FALSE(table->name_of(99));
    // Used memory is counted against MemAvailable: (1000 - 250) / 1000 is 75%, where MemFree would
    // give 90%.
    EXPECT_DOUBLE_EQ(table->memory_percent(), 75.0);
    // The recorded `stat` never changes, so both samples are equal and a bare ratio would be 0 /
    // 0. The reader must answer 0 instead.
    EXPECT_DOUBLE_EQ(table->cpu_percent(milliseconds(0)), 0.0) << "no time passed between the samples";
    EXPECT_FALSE(make_proc_process_table(root / "none")->available());
}

TEST_F(ReadersTest, ProcessOwnershipByUserAndDesktopSession) {
    using namespace std::string_literals;
    // The `s` suffix on the environments below keeps their embedded NULs, which separate the
    // entries.
    const fs::path proc = root / "proc";
    const unsigned long me = ::getuid();
    const auto uid_line = [](unsigned long uid) {
        const std::string u = std::to_string(uid);
        return "Name:\tgedit\nUid:\t" + u + "\t" + u + "\t" + u + "\t" + u + "\n";
    };
    const std::string session4 = "0::/user.slice/user-1000.slice/session-4.scope\n";
    const std::string app_scope = "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gedit.scope\n";
    // An empty optional means that the file is not written for that process.
    struct Case {
        long pid;
        std::optional<unsigned long> uid;
        std::optional<std::string> environ, cgroup;
        Ownership expected;
    };
    // The tree needs an entry under the test's real pid, because the other processes are compared
    // with that one's display and session. Its `:7.0` has to match `:7` and `unix:7`.
    const long self = ::getpid();
    const std::vector<Case> cases = {
        {self, me, "DISPLAY=:7.0\0"s, session4, Ownership::this_program},
        {101, me, "HOME=/h\0DISPLAY=:7\0"s, session4, Ownership::own},
        {102, me + 1, "DISPLAY=:7\0"s, session4, Ownership::other_user},
        {103, me, "DISPLAY=:8\0"s, session4, Ownership::other_session},
        // Started by the user's service manager, outside the login session: the display tells.
        {104, me, "DISPLAY=unix:7\0"s, app_scope, Ownership::own},
        {105, me, std::nullopt, "0::/user.slice/user-1000.slice/session-5.scope\n", Ownership::other_session},
        {106, me, std::nullopt, std::nullopt, Ownership::own},  // tells nothing of its session
        // An environment that names no display, or only a Wayland one: a console, or another desktop.
        {108, me, "HOME=/h\0"s, session4, Ownership::other_session},
        {109, me, "WAYLAND_DISPLAY=wayland-0\0XDG_RUNTIME_DIR=/run/user/0\0"s, session4, Ownership::other_session},
        {110, me, "DISPLAY=:7\0WAYLAND_DISPLAY=wayland-1\0"s, session4, Ownership::own},
        {107, std::nullopt, "DISPLAY=:7\0"s, session4, Ownership::gone},
    };
    for (const auto& c : cases) {
        const fs::path dir = proc / std::to_string(c.pid);
        fs::create_directories(dir);
        if (c.uid) put(dir / "status", uid_line(*c.uid));
        if (c.environ) put(dir / "environ", *c.environ);
        if (c.cgroup) put(dir / "cgroup", *c.cgroup);
    }
    // One control serves both halves of the test: 103 turns from other_session to own once the
    // program's entry is removed, so the program's session must not be remembered from earlier
    // calls.
    auto control = make_proc_process_control(proc);
    for (const auto& c : cases) EXPECT_EQ(c.expected, control->ownership({c.pid, "gedit", 1})) << c.pid;

    // Where the program's own session cannot be read, the user alone decides.
    fs::remove_all(proc / std::to_string(self));
    EXPECT_EQ(Ownership::own, control->ownership({103, "gedit", 1}));
    EXPECT_EQ(Ownership::other_user, control->ownership({102, "gedit", 1}));
}

TEST_F(ReadersTest, RfkillSwitches) {
    const fs::path rf = root / "rfkill";
    // A radio counts as on only with both blocks at 0.
    auto radio = [&](const char* name, const char* type, const char* soft, const char* hard) {
        put(rf / name / "type", std::string(type) + "\n");
        put(rf / name / "soft", std::string(soft) + "\n");
        put(rf / name / "hard", std::string(hard) + "\n");
    };
    radio("rfkill2", "wlan", "0", "0");
    // Ordered as text, "rfkill10" would come before "rfkill2" and its soft block would turn the
    // answer to off, so the numbers must decide the order.
    radio("rfkill10", "wlan", "1", "0");  // listed later than rfkill2
    radio("rfkill1", "bluetooth", "0", "1");
    auto radios = make_linux_radios(rf);
    ASSERT_TRUE(radios->available());
    EXPECT_TRUE(radios->radio_on(RadioKind::wifi)) << "the first radio of the kind decides";
    EXPECT_FALSE(radios->radio_on(RadioKind::bluetooth)) << "a hard block is off";
    fs::remove_all(rf / "rfkill1");
    EXPECT_FALSE(radios->radio_on(RadioKind::bluetooth)) << "no radio of the kind";
    EXPECT_FALSE(make_linux_radios(root / "none")->available());
}

TEST(NmcliOutput, WifiStateAndNetworkName) {
    // The type must match up to the colon: in the last case a match on the prefix "wifi" would
    // take the `wifi-p2p` line and answer "disconnected". A wifi device that is unavailable or not
    // listed gives "disabled", while one still connecting counts as "disconnected".
    struct Case {
        const char* output;
        const char* state;
    } states[] = {
        {"ethernet:connected\nwifi:connected\nloopback:connected (externally)\n", "connected"},
        {"wifi:disconnected\n", "disconnected"},
        {"wifi:connecting (getting IP configuration)\n", "disconnected"},
        {"wifi:unavailable\nethernet:connected\n", "disabled"},
        {"ethernet:connected\n", "disabled"},
        {"", "disabled"},
        {"wifi-p2p:disconnected\nwifi:connected\n", "connected"},
    };
    for (const auto& c : states) EXPECT_EQ(parse_nmcli_wifi_state(c.output), c.state) << c.output;

    // The first `yes` line wins, and the escaped colon belongs to the name instead of ending the
    // field.
    EXPECT_EQ(parse_nmcli_active_ssid("no:Neighbour\nyes:Home\\:Office\nyes:Other\n"), "Home:Office");
    EXPECT_EQ(parse_nmcli_active_ssid("no:Home\r\n"), std::nullopt);
    // An active line with an empty name gives no name, not an empty string.
    EXPECT_EQ(parse_nmcli_active_ssid("yes:\n"), std::nullopt);
    // After C++ unescaping the input holds two backslashes, which stand for one.
    EXPECT_EQ(parse_nmcli_active_ssid("yes:back\\\\slash\n"), "back\\slash");
}

TEST(Command, OutputExitCodeMissingProgramAndTimeOut) {
    // A non-zero exit is still a started command, with its output kept.
    auto ok = run_command({"sh", "-c", "printf 'a b'; exit 3"}, seconds(5));
    EXPECT_TRUE(ok.started);
    EXPECT_EQ(ok.output, "a b");
    EXPECT_EQ(ok.exit_code, 3);

    auto missing = run_command({"orvane-no-such-program"}, seconds(5));
    EXPECT_FALSE(missing.started);

    // A hung probe, also one whose child keeps the output open, ends at the time-out.
    const auto start = steady_clock::now();
    // The background sleep inherits the shell's output, so ending the shell alone would leave a
    // reader waiting for end of file for up to 30 seconds. The 5 second bound tells the two apart
    // with room for a slow machine.
    auto hung = run_command({"sh", "-c", "sleep 30 & sleep 30"}, milliseconds(300));
    EXPECT_TRUE(hung.timed_out);
    EXPECT_LT(steady_clock::now() - start, seconds(5));
}

}  // namespace
