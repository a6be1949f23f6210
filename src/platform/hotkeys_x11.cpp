// System-wide hotkeys on X11: passive key grabs on the root window of a connection of our
// own, read by a thread that lives while anything is registered.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>
#include <wx/defs.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/worker.h"
#include "platform/desktop_session.h"
#include "platform/hotkeys.h"
#include "platform/key_acts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace orvane::platform {
namespace {

auto logger() { return log::get("platform"); }

// Letters map to the lower-case keysyms, so 'C' becomes XK_a + 2 = XK_c; Shift is carried by the
// modifiers instead. The range cases rely on both code tables being contiguous there. NoSymbol
// makes register_hotkey and can_grab return false.
KeySym keysym_for(int wx) {
    if (wx >= 'A' && wx <= 'Z') return XK_a + (wx - 'A');
    if (wx >= '0' && wx <= '9') return XK_0 + (wx - '0');
    if (wx >= WXK_F1 && wx <= WXK_F24) return XK_F1 + (wx - WXK_F1);
    if (wx >= WXK_NUMPAD0 && wx <= WXK_NUMPAD9) return XK_KP_0 + (wx - WXK_NUMPAD0);
    switch (wx) {
        case WXK_BACK: return XK_BackSpace;
        case WXK_TAB: return XK_Tab;
        case WXK_RETURN: return XK_Return;
        case WXK_ESCAPE: return XK_Escape;
        case WXK_SPACE: return XK_space;
        case WXK_DELETE: return XK_Delete;
        case WXK_CANCEL: return XK_Cancel;
        case WXK_CLEAR: return XK_Clear;
        case WXK_SHIFT: return XK_Shift_L;
        case WXK_ALT: return XK_Alt_L;
        case WXK_CONTROL: return XK_Control_L;
        case WXK_MENU: return XK_Menu;
        case WXK_PAUSE: return XK_Pause;
        case WXK_CAPITAL: return XK_Caps_Lock;
        case WXK_END: return XK_End;
        case WXK_HOME: return XK_Home;
        case WXK_LEFT: return XK_Left;
        case WXK_UP: return XK_Up;
        case WXK_RIGHT: return XK_Right;
        case WXK_DOWN: return XK_Down;
        case WXK_SELECT: return XK_Select;
        case WXK_PRINT: return XK_Print;
        case WXK_EXECUTE: return XK_Execute;
        // The same keysym as WXK_PRINT, so with equal modifiers the two codes are one combination
        // and the second registration is refused.
        case WXK_SNAPSHOT: return XK_Print;
        case WXK_INSERT: return XK_Insert;
        case WXK_HELP: return XK_Help;
        case WXK_MULTIPLY: return XK_KP_Multiply;
        case WXK_ADD: return XK_KP_Add;
        case WXK_SEPARATOR: return XK_KP_Separator;
        case WXK_SUBTRACT: return XK_KP_Subtract;
        case WXK_DECIMAL: return XK_KP_Decimal;
        case WXK_DIVIDE: return XK_KP_Divide;
        case WXK_PAGEUP: return XK_Prior;
        case WXK_PAGEDOWN: return XK_Next;
        case WXK_NUMLOCK: return XK_Num_Lock;
        case WXK_SCROLL: return XK_Scroll_Lock;
        default: return NoSymbol;  // mouse buttons and keys X has no name for
    }
}

// Xlib's error handler is process-wide. While we check our own grabs, errors of our
// connection are recorded; every other error goes on to the handler that was installed.
std::atomic<Display*> g_checked{nullptr};
// Reset before each grab and read after the sync that follows it.
std::atomic<bool> g_refused{false};
std::atomic<XErrorHandler> g_previous{nullptr};

// Xlib's default handler ends the process on a protocol error, so a combination held by another
// program would be fatal without this one in place.
int record_error(Display* d, XErrorEvent* e) {
    if (d == g_checked.load()) {
        g_refused = true;
        return 0;
    }
    XErrorHandler prev = g_previous.load();
    return prev ? prev(d, e) : 0;
}

// Leaves out LockMask and the mouse button bits, which an event's state also carries and which
// must not affect the match.
constexpr unsigned ALL_MODS = ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

// One registered combination. `mods` holds no lock bits; grab() and ungrab() add those from
// lock_variants().
struct Grab {
    int id;
    KeyCode keycode;
    unsigned mods;
};

// Shared by the backend and its reader thread, so that a thread that missed its stop bound
// never outlives what it reads.
struct Core {
    std::mutex mutex;  // guards everything below
    // Once set up, events are read and requests made on this connection under the mutex, so two
    // threads do not use it at once.
    Display* dpy = nullptr;
    Window root = 0;
    // A pipe that gets the reader out of poll: it waits on [0], and poke() writes to [1]. Both
    // ends are non-blocking.
    int wake[2] = {-1, -1};
    // Defaults that stand when the modifier map cannot be read or does not list the key.
    unsigned alt_mask = Mod1Mask, win_mask = Mod4Mask, numlock_mask = Mod2Mask;
    std::vector<Grab> grabs;
    HotkeyBackend::FireCallback callback;

