/*
 * Keeps one process-wide environment behind a mutex and hands it out as copies, so a caller works
 * on its own set while another thread replaces the original. The facility getters take such a copy
 * and put the program's own implementations where a member is empty; these are built on first need
 * and then shared. Clipboard pins are apart from the environment: they form a stack per thread and
 * need no lock.
 */
#include "routines/environment.h"

#include <mutex>

#include "common/log.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

std::mutex g_mutex;
Environment g_environment;

}  // namespace

void set_environment(Environment environment) {
    std::lock_guard lock(g_mutex);
    g_environment = std::move(environment);
}

Environment environment() {
    std::lock_guard lock(g_mutex);
    return g_environment;
}

namespace {
thread_local const ClipboardPin* t_pin = nullptr;
}  // namespace

// Pins nest: while an inner pin lives, its text hides the outer one's. The destructor puts outer_
// back without looking, so pins must end in reverse order on the thread that made them, as block
// scope gives.
ClipboardPin::ClipboardPin(std::optional<std::string> text) : text_(std::move(text)), outer_(t_pin) { t_pin = this; }

ClipboardPin::~ClipboardPin() { t_pin = outer_; }

// Null means no pin, while a pointer to an empty optional means a pin whose text could not be
// read. The pointer leads into the pin and dies with it.
const std::optional<std::string>* ClipboardPin::current() { return t_pin ? &t_pin->text_ : nullptr; }

}  // namespace orvane::routines

namespace orvane::routines {
namespace {

template <class T>
std::shared_ptr<T> checked(std::shared_ptr<T> facility, const char* what, const char* lost) {
    // An unavailable facility is returned like a working one, so the member is filled either way.
    if (!facility->available())
        log::get("root")->warn("{} was not found: {} will be unavailable.", what, lost);
    return facility;
}

const SystemFacilities& own_facilities() {
    // Built by the first caller, which also logs the warnings; the values follow the member order
    // of SystemFacilities.
    static const SystemFacilities own{
        checked(platform::make_sysfs_power_source(), "The power-supply information (/sys/class/power_supply)",
                "battery conditions"),
        checked(platform::make_proc_process_table(), "The process list (/proc)",
                "application and system-usage conditions"),
        checked(platform::make_linux_radios(), "The radio switches (/sys/class/rfkill)",
                "Bluetooth/Wi-Fi adapter status"),
        checked(platform::make_x11_idle_clock(), "The X screen-saver extension", "idle-time conditions"),
        checked(platform::make_x11_window_probe(), "The X display's window information",
                "window conditions"),
        checked(platform::make_x11_window_control(), "The window manager's window list (EWMH)",
                "window actions"),
        checked(platform::make_xtest_input(), "The X test extension (XTest)", "typing and keystroke actions"),
        checked(platform::make_proc_process_control(), "The process list (/proc)", "closing applications"),
        platform::make_posix_launcher(),
        checked(platform::make_ppd_power_profiles(), "The power profiles client (powerprofilesctl)",
                "power plans"),
        checked(platform::make_pactl_volume(), "The sound server's client (pactl)", "volume control"),
    };
    return own;
}

}  // namespace

SystemFacilities system_facilities() {
    SystemFacilities s = environment().system;
    // A complete set returns before own_facilities() runs, so nothing of the desktop is probed;
    // one empty member is enough to build them all.
    if (s.power && s.processes && s.radios && s.idle && s.windows && s.window_control && s.input &&
        s.process_control && s.launcher && s.power_profiles && s.volume)
        return s;
    const SystemFacilities& own = own_facilities();
    if (!s.power) s.power = own.power;
    if (!s.processes) s.processes = own.processes;
    if (!s.radios) s.radios = own.radios;
    if (!s.idle) s.idle = own.idle;
    if (!s.windows) s.windows = own.windows;
    if (!s.window_control) s.window_control = own.window_control;
    if (!s.input) s.input = own.input;
    if (!s.process_control) s.process_control = own.process_control;
    if (!s.launcher) s.launcher = own.launcher;
    if (!s.power_profiles) s.power_profiles = own.power_profiles;
    if (!s.volume) s.volume = own.volume;
    return s;
}

std::shared_ptr<platform::KeyListenerFacility> key_listener_facility() {
    if (auto own = environment().key_listener) return own;
    static const auto listener = platform::make_xinput2_key_listener();
    return listener;
}

}  // namespace orvane::routines
