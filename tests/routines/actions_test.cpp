// The action runners: routine switching, variables, speech, sound, delay, browser, lock,
// notifications, the push request and the smart lookup.
#include <atomic>
#include <thread>

#include "console_loop.h"
#include "fake_notifications.h"
#include "fake_server.h"
#include "routines/actions.h"
#include "routines/activity_log.h"
#include "routines/executor.h"
#include "routines_fixture.h"

using namespace orvane;
using namespace orvane::testing;
using routines::Params;
using routines::VariableValue;

namespace {

// What the actions did on the desktop, recorded from any thread.
struct DesktopRecord {
    // The fakes hold this lock for every write, since runners may act on worker threads. The tests
    // read the fields without it, so a read belongs after settle() or after a runner that does its
    // work on the calling thread.
    std::mutex mutex;
    std::vector<std::string> urls, copies;
    std::vector<std::pair<std::string, std::string>> notes;
    int locks = 0;
};

// Replaces the desktop callbacks with ones that only record, so that a test can check what an
// action asked for without opening a browser or locking the session.
class ActionsTest : public RoutinesTest {
protected:
    void SetUp() override {
        RoutinesTest::SetUp();
        install_desktop(true, true, "");
    }
    void TearDown() override {
        // Workers are waited for first, because one still running could call the desktop callbacks
        // or use state the base class is about to tear down. The result is ignored here; settle()
        // is the call that turns a timeout into a failure.
        routines::wait_for_action_workers(std::chrono::seconds(20));
        routines::set_desktop({});
        RoutinesTest::TearDown();
    }
    void install_desktop(bool notify, bool clipboard, std::string lock_failure) {
        // Each callback holds its own copy of the shared pointer, so the record lives as long as
        // anything can still call it. A second install swaps the callbacks but keeps the same
        // record, so counts run on across installs.
        auto rec = desktop;
        routines::set_desktop({
            .open_url = [rec](const std::string& u) { std::lock_guard l(rec->mutex); rec->urls.push_back(u); },
            .notify = [rec, notify](const std::string& t, const std::string& m) {
                // A refusal returns before anything is recorded, so notes holds just the notices
                // that were reported as shown.
                if (!notify) return feedback::NoticeResult{.failure = "no notification service"};
                std::lock_guard l(rec->mutex);
                rec->notes.emplace_back(t, m);
                return feedback::NoticeResult{.shown = true};
            },
            .copy_to_clipboard = [rec, clipboard](const std::string& text) {
                // As with notices, a refused copy leaves no trace in copies.
                if (!clipboard) return false;
                std::lock_guard l(rec->mutex);
                rec->copies.push_back(text);
                return true;
            },
            .lock_session = [rec, lock_failure] {
                std::lock_guard l(rec->mutex);
                // The attempt is counted whatever text is returned, so locks tells how often a
                // lock was asked for, not how often it succeeded.
                ++rec->locks;
                return lock_failure;
            },
        });
    }
    void set_clipboard(const std::string& text) {
        // The text is captured by value and returned at each read, so a test sees the same
        // clipboard until it calls this again.
        routines::set_environment({.clipboard = {true, [text]() -> std::optional<std::string> { return text; }}});
    }
    // Calls the runner on the test's own thread. The empty second member is a stop token without a
    // source, so a stop can never be requested through it; the delay test that needs one builds
    // its own context.
    static void run(void (*runner)(const Params&, const routines::ActionContext&), const Params& params) {
        runner(params, routines::ActionContext{"Test", {}});
    }
    // The assertion returns from this helper alone: after a timeout the test is marked failed but
    // its next lines still run.
    void settle() { ASSERT_TRUE(routines::wait_for_action_workers(std::chrono::seconds(20))); }
    // Gives a missing variable a text of its own, so that a test can tell it from a variable that
    // exists and holds empty text.
    std::string var(const std::string& name) {
        auto v = routines::get_variable(name);
        return v ? v->text_form() : "<absent>";
    }

