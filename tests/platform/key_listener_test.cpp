// Combination texts, and the XInput2 listener on a display of the test's own, pressed with XTest.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
    std::this_thread::sleep_for(milliseconds(200));  // the selection reaches the server

    tap({XK_Control_L, XK_r});  // not the whole combination
    tap({XK_F6});
    tap({XK_Control_L, XK_Alt_L, XK_r});
    EXPECT_TRUE(soon([&] { return ctrl_alt_r == 1; }));
    tap({XK_F5});
    EXPECT_TRUE(soon([&] { return f5 == 1; }));
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(ctrl_alt_r, 1);

    EXPECT_TRUE(listener->alive());
    const auto start = steady_clock::now();
    listener->stop();
    EXPECT_FALSE(listener->alive());
    EXPECT_LT(steady_clock::now() - start, seconds(1));
    tap({XK_F5});
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_EQ(f5, 1);
}

TEST(XInputListener, NoDisplayIsNotAvailable) {
    auto facility = make_xinput2_key_listener(":987");
    EXPECT_FALSE(facility->available());
    EXPECT_THROW(facility->listen({}), std::runtime_error);
}

}  // namespace
