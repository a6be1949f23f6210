// Combination texts, and the XInput2 listener on a display of the test's own, pressed with XTest.
#include <algorithm>
#include <atomic>
#include <string>
#include <vector>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "platform/held_keys.h"
#include "platform/input.h"
#include "platform/key_listener.h"
#include "own_display.h"

using namespace std::chrono;
using namespace orvane::platform;

namespace {

TEST(KeyCombination, Parsing) {
    struct Case {
        const char* text;
        std::optional<KeyCombination> parsed;
    } cases[] = {
        {"<ctrl>+<alt>+r", KeyCombination{true, true, false, false, "r", 0}},
        {"<shift>+<cmd>+<f12>", KeyCombination{false, false, true, true, "", 12}},
        {"<f5>", KeyCombination{false, false, false, false, "", 5}},
        {"<f20>", KeyCombination{false, false, false, false, "", 20}},
        {"<ctrl>++", KeyCombination{true, false, false, false, "+", 0}},
        {"R", KeyCombination{false, false, false, false, "r", 0}},
        {"<f13>", KeyCombination{false, false, false, false, "", 13}},
        {"<ctrl>+\u00e9", KeyCombination{true, false, false, false, "\u00e9", 0}},
        {"<alt>+\u20ac", KeyCombination{false, true, false, false, "\u20ac", 0}},
        {"<ctrl>+\u00e9\u00e9", std::nullopt},
        {"<ctrl>+\xc3", std::nullopt},
        {"f13", std::nullopt},
        {"<ctrl>+f13", std::nullopt},
        {"F5", std::nullopt},
        {"<ctrl>+", std::nullopt},
        {"<ctrl>", std::nullopt},
        {"", std::nullopt},
        {"a+b", std::nullopt},
        {"<f25>", std::nullopt},
        {"<hyper>+a", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(parse_key_combination(c.text, &why), c.parsed) << c.text;
        EXPECT_EQ(why.empty(), c.parsed.has_value()) << c.text;
    }
}

// Ctrl 37, Shift 50, Super 133, H 43, Alt 64, Q 24: a grab swallowed the releases of the first
// combination, and the next one is pressed.
TEST(HeldKeys, ReleasesSwallowedByAGrabAreSetRightAtTheNextPress) {
    HeldKeys held;
    for (unsigned k : {37u, 50u, 133u, 43u}) held.press(k);
    held.release(37);  // only Ctrl's release came through
    std::set<unsigned> down{37, 64};
    const auto is_down = [&](unsigned k) { return down.count(k) > 0; };
    held.press(37);
    held.press(64);
    held.reconcile(64, is_down, {});
    EXPECT_EQ(held.keys(), (std::set<unsigned>{37, 64}));

    // Pressed and released at once: the press's own key, and a key whose release is still on
    // its way, were held when it was pressed.
    held.press(24);
    down.clear();
    held.reconcile(24, is_down, {64});
    EXPECT_EQ(held.keys(), (std::set<unsigned>{64, 24}));
}

class XInputListenerTest : public OwnDisplayTest {
protected:
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime);
        XFlush(x);
    }
    void tap(std::initializer_list<KeySym> syms) {
        for (KeySym s : syms) key(s, true);
        for (KeySym s : syms) key(s, false);
    }
    // A listener of Ctrl+Alt+J counting into `fired`, once a press of the user's has shown it watches.
    std::unique_ptr<KeyListener> listen_for_ctrl_alt_j(std::atomic<int>& fired) {
        auto listener =
            make_xinput2_key_listener(display.name())->listen({{*parse_key_combination("<ctrl>+<alt>+j"), [&] { ++fired; }}});
        EXPECT_TRUE(soon([&] {
            tap({XK_Control_L, XK_Alt_L, XK_j});
            return soon([&] { return fired > 0; });
        }));
        return listener;
    }
    // How many of the keys are down now.
    size_t keys_down_of(std::initializer_list<KeySym> syms) {
        const std::vector<unsigned> down = keys_down();
        size_t n = 0;
        for (KeySym s : syms) n += std::count(down.begin(), down.end(), XKeysymToKeycode(x, s));
        return n;
    }
    std::vector<unsigned> keys_down() {
        char keys[32] = {};
        XQueryKeymap(x, keys);
        std::vector<unsigned> out;
        for (unsigned c = 8; c < 256; ++c)
            if (keys[c / 8] & (1 << (c % 8))) out.push_back(c);
        return out;
    }
    // A window of the user's with the keyboard focus.
    Window focused_window() {
        const Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 20, 20, 0, 0, 0);
        XSelectInput(x, w, KeyPressMask);
        XMapWindow(x, w);
        XSync(x, False);
        XSetInputFocus(x, w, RevertToPointerRoot, CurrentTime);
        XSync(x, False);
        return w;
    }
    // The keys other than modifiers that `w` got since last asked, with the modifiers they came with ("C-A-k").
    std::vector<std::string> presses(Window w) {
        XSync(x, False);
        std::vector<std::string> out;
        XEvent ev;
        while (XCheckWindowEvent(x, w, KeyPressMask, &ev)) {
            const KeySym sym = XLookupKeysym(&ev.xkey, 0);
            if (IsModifierKey(sym)) continue;
            std::string name;
            if (ev.xkey.state & ControlMask) name += "C-";
            if (ev.xkey.state & Mod1Mask) name += "A-";
            if (ev.xkey.state & ShiftMask) name += "S-";
            out.push_back(name + XKeysymToString(sym));
        }
        return out;
    }
    template <class Pred>
    static bool soon(Pred pred) {
        for (auto end = steady_clock::now() + seconds(5); steady_clock::now() < end; std::this_thread::sleep_for(milliseconds(10)))
            if (pred()) return true;
        return false;
    }
};

