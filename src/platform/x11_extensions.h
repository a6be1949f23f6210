#pragma once
// The X extension libraries the platform's facilities use (idle time, the key listener,
// synthetic input), opened when a facility first needs one: linked, the loader would bind them
// at every start, before the window. Only for sources of the platform layer.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/scrnsaver.h>

namespace orvane::platform::x11 {

struct ScreenSaverFunctions {
    decltype(&::XScreenSaverQueryExtension) XScreenSaverQueryExtension;
    decltype(&::XScreenSaverAllocInfo) XScreenSaverAllocInfo;
    decltype(&::XScreenSaverQueryInfo) XScreenSaverQueryInfo;
};

struct InputFunctions {
    decltype(&::XIQueryVersion) XIQueryVersion;
    decltype(&::XISelectEvents) XISelectEvents;
};

struct TestFunctions {
    decltype(&::XTestQueryExtension) XTestQueryExtension;
    decltype(&::XTestFakeKeyEvent) XTestFakeKeyEvent;
    decltype(&::XTestFakeButtonEvent) XTestFakeButtonEvent;
};

// Each null when its library or a function of it is missing (logged once); a facility without
// its extension is then not available. Safe to call from any thread.
const ScreenSaverFunctions* screen_saver();  // libXss
const InputFunctions* input_extension();      // libXi
const TestFunctions* test_extension();        // libXtst

}  // namespace orvane::platform::x11