    // Made together with the fixture object, which the test framework builds anew for each test,
    // so each one starts with an empty record.
    std::shared_ptr<DesktopRecord> desktop = std::make_shared<DesktopRecord>();
};

// ---- switching routines ----

TEST_F(ActionsTest, ToggleRewritesOnlyEnabledInTheFileLayout) {
    auto a = routine("Alpha");
    a["original_filename"] = "alpha.json";
    put("alpha.json", routines::routine_file_text(a));
    put("beta.json", routines::routine_file_text(routine("Beta")));

    // alpha.json is listed twice on purpose. Targets are counted by entry and not by distinct
    // file, so two files give 3/3, and the second pass over alpha.json writes the same value
    // again.
    run(routines::run_toggle_routine, {{"routine_filenames", {"alpha.json", "beta.json", "alpha.json"}}, {"state", false}});
    auto expected = a;
    expected["enabled"] = false;
    // Compares the whole file with a copy in which only "enabled" differs, so a lost member, a
    // changed order or another indentation would fail here as well.
    EXPECT_EQ(read_text(file("alpha.json")), routines::routine_file_text(expected));
    EXPECT_TRUE(logs.contains("Action: Successfully Disabled 3/3 target routines."));
    EXPECT_TRUE(spoken().empty());

    // No state: enable, and a member that was missing is added last.
    put("gamma.json", "{\"name\": \"Gamma\"}");
    run(routines::run_toggle_routine, {{"routine_filenames", {"gamma.json"}}});
    // The file was written on one line and comes back with CRLF line ends and four-space
    // indentation: a toggle writes the standard layout and does not keep the one it found.
    EXPECT_EQ(read_text(file("gamma.json")), "{\r\n    \"name\": \"Gamma\",\r\n    \"enabled\": true\r\n}");
    EXPECT_TRUE(logs.contains("Action: Successfully Enabled 1/1 target routines."));
}

TEST_F(ActionsTest, ToggleRefusesAStateThatIsNotTrueOrFalse) {
    auto off = routine("Off");
    // Starting disabled makes a wrongly accepted "true", 1 or [true] visible in the file. The text
    // "false" would leave the same bytes either way, so for that row the log checks below carry
    // the proof.
    off["enabled"] = false;
    const std::string before = routines::routine_file_text(off);
    put("off.json", before);
    for (const Params& state : {Params("true"), Params("false"), Params(1), Params::array({true})}) {
        logs.clear();
        run(routines::run_toggle_routine, {{"routine_filenames", {"off.json"}}, {"state", state}});
        EXPECT_EQ(read_text(file("off.json")), before) << state.dump();
        EXPECT_TRUE(logs.contains("Action 'toggle_routine' refused its state")) << state.dump();
        EXPECT_FALSE(logs.contains("Successfully")) << state.dump();
    }
    // The logs are cleared in each round but the speech is not, so the four refused states add up
    // to four sentences, one for each run.
    EXPECT_EQ(spoken().size(), 4u);
    EXPECT_EQ(spoken().front(), "A routine could not be switched: its action holds no state to set. Edit the action "
                                "and choose Enable or Disable.");
    // A null state is no state at all: the routine is enabled.
    run(routines::run_toggle_routine, {{"routine_filenames", {"off.json"}}, {"state", nullptr}});
    EXPECT_NE(read_text(file("off.json")).find("\"enabled\": true"), std::string::npos);
}

TEST_F(ActionsTest, ToggleCountsFailuresAndSpeaksOnce) {
    put("good.json", routines::routine_file_text(routine("Good")));
    put("broken.json", "{not json");
    // The routine outside the folder really exists and is well formed. Its refusal therefore comes
    // from the form of the target name and not from a missing or unreadable file.
    std::filesystem::create_directories(home.product_dir() / "data");
    put("../data/outside.json", routines::routine_file_text(routine("Outside")));
    const std::string outside_before = read_text(home.product_dir() / "data" / "outside.json");

    // Five targets, one success: good.json is switched, missing.json is not found, broken.json
    // cannot be parsed, and the last two are refused because they are paths and not plain file
    // names. That gives 1/5, with a failure on one target not stopping the others.
    run(routines::run_toggle_routine,
        {{"routine_filenames", {"good.json", "missing.json", "broken.json", "../data/outside.json", "/etc/passwd"}},
         {"state", false}});
    EXPECT_TRUE(logs.contains("Action: Successfully Disabled 1/5 target routines."));
    EXPECT_TRUE(logs.contains("Action 'toggle_routine' cannot find target file: "));
    EXPECT_TRUE(logs.contains("Failed to toggle routine file "));
    EXPECT_EQ(logs.count("refused a target that is not a routine file name"), 2u);
    EXPECT_EQ(read_text(file("broken.json")), "{not json");
    EXPECT_EQ(read_text(home.product_dir() / "data" / "outside.json"), outside_before);
    // Four targets failed, yet the user hears one sentence for the whole action; the details go to
    // the log.
    EXPECT_EQ(spoken(), std::vector<std::string>{"Failed to change status for some routines."});
}

// The action knows its target by the file and the name it was given: a routine renamed
// elsewhere is followed; another routine in that file is never switched, and that is said.
TEST_F(ActionsTest, ToggleActsOnTheRoutineItNamesWhereverItIsNow) {
    // alpha.json now belongs to another routine, while the one the action means sits in
    // alpha_walk.json. Its name, "Alpha walk", is not the 'alpha' the action holds either; what
    // ties it to the action is its original_filename, alpha.json.
    put("alpha.json", routines::routine_file_text(routine("Medication reminder")));
    auto walk = routine("Alpha walk");
    walk["original_filename"] = "alpha.json";
    put("alpha_walk.json", routines::routine_file_text(walk));
    const std::string medication = read_text(file("alpha.json"));

    run(routines::run_toggle_routine, {{"routine_filenames", {"alpha.json"}},
                                       {"routine_names_for_display", {"alpha"}},
                                       {"state", false}});
    EXPECT_EQ(read_text(file("alpha.json")), medication);
    EXPECT_NE(read_text(file("alpha_walk.json")).find("\"enabled\": false"), std::string::npos);
    EXPECT_TRUE(logs.contains("Action: Successfully Disabled 1/1 target routines."));
    EXPECT_TRUE(spoken().empty());

    // With the renamed file gone, the same action has no routine left to follow. It must then
    // leave alpha.json alone and not fall back on whatever the file holds.
    std::filesystem::remove(file("alpha_walk.json"));
    logs.clear();
    run(routines::run_toggle_routine, {{"routine_filenames", {"alpha.json"}},
                                       {"routine_names_for_display", {"alpha"}},
                                       {"state", false}});
    EXPECT_EQ(read_text(file("alpha.json")), medication);
    EXPECT_TRUE(logs.contains("now holds the routine 'Medication reminder', not 'alpha'."));
    // When the single target is refused in this way, not even a "Successfully Disabled 0/1" line
    // is written.
    EXPECT_FALSE(logs.contains("Successfully"));
    EXPECT_EQ(spoken(), std::vector<std::string>{
                            "The routine 'alpha' was not switched: its file now holds another routine, "
                            "'Medication reminder'."});
}

TEST_F(ActionsTest, ToggleWithoutTargetsTouchesNothing) {
    // A missing list and an empty one are handled alike: a log line for each run, nothing spoken
    // and no file written.
    for (const Params& p : {Params::object(), Params{{"routine_filenames", Params::array()}}}) {
        run(routines::run_toggle_routine, p);
    }
    EXPECT_EQ(logs.count("Action 'toggle_routine' called without any target routines."), 2u);
    EXPECT_TRUE(spoken().empty());
}

// ---- variables ----

TEST_F(ActionsTest, SetVariableExpandsAtRunTime) {
    routines::set_variable("x", VariableValue::from_text("A"));
    run(routines::run_set_variable, {{"variable_name", "x"}, {"variable_value", "Hello {{variable:x}}"}});
    EXPECT_EQ(var("x"), "Hello A");
    // The same action is run again to show that the template is filled anew each time from the
    // present value: "A" becomes "Hello A", then "Hello Hello A".
    run(routines::run_set_variable, {{"variable_name", "x"}, {"variable_value", "Hello {{variable:x}}"}});
    EXPECT_EQ(var("x"), "Hello Hello A");
    // Without a value the variable is still created, holding empty text; var() would return
    // "<absent>" had the action been skipped.
    run(routines::run_set_variable, {{"variable_name", "y"}});
    EXPECT_EQ(var("y"), "");
    run(routines::run_set_variable, {{"variable_value", "z"}});
    EXPECT_TRUE(logs.contains("Action 'Set Variable' called without a variable name."));

    // The log names what was written, not what the clipboard held.
    set_clipboard("secret-token");
    run(routines::run_set_variable, {{"variable_name", "c"}, {"variable_value", "{{clipboard}}"}});
    EXPECT_EQ(var("c"), "secret-token");
    EXPECT_FALSE(logs.contains("secret-token"));
}

TEST_F(ActionsTest, ModifyVariableTable) {
    // One row is one run on variable v. Numbers in text form count as numbers, so "007" minus 1 is
    // 6 and " 2 " is 2. A result without a fraction becomes whole, as 2.5 + 0.5 gives 3, while 0.1
    // + 0.2 keeps the digits of a double. The limit of a long long is about 9.22e18, which 9.5e18
    // and 1e20 pass.
    struct Step {
        std::optional<Params> start;  // the variable's value before, absent when none
        Params params;                // without variable_name
        std::string after;
        // Left out where the text form is proof enough; the loop checks the kind just for the rows
        // that name one.
        std::optional<VariableValue::Kind> kind = std::nullopt;
    } steps[] = {
        {std::nullopt, {{"operation", "increment"}}, "1", VariableValue::Kind::whole},
        {std::nullopt, {{"operation", "increment"}, {"value", "2.5"}}, "2.5"},
        {Params(2.5), {{"operation", "increment"}, {"value", "0.5"}}, "3", VariableValue::Kind::whole},
        {Params(5), {{"operation", "decrement"}, {"value", "10"}}, "-5"},
        {Params("007"), {{"operation", "decrement"}, {"value", "1"}}, "6"},
        {Params(1), {{"operation", "increment"}, {"value", " 2 "}}, "3"},
        {Params(1), {{"operation", "increment"}, {"value", "two"}}, "1"},
        {Params("abc"), {{"operation", "increment"}}, "abc"},
        {std::nullopt, {{"operation", "increment"}, {"value", "two"}}, "<absent>"},
        {Params(0.1), {{"operation", "increment"}, {"value", "0.2"}}, "0.30000000000000004"},
        // Whole results past a long long keep their digits; a fraction that large is whole too.
        {std::nullopt, {{"operation", "increment"}, {"value", "1e20"}}, "100000000000000000000",
         VariableValue::Kind::whole},
        {Params(0), {{"operation", "decrement"}, {"value", "9.5e18"}}, "-9500000000000000000",
         VariableValue::Kind::whole},
        {Params(1.5), {{"operation", "increment"}, {"value", "1e22"}}, "10000000000000000000000",
         VariableValue::Kind::whole},
        {std::nullopt, {{"operation", "increment"}, {"value", "inf"}}, "inf", VariableValue::Kind::fraction},
        {Params(3), {{"operation", "append"}, {"value", "!"}}, "3!"},
        {Params(3), {{"operation", "prepend"}, {"value", "Total: "}}, "Total: 3"},
        {std::nullopt, {{"operation", "append"}, {"value", "x"}}, "x"},
        {Params("ab"), {{"operation", "append"}, {"value", "{{variable:v}}"}}, "abab"},
        {std::nullopt, {{"operation", "Increment"}}, "0", VariableValue::Kind::whole},
        {Params(4), {{"operation", "Increment"}}, "4"},
        {std::nullopt, {{"operation", "reset"}}, ""},
    };
    for (const auto& s : steps) {
        // Without this, a row that starts with no variable would see the result of the row before
        // it.
        routines::clear_variables();
        if (s.start) routines::set_variable("v", VariableValue::from_json(*s.start));
        Params p = s.params;
        p["variable_name"] = "v";
        // The value is expanded before the operation is applied: with v holding "ab", appending
        // {{variable:v}} gives "abab". Operation names are matched by case, so "Increment" adds
        // nothing: 4 stays 4, and an absent variable becomes 0.
        run(routines::run_modify_variable, p);
        EXPECT_EQ(var("v"), s.after) << p.dump();
        if (s.kind) { EXPECT_EQ(routines::get_variable("v")->kind(), *s.kind) << p.dump(); }
    }
    // The three rows are "two" added to 1, 1 added to "abc", and "two" added to an absent
    // variable. Each leaves the variable as it was, and in the last case it is not even created.
    EXPECT_EQ(logs.count("Type mismatch or invalid value."), 3u);
    run(routines::run_modify_variable, {{"variable_name", "v"}});
    EXPECT_TRUE(logs.contains("Action 'Modify Variable' called without a variable name or operation."));
}

// Four threads add 1 fifty times each to a variable that does not exist at first, so the end value
// must be 4 x 50 = 200. If the read and the write were not one step, two threads could read the
// same number and an increment would be lost.
TEST_F(ActionsTest, ConcurrentIncrementsAllCount) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 50; ++i)
                routines::run_modify_variable({{"variable_name", "n"}, {"operation", "increment"}}, {});
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(var("n"), "200");
}

