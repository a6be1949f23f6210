#pragma once
// What the routine component takes from outside itself, so that tests control it.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foreground_window.h"
#include "platform/idle_time.h"
#include "platform/input.h"
#include "platform/key_listener.h"
#include "platform/power.h"
#include "platform/power_profiles.h"
#include "platform/process_control.h"
#include "platform/processes.h"
#include "platform/programs.h"
#include "platform/radios.h"
#include "platform/volume.h"
#include "platform/windows.h"
#include "routines/routine_types.h"

namespace orvane::routines {

class CalendarDays;

// The clipboard's text as routines read it: nothing when it cannot be read; `available`
// false when there is no clipboard facility at all.
struct ClipboardReader {
    bool available = false;
    std::function<std::optional<std::string>()> read;
};

// One run of a clipboard routine reads the clipboard once: while a pin lives, its thread's
// clipboard condition and placeholders take the pinned text (nothing: not readable), so the
// text judged is the text acted on.
class ClipboardPin {
public:
    explicit ClipboardPin(std::optional<std::string> text);
    ~ClipboardPin();
    ClipboardPin(const ClipboardPin&) = delete;
    ClipboardPin& operator=(const ClipboardPin&) = delete;
    // The text pinned on this thread; null when none is.
    static const std::optional<std::string>* current();

private:
    std::optional<std::string> text_;
    const ClipboardPin* outer_;
};

// The desktop facilities the system conditions read and the actions use.
struct SystemFacilities {
    std::shared_ptr<platform::PowerSource> power;
    std::shared_ptr<platform::ProcessTable> processes;
    std::shared_ptr<platform::Radios> radios;
    std::shared_ptr<platform::IdleClock> idle;
    std::shared_ptr<platform::WindowProbe> windows;
    std::shared_ptr<platform::WindowControl> window_control;
    std::shared_ptr<platform::InputSynthesis> input;
    std::shared_ptr<platform::ProcessControl> process_control;
    std::shared_ptr<platform::ProgramLauncher> launcher;
    std::shared_ptr<platform::PowerProfiles> power_profiles;
    std::shared_ptr<platform::VolumeControl> volume;
};

// An empty member is the program's own.
struct Environment {
    Clock clock;                                  // both clocks of the service's loop (the system's)
    std::shared_ptr<CalendarDays> calendar_days;  // what the event condition reads (the holiday cache)
    ClipboardReader clipboard;                    // (none: the window installs the clipboard's reader)
    SystemFacilities system;                      // (each missing one: the Linux desktop's)
    std::shared_ptr<platform::KeyListenerFacility> key_listener;  // routine hotkeys (XInput2)
    std::optional<std::chrono::milliseconds> check_interval;  // the wait between passes (1 s)
    std::optional<std::chrono::milliseconds> stop_bound;      // how long a stop waits for the thread (5 s)
};
// Replaces the whole environment; Environment{} gives back the program's own. Any thread.
void set_environment(Environment environment);
Environment environment();

// The environment's facilities with the program's own in place of the missing ones. The
// program's own are made once; each that is not available on this desktop is logged once.
SystemFacilities system_facilities();
std::shared_ptr<platform::KeyListenerFacility> key_listener_facility();

}  // namespace orvane::routines
