// The routine hotkey service against a fake key listener: what it registers, what a press
// runs, and how it stops.
#include <algorithm>
#include <thread>

#include "fake_key_listener.h"
#include "fake_system.h"
#include "routines/hotkey_service.h"
#include "routines/routine_store.h"
#include "routines_fixture.h"

using namespace std::chrono;
using namespace orvane;
using namespace orvane::testing;
using nlohmann::ordered_json;

namespace {

// All four flags are written even when false, so the service reads complete parameters here. The
// cases with missing or non-boolean flags are built by hand in the string test below.
ordered_json hotkey(const std::string& key, bool ctrl = false, bool alt = false, bool shift = false, bool win = false) {
    return item("global_hotkey", {{"ctrl", ctrl}, {"alt", alt}, {"shift", shift}, {"win", win}, {"key", key}});
}

// The test and the service share one fake key listener. Presses come in through it, and what they
// ran is read back from the log. Faults such as unpressable keys are set on the same object,
// before the start that should meet them.
class HotkeyServiceTest : public RoutinesTest {
protected:
    // The environment takes a copy of the shared pointer, not of the listener, so changes a test
    // makes to keys later still reach the service. The base set-up comes first because the fixture
    // builds on what it prepares.
    void SetUp() override {
        RoutinesTest::SetUp();
        routines::Environment env;
        env.key_listener = keys;
        env.system = system.facilities();
        routines::set_environment(std::move(env));
    }
    // Stopping comes first so that no new press can start a worker, then running workers get up to
    // five seconds to end. Base teardown follows, because a worker still running could use what
    // the base class takes down.
    void TearDown() override {
        hotkey_manager::stop_hotkey_service();
        hotkey_manager::wait_for_hotkey_workers(seconds(5));
        RoutinesTest::TearDown();
    }
    void save(const RoutineRecord& r) { ASSERT_TRUE(routines::save_routine(r)); }
    // Presses and waits for the press's workers.
    bool press(const std::string& combo) {
        // The result tells whether the combination was registered with the listener, not whether a
        // routine ran: a press can return true and run nothing. Waiting for the workers makes run
        // counts read afterwards final.
        bool hit = keys->press(combo);
        EXPECT_TRUE(hotkey_manager::wait_for_hotkey_workers(seconds(5)));
        return hit;
    }
    // Counts the message logged when the conditions are met, before the actions have finished. A
    // routine in the middle of a delay therefore counts already. Clearing the log also resets this
    // count.
    size_t runs(const std::string& name) { return logs.count("All conditions met for '" + name + "', running actions."); }

