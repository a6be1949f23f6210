// The actions that reach other programs: window search and control, typing and keystrokes,
// starting and closing programs, power profiles and volume, against fake desktop facilities.
#include <X11/keysym.h>

#include "fake_system.h"
#include "routines/actions.h"
#include "routines/executor.h"
#include "routines/power_plans.h"
#include "routines_fixture.h"

using namespace orvane;
using namespace orvane::testing;
using platform::FakeWindow;
using routines::Params;
using routines::VariableValue;
using Journal = std::vector<std::string>;

namespace {

// Runs the actions against fakes that write each call into a journal. A test prepares the fakes,
// calls one runner and compares the journal, the log and the spoken feedback. Journals grow until
// their calls are cleared, so a test with several steps either clears them or expects the earlier
// entries as well.
class DesktopActionsTest : public RoutinesTest {
protected:
    void SetUp() override {
        RoutinesTest::SetUp();
        routines::Environment env;
        // The environment shares the fakes with the fixture, so what a test changes through fakes
        // afterwards is seen by the next action without setting the environment again.
        env.system = fakes.facilities();
        routines::set_environment(std::move(env));
    }
    // Calls the runner directly, not through the executor, so the messages the tests look for come
    // from the runner itself.
    static void run(void (*runner)(const Params&, const routines::ActionContext&), const Params& params) {
        runner(params, routines::ActionContext{"Test", {}});
    }
    // Stores the value as text, so a numeric parameter filled from a variable has to be read back
    // from text.
    void set_var(const std::string& name, const std::string& value) {
        routines::set_variable(name, VariableValue::from_text(value));
    }
    // Three windows: an editor, a hidden helper and a terminal, in the desktop's order.
    void three_windows() {
        // The last number is the process id that ties a window to its entry below: window 101
        // belongs to process 11, and so on.
        fakes.window_control->list = {
            {101, "Notes - Text Editor", 11},
            {102, "", 12},
            {103, "bash - Terminal", 13},
        };
        fakes.process_control->entries = {
            {{11, "editor", 1}, "/usr/bin/editor"},
            {{12, "mynotepad.exe", 1}, "/opt/tools/mynotepad.exe"},
            {{13, "terminal", 1}, std::nullopt},  // refuses to be read
        };
    }