// ---- speech, sound, delay, browser, lock ----

TEST_F(ActionsTest, SpeakFillsPlaceholdersAndLogsTheTemplate) {
    set_clipboard("private words");
    run(routines::run_tts, {{"text", "Hello {{clipboard}}"}});
    // A placeholder without a value leaves nothing to say, and a missing text is treated the same
    // way. Neither reaches the speech record, which is why a single sentence is expected below.
    run(routines::run_tts, {{"text", "{{variable:none}}"}});
    run(routines::run_tts, Params::object());
    EXPECT_EQ(spoken(), std::vector<std::string>{"Hello private words"});
    EXPECT_TRUE(logs.contains("Action: Spoke processed text 'Hello {{clipboard}}...'"));
    EXPECT_FALSE(logs.contains("private words"));

    // The log keeps at most 30 characters of the template, so 45 become 30 and the dots. The dots
    // are no sign of a cut: the 19 characters of "Hello {{clipboard}}" get them too.
    run(routines::run_tts, {{"text", std::string(45, 'a')}});
    EXPECT_TRUE(logs.contains("Action: Spoke processed text '" + std::string(30, 'a') + "...'"));
}

TEST_F(ActionsTest, PlaySoundOnlyForAFileThatExists) {
    const auto wav = home.root() / "ding.wav";
    // Four letters are no playable sound. The action looks at whether the file exists, not at what
    // is in it.
    write_text(wav, "RIFF");
    run(routines::run_play_sound, {{"path", wav.string()}});
    run(routines::run_play_sound, {{"path", (home.root() / "none.wav").string()}});
    run(routines::run_play_sound, Params::object());
    EXPECT_EQ(played(), std::vector<std::string>{wav.string()});
    EXPECT_TRUE(logs.contains("Action: Played sound '" + wav.string() + "'"));
    EXPECT_EQ(logs.count("Action: Played sound"), 1u);
}

