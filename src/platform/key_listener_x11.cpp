// Routine hotkeys on X11: passive grabs on the root window, so a press reaches no other window,
// and raw key events of XInput2 on the same connection of our own, which tell the keys held.
#include <atomic>
#include <cerrno>
#include <stop_token>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <unistd.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/worker.h"
#include "platform/desktop_session.h"
#include "platform/held_keys.h"
#include "platform/key_acts.h"
#include "platform/key_listener.h"
#include "platform/synthetic_keys.h"
#include "platform/x11_connection.h"
#include "platform/x11_extensions.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace orvane::platform {
namespace {

auto logger() { return log::get("platform"); }

bool no_display(const std::string& name) { return name.empty() && (!std::getenv("DISPLAY") || is_wayland_session()); }

bool has_xinput2(Display* d, int* opcode) {
    const auto* xi = x11::input_extension();
    int event = 0, error = 0;
    if (!xi || !XQueryExtension(d, "XInputExtension", opcode, &event, &error)) return false;
    int major = 2, minor = 0;
    return xi->XIQueryVersion(d, &major, &minor) == Success;
}

// The keysyms that satisfy one part of a combination.
std::vector<KeySym> part_keysyms(const KeyCombination& c, int part) {
    switch (part) {
        case 0: return {XK_Control_L, XK_Control_R};
        case 1: return {XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R, XK_ISO_Level3_Shift};
        case 2: return {XK_Shift_L, XK_Shift_R};
        case 3: return {XK_Super_L, XK_Super_R};
        default: return {static_cast<KeySym>(key_symbol(c))};
    }
}

// What the listener's thread uses; it holds its own reference, so a thread left running past
// the stop bound never meets freed state.
// A character only Shift types on its key ("!" on the key of 1): its combination holds Shift.
bool shifted(Display* d, const KeyCombination& c) {
    const KeySym sym = key_symbol(c);
    const KeyCode code = XKeysymToKeycode(d, sym);
    return code && XkbKeycodeToKeysym(d, code, 0, 0) != sym && XkbKeycodeToKeysym(d, code, 0, 1) == sym;
}

struct ListenerState {
    ListenerState(Display* d, int opcode, std::vector<KeyBinding> bindings)
        : display(d), opcode(opcode), bindings(std::move(bindings)) {}
    ~ListenerState() {
        if (wake[0] >= 0) close(wake[0]);
        if (wake[1] >= 0) close(wake[1]);
        x11::close_display(display);
    }

    void run() {
        guard::call(logger(), "The routine hotkey listener failed", [this] { loop(); });
    }

    struct RawKey {
        unsigned code;
        bool press, repeat;
        std::uint32_t time;
    };

