// Key names, the command splitter, the power-profile and stream reports as the clients print
// them, ending processes, and windows and synthetic typing on a display of the test's own.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include "platform/foreground_window.h"
#include "platform/idle_time.h"
#include "platform/input.h"
#include "platform/key_names.h"
#include "platform/power_profiles.h"
#include "platform/process_control.h"
#include "platform/programs.h"
#include "platform/volume.h"
#include "platform/windows.h"
#include "own_display.h"

// Handed to posix_spawnp below, so the children get the environment of the test.
extern char** environ;

using namespace std::chrono;
using namespace orvane::platform;

namespace {

// Names match without regard to case, but a single character keeps its own: "a" and "A" give
// different symbols. The text at the end is split after \xa9 because a hex escape takes in every
// hex digit that follows, and the c would become part of it.
TEST(KeyNames, VocabularyAndText) {
    struct Case {
        const char* name;
        std::optional<KeySymbol> key;
    } cases[] = {
        {"ctrl", XK_Control_L}, {"CTRL", XK_Control_L}, {"altright", XK_Alt_R}, {"win", XK_Super_L},
        {"super", XK_Super_L},  {"enter", XK_Return},   {"return", XK_Return},  {"esc", XK_Escape},
        {"pgdn", XK_Next},      {"PageUp", XK_Prior},   {"del", XK_Delete},     {"prtsc", XK_Print},
        {"num7", XK_KP_7},      {"divide", XK_KP_Divide}, {"f1", XK_F1},        {"F24", XK_F24},
        {"a", 'a'},             {"A", 'A'},              {" ", ' '},             {"~", '~'},
        {"\n", XK_Return},      {"\t", XK_Tab},          {"\b", XK_BackSpace},
        // Outside the vocabulary: no key, no failure.
        {"ctlr", std::nullopt}, {"f25", std::nullopt},   {"\r", std::nullopt},   {"\xc3\xa9", std::nullopt},
        {"\x7f", std::nullopt}, {"", std::nullopt},      {"num10", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.key, keysym_for_name(c.name)) << c.name;

    // A CR LF line end types one Enter; accented letters are left out.
    EXPECT_EQ((std::vector<KeySymbol>{'O', 'k', XK_Return, 'c', XK_Tab, '!'}),
              keysyms_for_text("Ok\r\n\xc3\xa9" "c\t!"));
}

TEST(CommandSplit, PosixQuotingWithoutAShell) {
    // Inside double quotes a backslash escapes only the quote and itself, so \n stays two
    // characters; inside single quotes it escapes nothing. Outside quotes it takes the next
    // character literally, which is why the Windows path loses its separators. Adjacent pieces
    // join into one argument, and '' yields an empty one. Variables, # and * pass through
    // untouched.
    struct Case {
        const char* command;
        std::vector<std::string> args;
    } cases[] = {
        {"player  --loop\tsong.ogg\n", {"player", "--loop", "song.ogg"}},
        {"'/opt/My Tools/app' \"two words\" x", {"/opt/My Tools/app", "two words", "x"}},
        {R"("a \"quoted\" \\ and \n")", {R"(a "quoted" \ and \n)"}},
        {R"('single \keeps "all"')", {R"(single \keeps "all")"}},
        {R"(C:\Windows\notepad.exe)", {"C:Windowsnotepad.exe"}},
        {R"(a\ b)", {"a b"}},
        {"pre'fix'\"ed\" ''", {"prefixed", ""}},
        {"echo $HOME # not a comment *", {"echo", "$HOME", "#", "not", "a", "comment", "*"}},
        {"   ", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.args, split_command(c.command)) << c.command;
    // An open quote or a trailing backslash is an error, not a guess at what was meant. The last
    // string ends in a single backslash.
    for (const char* broken : {"player \"open", "player 'open", "player end\\"})
        EXPECT_THROW(split_command(broken), CommandSplitError) << broken;
}

TEST(PowerProfileReport, ProfilesInOrderWithTheActiveOne) {
    // As powerprofilesctl 0.12 (Debian 12) prints it, and as later versions do.
    const std::string debian12 =
        "  performance:\n    Driver:     platform_profile\n    Degraded:   no\n\n"
        "* balanced:\n    Driver:     platform_profile\n\n"
        "  power-saver:\n    Driver:     platform_profile\n";
    // Here a profile has several driver lines, which must not be taken for profiles of their own.
    const std::string later =
        "  performance:\n    CpuDriver:  amd_pstate\n    PlatformDriver:     platform_profile\n"
        "    Degraded:   no\n\n  balanced:\n    CpuDriver:  amd_pstate\n\n"
        "* power-saver:\n    CpuDriver:  amd_pstate\n";
    // Folds the active mark into the name, so one list comparison checks names, order and which
    // profile is active.
    auto names = [](const std::vector<PowerProfile>& profiles) {
        std::vector<std::string> n;
        for (const auto& p : profiles) n.push_back(p.active ? "*" + p.name : p.name);
        return n;
    };
    EXPECT_EQ((std::vector<std::string>{"performance", "*balanced", "power-saver"}), names(parse_power_profiles(debian12)));
    EXPECT_EQ((std::vector<std::string>{"performance", "balanced", "*power-saver"}), names(parse_power_profiles(later)));
    // Text without any profile lines gives an empty list and no exception.
    EXPECT_TRUE(parse_power_profiles("Failed to activate service 'net.hadess.PowerProfiles'\n").empty());
    EXPECT_TRUE(parse_power_profiles("").empty());
}

TEST(AudioStreamReport, StreamsWithTheirProcesses) {
    // Shortened from `pactl --format=json list sink-inputs` of PulseAudio 16 / PipeWire 0.3.
    const std::string report = R"([
      {"index":42,"driver":"protocol-native.c","owner_module":"10","client":"55","sink":0,
       "volume":{"front-left":{"value":65536,"value_percent":"100%","db":"0.00 dB"}},"mute":false,
       "properties":{"application.name":"Spotify","application.process.id":"4321",
                     "application.process.binary":"spotify","media.name":"Spotify"}},
      {"index":43,"properties":{"application.name":"System sounds"}},
      {"index":"44","properties":{"application.process.id":"x12","application.process.binary":"mpv"}},
      {"no_index":true}
    ])";
    const auto streams = parse_audio_streams(report);
    // Four entries but three streams: the one without an index is dropped.
    ASSERT_EQ(3u, streams.size());
    EXPECT_EQ(42, streams[0].index);
    EXPECT_EQ(std::optional<long>(4321), streams[0].pid);
    EXPECT_EQ("spotify", streams[0].binary);
    EXPECT_EQ(std::nullopt, streams[1].pid);
    // An index given as text, "44", is read as a number. The process id "x12" is not one, so the
    // stream stays in the list without a pid.
    EXPECT_EQ(44, streams[2].index);
    EXPECT_EQ(std::nullopt, streams[2].pid);
    // No streams is a normal answer. Text that is no JSON, or JSON that is no list, throws, so a
    // failed query cannot pass for silence.
    EXPECT_TRUE(parse_audio_streams("[]").empty());
    EXPECT_THROW(parse_audio_streams("Connection failure: Connection refused"), std::runtime_error);
    EXPECT_THROW(parse_audio_streams(R"({"index":1})"), std::runtime_error);
}

// ---- ending processes ----

pid_t spawn(std::vector<std::string> argv) {
    // The pointers lead into the strings of argv, which is taken by value and so outlives the
    // call. The list must end with a null pointer.
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns the error number itself, so 0 means the child was
    // started.
    EXPECT_EQ(0, posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ));
    return pid;
}

