// Synthetic input through XTest on a connection of our own. A key is found in the keyboard
// map in force; the level it sits on says which of Shift and AltGr go with it.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/input.h"
#include "platform/synthetic_keys.h"
#include "platform/x11_connection.h"
#include "platform/x11_extensions.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace orvane::platform {
namespace {

constexpr std::chrono::milliseconds kSettle{100};

struct Stroke {
    KeyCode key = 0;
    std::vector<KeyCode> modifiers;
};

// Each key event is noted before it is sent, so that the routine hotkeys never take it for the user's.
template <class Fake>
auto noted(Fake fake) {
    return [fake](Display* d, unsigned code, Bool press, unsigned long time) {
        synthetic_keys::expect(code, press != False);
        return fake(d, code, press, time);
    };
}

class XTestInput : public InputSynthesis {
public:
    explicit XTestInput(const std::string& name) : x_(x11::shared_connection(name)) {}

    bool available() override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.get();
        const auto* xtest = x11::test_extension();
        int event = 0, error = 0, major = 0, minor = 0;
        return d && xtest && xtest->XTestQueryExtension(d, &event, &error, &major, &minor);
    }

    void set_fail_safe(bool on) override { fail_safe_ = on; }

    void click() override {
        {
            std::lock_guard lock(x_->mutex);
            Display* d = x_->connection.need();
            guard_corners(d);
            const unsigned button = primary_button(d);
            const auto& xtest = need_xtest();
            x11::ErrorTrap trap;
            xtest.XTestFakeButtonEvent(d, button, True, CurrentTime);
            xtest.XTestFakeButtonEvent(d, button, False, CurrentTime);
            if (trap.sync(d)) throw std::runtime_error("the click was refused");
        }
        std::this_thread::sleep_for(kSettle);
    }

    void type(const std::vector<KeySymbol>& keys, std::chrono::milliseconds pause, std::stop_token stop) override {
        for (KeySymbol key : keys) {
            if (stop.stop_requested()) return;
            {
                std::lock_guard lock(x_->mutex);
                Display* d = x_->connection.need();
                guard_corners(d);
                if (auto s = stroke(d, key)) {
                    std::vector<KeyCode> down = s->modifiers;
                    down.push_back(s->key);
                    send(d, down);
                }
            }
            std::this_thread::sleep_for(pause);
        }
        std::this_thread::sleep_for(kSettle);
    }

    void press_combination(const std::vector<KeySymbol>& keys) override {
        {
            std::lock_guard lock(x_->mutex);
            Display* d = x_->connection.need();
            guard_corners(d);
            std::vector<KeyCode> wanted;
            for (KeySymbol key : keys)
                if (auto s = stroke(d, key)) {
                    for (KeyCode m : s->modifiers) wanted.push_back(m);
                    wanted.push_back(s->key);
                }
            send(d, wanted);
        }
        std::this_thread::sleep_for(kSettle);
    }

private:
    static const x11::TestFunctions& need_xtest() {
        if (const auto* xtest = x11::test_extension()) return *xtest;
        throw std::runtime_error("the X test extension library cannot be used");
    }

    void guard_corners(Display* d) {
        if (!fail_safe_) return;
        Window root = 0, child = 0;
        int x = -1, y = -1, wx = 0, wy = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d, DefaultRootWindow(d), &root, &child, &x, &y, &wx, &wy, &mask)) return;
        const int right = DisplayWidth(d, DefaultScreen(d)) - 1, bottom = DisplayHeight(d, DefaultScreen(d)) - 1;
        if ((x == 0 || x == right) && (y == 0 || y == bottom))
            throw FailSafeError("the mouse pointer stands in a corner of the screen");
    }

    // Presses `codes` in order and lets them go in reverse, each key once, as the routine names
    // them: the modifiers the user holds (Ctrl and Alt still down after a routine's hotkey) are
    // lifted first and put back right after, in one batch, so the keys arrive without them and the
    // user's next tap of the hotkey still finds them held.
    static void send(Display* d, const std::vector<KeyCode>& codes) {
        std::vector<KeyCode> keys;
        for (KeyCode c : codes)
            if (std::find(keys.begin(), keys.end(), c) == keys.end()) keys.push_back(c);
        const std::vector<KeyCode> lifted = held_modifiers(d);
        const auto fake_key = noted(need_xtest().XTestFakeKeyEvent);
        x11::ErrorTrap trap;
        for (KeyCode m : lifted) fake_key(d, m, False, CurrentTime);
        for (KeyCode k : keys) fake_key(d, k, True, CurrentTime);
        for (auto k = keys.rbegin(); k != keys.rend(); ++k) fake_key(d, *k, False, CurrentTime);
        for (KeyCode m : lifted) fake_key(d, m, True, CurrentTime);
        if (trap.sync(d)) throw std::runtime_error("a key press was refused");
    }

    static std::vector<KeyCode> held_modifiers(Display* d) {
        char keys[32] = {};
        XQueryKeymap(d, keys);
        std::vector<KeyCode> out;
        for (unsigned c = 8; c < 256; ++c)
            if ((keys[c / 8] & (1 << (c % 8))) && IsModifierKey(XkbKeycodeToKeysym(d, static_cast<KeyCode>(c), 0, 0)))
                out.push_back(static_cast<KeyCode>(c));
        return out;
    }

    // The physical button that the pointer map makes the first (the primary) one.
    static unsigned primary_button(Display* d) {
        unsigned char map[32];
        const int n = XGetPointerMapping(d, map, sizeof map);
        for (int i = 0; i < n; ++i)
            if (map[i] == 1) return static_cast<unsigned>(i + 1);
        return 1;
    }

    static std::optional<Stroke> stroke(Display* d, KeySymbol key) {
        const KeyCode code = XKeysymToKeycode(d, key);
        if (code == 0) return std::nullopt;
        Stroke s{code, {}};
        for (int level = 0; level < 4; ++level) {
            if (XkbKeycodeToKeysym(d, code, 0, level) != key) continue;
            if (level & 1) s.modifiers.push_back(XKeysymToKeycode(d, XK_Shift_L));
            if (level & 2) s.modifiers.push_back(XKeysymToKeycode(d, XK_ISO_Level3_Shift));
            break;
        }
        std::erase(s.modifiers, KeyCode{0});
        return s;
    }

    std::atomic<bool> fail_safe_{true};
    std::shared_ptr<x11::SharedConnection> x_;
};

}  // namespace

std::shared_ptr<InputSynthesis> make_xtest_input(const std::string& display_name) {
    return std::make_shared<XTestInput>(display_name);
}

std::set<unsigned> keys_held_now() {
    static const auto x = x11::shared_connection("");
    std::set<unsigned> held;
    std::lock_guard lock(x->mutex);
    Display* d = x->connection.get();
    if (!d) return held;
    char keys[32] = {};
    XQueryKeymap(d, keys);
    for (unsigned code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8))) held.insert(code);
    return held;
}

}  // namespace orvane::platform
