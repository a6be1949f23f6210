// Top-level windows over EWMH: the window manager's client list, its state requests and its
// active-window message, on a connection of our own guarded by a mutex (several routine
// threads may act at once). Without a window manager the plain Xlib requests stand in.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "platform/windows.h"
#include "platform/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace orvane::platform {
namespace {

constexpr long kSourcePager = 2;  // EWMH: a request on the user's behalf, which managers honour
// Action values for the first slot of a _NET_WM_STATE message.
constexpr long kRemove = 0, kAdd = 1;

// X errors arrive later than the requests that cause them, so requests run under an ErrorTrap that
// is synced before it ends, with the shared connection's mutex held throughout. windows, title,
// pid and active do these steps themselves; the other methods, except available, go through act().
// The private helpers take no lock and rely on their caller for both mutex and trap.
class X11WindowControl : public WindowControl {
public:
    // Opens nothing yet: the display is first tried when a method calls get() or need().
    explicit X11WindowControl(const std::string& name) : x_(x11::shared_connection(name)) {}

    bool available() override {
        std::lock_guard lock(x_->mutex);
        return x_->connection.get() != nullptr;
    }

    std::vector<WindowId> windows() override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.need();
        x11::ErrorTrap trap;
        std::vector<long> listed = longs(d, root(d), "_NET_CLIENT_LIST", XA_WINDOW);
        std::vector<WindowId> result(listed.begin(), listed.end());
        // An empty list from a running window manager is a true answer. Only without a manager are
        // the root's children taken instead.
        if (result.empty() && !managed(d)) {
            Window root_return = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (XQueryTree(d, root(d), &root_return, &parent, &children, &count)) {
                for (unsigned i = 0; i < count; ++i) {
                    XWindowAttributes a;
                    // A child that closes during the walk fails this call and is skipped.
                    // Override-redirect windows, such as menus and tooltips, and input-only
                    // windows are left out.
                    if (XGetWindowAttributes(d, children[i], &a) && !a.override_redirect && a.c_class == InputOutput)
                        result.push_back(children[i]);
                }
                if (children) XFree(children);
            }
        }
        // The code is ignored on purpose here: a child that vanished must not fail the whole
        // listing, but its error has to arrive while the trap still stands.
        trap.sync(d);
        return result;
    }

    std::string title(WindowId w) override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.need();
        x11::ErrorTrap trap;
        // The UTF-8 title is preferred; the older WM_NAME is taken in whatever encoding it has,
        // and its bytes are passed on unconverted.
        std::string t = text(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
        if (t.empty()) t = text(d, w, "WM_NAME", AnyPropertyType);
        // Tells an untitled window from a closed one: both leave the text empty, but the closed
        // one has recorded an error and throws.
        check(trap, d, w);
        return t;
    }