TEST_F(ActionsTest, DelayValuesAndStop) {
    struct Case {
        Params seconds;
        bool waits;
        bool error;
    } cases[] = {{Params(0), false, false}, {Params(-3), false, false}, {Params("abc"), false, true},
                 {Params("2.5"), false, true}, {Params::array(), false, true}};
    for (const auto& c : cases) {
        logs.clear();
        auto start = std::chrono::steady_clock::now();
        run(routines::run_delay, {{"seconds", c.seconds}});
        // Zero, negative and refused values must return at once. The first two pass silently,
        // while text is an error even when it looks like a number, as "2.5" does.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500)) << c.seconds.dump();
        EXPECT_EQ(logs.contains("Invalid delay parameter: "), c.error) << c.seconds.dump();
        EXPECT_FALSE(logs.contains("Action: Delaying")) << c.seconds.dump();
    }

    // A long wait ends as soon as the run is asked to stop.
    std::stop_source stop;
    auto start = std::chrono::steady_clock::now();
    // The delay blocks the test's thread, so the stop has to come from another one. The 200 ms let
    // the wait begin first, and the limit of 5 seconds is far below the 3600 asked for.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    routines::run_delay({{"seconds", 3600}}, {"Test", stop.get_token()});
    // Joined before the end of the test, since destroying a joinable thread ends the program and
    // the thread uses the local stop source by reference.
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(logs.contains("Action: Delaying for 3600 second(s)."));

    // 1.9 (a number) is cut to 1 second.
    start = std::chrono::steady_clock::now();
    run(routines::run_delay, {{"seconds", 1.9}});
    auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 10 ms for timer inaccuracy. The upper one lies below 1.9 seconds, so
    // waiting for the uncut value would fail.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    EXPECT_LT(waited, std::chrono::milliseconds(1800));
}