TEST_F(XInputListenerTest, FiresOnlyForItsCombinationsAndStopsPromptly) {
    auto facility = make_xinput2_key_listener(display.name());
    ASSERT_TRUE(facility->available());
    std::atomic<int> ctrl_alt_r{0}, f5{0};
    auto listener = facility->listen({{*parse_key_combination("<ctrl>+<alt>+r"), [&] { ++ctrl_alt_r; }},
                                      {*parse_key_combination("<f5>"), [&] { ++f5; }}});
    // The first press heard tells the listener watches (a loaded machine starts it late).
    ASSERT_TRUE(soon([&] {
        tap({XK_F5});
        return soon([&] { return f5 > 0; });
    }));
    const int warm = f5;

    tap({XK_Control_L, XK_r});  // not the whole combination
    tap({XK_F6});
    tap({XK_Control_L, XK_Alt_L, XK_r});
    EXPECT_TRUE(soon([&] { return ctrl_alt_r == 1; }));
    tap({XK_F5});
    EXPECT_TRUE(soon([&] { return f5 == warm + 1; }));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(ctrl_alt_r, 1);

    EXPECT_TRUE(listener->alive());
    const auto start = steady_clock::now();
    listener->stop();
    EXPECT_FALSE(listener->alive());
    EXPECT_LT(steady_clock::now() - start, seconds(1));
    tap({XK_F5});
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(f5, warm + 1);
}

