/*
 * Resolves the functions of three X extension libraries at run time and hands each set out as a
 * pointer to a filled table. Each accessor keeps its result in a local static, so the first call
 * loads and binds, and later calls return the same pointer, null included. A failed load is
 * therefore not tried again while the program runs. Callers must test the pointer before they call
 * through it.
 */
#include "platform/x11_extensions.h"

#include <string>

#include "common/log.h"
#include "common/runtime_library.h"

namespace orvane::platform::x11 {
namespace {

using runtime_library::bind;

// A library's functions, or null with a warning: the facilities that need it are then not available.
template <class Functions, class Fill>
const Functions* load_once(const char* soname, Fill fill) {
    std::string error;
    const Functions* f = runtime_library::load<Functions>(soname, fill, error);
    if (!f) log::get("platform")->warn("The X extension library {} cannot be used: {}", soname, error);
    return f;
}

}  // namespace

const ScreenSaverFunctions* screen_saver() {
    // Threads that arrive during the first call wait until the static is initialised, so the
    // library is loaded once and none sees a half-filled table.
    static const ScreenSaverFunctions* f =
        load_once<ScreenSaverFunctions>("libXss.so.1", [](void* lib, ScreenSaverFunctions& f, std::string& e) {
            bind(lib, "XScreenSaverQueryExtension", f.XScreenSaverQueryExtension, e);
            bind(lib, "XScreenSaverAllocInfo", f.XScreenSaverAllocInfo, e);
            bind(lib, "XScreenSaverQueryInfo", f.XScreenSaverQueryInfo, e);
        });
    return f;
}

const InputFunctions* input_extension() {
    static const InputFunctions* f =
        load_once<InputFunctions>("libXi.so.6", [](void* lib, InputFunctions& f, std::string& e) {
            bind(lib, "XIQueryVersion", f.XIQueryVersion, e);
            bind(lib, "XISelectEvents", f.XISelectEvents, e);
        });
    return f;
}

const TestFunctions* test_extension() {
    static const TestFunctions* f =
        load_once<TestFunctions>("libXtst.so.6", [](void* lib, TestFunctions& f, std::string& e) {
            bind(lib, "XTestQueryExtension", f.XTestQueryExtension, e);
            bind(lib, "XTestFakeKeyEvent", f.XTestFakeKeyEvent, e);
            bind(lib, "XTestFakeButtonEvent", f.XTestFakeButtonEvent, e);
        });
    return f;
}

}  // namespace orvane::platform::x11