// Takes a fresh list at each call, so it can be used for polling; nullopt means the pid is not in
// the list now.
std::optional<RunningProcess> listed(ProcessControl& control, pid_t pid) {
    for (const auto& p : control.list())
        if (p.pid == pid) return p;
    return std::nullopt;
}

TEST(ProcessControl, AsksToEndFirstAndForcesOnlyWhatIgnoresIt) {
    auto control = make_proc_process_control();
    ASSERT_TRUE(control->available());
    const pid_t polite = spawn({"sleep", "30"});
    // Ignored signals stay ignored across exec: this one will not end when asked.
    const pid_t stubborn = spawn({"sh", "-c", "trap '' TERM; exec sleep 30"});
    std::optional<RunningProcess> a, b;
    // Just after the spawn the second child is still the shell. Waiting until its name reads sleep
    // means the trap is set and the exec is done, so a SIGTERM sent later is sure to be ignored.
    for (auto end = steady_clock::now() + seconds(5); steady_clock::now() < end; std::this_thread::sleep_for(20ms)) {
        a = listed(*control, polite);
        b = listed(*control, stubborn);
        if (a && b && b->name == "sleep") break;
    }
    // Both must be present before they are dereferenced; the loop may also have ended by running
    // out of time.
    ASSERT_TRUE(a && b);
    EXPECT_EQ("sleep", a->name);
    EXPECT_EQ("sleep", b->name);
    EXPECT_NE(std::string::npos, control->executable_path(polite).value_or("").find("sleep"));

    // A pid that now belongs to another process is left alone.
    RunningProcess reused = *a;
    // A process is identified by pid and start time together. Shifting the start by one stands for
    // a pid given to a new process, and the request must then report gone.
    reused.started += 1;
    EXPECT_EQ(EndRequest::gone, control->ask_to_end(reused, nullptr));
    // Signal 0 sends nothing and only checks that the pid exists.
    EXPECT_EQ(0, kill(polite, 0));

    EXPECT_EQ(EndRequest::sent, control->ask_to_end(*a, nullptr));
    EXPECT_EQ(EndRequest::sent, control->ask_to_end(*b, nullptr));
    // Waits up to 1500 ms and returns those it had to force. The polite child has ended by then
    // but is not yet reaped, so its pid still exists as a zombie; it must not count as a
    // straggler.
    const auto killed = control->end_stragglers({*a, *b}, 1500ms, {});
    ASSERT_EQ(1u, killed.size());
    EXPECT_EQ(stubborn, killed[0].pid);
    int status = 0;
    // Reaps the child and tells how it ended: SIGTERM for the polite one, SIGKILL for the other.
    ASSERT_EQ(polite, waitpid(polite, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(stubborn, waitpid(stubborn, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Now that the child is reaped its pid is free, so the request finds nobody.
    EXPECT_EQ(EndRequest::gone, control->ask_to_end(*a, nullptr));
}

TEST(ProgramLauncher, StartsWithoutAShellAndTellsAMissingProgram) {
    auto launcher = make_posix_launcher();
    // A missing program and an empty name are told apart from a successful start at once, in the
    // result of the call.
    EXPECT_EQ(StartResult::Outcome::not_found, launcher->start({"no-such-program-here", "x"}).outcome);
    EXPECT_EQ(StartResult::Outcome::not_found, launcher->start({""}).outcome);
    // The process id in the name keeps test runs at the same time apart.
    const auto marker = std::filesystem::temp_directory_path() / ("launched-" + std::to_string(getpid()));
    std::filesystem::remove(marker);
    // The argument is a file name, not a command line: nothing in it is run.
    EXPECT_EQ(StartResult::Outcome::started, launcher->start({"touch", marker.string() + "; false"}).outcome);
    // The file must carry the whole argument as its name. Had a shell split it, touch would have
    // made a file without the "; false" part.
    const auto odd = std::filesystem::path(marker.string() + "; false");
    // start returns without waiting for touch to finish, so the file is polled for, at most 5
    // seconds.
    for (auto end = steady_clock::now() + seconds(5); !std::filesystem::exists(odd) && steady_clock::now() < end;)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::exists(odd));
    std::filesystem::remove(odd);
}

// ---- windows and typing on a display of the test's own ----

class DesktopOnDisplayTest : public OwnDisplayTest {
protected:
    Window open_window(const char* title) {
        Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
        XStoreName(x, w, title);
        // Announces that the window takes a close request as a message. That is what collect sees
        // as a ClientMessage.
        Atom del = XInternAtom(x, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(x, w, &del, 1);
        // Without KeyPressMask the server would not deliver typed keys to this window.
        XSelectInput(x, w, KeyPressMask | ExposureMask);
        XMapRaised(x, w);
        XSync(x, False);
        return w;
    }
    // Waits for events of the kind on the window; what was typed, or the close request.
    std::string collect(Window w, duration<double> bound, size_t want) {
        // want counts characters. A close request adds the seven of "<close>", so a want of 1 is
        // enough to wait for it.
        std::string typed;
        for (auto end = steady_clock::now() + bound; steady_clock::now() < end && typed.size() < want;) {
            // XNextEvent blocks on an empty queue, so XPending is asked first; otherwise the time
            // bound would not hold.
            while (XPending(x)) {
                XEvent e;
                XNextEvent(x, &e);
                if (e.type == KeyPress && e.xkey.window == w) {
                    char buf[8];
                    KeySym sym;
                    // Applies the modifier state of the event, so Shift with a gives A. A modifier
                    // key by itself yields no characters, and n is 0.
                    int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
                    typed.append(buf, static_cast<size_t>(n));
                } else if (e.type == ClientMessage && e.xclient.window == w) {
                    typed += "<close>";
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return typed;
    }
};

TEST_F(DesktopOnDisplayTest, FindsTypesIntoAndAsksToCloseAWindow) {
    auto windows = make_x11_window_control(display.name());
    auto input = make_xtest_input(display.name());
    ASSERT_TRUE(windows->available());
    ASSERT_TRUE(input->available());
    const Window w = open_window("Scratch pad");
    const auto listed = windows->windows();
    ASSERT_NE(listed.end(), std::find(listed.begin(), listed.end(), w));
    EXPECT_EQ("Scratch pad", windows->title(w));

    // Synthetic keys go to the window with the focus, so it has to be activated before typing.
    windows->activate(w);
    XSync(x, False);
    // Shifted characters need the layout's Shift; an Enter is a line break.
    const std::string text = "Hello, World! (a_b) ~42\n";
    // Off here, because a pointer that happens to be in a corner would stop the typing.
    input->set_fail_safe(false);
    input->type(keysyms_for_text(text), 1ms, {});
    // Enter arrives as \r where the text had \n. Both strings have 24 characters, so text.size()
    // is the right number to wait for.
    EXPECT_EQ("Hello, World! (a_b) ~42\r", collect(w, seconds(5), text.size()));

    windows->close(w);
    EXPECT_EQ("<close>", collect(w, seconds(5), 1));

    // A window that has gone gives a failure, not the end of the program.
    XDestroyWindow(x, w);
    // The window must be gone on the server before the calls below use its id from another
    // connection.
    XSync(x, False);
    // By default Xlib ends the process on an error such as a bad window id, so an exception shows
    // that the error was caught and turned into one.
    EXPECT_THROW(windows->title(w), std::runtime_error);
    EXPECT_THROW(windows->minimize(w), std::runtime_error);
}

TEST_F(DesktopOnDisplayTest, FailSafeStopsInputWhileThePointerIsInACorner) {
    auto input = make_xtest_input(display.name());
    ASSERT_TRUE(input->available());
    // Without a source window the pointer moves to a fixed place on the root window, here its top
    // left corner.
    XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 0, 0);
    XSync(x, False);
    input->set_fail_safe(true);
    EXPECT_THROW(input->press_combination({'a'}), FailSafeError);
    input->set_fail_safe(false);
    // The pointer has not moved; only the switch makes the difference.
    EXPECT_NO_THROW(input->press_combination({'a'}));
}

TEST_F(DesktopOnDisplayTest, TheFacilitiesOfADisplayShareOneConnection) {
    // Counts the open descriptors whose link begins with "socket:". The error code overload gives
    // an empty path for a descriptor that cannot be read, instead of throwing.
    const auto sockets = [] {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            n += std::filesystem::read_symlink(fd.path(), ec).string().starts_with("socket:");
        }
        return n;
    };
    // Includes the fixture's own connection, so only sockets opened by the facilities change the
    // count.
    const int before = sockets();
    {
        auto idle = make_x11_idle_clock(display.name());
        auto probe = make_x11_window_probe(display.name());
        auto windows = make_x11_window_control(display.name());
        auto input = make_xtest_input(display.name());
        ASSERT_TRUE(idle->available() && probe->available() && windows->available() && input->available());
        // One more socket for four facilities, not four.
        EXPECT_EQ(before + 1, sockets());
        const Window w = open_window("Shared");
        // The shared connection has to work for the facilities as well as exist.
        EXPECT_EQ("Shared", windows->title(w));
        EXPECT_TRUE(idle->idle_seconds().has_value());
    }
    // The facilities have left their scope, so the count must be back where it began.
    EXPECT_EQ(before, sockets()) << "the connection outlived its last facility";
}

}  // namespace