    std::shared_ptr<platform::FakeKeyListenerFacility> keys = std::make_shared<platform::FakeKeyListenerFacility>();
    platform::FakeSystem system;
};

// The table fixes the text that combinations are registered and looked up by. Lower-case f5 to f24
// in the rows get angle brackets, while f25 and F5 stay as plain text. A missing key leaves the
// trailing plus of its modifier, and 0 or null counts as a flag that is off.
TEST(HotkeyString, BuiltFromTheConditionsFlags) {
    struct Case {
        ordered_json params;
        const char* text;
    } cases[] = {
        {{{"ctrl", true}, {"alt", true}, {"key", "r"}}, "<ctrl>+<alt>+r"},
        {{{"shift", true}, {"win", true}, {"key", "f12"}}, "<shift>+<cmd>+<f12>"},
        {{{"key", "f5"}}, "<f5>"},
        {{{"key", "f10"}}, "<f10>"},
        {{{"key", "f13"}}, "<f13>"},
        {{{"key", "f19"}}, "<f19>"},
        {{{"key", "f20"}}, "<f20>"},
        {{{"key", "f24"}}, "<f24>"},
        {{{"key", "f25"}}, "f25"},
        {{{"key", "F5"}}, "F5"},
        {{{"ctrl", true}}, "<ctrl>+"},
        {ordered_json::object(), ""},
        {{{"ctrl", 0}, {"alt", nullptr}, {"key", "x"}}, "x"},
    };
    // The parameters are printed on a mismatch because all rows share this one check, so the line
    // number alone would not tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(hotkey_manager::_build_hotkey_string(c.params), c.text) << c.params.dump();
}

TEST_F(HotkeyServiceTest, RegistersEachCombinationOnceAndRunsItsRoutinesInOrder) {
    save(routine("Alpha", {hotkey("r", true, true)}));
    // Beta has two hotkeys under the default logic, which joins conditions with "and". One press
    // can match just one of them, yet Beta runs, so its other hotkey condition does not hold it
    // back.
    save(routine("Beta", {hotkey("r", true, true), hotkey("f20")}));
    // The same combination twice in one routine is registered once, but a single press runs the
    // routine twice, as the count of 2 below shows.
    save(routine("Twice", {hotkey("t", true), hotkey("t", true)}));
    RoutineRecord off = routine("Off", {hotkey("o", true)});
    off["enabled"] = false;
    save(off);
    RoutineRecord unset = routine("Unset", {hotkey("u", true)});
    // A record without the enabled field is treated as switched off, not as on by default.
    unset.erase("enabled");
    save(unset);
    // Only a stored true switches a routine on, as the manager lists it.
    RoutineRecord text_true = routine("Text True", {hotkey("x", true)});
    text_true["enabled"] = "true";
    save(text_true);
    RoutineRecord one = routine("One", {hotkey("y", true)});
    one["enabled"] = 1;
    save(one);

    hotkey_manager::start_hotkey_service();
    auto registered = hotkey_manager::registered_hotkeys();
    // Sorted so that the comparison does not depend on the order in which the service lists its
    // combinations.
    std::sort(registered.begin(), registered.end());
    EXPECT_EQ(registered, (std::vector<std::string>{"<ctrl>+<alt>+r", "<ctrl>+t", "<f20>"}));
    EXPECT_TRUE(logs.contains("Hotkey service started with ["));

    EXPECT_TRUE(press("<ctrl>+<alt>+r"));
    EXPECT_EQ(runs("Alpha"), 1u);
    EXPECT_EQ(runs("Beta"), 1u);
    EXPECT_TRUE(press("<f20>"));
    // Beta's count goes from 1 to 2: one run from the shared combination and one from its own f20.
    EXPECT_EQ(runs("Beta"), 2u);
    EXPECT_TRUE(press("<ctrl>+t"));
    EXPECT_EQ(runs("Twice"), 2u);
    EXPECT_FALSE(press("<ctrl>+o"));
    EXPECT_TRUE(logs.contains("Hotkey activated: <f20>"));

    // A start while running reads nothing again.
    hotkey_manager::start_hotkey_service();
    EXPECT_TRUE(logs.contains("Hotkey service is already running."));
    EXPECT_EQ(keys->listens(), 1);
}

TEST_F(HotkeyServiceTest, OtherConditionsDecideByTheRoutinesLogic) {
    // With the idle time fixed at 5 seconds, the condition asking for 600 fails and the one asking
    // for 1 holds, whatever the real machine is doing.
    system.idle->set(5.0);
    ordered_json idle_long = item("user_idle", {{"seconds", 600}});
    ordered_json idle_short = item("user_idle", {{"seconds", 1}});
    save(routine("And false", {hotkey("a", true), idle_long}));
    save(routine("And true", {hotkey("a", true), idle_short}));
    // The idle condition fails here too, but the pressed hotkey counts as a condition that holds,
    // and under "or" that one is enough.
    save(routine("Or false", {hotkey("a", true), idle_long}, ordered_json::array(), "or"));
    // A condition of an unknown type does not block an "and" routine, whereas one with no type at
    // all, in the next routine, does.
    save(routine("Unknown types", {hotkey("a", true), item("no_such_type")}));
    save(routine("No type", {hotkey("a", true), ordered_json{{"params", ordered_json::object()}}}));
    hotkey_manager::start_hotkey_service();
    press("<ctrl>+a");
    EXPECT_EQ(runs("And false"), 0u);
    EXPECT_EQ(runs("And true"), 1u);
    EXPECT_EQ(runs("Or false"), 1u);
    EXPECT_EQ(runs("Unknown types"), 1u);
    EXPECT_EQ(runs("No type"), 0u) << "a damaged condition never holds";
}

TEST_F(HotkeyServiceTest, OneBadCombinationLeavesTheOthersWorking) {
    save(routine("Bad", {hotkey("f25", true)}));  // "<ctrl>+f25": no such key
    save(routine("Empty key", {hotkey("", true)}));
    save(routine("Missing", {hotkey("q", true)}));
    save(routine("Good", {hotkey("g", true)}));
    // Set before the start because the combinations are checked against the layout while they are
    // being registered. A refused key must not keep Good from being registered after it.
    keys->unpressable = {'q'};
    hotkey_manager::start_hotkey_service();
    EXPECT_EQ(hotkey_manager::registered_hotkeys(), std::vector<std::string>{"<ctrl>+g"});
    EXPECT_TRUE(logs.contains("Hotkey '<ctrl>+f25' of routine 'Bad' cannot be registered"));
    EXPECT_TRUE(logs.contains("Hotkey '<ctrl>+' of routine 'Empty key' cannot be registered"));
    // Each is said once, with its own reason.
    const std::vector<std::string> said = spoken();
    // The spoken form differs from the logged one: CTRL instead of <ctrl>, and the letter q in
    // upper case. The unusable f25 is spoken as it was stored, and an empty key leaves the
    // modifier alone without a plus.
    for (const char* told : {"Warning: The hotkey CTRL+f25 of the routine Bad is not used: it names no key a hotkey "
                             "can have.",
                             "Warning: The hotkey CTRL of the routine Empty key is not used: it names no key a hotkey "
                             "can have.",
                             "Warning: The hotkey CTRL+Q of the routine Missing is not used: this keyboard layout has "
                             "no key for it."})
        EXPECT_EQ(std::count(said.begin(), said.end(), told), 1) << told;
    EXPECT_TRUE(press("<ctrl>+g"));
    EXPECT_EQ(runs("Good"), 1u);
}

TEST_F(HotkeyServiceTest, ARoutineSwitchedOffStopsFiringAtOnce) {
    RoutineRecord r = routine("Switch", {hotkey("s", true)});
    save(r);
    hotkey_manager::start_hotkey_service();
    press("<ctrl>+s");
    EXPECT_EQ(runs("Switch"), 1u);
    r["enabled"] = false;
    // Neither a restart nor a call to follow the files comes after this save. The next press must
    // therefore go by the stored state, not by what was read at the start.
    ASSERT_TRUE(routines::save_routine(r, routines::routine_filename("Switch")));
    press("<ctrl>+s");
    EXPECT_EQ(runs("Switch"), 1u);
    ASSERT_TRUE(routines::delete_routine(routines::routine_filename("Switch")));
    press("<ctrl>+s");
    EXPECT_EQ(runs("Switch"), 1u);
}

// Changed inside its own file while the service runs: the routine fires as the file holds it
// now, under its new name, and not for a hotkey it no longer has.
TEST_F(HotkeyServiceTest, ARoutineChangedInItsFileFiresAsItIsNow) {
    save(routine("Alpha", {hotkey("a", true)}));
    hotkey_manager::start_hotkey_service();
    press("<ctrl>+a");
    // The file is replaced directly and the service is not told. The registration still stands for
    // Alpha in alpha.json, so the press has to read the file again to run Beta.
    put("alpha.json", routines::routine_file_text(routine("Beta", {hotkey("a", true)})));
    press("<ctrl>+a");
    EXPECT_EQ(runs("Alpha"), 1u);
    EXPECT_EQ(runs("Beta"), 1u);
    put("alpha.json", routines::routine_file_text(routine("Beta", {hotkey("b", true)})));
    press("<ctrl>+a");
    EXPECT_EQ(runs("Beta"), 1u);
    // Another routine in its file is not the one registered: the log says so, not that it changed.
    EXPECT_TRUE(logs.contains("Routine 'Alpha' is no longer stored in alpha.json; hotkey <ctrl>+a ignored for it."));
}

// Renamed or given another hotkey elsewhere: a press finds the routine by its name in its new
// file, the combinations follow the files as the routine service reads them, and the log gives
// the true reason for what a press leaves out.
TEST_F(HotkeyServiceTest, TheHotkeysFollowRoutineFilesChangedElsewhere) {
    save(routine("Alpha", {hotkey("a", true)}));
    hotkey_manager::start_hotkey_service();
    // The registration still names alpha.json, which no longer exists, so the press has to look
    // for Alpha by name among the other files.
    std::filesystem::rename(routines_dir() / "alpha.json", routines_dir() / "morning.json");
    EXPECT_TRUE(press("<ctrl>+a"));
    EXPECT_EQ(runs("Alpha"), 1u);
    EXPECT_TRUE(logs.contains("Routine 'Alpha' is now stored in morning.json; hotkey <ctrl>+a runs it from there."));

    // Its hotkey edited in the file: the new combination is registered, the old one no more.
    put("morning.json", routines::routine_file_text(routine("Alpha", {hotkey("b", true)})));
    hotkey_manager::follow_routine_files(routines::load_routines());
    EXPECT_EQ(hotkey_manager::registered_hotkeys(), std::vector<std::string>{"<ctrl>+b"});
    // The changed set of combinations led to a second listen; the first was at the start. A reread
    // without changes must leave this number at 2.
    EXPECT_EQ(keys->listens(), 2);
    EXPECT_FALSE(press("<ctrl>+a"));
    EXPECT_TRUE(press("<ctrl>+b"));
    EXPECT_EQ(runs("Alpha"), 2u);
    // Read again unchanged: nothing is registered anew.
    hotkey_manager::follow_routine_files(routines::load_routines());
    EXPECT_EQ(keys->listens(), 2);

    // Gone before the next read: the press says why it ran nothing, and not "no longer enabled".
    std::filesystem::remove(routines_dir() / "morning.json");
    // True although nothing runs: the combination stays registered until the files are followed
    // again, and the missing routine is noticed while the press is handled.
    EXPECT_TRUE(press("<ctrl>+b"));
    EXPECT_EQ(runs("Alpha"), 2u);
    EXPECT_TRUE(logs.contains("Routine 'Alpha' is no longer stored in morning.json; hotkey <ctrl>+b ignored for it."));
    EXPECT_FALSE(logs.contains("no longer enabled"));

    // A new routine with a hotkey, added elsewhere, is registered; after a stop nothing follows.
    save(routine("Beta", {hotkey("c", true)}));
    hotkey_manager::follow_routine_files(routines::load_routines());
    EXPECT_EQ(hotkey_manager::registered_hotkeys(), std::vector<std::string>{"<ctrl>+c"});
    hotkey_manager::stop_hotkey_service();
    // Beta's hotkey is still in the files, so a follow that ignored the stop would bring the
    // service back.
    hotkey_manager::follow_routine_files(routines::load_routines());
    EXPECT_FALSE(hotkey_manager::hotkey_service_running());
}

// Two files holding one routine (a sync's copy), one of them deleted: the routine both were
// registered for is found once and runs once for the press.
TEST_F(HotkeyServiceTest, TwoRegisteredFilesThatNowLeadToOneRoutineRunItOnce) {
    const std::string text = routines::routine_file_text(routine("Alpha", {hotkey("a", true)}));
    put("alpha.json", text);
    put("alpha_synced.json", text);
    hotkey_manager::start_hotkey_service();
    // The registration for alpha.json now finds Alpha by name in alpha_synced.json, which is
    // registered for the same combination itself. Without dropping the duplicate, one press would
    // run the routine twice.
    std::filesystem::remove(routines_dir() / "alpha.json");
    EXPECT_TRUE(press("<ctrl>+a"));
    EXPECT_EQ(runs("Alpha"), 1u);
}

TEST_F(HotkeyServiceTest, StartAndStopWithoutAndWithAFacility) {
    hotkey_manager::start_hotkey_service();
    EXPECT_TRUE(logs.contains("No global hotkeys found in routines. Service not started."));
    EXPECT_EQ(keys->listens(), 0);

    save(routine("One", {hotkey("1", true)}));
    keys->failure = "the display went away";
    hotkey_manager::start_hotkey_service();
    EXPECT_TRUE(logs.contains("Failed to start the hotkey listener: the display went away"));
    EXPECT_FALSE(hotkey_manager::hotkey_service_running());

    keys->failure.reset();
    hotkey_manager::start_hotkey_service();
    EXPECT_TRUE(hotkey_manager::hotkey_service_running());
    ASSERT_TRUE(routines::delete_routine(routines::routine_filename("One")));
    // The message about finding no hotkeys was already logged at the top of this test. Without
    // clearing, the check after the restart would pass on that old line.
    logs.clear();
    hotkey_manager::restart_hotkey_service();
    EXPECT_TRUE(logs.contains("Stopping hotkey service..."));
    EXPECT_TRUE(logs.contains("Hotkey service stopped."));
    EXPECT_TRUE(logs.contains("No global hotkeys found in routines. Service not started."));
    EXPECT_FALSE(keys->alive());

    logs.clear();
    hotkey_manager::stop_hotkey_service();
    EXPECT_TRUE(logs.lines().empty()) << "a stop with nothing running says nothing";

    // No routine is stored by now, so the missing listener is reported even when there is no
    // hotkey to register.
    keys->present = false;
    hotkey_manager::start_hotkey_service();
    EXPECT_TRUE(logs.contains("the system-wide keyboard listener is not available"));
}

TEST_F(HotkeyServiceTest, AListenerThatEndedCountsAsStopped) {
    save(routine("One", {hotkey("1", true)}));
    hotkey_manager::start_hotkey_service();
    // The listener ends by itself, without a stop call. The service must notice this, or the later
    // start would be refused as already running and the hotkey would stay dead.
    keys->end();
    EXPECT_FALSE(hotkey_manager::hotkey_service_running());
    logs.clear();
    hotkey_manager::stop_hotkey_service();
    EXPECT_FALSE(logs.contains("Stopping hotkey service..."));
    hotkey_manager::start_hotkey_service();
    EXPECT_EQ(keys->listens(), 2);
    EXPECT_TRUE(press("<ctrl>+1"));
}

TEST_F(HotkeyServiceTest, ARoutineStillRunningIsNotStartedAgainByItsHotkey) {
    save(routine("Slow", {hotkey("j", true, true)}, {item("delay", {{"seconds", 3}})}));
    save(routine("Quick", {hotkey("j", true, true)}));
    hotkey_manager::start_hotkey_service();
    // Pressed on the listener directly, because the helper would wait for the workers and return
    // after Slow's three-second delay was over.
    ASSERT_TRUE(keys->press("<ctrl>+<alt>+j"));
    // Waits until Slow is known to have started, for five seconds at most, so that the second
    // press falls within its delay. Pressing earlier could test a routine that was not yet
    // running.
    for (auto end = steady_clock::now() + seconds(5); runs("Slow") == 0 && steady_clock::now() < end;)
        std::this_thread::sleep_for(milliseconds(10));
    // The helper's five-second wait outlasts the three-second delay, so Slow has ended when this
    // returns and the third press can start it again.
    ASSERT_TRUE(press("<ctrl>+<alt>+j"));  // as its own keystrokes would, while it waits
    EXPECT_EQ(runs("Slow"), 1u);
    EXPECT_EQ(runs("Quick"), 2u);
    EXPECT_TRUE(logs.contains("Routine 'Slow' is still running; hotkey <ctrl>+<alt>+j ignored for it."));
    press("<ctrl>+<alt>+j");  // once it has ended, its hotkey runs it again
    EXPECT_EQ(runs("Slow"), 2u);
}

TEST_F(HotkeyServiceTest, AHandMadeKeyThatIsTypedOrThatTheLayoutLacksIsNotWatchedAndSaidOnce) {
    save(routine("Mum", {hotkey("m")}));
    save(routine("Capital", {hotkey("q", false, false, true)}));
    // Shift alone does not make a hotkey acceptable, even with a function key. The bare f20 in an
    // earlier test is registered, so the rule is not simply that a modifier must be present.
    save(routine("Function", {hotkey("f7", false, false, true)}));
    save(routine("Accent", {hotkey("\u00e9", true)}));
    save(routine("Missing", {hotkey("k", false, true)}));
    save(routine("Kept", {hotkey("m", true, true)}));
    keys->unpressable = {'k'};
    hotkey_manager::start_hotkey_service();
    auto registered = hotkey_manager::registered_hotkeys();
    std::sort(registered.begin(), registered.end());
    // A key the layout types is taken, whatever its script.
    EXPECT_EQ(registered, (std::vector<std::string>{"<ctrl>+<alt>+m", "<ctrl>+\u00e9"}));
    EXPECT_TRUE(press("<ctrl>+\u00e9"));
    EXPECT_EQ(runs("Accent"), 1u);
    EXPECT_FALSE(press("m"));
    EXPECT_FALSE(press("<shift>+q"));
    EXPECT_EQ(runs("Mum"), 0u);
    std::vector<std::string> said = spoken();
    std::sort(said.begin(), said.end());
    const std::string typed = " is not used: without Ctrl, Alt or Win the routine would run whenever the key is typed.";
    const std::string lacking = " is not used: this keyboard layout has no key for it.";
    // Comparing the whole list also proves that the accepted routines, Accent and Kept, cause no
    // warning.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Warning: The hotkey ALT+K of the routine Missing" + lacking,
                        "Warning: The hotkey M of the routine Mum" + typed,
                        "Warning: The hotkey SHIFT+F7 of the routine Function" + typed,
                        "Warning: The hotkey SHIFT+Q of the routine Capital" + typed,
                    }));
    EXPECT_TRUE(logs.contains("Hotkey 'm' of routine 'Mum' is not registered: a routine hotkey needs Ctrl, Alt or Win"));
    // Empties what was spoken so far. The restart meets the same refused hotkeys again, so the
    // memory of what was said has to outlive a stop of the service.
    feedback_clear();
    hotkey_manager::restart_hotkey_service();
    EXPECT_EQ(spoken(), std::vector<std::string>{}) << "said once a run";
}

