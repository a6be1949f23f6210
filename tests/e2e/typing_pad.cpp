// A window for end-to-end tests that can be read back: typed characters are appended to the
// file it is given, and a polite close request appends "[closed]" and ends it.
// Usage: typing_pad TITLE FILE
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TITLE FILE\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    std::FILE* out = std::fopen(argv[2], "a");
    if (!out) return 1;
    const int screen = DefaultScreen(d);
    // The whole screen, so a click anywhere outside the program under test lands here.
    Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen),
                                   0, BlackPixel(d, screen), WhitePixel(d, screen));
    XStoreName(d, w, argv[1]);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<unsigned char*>(argv[1]), static_cast<int>(std::strlen(argv[1])));
    long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    // As an ordinary application: it takes the keyboard focus, and the window manager may give it.
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(d, w, &hints);
    XClassHint class_hint{const_cast<char*>("typing_pad"), const_cast<char*>("TypingPad")};
    XSetClassHint(d, w, &class_hint);
    Atom del = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, w, &del, 1);
    XSelectInput(d, w, KeyPressMask | ButtonPressMask);
    XMapRaised(d, w);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == KeyPress) {
            char buf[16];
            KeySym sym;
            const int n = XLookupString(&e.xkey, buf, sizeof buf, &sym, nullptr);
            std::fwrite(buf, 1, static_cast<size_t>(n), out);
            std::fflush(out);
        } else if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == del) {
            std::fputs("[closed]", out);
            std::fclose(out);
            XCloseDisplay(d);
            return 0;
        }
    }
}