    // Closing the connection also releases its grabs on the server. This runs in whichever of
    // backend and reader lets go last.
    ~Core() {
        if (dpy) XCloseDisplay(dpy);
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
    }

    // When the pipe is full the write fails without harm, because the bytes already in it wake the
    // reader.
    void poke() {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wake[1], &c, 1);
    }

    // Finds which modifier bits carry Alt, Super and Num Lock on this keyboard. The map has eight
    // rows of max_keypermod key codes; row 3 gives 1 << 3 = 8, which is Mod1Mask, and row 6 gives
    // 64, Mod4Mask. For Alt and Super the first row found wins, so a second Alt key on a later row
    // changes nothing.
    void read_modifier_map() {
        XModifierKeymap* map = XGetModifierMapping(dpy);
        if (!map) return;
        bool alt = false, win = false;
        for (int mod = 3; mod < 8; ++mod) {  // Mod1 .. Mod5
            for (int k = 0; k < map->max_keypermod; ++k) {
                KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
                if (!code) continue;
                KeySym sym = XkbKeycodeToKeysym(dpy, code, 0, 0);
                unsigned mask = 1u << mod;
                if (sym == XK_Num_Lock) numlock_mask = mask;
                else if ((sym == XK_Alt_L || sym == XK_Alt_R) && !alt) alt_mask = mask, alt = true;
                else if ((sym == XK_Super_L || sym == XK_Super_R) && !win) win_mask = mask, win = true;
            }
        }
        XFreeModifiermap(map);
    }

    // X matches a grab's modifiers exactly, so Caps Lock or Num Lock being on would hide the
    // hotkey unless each mix is grabbed too. With Num Lock on Mod2Mask (16) and LockMask (2) the
    // variants are 0, 2, 16 and 18.
    std::vector<unsigned> lock_variants() const {
        std::vector<unsigned> v{0, LockMask};
        if (numlock_mask && numlock_mask != LockMask) {
            v.push_back(numlock_mask);
            v.push_back(numlock_mask | LockMask);
        }
        return v;
    }

    // Grabs every lock variant; false (and nothing left grabbed) when the server refuses one.
    bool grab(KeyCode code, unsigned mods) {
        // Settles errors of earlier requests first, so that they are not taken for a refusal of
        // this grab.
        XSync(dpy, False);
        g_refused = false;
        g_checked = dpy;
        g_previous = XSetErrorHandler(record_error);
        for (unsigned v : lock_variants()) XGrabKey(dpy, code, mods | v, root, True, GrabModeAsync, GrabModeAsync);
        // XGrabKey merely queues a request; this round trip brings back any error before the flag
        // is read.
        XSync(dpy, False);
        bool refused = g_refused;
        if (refused) {
            // The server may have granted some variants and refused others, so the whole set is
            // released.
            for (unsigned v : lock_variants()) XUngrabKey(dpy, code, mods | v, root);
            XSync(dpy, False);
        }
        XSetErrorHandler(g_previous.load());
        g_checked = nullptr;
        poke();  // the syncs may have queued events the reader has not seen
        return !refused;
    }

    void ungrab(const Grab& g) {
        for (unsigned v : lock_variants()) XUngrabKey(dpy, g.keycode, g.mods | v, root);
        XSync(dpy, False);
        poke();
    }