// One key, one owner: the program's action keeps its key, and a combination another program (or
// a first copy of this one) grabbed is not watched here, so one press runs one routine once.
TEST_F(HotkeyServiceTest, AHotkeyTheProgramOrAnotherProgramHoldsIsNotWatchedAndSaidOnce) {
    save(routine("Hide too", {hotkey("h", true, false, true, true)}));
    save(routine("Elsewhere", {hotkey("e", true, true)}));
    save(routine("Free", {hotkey("f", true, true)}));
    // The name is the key without modifiers. The layout has this key, but the grab fails, which
    // gives a different warning from an unpressable one.
    keys->held_elsewhere = {"e"};
    hotkey_manager::start_hotkey_service();
    EXPECT_EQ(hotkey_manager::registered_hotkeys(), std::vector<std::string>{"<ctrl>+<alt>+f"});
    EXPECT_TRUE(logs.contains("Hotkey '<ctrl>+<shift>+<cmd>+h' of routine 'Hide too' is not registered: it is the "
                              "program's global hotkey 'Global: Show/Hide Main Window'."));
    EXPECT_FALSE(press("<ctrl>+<shift>+<cmd>+h"));
    EXPECT_FALSE(press("<ctrl>+<alt>+e"));
    EXPECT_EQ(runs("Hide too") + runs("Elsewhere"), 0u);
    std::vector<std::string> said = spoken();
    std::sort(said.begin(), said.end());
    // Modifiers are spoken in alphabetical order, so ALT comes before CTRL here, while the
    // registered text puts <ctrl> first.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "Warning: Could not register the hotkey ALT+CTRL+E of the routine Elsewhere. It might "
                        "already be in use by another program.",
                        "Warning: The hotkey CTRL+SHIFT+WIN+H of the routine Hide too is not used: it is the "
                        "program's hotkey for Global: Show/Hide Main Window, which keeps it.",
                    }));
    // Who holds a key, as the Hotkeys page asks it.
    EXPECT_EQ(hotkey_manager::routines_holding({"ALT", "CTRL"}, "F"), "Free");
    // The order of the modifiers does not matter, and the upper-case key matches the stored
    // lower-case one. Elsewhere asks for this combination but was refused it, so no routine holds
    // it.
    EXPECT_EQ(hotkey_manager::routines_holding({"CTRL", "ALT"}, "E"), std::nullopt);
    // The modifiers must match as a whole: Free has Ctrl and Alt, so Ctrl alone with the same key
    // finds nothing.
    EXPECT_EQ(hotkey_manager::routines_holding({"CTRL"}, "F"), std::nullopt);
    EXPECT_EQ(hotkey_manager::routines_holding({"CTRL", "ALT"}, "LEFT"), std::nullopt);

    feedback_clear();
    hotkey_manager::restart_hotkey_service();
    EXPECT_EQ(spoken(), std::vector<std::string>{}) << "said once a run";
    EXPECT_TRUE(press("<ctrl>+<alt>+f"));
    EXPECT_EQ(runs("Free"), 1u);
}

}  // namespace