TEST_F(XInputListenerTest, AnotherGrabLeavesNoKeyHeldAndEachPressFiresOnce) {
    // Another client holds the combination, as the program's own global hotkeys do.
    const unsigned mods = ControlMask | ShiftMask | Mod4Mask;
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(x, XKeysymToKeycode(x, XK_h), mods | lock, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync);
    XSync(x, False);
    auto facility = make_xinput2_key_listener(display.name());
    std::atomic<int> grabbed{0}, other{0};
    auto listener = facility->listen({{*parse_key_combination("<ctrl>+<shift>+<cmd>+h"), [&] { ++grabbed; }},
                                      {*parse_key_combination("<ctrl>+<alt>+q"), [&] { ++other; }}});
    // The desktop does not give it twice: it is refused, and its presses are the other client's.
    EXPECT_EQ(listener->refused(), std::vector<KeyCombination>{*parse_key_combination("<ctrl>+<shift>+<cmd>+h")});
    ASSERT_TRUE(soon([&] {
        tap({XK_Control_L, XK_Alt_L, XK_q});
        return soon([&] { return other > 0; });
    }));
    const int warm = other;

    tap({XK_Control_L, XK_Shift_L, XK_Super_L, XK_h});
    std::this_thread::sleep_for(milliseconds(200));
    const int first = grabbed;
    EXPECT_EQ(first, 0);
    for (int i = warm + 1; i <= warm + 3; ++i) {
        tap({XK_Control_L, XK_Alt_L, XK_q});
        EXPECT_TRUE(soon([&] { return other == i; })) << i;
    }
    tap({XK_Control_L, XK_h});
    tap({XK_Shift_L, XK_h});
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(grabbed, first);
    EXPECT_EQ(other, warm + 3);
}

TEST_F(XInputListenerTest, KeysTheProgramSendsFireNothing) {
    std::atomic<int> fired{0};
    auto listener = listen_for_ctrl_alt_j(fired);  // the user's own press counts
    const int before = fired;
    auto input = make_xtest_input(display.name());
    ASSERT_TRUE(input->available());
    input->set_fail_safe(false);
    input->press_combination({XK_Control_L, XK_Alt_L, XK_j});
    input->type({XK_j}, milliseconds(0), {});
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(fired, before);

    tap({XK_Control_L, XK_Alt_L, XK_j});
    EXPECT_TRUE(soon([&] { return fired == before + 1; }));
}

// The grab takes only a press of its key with exactly its modifiers: a press with one more, or
// modifiers pressed after the key, reach the window in front and run no routine; of two routines
// on J with and without Shift each press runs its own.
TEST_F(XInputListenerTest, APressWithAnotherModifierRunsOnlyTheRoutineOfExactlyThose) {
    const Window w = focused_window();
    std::atomic<int> fired{0}, with_shift{0};
    auto listener = make_xinput2_key_listener(display.name())
                        ->listen({{*parse_key_combination("<ctrl>+<alt>+j"), [&] { ++fired; }},
                                  {*parse_key_combination("<ctrl>+<alt>+<shift>+k"), [&] { ++with_shift; }}});
    ASSERT_TRUE(soon([&] {
        tap({XK_Control_L, XK_Alt_L, XK_j});
        return soon([&] { return fired > 0; });
    }));
    presses(w);
    const int before = fired;
    struct Case {
        std::initializer_list<KeySym> keys;
        int fired, with_shift;
        std::vector<std::string> window;
    };
    const Case cases[] = {
        {{XK_Control_L, XK_Alt_L, XK_Shift_L, XK_j}, 0, 0, {"C-A-S-j"}},
        {{XK_Control_L, XK_Alt_L, XK_Super_L, XK_j}, 0, 0, {"C-A-j"}},
        {{XK_Control_L, XK_Alt_L, XK_k}, 0, 0, {"C-A-k"}},
        {{XK_j, XK_Control_L, XK_Alt_L}, 0, 0, {"j"}},  // J typed first, the modifiers after it
        {{XK_Control_L, XK_Alt_L, XK_Shift_L, XK_k}, 0, 1, {}},
        {{XK_Control_L, XK_Alt_L, XK_j}, 1, 1, {}},
    };
    for (const Case& c : cases) {
        tap(c.keys);
        EXPECT_TRUE(soon([&] { return fired == before + c.fired && with_shift == c.with_shift; }));
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_EQ(fired, before + c.fired);
        EXPECT_EQ(with_shift, c.with_shift);
        EXPECT_EQ(presses(w), c.window);
    }
}