TEST_F(ActionsTest, OpenUrlOnlyForWebAddresses) {
    set_clipboard("example.org/page");
    struct Case {
        std::string url;
        std::string opened;  // "" when nothing opens
    } cases[] = {
        {"https://{{clipboard}}", "https://example.org/page"},
        {"HTTP://example.org", "HTTP://example.org"},
        {"{{variable:none}}", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"example.org", ""},
    };
    for (const auto& c : cases) {
        // Emptied for each row, so the comparison sees just what this address opened.
        desktop->urls.clear();
        run(routines::run_open_url, {{"url", c.url}});
        EXPECT_EQ(desktop->urls, c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
            << c.url;
    }
    // The three are the file address, the javascript address and the one without a scheme. An
    // address that is empty after expansion opens nothing either, but does not get this message.
    EXPECT_EQ(logs.count("opens only http and https addresses"), 3u);

    run(routines::run_open_url, {{"url", "https://example.org/search?q=secret&key=abc"}});
    // The log shows the address up to the question mark, so values in the query do not end up in
    // it.
    EXPECT_TRUE(logs.contains("Action: Opened processed URL 'https://example.org/search'"));
    EXPECT_FALSE(logs.contains("key=abc"));
}

// A lock the desktop refuses is said, once, and never logged as done.
TEST_F(ActionsTest, LockScreen) {
    run(routines::run_lock_screen, Params::object());
    EXPECT_TRUE(logs.contains("Action: Lock screen executed."));
    EXPECT_TRUE(spoken().empty());
    for (const char* failure : {"loginctl: No such file or directory", "loginctl lock-session ended with status 1"}) {
        SCOPED_TRACE(failure);
        // Puts in a lock that fails with this text, on the same record. The clearing that follows
        // removes the success line of the first run, which would otherwise break the check that
        // none is logged.
        install_desktop(true, true, failure);
        logs.clear();
        feedback_clear();
        run(routines::run_lock_screen, Params::object());
        EXPECT_TRUE(logs.contains(std::string("Failed to lock screen: ") + failure));
        EXPECT_FALSE(logs.contains("Action: Lock screen executed."));
        EXPECT_EQ(spoken(), std::vector<std::string>{"Failed to lock the screen."});
    }
    // One successful lock and two refused ones: each run asks the desktop once, with no second try
    // after a failure.
    EXPECT_EQ(desktop->locks, 3);
}

// ---- notifications ----

TEST_F(ActionsTest, ShowNotification) {
    run(routines::run_show_notification, Params::object());
    run(routines::run_show_notification, {{"title", "{{clipboard}}"}, {"message", "m"}});
    // The first notice shows the default title and message used when none are given. The second
    // shows that a title is not expanded: the placeholder reaches the desktop as written.
    EXPECT_EQ(desktop->notes, (std::vector<std::pair<std::string, std::string>>{
                                  {"Routine", "A routine has run."}, {"{{clipboard}}", "m"}}));
    EXPECT_TRUE(logs.contains("Action: Showed notification 'Routine'"));

    // This desktop reports a failure and neither shows nor speaks the notice, so the action has to
    // log an error and must not claim success.
    install_desktop(false, true, "");
    logs.clear();
    run(routines::run_show_notification, Params::object());
    EXPECT_FALSE(logs.contains("Showed notification"));
    EXPECT_TRUE(logs.contains("ERROR - routines - Action: Notification 'Routine' could not be shown or said: no "
                              "notification service"));
}

// The program's own road: the desktop's notifications, or speech where they refuse, from the
// GUI thread and from a thread of the routines alike.
TEST_F(ActionsTest, ANotificationThatCannotBeShownIsSaidInstead) {
    orvane::testing::ConsoleLoop loop;
    ASSERT_TRUE(loop.ok());
    // Drops the recording callbacks of the fixture, so the runner takes the default road, which
    // ends in the notice backend set below.
    routines::set_desktop({});
    auto notices = std::make_shared<platform::FakeNotificationBackend>();
    platform::set_notice_backend(notices);
    struct Case {
        platform::ShowResult result;
        bool from_worker;
    } cases[] = {{platform::ShowResult::shown, false},
                 {platform::ShowResult::failed, false},
                 {platform::ShowResult::shown, true},
                 {platform::ShowResult::failed, true}};
    for (const Case& c : cases) {
        notices->set_result(c.result);
        logs.clear();
        feedback_clear();
        // The fake keeps its notices from case to case, so each case is measured as a difference
        // from the count before it.
        const size_t before = notices->shown().size();
        const bool shown = c.result != platform::ShowResult::failed;
        const Params params = {{"title", "Tea"}, {"message", "The tea is ready."}};
        if (c.from_worker) {
            std::atomic<bool> done = false;
            std::thread worker([&] {
                run(routines::run_show_notification, params);
                done = true;
            });
            // The loop keeps turning on this thread while the worker acts, so work handed over to
            // this thread can be done. A join straight away would leave nobody to do it.
            EXPECT_TRUE(loop.run_until([&] { return done.load(); }));
            worker.join();
        } else {
            run(routines::run_show_notification, params);
        }
        // A failed notice is not added to the fake's list: the count goes up by one for a shown
        // notice and stays the same for a refused one.
        ASSERT_EQ(notices->shown().size(), before + (shown ? 1 : 0)) << c.from_worker;
        if (shown) { EXPECT_EQ(notices->shown().back().content.timeout_seconds, 10); }
        EXPECT_EQ(logs.contains("INFO - routines - Action: Showed notification 'Tea'"), shown) << c.from_worker;
        // When speech takes over, title and message are joined by a full stop and a space: "Tea"
        // and "The tea is ready." become "Tea. The tea is ready."
        EXPECT_EQ(spoken(), shown ? std::vector<std::string>{} : std::vector<std::string>{"Tea. The tea is ready."})
            << c.from_worker;
        if (!shown) {
            EXPECT_TRUE(logs.contains("WARNING - routines - Action: Notification 'Tea' could not be shown (no "
                                      "notification service accepted it); it was said instead."));
        }
    }
    // The backend is set for the whole process, so it is taken back here; otherwise later tests
    // would go on using this fake.
    platform::set_notice_backend(nullptr);
}

class PushTest : public ActionsTest {
protected:
    // Must stay above the settings: members are built in the order of their declaration, and the
    // settings text needs the server's address.
    FakeServer server;
    InstallationSettings install{home.root() / "installation.json",
                                 R"({"NTFY_SERVER_URL": ")" + server.url("") + R"("})"};
};

TEST_F(PushTest, RequestMethodPathHeadersAndBody) {
    server.on("POST", "/Orvane-Private-a/b c", {.status = 200});
    // Other paths are answered with success as well, so a wrongly encoded topic shows up in the
    // target check below and not as a failed push.
    server.otherwise({.status = 200});
    routines::set_variable("who", VariableValue::from_text("Ana"));
    // The outer spaces of the topic are trimmed and the inner one is kept. CR and LF are taken out
    // of the title, because a line break would start a new header; in the body they are ordinary
    // text and stay.
    run(routines::run_send_to_phone, {{"topic", "  Orvane-Private-a/b c "},
                                      {"title", "Hi {{variable:who}} \xC3\xA9\r\nX-Evil: 1"},
                                      {"message", "Line one\nLine two \xE2\x9C\x93"}});
    // The request is sent by a worker, so the server's record and the result in the log are
    // complete only after this wait.
    settle();
    ASSERT_EQ(server.request_count(), 1u);
    auto r = server.requests().at(0);
    EXPECT_EQ(r.method, "POST");
    // The slash and the space inside the topic are percent-encoded, so the topic stays one path
    // segment.
    EXPECT_EQ(r.target, "/Orvane-Private-a%2Fb%20c");
    EXPECT_EQ(r.header("Title"), "Hi Ana \xC3\xA9X-Evil: 1");
    EXPECT_EQ(r.header("X-Evil"), "");
    EXPECT_EQ(r.header("Priority"), "default");
    EXPECT_EQ(r.header("Tags"), "bell,mobile_phone");
    EXPECT_EQ(r.body, "Line one\nLine two \xE2\x9C\x93");
    EXPECT_TRUE(logs.contains("Successfully sent notification to ntfy endpoint: " + server.url("")));
    EXPECT_FALSE(logs.contains("Orvane-Private"));
}

// A push the service refused (any answer but a success, a redirect too) or never answered is
// logged and said, once.
TEST_F(PushTest, CustomServerAndFailures) {
    for (int status : {500, 404, 302}) {
        SCOPED_TRACE(status);
        FakeServer custom;
        // The address ends in a slash and the topic is added after it, giving "/base/t" with a
        // single slash. For 302 the Location points at the other server, whose request count shows
        // whether the redirect was followed.
        custom.on("POST", "/base/t", {.status = status, .headers = {{"Location", server.url("/elsewhere")}}});
        feedback_clear();
        run(routines::run_send_to_phone, {{"server_type", "custom"}, {"custom_server_url", custom.url("/base/")},
                                          {"topic", "t"}, {"priority", "high"}});
        settle();
        // One request for each run, so a refused push is not sent again.
        ASSERT_EQ(custom.request_count(), 1u);
        EXPECT_EQ(custom.requests().at(0).header("Priority"), "high");
        EXPECT_TRUE(logs.contains("Failed to send ntfy notification to " + custom.url("/base") + ": HTTP error " +
                                  std::to_string(status)));
        EXPECT_FALSE(logs.contains("Successfully sent"));
        EXPECT_EQ(spoken(), std::vector<std::string>{"Failed to send the notification to the phone."});
    }
    // No round reached the default server: the redirect was not followed, and a failing custom
    // server is not replaced by the default one.
    EXPECT_EQ(server.request_count(), 0u);
    FakeServer custom;

    // A blank server address, a blank topic and a topic whose placeholder has no value are all
    // refused, so the check comes after trimming and expansion.
    for (const Params& p : {Params{{"server_type", "custom"}, {"custom_server_url", "  "}, {"topic", "t"}},
                            Params{{"topic", " "}}, Params{{"topic", "{{variable:none}}"}}})
        run(routines::run_send_to_phone, p);
    EXPECT_EQ(logs.count("ntfy action requires a server URL and a topic name."), 3u);

    // Stopped so that nothing answers at this address. The reason after the colon is left out of
    // the check, as its wording is not fixed here.
    custom.stop();
    feedback_clear();
    run(routines::run_send_to_phone, {{"server_type", "custom"}, {"custom_server_url", custom.url("")}, {"topic", "t"}});
    settle();
    EXPECT_TRUE(logs.contains("Failed to send ntfy notification to " + custom.url("") + ": "));
    EXPECT_EQ(spoken(), std::vector<std::string>{"Failed to send the notification to the phone."});
    EXPECT_EQ(server.request_count(), 0u);
}

// ---- smart lookup ----

class LookupTest : public ActionsTest {
protected:
    // Stands in for both services, which are told apart by path: an address directly below the
    // root, a word below /api/v2/entries/en/. It is declared before the settings because they are
    // built from its address.
    FakeServer server;
    InstallationSettings install{home.root() / "installation.json",
                                 R"({"IPINFO_API_URL": ")" + server.url("") + R"(", "DICTIONARY_API_URL": ")" +
                                     server.url("") + R"(", "IPINFO_API_KEY": "0123456789abcd"})"};
    // The lookup is done by a worker; waiting here means that speech, notes, copies and variables
    // can be checked as soon as this returns.
    void lookup(const std::string& query, const std::string& handler = "speak") {
        run(routines::run_smart_lookup, {{"query", query}, {"output_handler", handler}});
        settle();
    }
};