    // Moves the key events Xlib holds into `pending`, leaving out those the program sent itself.
    void drain() {
        while (XPending(display) && !stop) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == KeyPress) {
                // The grab made the keyboard ours until the key is let go: the keys a routine sends
                // meanwhile go to the window in front, as the user's would.
                XUngrabKeyboard(display, ev.xkey.time);
                XFlush(display);
                continue;
            }
            if (ev.type == KeyRelease) {
                // Released while the grab was ours: no raw event tells it.
                const unsigned code = ev.xkey.keycode;
                if (!synthetic_keys::take(code, false))
                    pending.push_back({code, false, false, static_cast<std::uint32_t>(ev.xkey.time)});
                continue;
            }
            if (ev.xcookie.type != GenericEvent || ev.xcookie.extension != opcode) continue;
            if (!XGetEventData(display, &ev.xcookie)) continue;
            auto* raw = static_cast<XIRawEvent*>(ev.xcookie.data);
            const RawKey key{static_cast<unsigned>(raw->detail), ev.xcookie.evtype == XI_RawKeyPress,
                             (raw->flags & XIKeyRepeat) != 0, static_cast<std::uint32_t>(raw->time)};
            XFreeEventData(display, &ev.xcookie);
            if (synthetic_keys::take(key.code, key.press)) continue;
            pending.push_back(key);
        }
    }

    void loop() {
        const int fd = ConnectionNumber(display);
        while (!stop) {
            drain();
            // Asking the server (the keyboard's state, its key map) may have queued events
            // that the socket no longer shows: the queue is looked at again before waiting.
            if (pending.empty()) {
                pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
                if (poll(fds, 2, -1) < 0 && errno != EINTR) throw std::runtime_error("poll failed");
                if (fds[1].revents) break;
                if (fds[0].revents & (POLLHUP | POLLERR)) throw std::runtime_error("the X connection closed");
                continue;
            }
            while (!pending.empty() && !stop) {
                const RawKey key = pending.front();
                pending.pop_front();
                if (!key.press) {
                    held.release(key.code);
                    continue;
                }
                held.press(key.code);
                if (key.repeat) continue;
                // With only this key held there is nothing to set right: no round trip per key.
                if (held.keys().size() > 1) set_right(key.code);
                fire_for(key.code, key.time);
            }
        }
    }

    // The events sent before the keyboard's state was asked arrive before its answer, so the
    // releases among them are known when the answer is. A key whose next event is a press of its
    // own lost its release on the way, though the keyboard says it is down: that press is yet to come.
    void set_right(unsigned pressed) {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        drain();
        std::set<unsigned> released, pressed_again, seen;
        for (const RawKey& k : pending) {
            if (!seen.insert(k.code).second) continue;
            if (!k.press) released.insert(k.code);
            else if (!k.repeat) pressed_again.insert(k.code);
        }
        held.reconcile(
            pressed,
            [&](unsigned code) {
                return !pressed_again.count(code) && code < 256 && (keys[code / 8] & (1 << (code % 8))) != 0;
            },
            released);
    }

    bool is(unsigned code, const std::vector<KeySym>& wanted) {
        for (int level = 0; level < 2; ++level) {
            KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, level);
            for (KeySym w : wanted)
                if (sym == w) return true;
        }
        return false;
    }

    bool any_held(const std::vector<KeySym>& wanted) {
        for (unsigned code : held.keys())
            if (is(code, wanted)) return true;
        return false;
    }

    // Only the registered combinations are looked at; other keys leave no trace.
    void fire_for(unsigned keycode, std::uint32_t time) {
        bool acted = false;
        for (const auto& binding : bindings) {
            const KeyCombination& c = binding.combination;
            const bool parts[4] = {c.ctrl, c.alt, c.shift || shifted(display, c), c.super};
            bool all = true;
            for (int part = 0; part < 5 && all; ++part) {
                auto wanted = part_keysyms(c, part);
                // The grab takes exactly its modifiers: with another held the press is the window's.
                if (part < 4 && !parts[part]) {
                    all = !any_held(wanted);
                    continue;
                }
                all = any_held(wanted);
            }
            // Only the key's own press is grabbed: modifiers pressed after it found the key typed.
            if (!all || !is(keycode, part_keysyms(c, 4))) continue;
            if (!std::exchange(acted, true)) report_key_act({time, keycode});
            guard::call(logger(), "A routine hotkey's handler failed", [&] { binding.callback(); });
        }
    }

    Display* display;
    int opcode;
    std::vector<KeyBinding> bindings;
    HeldKeys held;
    std::deque<RawKey> pending;
    std::vector<KeyCombination> refused;
    int wake[2] = {-1, -1};
    std::atomic<bool> stop{false};
};

class X11KeyListener : public KeyListener {
public:
    explicit X11KeyListener(std::shared_ptr<ListenerState> state) : state_(std::move(state)) {
        if (!thread_.start("routine hotkeys", [state = state_](std::stop_token stop) {
                std::stop_callback wake(stop, [&state] {
                    state->stop = true;
                    (void)!write(state->wake[1], "x", 1);
                });
                state->run();
            }))
            throw std::runtime_error("the listener's thread could not be started");
    }
    ~X11KeyListener() override { stop(); }

    void stop() override {
        thread_.request_stop();
        thread_.join(std::chrono::seconds(2), "The routine hotkey listener did not stop in time; it ends by itself.");
    }

    bool alive() override { return thread_.running(); }
    std::vector<KeyCombination> refused() override { return state_->refused; }

private:
    std::shared_ptr<ListenerState> state_;
    threads::ServiceThread thread_{"platform"};
};

class X11KeyListenerFacility : public KeyListenerFacility {
public:
    explicit X11KeyListenerFacility(std::string name) : name_(std::move(name)) {}

