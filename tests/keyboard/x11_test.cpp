// Global hotkeys through the real X11 facility: needs an X server (Xvfb in the test run).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <wx/defs.h>

#include "fake_feedback.h"
#include "keyboard_support.h"
#include "platform/hotkeys.h"
#include "private_display.h"
#include "test_env.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace orvane::keypress::test {
namespace {

using namespace std::chrono_literals;
// Uses the wx modifier flags, which the backend takes, not the X masks used further down for raw
// grabs.
constexpr int CSW = wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_WIN;

// Gives each test an X server of its own and a connection for sending key events through XTest. If
// the server or the library is missing the tests are skipped, not failed.
class X11Hotkeys : public KeyboardTest {
protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        // A server of its own: other tests on the shared display grab and press keys too.
        display_ = std::make_unique<orvane::testing::PrivateDisplay>();
        // A skip leaves SetUp at once but TearDown still runs, so the members set further down may
        // still be null there.
        if (display_->name().empty()) GTEST_SKIP() << "no X server (Xvfb) could be started";
        display_name_ = display_->name();
        dpy_ = XOpenDisplay(display_name_.c_str());
        if (!dpy_) GTEST_SKIP() << "cannot open the X display " << display_name_;
        // Loaded at run time, so the test program links without libXtst.
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!xtst_) GTEST_SKIP() << "no XTest library";
        // dlsym gives an untyped pointer; FakeKey must match the C signature of XTestFakeKeyEvent,
        // as no compiler checks it here.
        fake_key_ = reinterpret_cast<FakeKey>(dlsym(xtst_, "XTestFakeKeyEvent"));
        ASSERT_NE(fake_key_, nullptr);
    }

    void TearDown() override {
        KeyboardTest::TearDown();
        // The order matters. The connection is closed while libXtst is still loaded, since X
        // extension libraries may hook into closing a display, and the server goes last because
        // the connection needs it.
        if (dpy_) XCloseDisplay(dpy_);
        if (xtst_) dlclose(xtst_);
        display_.reset();
    }

    // Events are sent by keycode, as a real key would be. XSync waits until the server has handled
    // the event, so successive calls take effect in order.
    void key(KeySym sym, bool down) {
        fake_key_(dpy_, XKeysymToKeycode(dpy_, sym), down ? True : False, 0);
        XSync(dpy_, False);
    }

    // Holds the modifiers down in the given order, taps the key, and releases them in reverse.
    // With no modifiers it is a plain tap, which is how Caps Lock is toggled.
    void press(std::vector<KeySym> mods, KeySym k) {
        for (KeySym m : mods) key(m, true);
        key(k, true);
        key(k, false);
        for (auto it = mods.rbegin(); it != mods.rend(); ++it) key(*it, false);
    }

    void press_ctrl_shift_super(KeySym k) { press({XK_Control_L, XK_Shift_L, XK_Super_L}, k); }

    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    std::unique_ptr<orvane::testing::PrivateDisplay> display_;
    std::string display_name_;
    Display* dpy_ = nullptr;
    void* xtst_ = nullptr;
    FakeKey fake_key_ = nullptr;
};

TEST_F(X11Hotkeys, GrabFiresAndReleases) {
    auto backend = platform::make_x11_hotkey_backend(display_name_);
    ASSERT_TRUE(backend->available());
    std::mutex m;
    std::vector<int> fired;
    // The callback may run on the backend's own thread, so the size is read under the lock that
    // guards the push.
    auto count = [&] {
        std::lock_guard lock(m);
        return fired.size();
    };
    backend->set_fire_callback([&](int id) {
        std::lock_guard lock(m);
        fired.push_back(id);
    });

    ASSERT_TRUE(backend->register_hotkey(7, CSW, 'H'));
    // Refused even within one backend while id 7 holds the combination.
    EXPECT_FALSE(backend->register_hotkey(8, CSW, 'H')) << "one combination, one id";
    press_ctrl_shift_super(XK_h);
    ASSERT_TRUE(pump([&] { return count() >= 1; }));

    // Caps Lock on does not hide the combination.
    press({}, XK_Caps_Lock);
    // An X grab matches the modifier state exactly, and Caps Lock adds a bit to it, so a grab of
    // the bare combination alone would miss this press.
    press_ctrl_shift_super(XK_h);
    ASSERT_TRUE(pump([&] { return count() >= 2; }));
    // A second tap switches Caps Lock off, so the presses below run with a plain state.
    press({}, XK_Caps_Lock);

    // Other combinations do not fire.
    press({XK_Control_L, XK_Shift_L}, XK_h);
    // That nothing fires can only be shown by waiting a while; pump returns early only on success.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(), 2u);

    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(backend->unregister_hotkey(7));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "the reader stops promptly";
    // The id is free after the first call, so the second has nothing to remove.
    EXPECT_FALSE(backend->unregister_hotkey(7));
    press_ctrl_shift_super(XK_h);
    std::this_thread::sleep_for(300ms);
    // Two entries from four presses: the plain one and the one under Caps Lock. The press without
    // Super and the one after unregistering added nothing.
    EXPECT_EQ(fired, (std::vector<int>{7, 7}));
}