    std::optional<long> pid(WindowId w) override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.need();
        x11::ErrorTrap trap;
        std::vector<long> v = longs(d, w, "_NET_WM_PID", XA_CARDINAL);
        check(trap, d, w);
        if (v.empty() || v[0] <= 0) return std::nullopt;
        return v[0];
    }

    WindowId active() override {
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.need();
        x11::ErrorTrap trap;
        std::vector<long> v = longs(d, root(d), "_NET_ACTIVE_WINDOW", XA_WINDOW);
        WindowId w = v.empty() ? 0 : static_cast<WindowId>(v[0]);
        // A property that is present but holds 0 means no window is active, and 0 is returned as
        // it is. The input focus is asked only when the property is missing and no manager runs.
        if (v.empty() && !managed(d)) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(d, &focus, &revert);
            // None and PointerRoot are special focus values, not windows, and focus on the root
            // means no top-level window has it.
            if (focus != None && focus != PointerRoot && focus != root(d)) w = focus;
        }
        trap.sync(d);
        return w;
    }

    void minimize(WindowId w) override {
        act(w, [&](Display* d) {
            if (!XIconifyWindow(d, w, DefaultScreen(d))) throw std::runtime_error("the window could not be minimised");
        });
    }

    void maximize(WindowId w) override {
        act(w, [&](Display* d) { state(d, w, kAdd, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"); });
    }

    void restore(WindowId w) override {
        act(w, [&](Display* d) {
            // Minimised is handled first, so a window both minimised and maximised comes back
            // maximised; a second call then returns it to normal size.
            if (minimised(d, w)) {
                XMapWindow(d, w);
                message(d, w, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0});
            } else {
                state(d, w, kRemove, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
            }
        });
    }

    void close(WindowId w) override {
        act(w, [&](Display* d) {
            if (supported(d, "_NET_CLOSE_WINDOW")) {
                // This message carries the timestamp before the source, the reverse of
                // _NET_ACTIVE_WINDOW.
                message(d, w, "_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager});
                return;
            }
            Atom* protocols = nullptr;
            int count = 0;
            const Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
            bool polite = false;
            if (XGetWMProtocols(d, w, &protocols, &count)) {
                // Without WM_DELETE_WINDOW among its protocols the client would not understand the
                // message below, so the call throws instead of seeming to succeed.
                polite = std::find(protocols, protocols + count, del) != protocols + count;
                XFree(protocols);
            }
            if (!polite) throw std::runtime_error("the window takes no request to close");
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
            e.xclient.format = 32;
            e.xclient.data.l[0] = static_cast<long>(del);
            e.xclient.data.l[1] = CurrentTime;
            // Sent to the window itself, not the root: with an empty event mask the server
            // delivers it to the client that created the window.
            XSendEvent(d, w, False, NoEventMask, &e);
        });
    }

    WindowRect rect(WindowId w) override {
        WindowRect r;
        act(w, [&](Display* d) {
            Window root_return = 0, child = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            XGetGeometry(d, w, &root_return, &x, &y, &width, &height, &border, &depth);
            // XGetGeometry gave x and y relative to the parent, which may be the manager's frame.
            // They are overwritten here with the root position of the client area's corner.
            XTranslateCoordinates(d, w, root(d), 0, 0, &x, &y, &child);
            auto e = extents(d, w);
            // Grows the client area to the outer frame. A client at (105, 130) of 800x600 with
            // extents 5, 5, 30, 5 gives (100, 100) and 810x635.
            r = {x - e[0], y - e[2], static_cast<int>(width) + e[0] + e[1], static_cast<int>(height) + e[2] + e[3]};
        });
        return r;
    }

    void move_resize(WindowId w, const WindowRect& r) override {
        act(w, [&](Display* d) {
            auto e = extents(d, w);
            // The reverse of rect(): an 810-wide frame with borders of 5 and 5 asks for a client
            // width of 800. The floor of 1 is needed because X refuses a zero size, and a frame
            // smaller than its borders would go negative.
            const int width = std::max(1, r.width - e[0] - e[1]);
            const int height = std::max(1, r.height - e[2] - e[3]);
            if (supported(d, "_NET_MOVERESIZE_WINDOW")) {
                // North-west gravity: x and y place the frame's corner.
                const long flags = NorthWestGravity | (0xF << 8) | (kSourcePager << 12);
                // The flags come to 0x2F01: gravity 1 in the low byte, four bits saying that x, y,
                // width and height are all given, and source 2 from bit 12 up.
                message(d, w, "_NET_MOVERESIZE_WINDOW", {flags, r.x, r.y, width, height});
            } else {
                XMoveResizeWindow(d, w, r.x, r.y, static_cast<unsigned>(width), static_cast<unsigned>(height));
            }
        });
    }

    void set_above(WindowId w, bool above) override {
        act(w, [&](Display* d) { state(d, w, above ? kAdd : kRemove, "_NET_WM_STATE_ABOVE", nullptr); });
    }

    void set_opacity(WindowId w, unsigned alpha) override {
        act(w, [&](Display* d) {
            // Repeats the byte four times to spread 0 to 255 over 32 bits: 128 becomes 0x80808080
            // and 255 becomes 0xFFFFFFFF. Larger values count as 255. The variable is an unsigned
            // long because Xlib reads format 32 data as longs, even where a long has 64 bits.
            unsigned long opacity = static_cast<unsigned long>(std::min(alpha, 255u)) * 0x01010101UL;
            XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&opacity), 1);
        });
    }

    void activate(WindowId w) override {
        act(w, [&](Display* d) {
            if (managed(d)) {
                message(d, w, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0});
            } else {
                // Mapping must come first, as the server refuses focus to a window that is not
                // viewable.
                XMapRaised(d, w);
                XSetInputFocus(d, w, RevertToParent, CurrentTime);
            }
        });
    }

private:
    static Window root(Display* d) { return DefaultRootWindow(d); }

    static void check(x11::ErrorTrap& trap, Display* d, WindowId w) {
        // The sync makes the server answer everything sent so far; without it a refusal could
        // arrive after the trap is gone.
        if (int code = trap.sync(d))
            throw std::runtime_error("the window " + std::to_string(w) + " has closed or refused the request (X error " +
                                     std::to_string(code) + ")");
    }

    // Runs a request on a window that still exists, and reports what the server refused.
    template <class Fn>
    void act(WindowId w, Fn fn) {
        // The mutex is not recursive, so fn must use the private helpers and never a public method
        // of this class. The trap is declared after the lock and so ends before the mutex is
        // released, also when fn throws.
        std::lock_guard lock(x_->mutex);
        Display* d = x_->connection.need();
        x11::ErrorTrap trap;
        XWindowAttributes a;
        // Asking for the attributes is a round trip that proves the window exists before fn sends
        // anything. It may still close while fn runs, which the final check reports.
        if (w == 0 || !XGetWindowAttributes(d, w, &a)) {
            trap.sync(d);
            throw std::runtime_error("the window " + std::to_string(w) + " has closed");
        }
        fn(d);
        check(trap, d, w);
    }

    // Reads a format 32 property of the given type. A missing property, another type or format,
    // and a failed request all give an empty list, so callers that must know of a failure check
    // the trap.
    static std::vector<long> longs(Display* d, Window w, const char* name, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<long> result;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, type, &actual, &format, &items,
                               &after, &data) == Success && data) {
            if (actual != None && format == 32) {
                // Xlib hands format 32 items over as an array of long, whatever the size of a
                // long.
                const long* values = reinterpret_cast<const long*>(data);
                result.assign(values, values + items);
            }
            XFree(data);
        }
        return result;
    }

    // Like longs(), but for format 8 data; the length comes from the item count, not from a
    // terminating NUL.
    static std::string text(Display* d, Window w, const char* name, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::string result;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 16, False, type, &actual, &format, &items,
                               &after, &data) == Success && data) {
            if (actual != None && format == 8) result.assign(reinterpret_cast<const char*>(data), items);
            XFree(data);
        }
        return result;
    }

    static bool managed(Display* d) { return !longs(d, root(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); }

    // Reads the root's list afresh at each call, so a change of window manager is noticed.
    static bool supported(Display* d, const char* name) {
        const long wanted = static_cast<long>(XInternAtom(d, name, False));
        auto list = longs(d, root(d), "_NET_SUPPORTED", XA_ATOM);
        return std::find(list.begin(), list.end(), wanted) != list.end();
    }

    static bool minimised(Display* d, Window w) {
        const long hidden = static_cast<long>(XInternAtom(d, "_NET_WM_STATE_HIDDEN", False));
        auto states = longs(d, w, "_NET_WM_STATE", XA_ATOM);
        // The EWMH hidden state is enough by itself; otherwise the first item of the older
        // WM_STATE property decides.
        if (std::find(states.begin(), states.end(), hidden) != states.end()) return true;
        const Atom wm_state = XInternAtom(d, "WM_STATE", False);
        auto icccm = longs(d, w, "WM_STATE", wm_state);
        return !icccm.empty() && icccm[0] == IconicState;
    }

    // Left, right, top, bottom.
    static std::vector<int> extents(Display* d, Window w) {
        auto v = longs(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        std::vector<int> e{0, 0, 0, 0};
        // Sides the property does not give stay 0, so an undecorated window's frame equals its
        // client area.
        for (size_t i = 0; i < 4 && i < v.size(); ++i) e[i] = static_cast<int>(v[i]);
        return e;
    }

    // The event has room for five longs, so data must hold no more than that; unfilled slots stay
    // 0.
    static void message(Display* d, Window w, const char* type, std::initializer_list<long> data) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, type, False);
        e.xclient.format = 32;
        int i = 0;
        for (long v : data) e.xclient.data.l[i++] = v;
        // Goes to the root with the masks a window manager listens on; w only names the window
        // meant.
        XSendEvent(d, root(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    }

    // Changes one or two states in a single message, so both maximise directions switch together;
    // a null second leaves its slot 0.
    static void state(Display* d, Window w, long action, const char* first, const char* second) {
        message(d, w, "_NET_WM_STATE",
                {action, static_cast<long>(XInternAtom(d, first, False)),
                 second ? static_cast<long>(XInternAtom(d, second, False)) : 0L, kSourcePager});
    }

    std::shared_ptr<x11::SharedConnection> x_;
};

}  // namespace

std::shared_ptr<WindowControl> make_x11_window_control(const std::string& display_name) {
    return std::make_shared<X11WindowControl>(display_name);
}

}  // namespace orvane::platform