    bool available() override {
        if (no_display(name_)) return false;
        Display* d = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (!d) return false;
        int opcode = 0;
        bool ok = has_xinput2(d, &opcode);
        XCloseDisplay(d);
        return ok;
    }

    bool can_press(const KeyCombination& combination) override {
        if (no_display(name_)) return false;
        Display* d = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (!d) return false;
        const bool found = XKeysymToKeycode(d, part_keysyms(combination, 4).front()) != 0;
        XCloseDisplay(d);
        return found;
    }

    std::unique_ptr<KeyListener> listen(std::vector<KeyBinding> bindings) override {
        if (no_display(name_)) throw std::runtime_error("no X display");
        // Its errors trapped: a grab another client holds is refused, not fatal.
        Display* d = x11::open_display(name_.empty() ? nullptr : name_.c_str());
        if (!d) throw std::runtime_error("the X display cannot be opened");
        int opcode = 0;
        if (!has_xinput2(d, &opcode)) {
            x11::close_display(d);
            throw std::runtime_error("the X server has no XInput 2");
        }
        std::vector<KeyCombination> refused;
        std::vector<KeyBinding> grabbed;
        for (auto& binding : bindings) {
            if (grab(d, binding.combination))
                grabbed.push_back(std::move(binding));
            else
                refused.push_back(binding.combination);
        }
        auto state = std::make_shared<ListenerState>(d, opcode, std::move(grabbed));
        state->refused = std::move(refused);
        if (pipe2(state->wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("no wake-up pipe");
        XIEventMask mask;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawKeyRelease);
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = sizeof bits;
        mask.mask = bits;
        x11::input_extension()->XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
        XSync(d, False);
        return std::make_unique<X11KeyListener>(std::move(state));
    }

private:
    // Grabs every lock variant of the combination on the root window; false (nothing left
    // grabbed) when the server refuses one: another client holds it.
    static bool grab(Display* d, const KeyCombination& c) {
        const KeyCode code = XKeysymToKeycode(d, key_symbol(c));
        if (!code) return false;
        const Masks m = masks_of(d);
        unsigned mods = 0;
        if (c.ctrl) mods |= ControlMask;
        if (c.shift || shifted(d, c)) mods |= ShiftMask;
        if (c.alt) mods |= m.alt;
        if (c.super) mods |= m.super;
        std::vector<unsigned> variants{0, LockMask};
        if (m.numlock && m.numlock != LockMask) variants.insert(variants.end(), {m.numlock, m.numlock | LockMask});
        const Window root = DefaultRootWindow(d);
        x11::ErrorTrap trap;
        for (unsigned v : variants) XGrabKey(d, code, mods | v, root, False, GrabModeAsync, GrabModeAsync);
        if (trap.sync(d) == 0) return true;
        x11::ErrorTrap undo;
        for (unsigned v : variants) XUngrabKey(d, code, mods | v, root);
        undo.sync(d);
        return false;
    }

    struct Masks {
        unsigned alt = Mod1Mask, super = Mod4Mask, numlock = Mod2Mask;
    };
    // Where the keyboard's modifier map puts Alt, Super and NumLock.
    static Masks masks_of(Display* d) {
        Masks m;
        XModifierKeymap* map = XGetModifierMapping(d);
        if (!map) return m;
        bool alt = false, super = false;
        for (int mod = 3; mod < 8; ++mod)
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (!code) continue;
                const KeySym sym = XkbKeycodeToKeysym(d, code, 0, 0);
                const unsigned mask = 1u << mod;
                if (sym == XK_Num_Lock) m.numlock = mask;
                else if ((sym == XK_Alt_L || sym == XK_Alt_R) && !std::exchange(alt, true)) m.alt = mask;
                else if ((sym == XK_Super_L || sym == XK_Super_R) && !std::exchange(super, true)) m.super = mask;
            }
        XFreeModifiermap(map);
        return m;
    }

    std::string name_;
};

}  // namespace

std::shared_ptr<KeyListenerFacility> make_xinput2_key_listener(const std::string& display_name) {
    return std::make_shared<X11KeyListenerFacility>(display_name);
}

}  // namespace orvane::platform