TEST_F(X11Hotkeys, OnlyKeysOfTheKeyboardCanBeGrabbed) {
    auto backend = platform::make_x11_hotkey_backend(display_name_);
    EXPECT_TRUE(backend->can_grab(wxMOD_CONTROL | wxMOD_SHIFT, 'H'));
    EXPECT_TRUE(backend->can_grab(wxMOD_NONE, WXK_F5));
    // No key of this display's keyboard types these.
    for (int code : {static_cast<int>(WXK_F24), static_cast<int>(WXK_LBUTTON), 0x2603}) {
        // The two calls must agree: what can_grab rules out, register_hotkey refuses as well.
        EXPECT_FALSE(backend->can_grab(wxMOD_CONTROL, code)) << code;
        EXPECT_FALSE(backend->register_hotkey(1, wxMOD_CONTROL, code)) << code;
    }
}

TEST_F(X11Hotkeys, CombinationHeldByAnotherClientIsRefused) {
    // A second connection counts as another client to the server, though it lives in the same
    // process.
    Display* other = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(other, nullptr);
    // The same key and modifiers as the default global D binding. X lets one client hold a given
    // key and modifier grab and answers a second with an access error.
    XGrabKey(other, XKeysymToKeycode(other, XK_d), ControlMask | ShiftMask | Mod4Mask, DefaultRootWindow(other), True,
             GrabModeAsync, GrabModeAsync);
    // Makes sure the grab stands on the server before the backend tries for it.
    XSync(other, False);

    auto feedback = std::make_shared<orvane::testing::FakeFeedback>();
    set_feedback(feedback);
    set_hotkey_backend(platform::make_x11_hotkey_backend(display_name_));
    HotkeySink frame;
    register_global_hotkeys(&frame);

    EXPECT_NE(log_text().find("ERROR - keypress - Failed to register global hotkey for action 'run_snapshot_narrative' "
                              "(CTRL+SHIFT+WIN+D)"),
              std::string::npos)
        << log_text();
    // Lets pending events run, so the spoken warning has arrived before it is compared.
    pump();
    EXPECT_EQ(feedback->spoken(), std::vector<std::string>{"Warning: Could not register the shortcut: CTRL+SHIFT+WIN+D. "
                                                         "It might already be in use by another program."});

    // The other global binding works system-wide and reaches the window as a hotkey event.
    press_ctrl_shift_super(XK_h);
    ASSERT_TRUE(pump([&] { return !frame.ids().empty(); })) << log_text();
    ASSERT_EQ(frame.ids().size(), 1u);
    // The test maps the id back to its action instead of relying on a particular number.
    EXPECT_EQ(get_action_for_global_hotkey_id(frame.ids()[0]), "toggle_hide_show_window");

    // When the other client lets go, the next pass gets the combination.
    unregister_global_hotkeys(&frame);
    // Names the same keycode, modifiers and window as the grab, since an ungrab must match it.
    XUngrabKey(other, XKeysymToKeycode(other, XK_d), ControlMask | ShiftMask | Mod4Mask, DefaultRootWindow(other));
    XSync(other, False);
    register_global_hotkeys(&frame);
    // The log still holds the failure of the first pass, so the search starts at the first
    // "Unregistered" line.
    EXPECT_EQ(log_text().find("Failed to register global hotkey for action 'run_snapshot_narrative' (CTRL+SHIFT+WIN+D)",
                              log_text().find("Unregistered global hotkey ID")),
              std::string::npos)
        << "after the other client let go, the snapshot binding registers";
    // Ends the registrations before frame goes out of scope.
    unregister_global_hotkeys(&frame);
    XCloseDisplay(other);
}

}  // namespace
}  // namespace orvane::keypress::test

namespace orvane::keypress::test {
namespace {

using orvane::testing::EnvVar;

using NoX11Hotkeys = KeyboardTest;

TEST_F(NoX11Hotkeys, MissingDisplayOrWaylandIsLoggedOnceAndRefusesAll) {
    struct Case {
        const char* display_name;  // "" means the environment's
        const char* session_type;
        const char* display;
        const char* expected;
    };
    // In the first case the given name wins over DISPLAY, as the message shows. In the last
    // DISPLAY is set, yet the Wayland session alone rules hotkeys out.
    const std::vector<Case> cases = {
        {":12345", nullptr, ":0", "WARNING - platform - Global hotkeys are not available: cannot open the X display ':12345'"},
        {"", nullptr, nullptr, "WARNING - platform - Global hotkeys are not available: cannot open the X display ''"},
        {"", "wayland", ":0", "WARNING - platform - Global hotkeys are not available in a Wayland session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EnvVar session("XDG_SESSION_TYPE", c.session_type);
        // Null in every case, so the Wayland case rests on XDG_SESSION_TYPE alone.
        EnvVar wayland("WAYLAND_DISPLAY", nullptr);
        EnvVar display("DISPLAY", c.display);
        clear_log();
        auto backend = platform::make_x11_hotkey_backend(c.display_name);
        // Asking three times gives the backend the chance to repeat its warning, which the last
        // check would catch.
        EXPECT_FALSE(backend->available());
        EXPECT_FALSE(backend->register_hotkey(1, CSW, 'H'));
        EXPECT_FALSE(backend->available());
        std::string log = log_text();
        auto at = log.find(c.expected);
        EXPECT_NE(at, std::string::npos) << log;
        // Looks for a second warning only past the end of the first one.
        EXPECT_EQ(log.find("Global hotkeys", at + std::strlen(c.expected)), std::string::npos) << "logged once";
    }
}

}  // namespace
}  // namespace orvane::keypress::test
