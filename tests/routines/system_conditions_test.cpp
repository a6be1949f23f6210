// The conditions that read the computer, each against its fake facility.
#include <thread>

#include "fake_system.h"
#include "routines/registries.h"
#include "routines/system_conditions.h"
#include "routines_fixture.h"

using namespace std::chrono;
using namespace orvane;
using namespace orvane::testing;
using nlohmann::ordered_json;
using platform::BatteryState;

namespace {

// Runs condition checkers against fakes in place of the real computer. SetUp clears remembered
// readings and installs an environment built on the fakes; a test then sets the fakes and calls
// check with a type, its JSON params and a made-up time.
class SystemConditionsTest : public RoutinesTest {
protected:
    void SetUp() override {
        RoutinesTest::SetUp();
        // The process list, the Wi-Fi report and the radio states are remembered between checks.
        // Since the tests all use times near the same base, an answer left over from another test
        // would still look fresh.
        routines::reset_system_probes();
        install();
    }
    void TearDown() override {
        // The probes are cleared before the base fixture is torn down, the reverse of the order in
        // SetUp.
        routines::reset_system_probes();
        RoutinesTest::TearDown();
    }
    // Builds a whole new environment on each call, so the last call decides which clipboard reader
    // is in use. Without an argument the reader is empty, which stands for a clipboard that is not
    // available.
    void install(routines::ClipboardReader clipboard = {}) {
        routines::Environment env;
        env.system = fakes.facilities();
        env.clipboard = std::move(clipboard);
        routines::set_environment(std::move(env));
    }
    // Times are offsets from a fixed base instead of the real clock. Ages of remembered readings
    // are then exact to the millisecond, and no test has to wait for them to pass.
    routines::ConditionContext at_ms(long long ms) {
        routines::ConditionContext ctx;
        ctx.steady_now = SteadyTime(hours(1000)) + milliseconds(ms);
        return ctx;
    }
    // Checks without a time all happen at moment 0, so a remembered reading is shared between
    // them; tests of remembered readings pass the time themselves.
    bool check(const char* type, const std::string& params, long long ms = 0) {
        const auto* checker = routines::CONDITION_CHECKERS().find(type);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns bool.
        EXPECT_TRUE(checker && *checker) << type;
        return (*checker)(ordered_json::parse(params), at_ms(ms));
    }
    // The installed environment refers to these same fakes, so whatever a test sets on them later
    // is seen by its next check.
    platform::FakeSystem fakes;
};

TEST_F(SystemConditionsTest, BatteryLevelAndCharging) {
    // The level is cut to a whole number before comparing: 55.9 becomes 55, which equals 55, is
    // less than 56 and is not greater than 55. An unknown charging state holds for neither true
    // nor false. An unknown comparison is simply false, while a missing one or an unreadable value
    // is also logged, which the last member marks.
    struct Case {
        std::optional<BatteryState> battery;
        const char* type;
        const char* params;
        bool holds;
        bool warns = false;
    } cases[] = {
        {BatteryState{55.9, true}, "battery_level", R"({"comparison": "equal_to", "value": 55})", true},
        {BatteryState{55.9, true}, "battery_level", R"({"comparison": "less_than", "value": 56})", true},
        {BatteryState{55.9, true}, "battery_level", R"({"comparison": "greater_than", "value": 55})", false},
        {BatteryState{40, true}, "battery_level", R"({"comparison": "equal_to", "value": "40"})", true},
        {BatteryState{40, true}, "battery_level", R"({"comparison": "about", "value": 40})", false},
        {BatteryState{40, true}, "battery_level", R"({"comparison": "equal_to", "value": "forty"})", false, true},
        {BatteryState{40, true}, "battery_level", R"({"value": 40})", false, true},
        {std::nullopt, "battery_level", R"({"value": "forty"})", false},  // no battery: nothing read, nothing said
        {BatteryState{80, true}, "is_charging", R"({"value": true})", true},
        {BatteryState{80, true}, "is_charging", R"({"value": false})", false},
        {BatteryState{80, false}, "is_charging", R"({"value": false})", true},
        {BatteryState{80, std::nullopt}, "is_charging", R"({"value": true})", false},
        {BatteryState{80, std::nullopt}, "is_charging", R"({"value": false})", false},
        {BatteryState{80, true}, "is_charging", R"({})", false, true},
        {std::nullopt, "is_charging", R"({"value": false})", false},
    };
    for (const auto& c : cases) {
        // The log is emptied for each case, since a warning from an earlier one would satisfy the
        // check below.
        logs.clear();
        fakes.power->set(c.battery);
        EXPECT_EQ(check(c.type, c.params), c.holds) << c.type << " " << c.params;
        EXPECT_EQ(logs.contains("condition params"), c.warns) << c.params;
    }
    fakes.power->present = false;
    // The battery set here would meet both conditions, so the false results come from the missing
    // facility alone.
    fakes.power->set(BatteryState{10, false});
    EXPECT_FALSE(check("battery_level", R"({"comparison": "less_than", "value": 50})"));
    EXPECT_FALSE(check("is_charging", R"({"value": false})"));
    fakes.power->present = true;
    // An error thrown by the facility must stay inside the checker: the condition is false and the
    // reason goes to the log.
    fakes.power->fail_with("the supply vanished");
    EXPECT_FALSE(check("battery_level", R"({"comparison": "less_than", "value": 50})"));
    EXPECT_TRUE(logs.contains("the supply vanished"));
}

TEST_F(SystemConditionsTest, UserIdle) {
    // Without params the limit is 60 seconds, and reaching it exactly is enough. A fractional
    // limit is cut to whole seconds, so 30.5 becomes 30 and 30.2 idle seconds meet it. An unknown
    // idle time counts as 0, which meets a limit of 0 but not of 1.
    struct Case {
        std::optional<double> idle;
        const char* params;
        bool holds;
    } cases[] = {
        {59.999, "{}", false},        {60.0, "{}", true},
        {299.9, R"({"seconds": 300})", false}, {300.0, R"({"seconds": 300})", true},
        {30.2, R"({"seconds": 30.5})", true},  {30.2, R"({"seconds": "30"})", true},
        {std::nullopt, R"({"seconds": 1})", false}, {std::nullopt, R"({"seconds": 0})", true},
    };
    for (const auto& c : cases) {
        fakes.idle->set(c.idle);
        EXPECT_EQ(check("user_idle", c.params), c.holds) << c.params;
    }
    // 500 idle seconds would meet the default limit, so the false result shows that an unreadable
    // limit does not fall back to it.
    fakes.idle->set(500.0);
    EXPECT_FALSE(check("user_idle", R"({"seconds": "soon"})"));
    EXPECT_TRUE(logs.contains("Invalid user idle condition params"));
    // Without the screen-saver extension the idle time is 0.
    fakes.idle->present = false;
    EXPECT_EQ(routines::get_idle_duration_seconds(), 0.0);
    fakes.idle->present = true;
    // A failure gives the same 0 as a missing facility, which keeps a condition with a positive
    // limit from firing by mistake. The difference is the log line.
    fakes.idle->fail_with("lost the display");
    EXPECT_EQ(routines::get_idle_duration_seconds(), 0.0);
    EXPECT_TRUE(logs.contains("Failed to get user idle time: lost the display"));
}

TEST_F(SystemConditionsTest, AppRunningByNameAndFocus) {
    fakes.processes->set_processes({{10, "Firefox-ESR"}, {20, "orca"}});
    // Names match without regard to case but as a whole, after a trailing ".exe" is dropped. An
    // empty name is false even when asked for "not running", since a condition left blank must not
    // always hold. An unknown check_type is treated like the plain running check.
    struct Case {
        const char* params;
        bool holds;
    } running_cases[] = {
        {R"({"process_name": "firefox-esr"})", true},
        {R"({"process_name": "FIREFOX-esr", "state": false})", false},
        {R"({"process_name": "firefox"})", false},  // the whole name only
        {R"({"process_name": "Firefox-ESR.exe"})", true},  // a name written for Windows
        {R"({"process_name": ".exe"})", false},
        {R"({"process_name": "gedit", "state": false})", true},
        {R"({"process_name": "orca", "check_type": "sideways"})", true},
        {R"({"process_name": ""})", false},
        {R"({"process_name": "", "state": false})", false},
        {R"({"process_name": "", "check_type": "has_focus", "state": false})", false},
    };
    for (const auto& c : running_cases) EXPECT_EQ(check("app_running", c.params), c.holds) << c.params;

    // The focused window gives only a process id. The name comes from looking that id up in the
    // process list, where 20 is orca.
    fakes.windows->set(platform::ForegroundWindow{"Inbox", 20});
    EXPECT_TRUE(check("app_running", R"({"process_name": "ORCA", "check_type": "has_focus"})"));
    EXPECT_TRUE(check("app_running", R"({"process_name": "orca.exe", "check_type": "has_focus"})"));
    EXPECT_FALSE(check("app_running", R"({"process_name": "firefox-esr", "check_type": "has_focus"})"));
    // The window's process ended meanwhile: not focused, and nothing logged.
    fakes.windows->set(platform::ForegroundWindow{"Gone", 99});
    EXPECT_FALSE(check("app_running", R"({"process_name": "orca", "check_type": "has_focus"})"));
    // With state false the question is turned round: no focus on orca makes it hold, whether the
    // window's process has ended or, as further below, no window is in front.
    EXPECT_TRUE(check("app_running", R"({"process_name": "orca", "check_type": "has_focus", "state": false})"));
    fakes.windows->set(std::nullopt);
    EXPECT_FALSE(check("app_running", R"({"process_name": "orca", "check_type": "has_focus"})"));
    EXPECT_TRUE(check("app_running", R"({"process_name": "orca", "check_type": "has_focus", "state": false})"));
    fakes.windows->fail_with("display went away");
    // A failed window query counts as "not focused", so the turned-round question holds. This
    // differs from a missing facility, which gives false for it a few lines on.
    EXPECT_TRUE(check("app_running", R"({"process_name": "orca", "check_type": "has_focus", "state": false})"));
    EXPECT_TRUE(logs.contains("Error checking focused window for 'orca': display went away"));
    // The failure is switched off again so that the next check meets nothing but the missing
    // facility.
    fakes.windows->fail_with(std::nullopt);
    fakes.windows->present = false;
    EXPECT_FALSE(check("app_running", R"({"process_name": "orca", "check_type": "has_focus", "state": false})"));

    // A number is not converted to a name; it is a malformed parameter and gets logged.
    EXPECT_FALSE(check("app_running", R"({"process_name": 7})"));
    EXPECT_TRUE(logs.contains("Invalid app status condition params"));
    fakes.processes->present = false;
    // The same params held in the table above while processes could be listed. Without the
    // facility, "not running" cannot be known and must not be claimed.
    EXPECT_FALSE(check("app_running", R"({"process_name": "gedit", "state": false})"));
}

TEST_F(SystemConditionsTest, ProcessListIsReusedForOneSecond) {
    fakes.processes->set_processes({{1, "init"}});
    const char* gedit = R"({"process_name": "gedit"})";
    EXPECT_FALSE(check("app_running", gedit, 0));
    fakes.processes->set_processes({{1, "init"}, {2, "gedit"}});
    // gedit is already running by now, but the list read at 0 is 900 ms old and still in use, so
    // the checker does not see it yet.
    EXPECT_FALSE(check("app_running", gedit, 900));
    EXPECT_FALSE(check("app_running", gedit, 1000));  // exactly 1.0 s old: still reused
    EXPECT_EQ(fakes.processes->listings, 1);
    // At 1001 ms the list is older than one second and is read again, which raises the count to 2
    // and finds gedit.
    EXPECT_TRUE(check("app_running", gedit, 1001));
    EXPECT_EQ(fakes.processes->listings, 2);
    // A focus check neither reads nor refreshes the set.
    fakes.windows->set(platform::ForegroundWindow{"Doc", 2});
    // At 5000 the stored list is almost 4 seconds old, so a running check would read it anew; the
    // unchanged count shows that the focus check goes another way.
    EXPECT_TRUE(check("app_running", R"({"process_name": "gedit", "check_type": "has_focus"})", 5000));
    EXPECT_EQ(fakes.processes->listings, 2);
}

TEST_F(SystemConditionsTest, SystemUsage) {
    fakes.processes->cpu = 80.0;
    fakes.processes->memory = 42.5;
    // Both comparisons are strict, so 80 is neither above nor below 80. Values are not cut to
    // whole numbers as the battery level is: 42.5 counts as greater than 42. A limit given as text
    // must be a whole number, so "79" works while "12.5" and "80%" are logged. The duration
    // members do not delay the answer here. An unknown resource compares as a value below 50
    // without a warning.
    struct Case {
        const char* params;
        bool holds;
        bool warns = false;
    } cases[] = {
        {R"({"resource": "cpu", "comparison": "greater_than", "value": 80})", false},
        {R"({"resource": "cpu", "comparison": "less_than", "value": 80})", false},
        {R"({"resource": "cpu", "comparison": "greater_than", "value": "79"})", true},
        {R"({})", false},  // cpu greater_than 80
        {R"({"resource": "ram", "comparison": "greater_than", "value": 42})", true},
        {R"({"resource": "ram", "comparison": "less_than", "value": 43, "use_duration": true, "duration_seconds": 5})", true},
        {R"({"resource": "disk", "comparison": "less_than", "value": 50})", true},
        {R"({"resource": "disk", "comparison": "greater_than", "value": 50})", false},
        {R"({"resource": "cpu", "comparison": "above", "value": 1})", false},
        {R"({"resource": "cpu", "value": "80%"})", false, true},
        {R"({"resource": "cpu", "value": "12.5"})", false, true},
        {R"([1, 2])", false, true},
    };
    for (const auto& c : cases) {
        logs.clear();
        EXPECT_EQ(check("system_usage", c.params), c.holds) << c.params;
        EXPECT_EQ(logs.contains("Invalid system usage condition params"), c.warns) << c.params;
    }
    fakes.processes->cpu = 80.1;
    EXPECT_TRUE(check("system_usage", R"({"resource": "cpu", "comparison": "greater_than", "value": 80})"));
    // The processor load is measured over an interval, and the checker asks for 100 ms; a change
    // here alters how long each check takes.
    EXPECT_EQ(fakes.processes->last_interval, milliseconds(100));
    fakes.processes->present = false;
    // At 80.1 percent a limit of 0 would be met, so false can only stem from the missing facility.
    EXPECT_FALSE(check("system_usage", R"({"resource": "cpu", "comparison": "greater_than", "value": 0})"));
}

TEST_F(SystemConditionsTest, Clipboard) {
    std::optional<std::string> content;
    bool fail = false;
    // The first member says that a clipboard is available. The function captures content and fail
    // by reference, so the assignments below change what the next check reads without installing
    // again.
    install({true, [&]() -> std::optional<std::string> {
                 if (fail) throw std::runtime_error("clipboard busy");
                 return content;
             }});
    // An empty clipboard is treated like one without text: even a search for "" is false, though
    // the same search holds for any real text. An address is recognised after outer spaces are
    // removed and in any case, but it has to stand at the start, so text before it spoils the
    // match.
    struct Case {
        std::optional<std::string> clip;
        const char* params;
        bool holds;
    } cases[] = {
        {std::nullopt, R"({"criteria": "contains", "value": ""})", false},  // an image, or nothing
        {"", R"({"criteria": "contains", "value": ""})", false},
        {"anything", R"({"criteria": "contains", "value": ""})", true},
        {"order number 123", R"({"criteria": "contains", "value": "ORDER"})", true},
        {"order number 123", R"({"criteria": "contains", "value": "invoice"})", false},
        {"  HTTPS://Example.org/a ", R"({"criteria": "is_url", "value": ""})", true},
        {"see http://example.org", R"({"criteria": "is_url", "value": ""})", false},
        {"http://example.org", R"({"criteria": "matches"})", false},
    };
    for (const auto& c : cases) {
        content = c.clip;
        EXPECT_EQ(check("monitor_clipboard", c.params), c.holds) << c.params;
    }
    fail = true;
    EXPECT_FALSE(check("monitor_clipboard", R"({"criteria": "contains", "value": ""})"));
    EXPECT_TRUE(logs.contains("Error accessing clipboard in check_monitor_clipboard: clipboard busy"));
    // Replaces the working reader by one marked unavailable. The content set next would match the
    // empty search text, so the false result shows that it is not consulted.
    install({false, {}});
    content = "text";
    EXPECT_FALSE(check("monitor_clipboard", R"({"criteria": "contains", "value": ""})"));
}

TEST_F(SystemConditionsTest, WindowTitle) {
    // Case is ignored on both sides, but the search text is not trimmed. An empty search text is
    // false even for is_not, so an unfinished condition does not hold for every window. An empty
    // title still belongs to a real window and can satisfy is_empty or does_not_contain; with no
    // window, even those are false.
    struct Case {
        std::optional<std::string> title;  // none: no foreground window
        const char* comparison;
        const char* text;
        bool holds;
    } cases[] = {
        {"Inbox - Mail", "contains", "INBOX", true},
        {"Inbox - Mail", "does_not_contain", "inbox", false},
        {"Inbox - Mail", "starts_with", "inbox", true},
        {"Inbox - Mail", "does_not_start_with", "mail", true},
        {"Inbox - Mail", "ends_with", "mail", true},
        {"Inbox - Mail", "does_not_end_with", "mail", false},
        {"Inbox - Mail", "is_exactly", "inbox - mail", true},
        {"Inbox - Mail", "is_not", "inbox", true},
        {"Inbox - Mail", "contains", "mail ", false},  // not stripped
        {"Inbox - Mail", "contains", "", false},
        {"Inbox - Mail", "is_not", "", false},
        {"Inbox - Mail", "resembles", "inbox", false},
        {"", "is_empty", "", true},
        {"", "is_not_empty", "", false},
        {"", "does_not_contain", "x", true},
        {"", "contains", "x", false},
        {std::nullopt, "is_empty", "", false},
        {std::nullopt, "does_not_contain", "x", false},
    };
    for (const auto& c : cases) {
        if (c.title) fakes.windows->set(platform::ForegroundWindow{*c.title, 1});
        else fakes.windows->set(std::nullopt);
        // Building the params as JSON and dumping them takes care of quoting, which pasting the
        // texts into a string would not.
        ordered_json params{{"text", c.text}, {"comparison", c.comparison}};
        EXPECT_EQ(check("window_title", params.dump()), c.holds) << c.comparison << " '" << c.text << "'";
    }
    fakes.windows->fail_with("bad window");
    // A failed query is false even for a negated comparison. Treating the error as "title does not
    // contain it" would fire the routine on a fault.
    EXPECT_FALSE(check("window_title", R"({"text": "a", "comparison": "does_not_contain"})"));
    EXPECT_TRUE(logs.contains("Failed to check window title: bad window"));
}

TEST_F(SystemConditionsTest, WifiNetwork) {
    fakes.radios->set_wifi({"connected", "Home"});
    long long t = 0;
    // Steps of 1000 ms exceed the 800 ms for which a report is kept, so each check sees what the
    // fake was last given.
    auto next = [&] { return t += 1000; };  // past the cache each time
    for (const char* ssid : {"home", "HOME", "Home"})
        EXPECT_TRUE(check("wifi_specific_network", ordered_json{{"ssid", ssid}, {"connected", true}}.dump(), next()));
    EXPECT_FALSE(check("wifi_specific_network", R"({"ssid": "Hom", "connected": true})", next()));
    // Being connected to another network counts as not being connected to "Work"; the Wi-Fi does
    // not have to be off.
    EXPECT_TRUE(check("wifi_specific_network", R"({"ssid": "Work", "connected": false})", next()));
    fakes.radios->set_wifi({"disabled", std::nullopt});
    // With "connected" left out the question is whether the network is connected. It fails here
    // because the Wi-Fi is disabled, and the next line shows the opposite question holding.
    EXPECT_FALSE(check("wifi_specific_network", R"({"ssid": "Home"})", next()));
    EXPECT_TRUE(check("wifi_specific_network", R"({"ssid": "Home", "connected": false})", next()));
    // nmcli missing: disabled, said once.
    fakes.radios->fail_wifi("nmcli could not be started: No such file or directory");
    EXPECT_TRUE(check("wifi_specific_network", R"({"ssid": "Home", "connected": false})", next()));
    EXPECT_FALSE(check("wifi_specific_network", R"({"ssid": "Home", "connected": true})", next()));
    // The two checks are a second apart, so the second one does not rest on a kept report. The
    // single log line means that the message itself is held back after the first time.
    EXPECT_EQ(logs.count("Could not run 'nmcli'. Assuming WiFi is disabled."), 1u);
}

TEST_F(SystemConditionsTest, WifiReportIsKeptFor800Milliseconds) {
    fakes.radios->set_wifi({"connected", "Home"});
    EXPECT_EQ(routines::get_wifi_info(at_ms(0).steady_now).ssid, "Home");
    fakes.radios->set_wifi({"disconnected", std::nullopt});
    // The fake already says "disconnected", but the report from 0 is still in use at 500 and at
    // 799.
    EXPECT_EQ(routines::get_wifi_info(at_ms(500).steady_now).state, "connected");
    EXPECT_EQ(routines::get_wifi_info(at_ms(799).steady_now).state, "connected");
    EXPECT_EQ(fakes.radios->wifi_runs, 1);
    // At exactly 800 ms the report is renewed. The process list differs here, as it is still used
    // at exactly its limit of one second.
    EXPECT_EQ(routines::get_wifi_info(at_ms(800).steady_now).state, "disconnected");
    EXPECT_EQ(fakes.radios->wifi_runs, 2);
}

TEST_F(SystemConditionsTest, RadiosAreKeptForTwoSecondsPerKind) {
    fakes.radios->wifi_on = true;
    EXPECT_TRUE(check("wifi_adapter_status", R"({"enabled": true})", 0));
    EXPECT_TRUE(check("bluetooth_adapter_status", R"({"enabled": false})", 0));  // no Bluetooth radio counts as off
    fakes.radios->wifi_on = false;
    fakes.radios->bluetooth_on = true;
    // "enabled" defaults to true, and at 1999 ms the answer from 0 still says on although the fake
    // has been switched off.
    EXPECT_TRUE(check("wifi_adapter_status", R"({})", 1999));
    // Index 0 counts the Wi-Fi queries and index 1 the Bluetooth ones. Each kind was asked once,
    // so the answer for one is not used for the other.
    EXPECT_EQ(fakes.radios->radio_queries[0], 1);
    EXPECT_EQ(fakes.radios->radio_queries[1], 1);
    // At exactly 2000 ms both answers have run out, and the changes made to the fake become
    // visible.
    EXPECT_TRUE(check("wifi_adapter_status", R"({"enabled": false})", 2000));
    EXPECT_TRUE(check("bluetooth_adapter_status", R"({"enabled": true})", 2000));

    // A failed query counts as off and is kept like any answer.
    fakes.radios->fail_with("rfkill unreadable");
    // The Bluetooth answer from 2000 is two seconds old at 4000 and is asked for again. It was on,
    // so the change to off comes from the failed query.
    EXPECT_TRUE(check("bluetooth_adapter_status", R"({"enabled": false})", 4000));
    EXPECT_TRUE(logs.contains("Error checking radio status for kind Bluetooth: rfkill unreadable"));

    fakes.radios->present = false;
    logs.clear();
    EXPECT_FALSE(check("wifi_adapter_status", R"({"enabled": true})", 9000));
    // A missing facility is not the same as a radio that is off: asking for "off" is false too,
    // where the failed query above made it hold.
    EXPECT_FALSE(check("wifi_adapter_status", R"({"enabled": false})", 9000));
    EXPECT_FALSE(check("bluetooth_adapter_status", R"({"enabled": false})", 9000));
    // All three checks log the missing facility, with no holding back of repeats, even for the two
    // that ask about the same radio at the same moment.
    EXPECT_EQ(logs.count("the radio facility is not available"), 3u);
}

TEST_F(SystemConditionsTest, EveryFacilityMissingLeavesTheRegistryWorking) {
    // The pointers have different types, so the list's element type is spelled out to convert them
    // to their common base; it could not be deduced from the mix.
    for (auto* f : std::initializer_list<platform::FakeFacility*>{fakes.power.get(), fakes.processes.get(), fakes.radios.get(),
                                                                  fakes.idle.get(), fakes.windows.get()})
        f->present = false;
    // One params object serves all the types, each checker reading the members it knows. The false
    // values for state and enabled ask the negated questions, which would hold if a missing
    // facility were taken for "not running" or "off". The clipboard has no fake in the list above;
    // it is missing because SetUp installs no reader.
    for (const char* type : {"battery_level", "is_charging", "app_running", "system_usage", "window_title",
                             "wifi_adapter_status", "bluetooth_adapter_status", "monitor_clipboard"})
        EXPECT_FALSE(check(type, R"({"comparison": "is_empty", "process_name": "x", "state": false, "value": true, "enabled": false})"))
            << type;
}

}  // namespace