    void run(const std::stop_token& stop) {
        guard::call(logger(), guard::Failure::lines("Global hotkey thread failed: ", "Global hotkey thread failed."),
                    [&] { serve(stop); });
    }

    // Each round collects the fired ids under the mutex, calls back after releasing it, then
    // sleeps in poll. A slow callback therefore does not hold the mutex against a thread that
    // registers or unregisters.
    void serve(const std::stop_token& stop) {
        const int xfd = ConnectionNumber(dpy);
        for (;;) {
            std::vector<std::pair<int, KeyAct>> fired;
            HotkeyBackend::FireCallback cb;
            {
                std::lock_guard lock(mutex);
                if (stop.stop_requested()) break;
                // Events may already sit in Xlib's own queue, where poll on the socket cannot see
                // them, so the queue is emptied before sleeping.
                while (XPending(dpy) > 0) {
                    XEvent ev;
                    XNextEvent(dpy, &ev);
                    if (ev.type != KeyPress) continue;
                    // Ctrl with Caps Lock and Num Lock on arrives as 4 | 2 | 16 = 22 and is
                    // reduced to 4, which equals the mods stored for a plain Ctrl grab.
                    unsigned state = ev.xkey.state & ALL_MODS & ~(LockMask | numlock_mask);
                    for (const auto& g : grabs)
                        if (g.keycode == ev.xkey.keycode && g.mods == state)
                            fired.emplace_back(g.id, KeyAct{static_cast<std::uint32_t>(ev.xkey.time),
                                                            static_cast<std::uint32_t>(ev.xkey.keycode)});
                }
                // Copied under the lock, so set_fire_callback can replace the original while this
                // one is being called.
                cb = callback;
            }
            for (const auto& [id, act] : fired) {
                // Reported before the callback runs, and also when no callback is set.
                report_key_act(act);
                if (cb) guard::call(logger(), "Error handling a global hotkey", [&] { cb(id); });
            }
            pollfd fds[2] = {{xfd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            // No time limit: an X event or a poke ends the wait. After EINTR the revents are still
            // the zeros set above, so the loop just goes round again.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                logger()->error("Global hotkeys stopped: poll failed.");
                break;
            }
            if (fds[1].revents & POLLIN) {
                char buf[64];
                // Empties the pipe, however many pokes piled up; the non-blocking read fails once
                // nothing is left.
                while (::read(wake[0], buf, sizeof buf) > 0) {}
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                logger()->error("Global hotkeys stopped: the X connection was lost.");
                break;
            }
        }
    }
};

// Lock order is control_ first, then the Core's mutex. The reader's own loop takes just the
// latter, so a caller may wait for the reader while holding control_, provided it has released the
// Core's mutex.
class X11HotkeyBackend : public HotkeyBackend {
public:
    X11HotkeyBackend(std::string display_name) : name_(std::move(display_name)) {}

    ~X11HotkeyBackend() override { stop_thread(); }

    bool available() override {
        std::lock_guard control(control_);
        return open();
    }

    bool register_hotkey(int id, int modifiers, int keycode) override {
        std::lock_guard control(control_);
        if (!open()) return false;
        // The old combination goes first, so when the new one is refused the id is left with none.
        unregister_locked(id);
        KeySym sym = keysym_for(keycode);
        if (sym == NoSymbol) return false;
        bool ok;
        {
            std::lock_guard lock(core_->mutex);
            // Zero when no key of the current keyboard produces the symbol.
            KeyCode code = XKeysymToKeycode(core_->dpy, sym);
            if (!code) return false;
            unsigned mods = 0;
            if (modifiers & wxMOD_CONTROL) mods |= ControlMask;
            if (modifiers & wxMOD_SHIFT) mods |= ShiftMask;
            if (modifiers & wxMOD_ALT) mods |= core_->alt_mask;
            if (modifiers & wxMOD_WIN) mods |= core_->win_mask;
            // The server lets one client grab the same combination again without an error, so
            // duplicates among our own ids have to be found here.
            for (const auto& g : core_->grabs)
                if (g.keycode == code && g.mods == mods) return false;
            ok = core_->grab(code, mods);
            if (ok) core_->grabs.push_back({id, code, mods});
        }
        if (ok) start_thread();
        return ok;
    }