// A character Shift types ("!") is taken where it is typed, with Shift, and nowhere else.
TEST_F(XInputListenerTest, ACharacterOfShiftIsGrabbedAndRunWithShift) {
    const Window w = focused_window();
    std::atomic<int> fired{0};
    auto listener = make_xinput2_key_listener(display.name())->listen({{*parse_key_combination("<ctrl>+<alt>+!"), [&] { ++fired; }}});
    ASSERT_EQ(listener->refused(), std::vector<KeyCombination>{});
    ASSERT_TRUE(soon([&] {
        tap({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_1});
        return soon([&] { return fired > 0; });
    }));
    presses(w);
    const int before = fired;
    tap({XK_Control_L, XK_Alt_L, XK_1});
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(fired, before);
    EXPECT_EQ(presses(w), std::vector<std::string>{"C-A-1"});
    tap({XK_Control_L, XK_Alt_L, XK_Shift_L, XK_1});
    EXPECT_TRUE(soon([&] { return fired == before + 1; }));
    EXPECT_EQ(presses(w), std::vector<std::string>{});
}

// Ctrl, Alt and J down, J up, as a person presses: the press reaches no other window, the keys a
// routine sends then arrive as it names them, and the next tap, modifiers still held, fires.
TEST_F(XInputListenerTest, AGrabbedPressReachesNoOtherWindowAndSentKeysArriveAsNamed) {
    const Window w = focused_window();
    std::atomic<int> fired{0};
    auto listener = listen_for_ctrl_alt_j(fired);
    presses(w);
    const int before = fired;
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    tap({XK_j});
    EXPECT_TRUE(soon([&] { return fired == before + 1; }));
    auto input = make_xtest_input(display.name());
    input->set_fail_safe(false);
    input->type({XK_k, XK_K}, milliseconds(0), {});
    input->press_combination({XK_Shift_L, XK_x});
    input->press_combination({XK_Control_L, XK_c});
    for (KeySym held : {XK_Control_L, XK_Alt_L}) EXPECT_EQ(keys_down_of({held}), 1u) << "put back";
    EXPECT_EQ(keys_down_of({XK_Shift_L, XK_k, XK_x, XK_c}), 0u);
    tap({XK_j});
    EXPECT_TRUE(soon([&] { return fired == before + 2; }));
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    tap({XK_a});
    EXPECT_EQ(presses(w), (std::vector<std::string>{"k", "S-k", "S-x", "C-c", "a"}));
    EXPECT_EQ(keys_down(), std::vector<unsigned>{}) << "nothing stays pressed";
}

// The user's releases went to another program's grab (a window the routine's keys went to), and
// the next press's events arrive together: the keys it presses again were not held before it.
TEST_F(XInputListenerTest, KeysReleasedIntoAnotherGrabAndPressedAgainTogetherFireOnce) {
    std::atomic<int> fired{0};
    auto listener = listen_for_ctrl_alt_j(fired);
    const int before = fired;
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    key(XK_j, true);
    EXPECT_TRUE(soon([&] { return fired == before + 1; }));
    // The listener lets its own grab of the press go at once.
    ASSERT_TRUE(soon([&] {
        return XGrabKeyboard(x, DefaultRootWindow(x), False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
    }));
    XSync(x, False);
    key(XK_j, false);
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    XUngrabKeyboard(x, CurrentTime);
    XSync(x, False);
    for (KeySym s : {XK_Control_L, XK_Alt_L, XK_j}) XTestFakeKeyEvent(x, XKeysymToKeycode(x, s), True, CurrentTime);
    for (KeySym s : {XK_j, XK_Alt_L, XK_Control_L}) XTestFakeKeyEvent(x, XKeysymToKeycode(x, s), False, CurrentTime);
    XFlush(x);
    EXPECT_TRUE(soon([&] { return fired >= before + 2; }));
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(fired, before + 2);
}

TEST(XInputListener, NoDisplayIsNotAvailable) {
    auto facility = make_xinput2_key_listener(":987");
    EXPECT_FALSE(facility->available());
    EXPECT_THROW(facility->listen({}), std::runtime_error);
}

}  // namespace