TEST_F(LookupTest, IpAnswers) {
    server.on("GET", "/8.8.8.8", {.body = R"({"ip": "8.8.8.8", "hostname": "dns.google", "city": "Mountain View",
        "region": "California", "country": "US", "org": "AS15169 Google LLC", "loc": "37.4,-122.0",
        "timezone": "America/Los_Angeles"})"});
    // Null members are missing ones: their lines are left out.
    server.on("GET", "/", {.body = R"({"ip": "1.2.3.4", "hostname": null, "city": "X", "region": null, "country": "Y",
        "org": "", "loc": null, "timezone": "UTC"})"});
    lookup("8.8.8.8");
    lookup("MyIp", "notify");
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests().at(0).param("token"), "0123456789abcd");
    EXPECT_EQ(server.requests().at(1).target, "/?token=0123456789abcd");
    EXPECT_EQ(spoken(), std::vector<std::string>{
                            "IP Info for 8.8.8.8:. Hostname: dns.google. Location: Mountain View, California, US. "
                            "Organization: AS15169 Google LLC. Coordinates: 37.4,-122.0. Timezone: America/Los_Angeles"});
    // The location needs all of its parts: with the region null the whole line goes, although city
    // and country are there. Null and empty members drop their own lines, which leaves just the
    // timezone.
    EXPECT_EQ(desktop->notes, (std::vector<std::pair<std::string, std::string>>{
                                  {"IP Info: 1.2.3.4", "IP Info for 1.2.3.4:. Timezone: UTC"}}));
    EXPECT_FALSE(logs.contains("0123456789abcd"));
}