    bool unregister_hotkey(int id) override {
        std::lock_guard control(control_);
        return unregister_locked(id);
    }

    // Tries no grab, so a combination held by another program still gives true.
    bool can_grab(int modifiers, int keycode) override {
        std::lock_guard control(control_);
        if (!open()) return false;
        KeySym sym = keysym_for(keycode);
        if (sym == NoSymbol) return false;
        std::lock_guard lock(core_->mutex);
        if (!XKeysymToKeycode(core_->dpy, sym)) return false;
        return !((modifiers & wxMOD_ALT) && !core_->alt_mask) && !((modifiers & wxMOD_WIN) && !core_->win_mask);
    }

    void set_fire_callback(FireCallback callback) override {
        std::lock_guard control(control_);
        // Kept here as well, because open() hands it to a Core that is made later.
        callback_ = callback;
        if (!core_) return;
        std::lock_guard lock(core_->mutex);
        core_->callback = std::move(callback);
    }

private:
    // Opens the connection on first use; false (logged once) when there is none to be had.
    bool open() {
        // The connection is tried once; later calls repeat that first outcome, also when it was a
        // failure.
        if (probed_) return core_ != nullptr;
        probed_ = true;
        if (name_.empty() && is_wayland_session()) {
            logger()->warn("Global hotkeys are not available in a Wayland session; system-wide shortcuts are off.");
            return false;
        }
        const char* env = std::getenv("DISPLAY");
        std::string shown = name_.empty() ? (env ? env : "") : name_;
        Display* dpy = XOpenDisplay(name_.empty() ? nullptr : name_.c_str());
        if (!dpy) {
            logger()->warn("Global hotkeys are not available: cannot open the X display '{}'; system-wide shortcuts are off.", shown);
            return false;
        }
        auto core = std::make_shared<Core>();
        core->dpy = dpy;
        core->root = DefaultRootWindow(dpy);
        if (::pipe2(core->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
            logger()->warn("Global hotkeys are not available: cannot create a pipe.");
            return false;
        }
        // Needs no lock, as the Core is not yet shared with a reader.
        core->read_modifier_map();
        core->callback = callback_;
        core_ = std::move(core);
        return true;
    }

    bool unregister_locked(int id) {
        if (!core_) return false;
        bool found = false, now_empty = false;
        {
            std::lock_guard lock(core_->mutex);
            for (auto it = core_->grabs.begin(); it != core_->grabs.end(); ++it) {
                if (it->id != id) continue;
                core_->ungrab(*it);
                core_->grabs.erase(it);
                found = true;
                // The erase has invalidated the iterator, and an id occurs at most once because
                // register_hotkey releases it before adding.
                break;
            }
            now_empty = core_->grabs.empty();
        }
        // Done after the mutex is released: the reader needs it to notice the stop, and holding it
        // here would make the join run into its time bound.
        if (found && now_empty) stop_thread();
        return found;
    }

    void start_thread() {
        if (reader_started_) return;
        // The lambda holds its own reference to the Core, which keeps connection and pipe open for
        // a reader that outlasts the backend. The stop callback pokes the pipe, since a stop
        // request alone would not end the poll.
        reader_started_ = reader_.start("hotkeys", [core = core_](std::stop_token stop) {
            std::stop_callback wake(stop, [&core] { core->poke(); });
            core->run(stop);
        });
    }

    // Stops the reader within a bound; a reader that misses it is left to end on its own,
    // keeping what it uses alive.
    void stop_thread() {
        if (!reader_started_) return;
        // Cleared so that the next successful registration starts a reader again.
        reader_started_ = false;
        reader_.request_stop();
        reader_.join(std::chrono::seconds(2), "The global hotkey thread did not stop in time.");
    }

    std::string name_;
    std::mutex control_;  // one caller at a time
    bool probed_ = false;
    FireCallback callback_;
    // Null until open() has succeeded, and not replaced afterwards.
    std::shared_ptr<Core> core_;
    threads::ServiceThread reader_{"platform"};
    bool reader_started_ = false;  // until stopped, also when it ended by itself
};

}  // namespace

std::shared_ptr<HotkeyBackend> make_x11_hotkey_backend(const std::string& display_name) {
    return std::make_shared<X11HotkeyBackend>(display_name);
}

}  // namespace orvane::platform