    platform::FakeSystem fakes;
};

// ---- window search ----

TEST_F(DesktopActionsTest, WindowSearchTakesTheFirstWindowThatPassesEitherTest) {
    // A fragment of the title, in any case, or a fragment of the program's path is enough. With
    // terminal and editor, window 103 passes by title and 101 by path; 101 wins because it comes
    // first on the desktop, not because of the kind of match. An empty fragment counts as absent
    // and does not match every window.
    three_windows();
    struct Case {
        std::optional<std::string> title, program;
        std::optional<platform::WindowId> found;
    };
    const std::vector<Case> cases{
        {"NOTES", std::nullopt, 101},                 // title in any case
        {"", "notepad.exe", 102},                     // a fragment of the path: mynotepad.exe
        {std::nullopt, "/opt/tools", 102},            // a folder matches what lies below it
        {"terminal", "editor", 101},                  // the earliest window passing either test
        {"bash", std::nullopt, 103},                  // found by title though its program cannot be read
        {std::nullopt, "terminal", std::nullopt},     // never by a program path it refuses
        {"", "", std::nullopt},                       // no criteria, no search
        {std::nullopt, std::nullopt, std::nullopt},
        {"Calculator", "calc", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.found, routines::find_window_by_criteria(c.title, c.program))
            << (c.title ? *c.title : "None") << " / " << (c.program ? *c.program : "None");

    // Without a window facility the search finds nothing even though a window with that title is
    // still in the list.
    fakes.window_control->present = false;
    EXPECT_EQ(std::nullopt, routines::find_window_by_criteria("Notes", std::nullopt));
}

// ---- window control ----

TEST_F(DesktopActionsTest, ControlWindowCarriesOutEachOperationOnTheFoundWindow) {
    three_windows();
    struct Case {
        Params params;
        Journal calls;
        std::string log;
    };
    // Percentages become a value from 0 to 255, cut down: 50 percent is 127.5 and gives 127, 10
    // percent is 25.5 and gives 25. Numbers may arrive as text, as a filled variable or with a
    // fraction, where 240.9 becomes 240. A missing state means off and a missing percentage means
    // fully opaque.
    const std::vector<Case> cases{
        {{{"operation", "minimize"}}, {"minimize 101"}, "Action: Minimized window HWND 101"},
        {{{"operation", "close"}}, {"close 101"}, "Action: Sent close message to window HWND 101"},
        // Only x and y: the size stays; none of the four: the corner of the screen.
        {{{"operation", "move_resize"}, {"x", "5"}, {"y", 7}}, {"move 101 5,7 300x200"},
         "to (5,7) 300x200"},
        {{{"operation", "move_resize"}}, {"move 101 0,0 300x200"}, "to (0,0) 300x200"},
        {{{"operation", "move_resize"}, {"w", "{{variable:width}}"}, {"h", 240.9}}, {"move 101 0,0 640x240"},
         "to (0,0) 640x240"},
        {{{"operation", "set_always_on_top"}}, {"not-above 101"}, "'Always on Top' for HWND 101 to False"},
        {{{"operation", "set_always_on_top"}, {"state", true}}, {"above 101"}, "to True"},
        {{{"operation", "set_transparency"}, {"percent", 50}}, {"opacity 127 101"}, "to 50%"},
        {{{"operation", "set_transparency"}, {"percent", "10"}}, {"opacity 25 101"}, "to 10%"},
        {{{"operation", "set_transparency"}}, {"opacity 255 101"}, "to 100%"},
        // A number that does not read moves nothing.
        {{{"operation", "move_resize"}, {"w", "abc"}}, {}, "Failed during 'Control Window' action: "},
    };
    set_var("width", "640");
    // Taken by copy, because the title is added to the parameters below.
    for (auto c : cases) {
        fakes.window_control->calls.clear();
        logs.clear();
        // The same target for each row, in lower case, which leads to window 101.
        c.params["title_text"] = "notes";
        run(routines::run_control_window, c.params);
        EXPECT_EQ(c.calls, fakes.window_control->journal()) << c.params.dump();
        EXPECT_TRUE(logs.contains(c.log)) << c.params.dump();
    }
}

TEST_F(DesktopActionsTest, ControlWindowWithoutATargetOrAKnownOperationDoesNothing) {
    three_windows();
    struct Case {
        Params params;
        std::string log;  // empty: nothing at all is logged
    };
    // A variable that is not set fills in as empty and so counts as no criteria. Operation names
    // are compared exactly: Minimize with a capital is unknown and passes in silence. The active
    // window is no target here because nothing has the focus.
    const std::vector<Case> cases{
        {{{"operation", "minimize"}}, "Control Window action called with specific target but no criteria."},
        {{{"operation", "minimize"}, {"title_text", "{{variable:missing}}"}},
         "Control Window action called with specific target but no criteria."},
        {{{"operation", "minimize"}, {"title_text", "Spreadsheet"}},
         "Control Window: Could not find a specific window matching 'Spreadsheet' or ''."},
        {{{"operation", "minimize"}, {"target_type", "active_window"}},
         "Control Window: No target window found or no operation specified."},
        {{{"title_text", "notes"}}, "Control Window: No target window found or no operation specified."},
        {{{"operation", "Minimize"}, {"title_text", "notes"}}, ""},
    };
    for (const auto& c : cases) {
        logs.clear();
        run(routines::run_control_window, c.params);
        // The journal is not cleared between rows, so it has to stay empty from the first row to
        // the last.
        EXPECT_TRUE(fakes.window_control->journal().empty()) << c.params.dump();
        if (c.log.empty())
            EXPECT_FALSE(logs.contains("routines")) << c.params.dump();
        else
            EXPECT_TRUE(logs.contains(c.log)) << c.params.dump();
    }
    EXPECT_TRUE(spoken().empty());
}

TEST_F(DesktopActionsTest, ControlWindowTargetsTheFocusedWindow) {
    three_windows();
    // Window 103 is the last in the list, so reaching it shows that the focus decides and not the
    // order.
    fakes.window_control->focused = 103;
    run(routines::run_control_window, {{"target_type", "active_window"}, {"operation", "maximize"}});
    EXPECT_EQ(Journal{"maximize 103"}, fakes.window_control->journal());
    EXPECT_TRUE(logs.contains("Control Window: Targeting the currently active window (HWND 103)."));
}

// ---- keyboard ----

TEST_F(DesktopActionsTest, TypeTextClicksThenTypesWithTheFailSafeOffOnlyMeanwhile) {
    // The line break in the value is a carriage return with a line feed; it must be typed as one
    // Return, not two.
    set_var("who", "Ana\u00e9\r\n!");
    run(routines::run_type_text, {{"text", "Hi {{variable:who}}\tok"}});
    // The codes in angle brackets are X11 key symbols: ff0d is Return and ff09 is Tab. The click
    // comes before the typing, and both lie between switching the fail-safe off and on again.
    EXPECT_EQ((Journal{"fail-safe off", "click", "type Hi Ana<ff0d>!<ff09>ok", "fail-safe on"}),
              fakes.input->journal());
    // The log quotes the text as the routine has it, with the placeholder still in it, so the
    // variable's value does not reach the log. The tab is written as an escape.
    EXPECT_TRUE(logs.contains("Action: Typed out text starting with 'Hi {{variable:who}}\\x09ok...'"));

    // A failure midway: logged, and the fail-safe is on again.
    fakes.input->calls.clear();
    // Makes the fake fail at its next input. The journal then holds neither a click nor typed
    // text, yet the fail-safe is switched on again, which proves the restoring also runs on the
    // way out of an error.
    fakes.input->failure = "the display went away";
    run(routines::run_type_text, {{"text", "abc"}});
    EXPECT_EQ((Journal{"fail-safe off", "fail-safe on"}), fakes.input->journal());
    EXPECT_TRUE(logs.contains("Failed during 'Type Text' action: the display went away"));
    EXPECT_TRUE(fakes.input->fail_safe);

    // No text: no click.
    fakes.input->calls.clear();
    // The empty text is caught before the fail-safe is touched, hence an entirely empty journal.
    run(routines::run_type_text, {{"text", ""}});
    EXPECT_TRUE(fakes.input->journal().empty());
    EXPECT_TRUE(logs.contains("Action 'Type Text' called with no text specified."));
    EXPECT_TRUE(spoken().empty());
}

TEST_F(DesktopActionsTest, SendKeysBringsTheWindowForwardAndGivesTheFocusBack) {
    three_windows();
    fakes.window_control->focused = 103;
    run(routines::run_send_keys_to_window, {{"title_text", "notes"}, {"keys", {"ctlr", "shift", "s"}}});
    // The window is restored before it is activated, and the focus goes back to 103 once the keys
    // are sent. The order in the journal is part of the check.
    EXPECT_EQ((Journal{"restore 101", "activate 101", "activate 103"}), fakes.window_control->journal());
    // The unknown name is passed over without a failure.
    EXPECT_EQ((Journal{"fail-safe off", "keys <ffe1>s", "fail-safe on"}), fakes.input->journal());
    // The log lists the keys as the routine gives them, including the misspelt one that is not
    // pressed; ffe1 in the journal above is the left Shift key.
    EXPECT_TRUE(logs.contains(
        "Action: Bringing window to front and sending keystrokes ['ctlr', 'shift', 's'] to HWND 101"));

    // Already in front: no restore, no focus given back.
    fakes.window_control->focused = 101;
    fakes.window_control->calls.clear();
    fakes.input->calls.clear();
    run(routines::run_send_keys_to_window, {{"process_name", "editor"}, {"keys", {"alt", "F4"}}});
    // The target already has the focus, so the window facility is only asked and never told to do
    // anything. In the keys below, ffe9 is the left Alt key and ffc1 is F4.
    EXPECT_TRUE(fakes.window_control->journal().empty());
    EXPECT_EQ((Journal{"fail-safe off", "keys <ffe9><ffc1>", "fail-safe on"}), fakes.input->journal());
    EXPECT_TRUE(logs.contains("Action: Target window is already active. Sending keystrokes ['alt', 'F4'] directly."));
}

TEST_F(DesktopActionsTest, SendKeysFailuresAreLoggedAndOnlyTheFailSafeIsSpoken) {
    three_windows();
    // The window that had the focus closed meanwhile: the keys went, a warning.
    fakes.window_control->focused = 103;
    // Index 2 is window 103, which has the focus at the start. Activating the target works and the
    // keys are sent; only handing the focus back fails.
    fakes.window_control->list[2].refuses_focus = true;
    run(routines::run_send_keys_to_window, {{"title_text", "notes"}, {"keys", {"a"}}});
    EXPECT_TRUE(logs.contains("Could not restore focus to original window. It might have closed. Error: "));
    EXPECT_TRUE(spoken().empty());

    // The target refuses the focus: nothing is pressed.
    fakes.input->calls.clear();
    // The focus must be elsewhere, so that the action has to activate window 103, which still
    // refuses. The failure comes before the keyboard is used, so not even the fail-safe is
    // switched.
    fakes.window_control->focused = 101;
    run(routines::run_send_keys_to_window, {{"title_text", "bash"}, {"keys", {"a"}}});
    EXPECT_TRUE(fakes.input->journal().empty());
    EXPECT_TRUE(logs.contains("Failed to send keystrokes to window: the window has closed"));

    // The pointer in a corner while another run switched the fail-safe on.
    fakes.input->pointer_in_corner = true;
    fakes.input->calls.clear();
    fakes.input->set_fail_safe(true);
    fakes.input->failure.reset();
    // Ignores the request to switch the fail-safe off, so it stays on while the pointer is in the
    // corner and the key press is stopped.
    struct CornerInput : platform::FakeInput {
        void set_fail_safe(bool) override {}  // another run holds it on
    };
    auto stuck = std::make_shared<CornerInput>();
    stuck->pointer_in_corner = true;
    routines::Environment env;
    // Starts from the usual fakes and replaces only the input, so the windows and their focus
    // carry over from the steps above.
    env.system = fakes.facilities();
    env.system.input = stuck;
    routines::set_environment(std::move(env));
    run(routines::run_send_keys_to_window, {{"title_text", "notes"}, {"keys", {"a"}}});
    const std::string safety =
        "Send Keystrokes was stopped because the mouse was moved to a screen corner (safety feature).";
    // The only message spoken in the whole test so far: the two earlier failures were logged but
    // not said aloud.
    EXPECT_EQ(std::vector<std::string>{safety}, spoken());
    EXPECT_TRUE(logs.contains(safety));

    // Nothing to look for, or no window: warnings that name an absent fragment as None.
    logs.clear();
    // An empty title is the same as none, so the action ends for lack of a target even though keys
    // are given.
    run(routines::run_send_keys_to_window, {{"title_text", ""}, {"keys", {"a"}}});
    EXPECT_TRUE(logs.contains("Send Keys to Window action called without target criteria or keys."));
    run(routines::run_send_keys_to_window, {{"process_name", "nothing"}, {"keys", {"a"}}});
    EXPECT_TRUE(logs.contains("Could not find a window matching title None or process 'nothing'."));
}

// ---- programs ----

TEST_F(DesktopActionsTest, FilledValuesNeverAddOrSplitArguments) {
    struct Case {
        std::string value;
        std::string command;
        std::vector<std::string> args;
    };
    // An empty value still keeps its place as an empty argument, so those after it do not move up.
    // Quotes written in the command itself are removed by the splitting, while quotes from a value
    // stay.
    const std::vector<Case> cases{
        {"two words", "player {{variable:v}}", {"player", "two words"}},
        {"a; rm -rf ~", "player {{variable:v}}", {"player", "a; rm -rf ~"}},
        {"x' 'y", "player '{{variable:v}}'", {"player", "x' 'y"}},
        {"\" --evil \"", "player \"{{variable:v}}\" end", {"player", "\" --evil \"", "end"}},
        {"$(reboot) `id` | cat > f", "player {{variable:v}}", {"player", "$(reboot) `id` | cat > f"}},
        {"", "player {{variable:v}} x", {"player", "", "x"}},
        {"--flag", "player -- {{variable:v}}", {"player", "--", "--flag"}},
    };
    for (const auto& c : cases) {
        set_var("v", c.value);
        EXPECT_EQ(c.args, routines::command_arguments(c.command)) << c.value;
    }
}

TEST_F(DesktopActionsTest, OpenAppStartsTheProgramOrHandsOnePathOrAddressToTheOpener) {
    // The fake finds only the programs named here; any other command takes the path of a program
    // that is missing.
    fakes.launcher->installed = {"player"};
    set_var("song", "my song.ogg");
    run(routines::run_open_app, {{"path", "player --loop {{variable:song}}"}});
    // The song's name has a space and still arrives as one argument. The log line below keeps the
    // placeholder instead of the value.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"player", "--loop", "my song.ogg"}}), fakes.launcher->started);
    EXPECT_TRUE(fakes.launcher->opened.empty());
    EXPECT_TRUE(logs.contains("Action: Executed processed command 'player --loop {{variable:song}}'"));

    // No such program, and the routine names one address or existing path: the opener gets it.
    const std::filesystem::path folder = home.root() / "My Documents";
    // The folder must really exist, since only an address or an existing path is handed to the
    // opener; a missing file is refused further down.
    std::filesystem::create_directories(folder);
    set_var("page", "https://example.org/a b");
    set_var("folder", folder.string());
    // Neither page nor folder is an installed program, so both fall through to the opener as one
    // piece, spaces included. The quotes around the folder belong to the command and are not
    // passed on.
    run(routines::run_open_app, {{"path", "{{variable:page}}"}});
    run(routines::run_open_app, {{"path", "'{{variable:folder}}'"}});
    EXPECT_EQ((std::vector<std::string>{"https://example.org/a b", folder.string()}), fakes.launcher->opened);
    EXPECT_TRUE(logs.contains("Action: Opened path '{{variable:page}}'"));
    EXPECT_TRUE(spoken().empty());

    // The opener fails too: one failure spoken, named by the last path piece.
    fakes.launcher->open_failure = "xdg-open ended with status 2";
    run(routines::run_open_app, {{"path", "https://example.org/app"}});
    EXPECT_TRUE(logs.contains("Failed to open app/command 'https://example.org/app': xdg-open ended with status 2"));
    // The name spoken is the part after the last slash, here app, while the log keeps the full
    // address and the opener's own reason.
    EXPECT_EQ(std::vector<std::string>{"Failed to open application: app"}, spoken());

    // A program with arguments, a bare name, a path that is not there: said by the program's
    // name as written, never opened.
    const std::vector<std::pair<std::string, std::string>> missing{
        {"/opt/tools/app --flag /etc/passwd", "app"},
        {"nosuchprogram", "nosuchprogram"},
        {"/opt/tools/missing.pdf", "missing.pdf"},
        {"'/opt/my tools/app' --to a/b", "app"},
        {"  helper  arg/x", "helper"},
        {"{{variable:song}} --loop /x/y", "{{variable:song}}"},
    };
    for (const auto& [command, name] : missing) {
        // Drops what the rows before have said, as the comparison below expects exactly one
        // message.
        feedback_clear();
        fakes.launcher->opened.clear();
        run(routines::run_open_app, {{"path", command}});
        EXPECT_TRUE(fakes.launcher->opened.empty()) << command;
        EXPECT_TRUE(logs.contains("Failed to execute command '" + command + "': no program of that name was found"))
            << command;
        EXPECT_EQ(std::vector<std::string>{"Failed to open application: " + name}, spoken()) << command;
    }

    // A quote left open: no start, no opener.
    feedback_clear();
    // The player started at the top of the test is still recorded; without clearing it, the check
    // for no start would fail.
    fakes.launcher->started.clear();
    run(routines::run_open_app, {{"path", "player \"unclosed"}});
    EXPECT_TRUE(fakes.launcher->started.empty());
    EXPECT_TRUE(fakes.launcher->opened.empty());
    EXPECT_TRUE(logs.contains("Failed to execute command 'player \"unclosed': "));
    // The command cannot be split, yet a name is still found for the message.
    EXPECT_EQ(std::vector<std::string>{"Failed to open application: player"}, spoken());

    // Nothing to open: nothing at all.
    logs.clear();
    run(routines::run_open_app, {{"path", ""}});
    EXPECT_TRUE(fakes.launcher->started.empty());
    // Unlike the other actions called without their text, an empty path does not even leave a
    // warning.
    EXPECT_FALSE(logs.contains("routines"));
}

// A hostile clipboard reaches every action of a routine as data: no placeholder inside it is
// expanded, it stays one argument and one address component, and a missing program is said.
TEST_F(DesktopActionsTest, AClipboardTextIsNeverExpandedAgain) {
    fakes.launcher->installed = {"relprog"};
    routines::Environment env;
    env.system = fakes.facilities();
    // Combines a placeholder, an option and a shell separator, so that a second expansion, a split
    // or a shell would each show in the results.
    const std::string clipboard = "x {{variable:secretvar}} --help; touch /some/dir/pwned";
    env.clipboard = {true, [&]() -> std::optional<std::string> { return clipboard; }};
    routines::set_environment(std::move(env));
    // Shared with the callback, which keeps its own reference to the list.
    auto urls = std::make_shared<std::vector<std::string>>();
    routines::set_desktop({.open_url = [urls](const std::string& u) { urls->push_back(u); }});
    // Must not turn up anywhere: expanding the clipboard text a second time would bring this value
    // into an argument, an address, the speech or the log.
    set_var("secretvar", "hunter2-secret");

    // Goes through the executor, unlike the other tests here, so the filling of values is checked
    // as it happens for a whole routine. The last action fails for want of its program, and its
    // message follows the spoken clipboard text.
    routines::run_all_actions(routine("Attack", RoutineRecord::array(),
                                      {item("open_app", {{"path", "relprog {{clipboard}}"}}),
                                       item("open_url", {{"url", "https://example.invalid/?q={{clipboard}}"}}),
                                       item("tts", {{"text", "{{clipboard}}"}}),
                                       item("open_app", {{"path", "relmissingprog {{clipboard}}"}})}));
    // The callbacks set above apply beyond this fixture's environment, so they are taken back
    // before the results are compared.
    routines::set_desktop({});

    // The fake records the attempt even for the program that is missing, with the clipboard text
    // as one argument in both cases.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"relprog", clipboard}, {"relmissingprog", clipboard}}),
              fakes.launcher->started);
    // Each sign that could shape the address is encoded: a space becomes %20, a brace %7B or %7D,
    // a colon %3A, a semicolon %3B and a slash %2F. The text cannot add a path or a parameter of
    // its own.
    EXPECT_EQ(std::vector<std::string>{"https://example.invalid/?q=x%20%7B%7Bvariable%3Asecretvar%7D%7D%20--help%3B%20"
                                       "touch%20%2Fsome%2Fdir%2Fpwned"},
              *urls);
    EXPECT_TRUE(fakes.launcher->opened.empty());
    EXPECT_EQ((std::vector<std::string>{clipboard, "Failed to open application: relmissingprog"}), spoken());
    for (const auto& line : logs.lines()) EXPECT_EQ(std::string::npos, line.find("hunter2")) << line;
}

TEST_F(DesktopActionsTest, CloseApplicationAsksEveryMatchToEndBeforeForcingAny) {
    using platform::EndRequest;
    // One entry for each outcome: 21 ends when asked, 22 gets the request but stays, 23 may not be
    // ended, 24 fails with an error, 25 merely has a similar name and 26 is gone before the
    // request arrives.
    fakes.process_control->entries = {
        {{21, "Player", 1}, "/usr/bin/Player"},
        {{22, "player", 1}, "/usr/bin/player", EndRequest::sent, true},  // ignores the request
        {{23, "player", 1}, "/usr/bin/player", EndRequest::refused},     // not ours to end
        {{24, "player", 1}, "/usr/bin/player", EndRequest::failed},
        {{25, "player-helper", 1}, "/usr/bin/player-helper"},
        {{26, "player", 1}, "/usr/bin/player", EndRequest::gone},
    };
    run(routines::run_close_application, {{"process_name", "PLAYER"}});
    // The kill comes after the last request, so the programs have their time to end together
    // instead of one after another. Only 22 is forced, since it accepted the request and is still
    // there; 25 is not touched because the name must match as a whole, though in any case.
    EXPECT_EQ((Journal{"term 21", "term 22", "term 23", "term 24", "term 26", "kill 22"}),
              fakes.process_control->journal());
    EXPECT_TRUE(logs.contains("Action: Found process 'player' with PID 23. Attempting to terminate."));
    EXPECT_TRUE(logs.contains("Error while trying to close process player: Input/output error"));
    // Counts 21 and 22, the ones the request reached. Refused, failed and vanished processes are
    // left out, and the spoken number is the same.
    EXPECT_TRUE(logs.contains("Successfully sent termination signal to 2 process(es) named 'player'."));
    EXPECT_TRUE(logs.contains("Process 'player' with PID 22 did not end within 5 seconds"));
    EXPECT_EQ(std::vector<std::string>{"2 player processes closed."}, spoken());

    // A name written for Windows, as the routine editor stores it, closes the same program.
    feedback_clear();
    fakes.process_control->entries = {{{31, "player", 1}, "/usr/bin/player"}};
    // The ending .exe is ignored for the match, but the spoken name keeps it, in lower case.
    run(routines::run_close_application, {{"process_name", "Player.exe"}});
    EXPECT_EQ(std::vector<std::string>{"1 player.exe processes closed."}, spoken());

    // Only the user's own programs on this desktop are asked to end, never the program itself;
    // the count is of those asked.
    using platform::Ownership;
    feedback_clear();
    fakes.process_control->calls.clear();
    // The same name in all five, so only the ownership can tell them apart. The last entry gives
    // none and is the one that may be ended.
    fakes.process_control->entries = {
        {{41, "orvane", 1}, "/opt/orvane", EndRequest::sent, false, Ownership::this_program},
        {{42, "orvane", 1}, "/opt/orvane", EndRequest::sent, false, Ownership::other_user},
        {{43, "orvane", 1}, "/opt/orvane", EndRequest::sent, false, Ownership::other_session},
        {{44, "orvane", 1}, "/opt/orvane", EndRequest::sent, false, Ownership::gone},
        {{45, "orvane", 1}, "/opt/orvane"},
    };
    run(routines::run_close_application, {{"process_name", "orvane"}});
    EXPECT_EQ((Journal{"term 45"}), fakes.process_control->journal());
    // Each process that is passed over gets its reason in the log, so a user can see why a program
    // of that name is still running.
    EXPECT_TRUE(logs.contains("Action: Process 'orvane' with PID 41 is left running: it is this program."));
    EXPECT_TRUE(logs.contains("PID 42 is left running: it is another user's."));
    EXPECT_TRUE(logs.contains("PID 43 is left running: it belongs to another desktop session."));
    EXPECT_EQ(std::vector<std::string>{"1 orvane processes closed."}, spoken());
    fakes.process_control->entries = {{{41, "orvane", 1}, "/opt/orvane", EndRequest::sent, false, Ownership::this_program}};
    feedback_clear();
    run(routines::run_close_application, {{"process_name", "orvane"}});
    // When all matches are passed over, the outcome is the same as for no match, and nothing is
    // announced as closed.
    EXPECT_TRUE(logs.contains("No running process found with the name 'orvane'."));
    EXPECT_TRUE(spoken().empty());

    feedback_clear();
    run(routines::run_close_application, {{"process_name", "play"}});
    EXPECT_TRUE(logs.contains("No running process found with the name 'play'."));
    EXPECT_TRUE(spoken().empty());
}

// ---- power profiles and volume ----

TEST_F(DesktopActionsTest, PowerPlansAreListedInOrderWithTheActiveOneMarked) {
    // The flag marks the active profile, and the order of this list is the order the plans must
    // keep.
    fakes.power_profiles->profiles = {{{"performance", false}, {"balanced", true}, {"power-saver", false}}};
    const auto plans = routines::get_power_plans();
    ASSERT_EQ(3u, plans.size());
    EXPECT_EQ("performance", plans[0].id);
    // The mark for the active plan is added to the name only. The id stays bare, because it is
    // what the routine hands back to activate the plan.
    EXPECT_EQ("balanced", plans[1].id);
    EXPECT_EQ("balanced *", plans[1].name);
    EXPECT_EQ("power-saver", plans[2].name);

    // Without a list the fake reports a failure, which is logged and turned into an empty result.
    // A missing facility gives the same empty result below, so callers handle both alike.
    fakes.power_profiles->profiles.reset();
    EXPECT_TRUE(routines::get_power_plans().empty());
    EXPECT_TRUE(logs.contains("Failed to get power plans: powerprofilesctl ended with status 1"));
    fakes.power_profiles->present = false;
    EXPECT_TRUE(routines::get_power_plans().empty());
}

TEST_F(DesktopActionsTest, SetPowerPlanActivatesOnlyAProfileName) {
    // The parameter called guid holds the profile's name. It is this value that is passed on and
    // logged, not the display name.
    run(routines::run_set_power_plan, {{"guid", "power-saver"}, {"name_for_display", "Power saver"}});
    EXPECT_EQ(Journal{"set power-saver"}, fakes.power_profiles->journal());
    EXPECT_TRUE(logs.contains("Action: Set active power plan to GUID power-saver"));

    run(routines::run_set_power_plan, Params::object());
    // A missing plan is only logged; nothing is spoken, in contrast to the failures further down.
    EXPECT_TRUE(logs.contains("Set Power Plan action called without a GUID."));
    EXPECT_TRUE(spoken().empty());

    // Read as an option by the client, it would report success for nothing done.
    run(routines::run_set_power_plan, {{"guid", "--help"}});
    // The journal still has only the first entry, so the option was refused before it reached the
    // facility.
    EXPECT_EQ(Journal{"set power-saver"}, fakes.power_profiles->journal());
    fakes.power_profiles->activate_failure = "powerprofilesctl ended with status 1";
    run(routines::run_set_power_plan, {{"guid", "turbo"}});
    EXPECT_TRUE(logs.contains("Failed to set power plan with GUID turbo: powerprofilesctl ended with status 1"));
    // One message for the refused option and one for the profile that could not be activated.
    EXPECT_EQ((std::vector<std::string>{"Failed to set power plan.", "Failed to set power plan."}), spoken());
}

TEST_F(DesktopActionsTest, VolumeLevelsAreWholeAndBounded) {
    struct Case {
        Params level;  // null: not given
        std::string set;  // empty: a failure the user hears
    };
    // Without a level the volume is 50. Values outside 0 to 100 are pulled to the nearest bound,
    // so 150 gives 100. A number with a fraction is cut, 33.9 to 33, but text must be a whole
    // number apart from spaces around it, so 12.5 in quotes fails.
    const std::vector<Case> cases{
        {nullptr, "master 50"}, {150, "master 100"}, {-5, "master 0"}, {33.9, "master 33"},
        {"70", "master 70"},    {" 12 ", "master 12"}, {"abc", ""},     {"12.5", ""},
    };
    for (const auto& c : cases) {
        fakes.volume->calls.clear();
        feedback_clear();
        Params params = {{"target_type", "Master"}};
        // A null level is left out of the parameters altogether, which is a different case from
        // passing null.
        if (!c.level.is_null()) params["level"] = c.level;
        run(routines::run_set_volume, params);
        if (c.set.empty()) {
            EXPECT_TRUE(fakes.volume->journal().empty()) << c.level.dump();
            // A level that cannot be read fails before the facility is called, hence the empty
            // journal together with a spoken message.
            EXPECT_EQ(std::vector<std::string>{"Failed to set volume."}, spoken()) << c.level.dump();
        } else {
            EXPECT_EQ(Journal{c.set}, fakes.volume->journal()) << c.level.dump();
            EXPECT_TRUE(spoken().empty()) << c.level.dump();
        }
    }
}

TEST_F(DesktopActionsTest, AppVolumeSetsEveryStreamOfThatProgramOnly) {
    fakes.processes->set_processes({{31, "spotify"}, {32, "Spotify"}, {33, "spotify-helper"}});
    // Each stream gives its own id, a process id and a name. The process decides and not the
    // stream's name: stream 3 calls itself spotify but belongs to process 33, spotify-helper, and
    // is left alone. Streams 4 and 5 have no process that can be looked up and are skipped too.
    fakes.volume->playing = {{1, 31, "spotify"}, {2, 32, "spotify"}, {3, 33, "spotify"},
                             {4, std::nullopt, "spotify"}, {5, 99, "spotify"}};  // no process; ended
    run(routines::run_set_volume, {{"target_type", "app"}, {"level", 40}, {"process_name", "SPOTIFY"}});
    EXPECT_EQ((Journal{"stream 1 40", "stream 2 40"}), fakes.volume->journal());
    // One line for each stream that was set, with the name in lower case however the routine or
    // the process writes it.
    EXPECT_EQ(2u, logs.count("Action: Set volume for 'spotify' to 40%."));
    // A name written for Windows reaches the same program.
    run(routines::run_set_volume, {{"target_type", "app"}, {"level", 50}, {"process_name", "Spotify.exe"}});
    // The journal was not cleared, so the two entries at 40 come first and the two at 50 follow.
    EXPECT_EQ((Journal{"stream 1 40", "stream 2 40", "stream 1 50", "stream 2 50"}), fakes.volume->journal());

    // A fragment is not enough to match a program here, and finding no stream is only logged.
    run(routines::run_set_volume, {{"target_type", "app"}, {"process_name", "spot"}});
    EXPECT_TRUE(logs.contains("Could not find an active audio session for process 'spot'."));
    run(routines::run_set_volume, {{"target_type", "app"}});
    EXPECT_TRUE(logs.contains("Control App Volume action called without a process name."));
    EXPECT_TRUE(spoken().empty());

    // A failure of the facility itself is spoken, unlike a missing name or a program without
    // sound.
    fakes.volume->failure = "pactl did not answer in time";
    run(routines::run_set_volume, {{"target_type", "app"}, {"process_name", "spotify"}});
    EXPECT_TRUE(logs.contains("Failed to set volume: pactl did not answer in time"));
    EXPECT_EQ(std::vector<std::string>{"Failed to set volume."}, spoken());
}

TEST_F(DesktopActionsTest, MissingFacilitiesAreReportedAndNothingIsDone) {
    fakes.window_control->present = false;
    fakes.input->present = false;
    fakes.process_control->present = false;
    fakes.volume->present = false;
    // The parameters are complete, so each action gets past its own checks on them and ends only
    // because its facility is absent.
    run(routines::run_control_window, {{"operation", "close"}, {"title_text", "x"}});
    run(routines::run_type_text, {{"text", "x"}});
    run(routines::run_send_keys_to_window, {{"title_text", "x"}, {"keys", {"a"}}});
    run(routines::run_close_application, {{"process_name", "x"}});
    run(routines::run_set_volume, {{"level", 10}});
    for (const char* what : {"the \"Control Window\" action cannot run", "the \"Type Text\" action cannot run",
                             "the \"Send Keystrokes to Window\" action cannot run",
                             "the \"Close Application\" action cannot run",
                             "Cannot set the volume: the audio facility is not available."})
        EXPECT_TRUE(logs.contains(what)) << what;
    EXPECT_TRUE(fakes.input->journal().empty());
    EXPECT_TRUE(fakes.volume->journal().empty());
    EXPECT_TRUE(fakes.process_control->journal().empty());
    // A missing facility is left to the log; a routine does not announce it each time it runs.
    EXPECT_TRUE(spoken().empty());
}

}  // namespace