TEST_F(LookupTest, IpFailuresAreSpokenAndLeaveTheVariable) {
    struct Case {
        Reply reply;
        std::string said;
    } cases[] = {
        {{.status = 401}, "Authentication failed. The built-in API key may be invalid or expired."},
        {{.status = 403}, "Authentication failed. The built-in API key may be invalid or expired."},
        {{.status = 429}, "API rate limit exceeded. Please try again later."},
        {{.status = 503}, "An HTTP error occurred: 503"},
        {{.body = "<html>"}, "A network error occurred. Please check your internet connection."},
        {{.body = R"(["list"])"}, "An unexpected error occurred during the lookup."},
        {{.body = R"({"ip": "1.1.1.1", "hostname": ["odd"]})"}, ""},  // values in their plain form: delivered
    };
    for (const auto& c : cases) {
        server.on("GET", "/1.1.1.1", c.reply);
        // Set anew for each row, so a failed lookup can be seen to leave the earlier result in
        // place.
        routines::set_variable("lookup_result", VariableValue::from_text("old"));
        feedback_clear();
        lookup("1.1.1.1", "variable");
        // An empty sentence in the table marks the row that succeeds: a list as hostname is no
        // error and is delivered in its JSON form.
        if (c.said.empty()) {
            EXPECT_EQ(var("lookup_result"), "IP Info for 1.1.1.1:. Hostname: [\"odd\"]");
            EXPECT_EQ(spoken(), std::vector<std::string>{"Lookup result saved to variable 'lookup_result'."});
        } else {
            EXPECT_EQ(var("lookup_result"), "old") << c.said;
            EXPECT_EQ(spoken(), std::vector<std::string>{c.said});
        }
    }
    // These answers carry an error member. Its message becomes the reason told to the user; when
    // that is null, the reason names the host and port that answered.
    server.on("GET", "/1.1.1.1", {.body = R"({"error": {"message": "Wrong ip"}})"});
    server.on("GET", "/2.2.2.2", {.body = R"({"ip": null, "error": {"message": null}})"});
    feedback_clear();
    lookup("1.1.1.1");
    lookup("2.2.2.2", "notify");
    EXPECT_EQ(spoken(), std::vector<std::string>{"Could not get info for IP. Reason: Wrong ip"});
    EXPECT_EQ(desktop->notes.at(0).first, "IP Lookup Failed");
    EXPECT_EQ(desktop->notes.at(0).second, "Could not get info for IP. Reason: Unknown error from 127.0.0.1:" +
                                               std::to_string(server.port()));

    server.stop();
    feedback_clear();
    lookup("3.3.3.3");
    // With nothing listening, the user hears the same sentence as for an answer that is not JSON.
    EXPECT_EQ(spoken(), std::vector<std::string>{"A network error occurred. Please check your internet connection."});
    EXPECT_TRUE(logs.contains("Network error during Smart Lookup: "));
}

TEST_F(LookupTest, WordAnswers) {
    server.on("GET", "/api/v2/entries/en/serene", {.body = R"([{"phonetic": "/səˈriːn/", "meanings": [
        {"definitions": [{"definition": "Calm and peaceful."}, {"definition": "second"}],
         "synonyms": ["calm", "peaceful", "tranquil", "placid", "still"]}]}])"});
    server.on("GET", "/api/v2/entries/en/bare", {.body = R"([{"meanings": [{"definitions": [{"definition": "Naked."}]}]}])"});
    server.on("GET", "/api/v2/entries/en/odd", {.body = R"([{"meanings": []}])"});
    // A service's null is no value: the definition is still told.
    server.on("GET", "/api/v2/entries/en/null", {.body = R"([{"phonetic": null, "meanings": [
        {"definitions": [{"definition": "No value."}], "synonyms": [null, "nil", null, "none", "void", "zero"]}]}])"});
    server.on("GET", "/api/v2/entries/en/nulls", {.body = R"([{"phonetic": null, "meanings": [
        {"definitions": [{"definition": "Several."}], "synonyms": null}]}])"});
    // The spaces around the word come from the clipboard, so they can be trimmed only after the
    // placeholder is filled.
    set_clipboard("  serene ");
    lookup("null");
    lookup("nulls");
    lookup("{{clipboard}}");
    lookup("bare", "copy");
    lookup("zzzz", "notify");
    lookup("a/b?c");
    lookup("odd");
    lookup("1.2.3");
    // The first definition is used and at most three synonyms, counted after nulls are dropped:
    // null, "nil", null, "none", "void", "zero" gives nil, none, void. A missing phonetic leaves
    // its place empty, hence ". .", and a definition that ends in a full stop gets a second one.
    EXPECT_EQ(spoken(), (std::vector<std::string>{
                            "null. . Definition: No value.. Synonyms: nil, none, void.",
                            "nulls. . Definition: Several..",
                            "serene. /səˈriːn/. Definition: Calm and peaceful.. Synonyms: calm, peaceful, tranquil.",
                            "Lookup result copied to clipboard.",
                            "Could not find a definition for a/b?c.",
                            "An unexpected error occurred during the lookup.",
                            "Could not find a definition for 1.2.3.",
                        }));
    EXPECT_EQ(desktop->copies, std::vector<std::string>{"bare. . Definition: Naked.."});
    EXPECT_EQ(desktop->notes, (std::vector<std::pair<std::string, std::string>>{
                                  {"Word Lookup Failed", "Could not find a definition for zzzz."}}));
    auto paths = server.requests();
    // The index follows the order of the lookups above, so a new one has to go at the end. The
    // slash and the question mark are encoded and stay part of the word.
    EXPECT_EQ(paths.at(5).target, "/api/v2/entries/en/a%2Fb%3Fc");
    // Three groups of digits are not the shape of an IP address, so the query goes to the
    // dictionary.
    EXPECT_EQ(paths.at(7).path, "/api/v2/entries/en/1.2.3");
    EXPECT_TRUE(logs.contains("An unexpected error occurred during Smart Lookup for 'odd': "));
}

TEST_F(LookupTest, AHostileDefinitionIsSpokenAndKeptPlainAndNeverExpanded) {
    // The variable has to exist: if the placeholder in the definition were expanded, this value
    // would appear in the text.
    routines::set_variable("secret", VariableValue::from_text("hunter2"));
    server.on("GET", "/api/v2/entries/en/evil", {.body = R"([{"phonetic": "<i>\u202eevil</i>", "meanings": [
        {"definitions": [{"definition": "Bad<b>ly</b>\u001b[31m\u0007\u0000 {{variable:secret}} done"}]}]}])"});
    lookup("evil");
    lookup("evil", "variable");
    // Tags, the terminal colour sequence and the control characters are gone, while the
    // placeholder stays as plain characters.
    const std::string plain = "evil. evil. Definition: Badly {{variable:secret}} done.";
    EXPECT_EQ(spoken(), (std::vector<std::string>{plain, "Lookup result saved to variable 'lookup_result'."}));
    EXPECT_EQ(var("lookup_result"), plain);
    feedback_clear();
    // Speaking the saved result fills the outer placeholder once. The text that comes in is not
    // scanned again, so the inner placeholder is read out as it stands.
    run(routines::run_tts, {{"text", "{{variable:lookup_result}}"}});
    EXPECT_EQ(spoken(), std::vector<std::string>{plain});
}

TEST_F(LookupTest, EmptyQueryAndAbsentClipboard) {
    // The query has characters but is empty once expanded and trimmed, and it is turned away
    // before a request is made.
    lookup("  {{variable:none}} ");
    EXPECT_EQ(spoken(), std::vector<std::string>{"No text provided to look up."});
    EXPECT_TRUE(logs.contains("Action 'Smart Lookup' called with no query."));
    EXPECT_EQ(server.request_count(), 0u);

    server.on("GET", "/api/v2/entries/en/bare", {.body = R"([{"meanings": [{"definitions": [{"definition": "N."}]}]}])"});
    // This desktop refuses the clipboard. Neither a refused copy nor an output handler with an
    // unknown name may be reported as a success, and nothing at all is spoken for them.
    install_desktop(true, false, "");
    feedback_clear();
    lookup("bare", "copy");
    lookup("bare", "elsewhere");
    EXPECT_TRUE(spoken().empty());
}

TEST(IpAddressShape, Table) {
    // The test is about shape alone: four groups of one to three digits, with no check that a
    // group is at most 255. Surrounding spaces are not accepted, so the caller has to trim first.
    for (const auto* yes : {"192.168.1.1", "999.999.999.999", "001.2.3.4"}) EXPECT_TRUE(routines::_is_ip_address(yes)) << yes;
    for (const auto* no : {"1.2.3", "::1", "1.2.3.4.5", "1.2.3.4 ", "a.b.c.d", "1234.1.1.1"})
        EXPECT_FALSE(routines::_is_ip_address(no)) << no;
}

// ---- the executor with the real runners ----

TEST_F(ActionsTest, ExecutorRunsTheRealRunnersInOrder) {
    std::vector<std::string> records;
    std::mutex m;
    // The listener uses the two locals above by reference, so it has to be removed before they go
    // out of scope.
    int id = routines::add_activity_listener([&](const routines::ActivityLogEntry& e) {
        std::lock_guard l(m);
        records.push_back(e.type + " | " + e.message);
    });
    routines::set_event_log_level(spdlog::level::debug);
    // Each step tests the next: 41 becomes 42 only if the increment runs after the set, and the
    // speech comes last and reads the result. Between them, an unknown action and a topic that is
    // a number show that neither ends the run.
    auto r = routine("Counter", RoutineRecord::array(),
                     {item("set_variable", {{"variable_name", "n"}, {"variable_value", "41"}}),
                      item("no_such_action"), item("modify_variable", {{"variable_name", "n"}, {"operation", "increment"}}),
                      item("send_to_phone", {{"topic", 5}}), item("tts", {{"text", "n is {{variable:n}}"}})});
    routines::run_all_actions(r);
    routines::remove_activity_listener(id);
    routines::set_event_log_level(spdlog::level::info);
    EXPECT_EQ(spoken(), std::vector<std::string>{"n is 42"});
    // The unknown action leaves no entry in the activity log. The failing one leaves two, its
    // start and its error, and the speech action still follows.
    EXPECT_EQ(records, (std::vector<std::string>{
                           "Routine Start | Routine 'Counter' triggered.",
                           "Action | Executing action: Set Variable",
                           "Action | Executing action: Modify Variable",
                           "Action | Executing action: Send To Phone",
                           "Error | Error in action 'Send To Phone': topic is not text",
                           "Action | Executing action: Tts",
                       }));
}

}  // namespace
