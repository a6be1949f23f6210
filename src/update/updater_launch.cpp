/*
 * Starts the separate updater process from a worker thread and follows it until it ends. A launch
 * is counted, its components are checked, the process is spawned, the outcome goes out through the
 * Tell callback, and only then does the worker wait for the child. One mutex guards the stop flag
 * and both counters, and one condition variable serves the callers waiting for an outcome as well
 * as the workers to be woken at shutdown.
 */
#include "update/updater_launch.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/guard.h"
#include "common/gui_call.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/worker.h"
#include "config/config.h"
#include "feedback/feedback.h"

// POSIX leaves this declaration to the program itself.
extern char** environ;

namespace fs = std::filesystem;

namespace orvane::updater_launch {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// Never destroyed: a launch thread left running at exit must not meet freed state.
struct State {
    std::mutex m;
    std::condition_variable cv;
    // True only while shutdown runs: it turns new launches away and ends the wait in reap.
    bool stopping = false;
    // Drops before under_way does after a successful start, since the outcome is told while the
    // updater may still run for long.
    int untold = 0;  // launches whose outcome is not told yet
    int under_way = 0;  // launches whose updater is starting or still running
    threads::WorkerGroup workers{"ui", "updater launch", std::chrono::milliseconds(2000)};
};

State& state() {
    static State* s = new State;
    return *s;
}

// Starts the command in a session of its own, with the program's environment and working
// folder, standard streams as they are and every other descriptor closed. Throws on failure.
pid_t spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    // The pointers refer to the strings in command, which must outlive the spawn call. command
    // must not be empty, because argv[0] is the program to start.
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    // The posix_spawn functions return the error number instead of setting errno, so rc is what
    // strerror gets.
    if (int rc = posix_spawnattr_init(&attr)) throw std::runtime_error(std::strerror(rc));
    if (int rc = posix_spawn_file_actions_init(&actions)) {
        posix_spawnattr_destroy(&attr);
        throw std::runtime_error(std::strerror(rc));
    }
    sigset_t no_signals, all_signals;
    sigemptyset(&no_signals);
    sigfillset(&all_signals);
    posix_spawnattr_setsigmask(&attr, &no_signals);
    posix_spawnattr_setsigdefault(&attr, &all_signals);
    // Each attribute counts only when its flag is set. Blocked and ignored signals pass on to a
    // new program, so without the empty mask and the defaults the updater would inherit this
    // thread's signal settings.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    // Both objects are released before rc is judged, so the throw below leaks neither.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::runtime_error(std::string("cannot start ") + command[0] + ": " + std::strerror(rc));
    return pid;
}

// Waits for the updater to end, or for shutdown.
void reap(pid_t pid) {
    State& s = state();
    // waitpid cannot be woken by the condition variable, so the child is polled: WNOHANG gives 0
    // while it runs, then the thread sleeps up to 250 ms. A shutdown ends that sleep at once and
    // leaves the updater running.
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // Ends once the child is collected, or on an error other than an interruption, such as
        // ECHILD when there is no such child to wait for.
        if (r == pid || (r < 0 && errno != EINTR)) return;
        std::unique_lock lock(s.m);
        if (s.cv.wait_for(lock, std::chrono::milliseconds(250), [&] { return s.stopping; })) return;
    }
}

// Every outcome has its own sentence for the user. An exception inside the guarded part, such as a
// failed spawn, is turned into LaunchOutcome::failed and told after it.
LaunchOutcome launch(pid_t& pid_out, const Tell& tell) {
    // The translation is held locally: this runs on a worker and shares no window state.
    const config::TranslateFn tr = config::get_translation_func();
    const auto outcome = guard::call(logger(), "Failed to launch updater process", LaunchOutcome::failed, [&] {
        const UpdaterPaths paths = updater_paths();
        std::error_code ec;
        // With an error_code, exists returns false instead of throwing, so a path that cannot be
        // examined counts as missing.
        const bool script_found = fs::exists(paths.script, ec);
        const bool interpreter_found = fs::exists(paths.interpreter, ec);
        if (!script_found || !interpreter_found) {
            logger()->error("Updater components not found. Checked for {} and {}", paths.script.string(),
                            paths.interpreter.string());
            tell(tr("Updater components are missing. The application might be corrupted."), "error.wav");
            return LaunchOutcome::missing_components;
        }
        const std::string base_url = installation::get(installation::WEB_SERVICE_URL);
        if (base_url.empty()) {
            logger()->warn("Updater not started: the update service is not configured (installation setting {}).",
                           installation::WEB_SERVICE_URL.name);
            tell(tr("The update service is not configured."), "error.wav");
            return LaunchOutcome::not_configured;
        }
        pid_out = spawn(updater_command(paths, base_url));
        logger()->info("Updater started (process {}).", static_cast<long>(pid_out));
        tell(tr("Checking for updates..."), "");
        return LaunchOutcome::started;
    });
    if (outcome != LaunchOutcome::failed) return outcome;
    // tell itself may be what failed before, so a second exception is swallowed and the outcome is
    // still returned.
    try {
        tell(tr("Error launching the updater."), "error.wav");
    } catch (...) {
    }
    return LaunchOutcome::failed;
}

// Its one instance is a local static of start_launch_thread, so the shutdown at exit happens only
// if a launch was ever asked for.
struct ExitGuard {
    ~ExitGuard() { shutdown(); }
};

}  // namespace

UpdaterPaths updater_paths() {
    UpdaterPaths p;
    p.base = paths::program_dir();
    p.interpreter = p.base / RUNTIME_DIRNAME / INTERPRETER_FILENAME;
    p.script = p.base / SCRIPT_FILENAME;
    return p;
}

// One element for each argument and no shell in between, so spaces in the paths need no quoting.
std::vector<std::string> updater_command(const UpdaterPaths& paths, const std::string& base_url) {
    return {paths.interpreter.string(), paths.script.string(), base_url};
}

namespace {
feedback::Handle& feedback_handle() {
    static auto* handle = new feedback::Handle("ui");
    return *handle;
}
}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { feedback_handle().set(std::move(feedback)); }

void tell_directly(const std::string& text, const std::string& sound) {
    feedback_handle().speak(text);
    if (!sound.empty()) feedback_handle().play(sound);
}

// Blocks the calling thread until the updater ends or shutdown begins. It leaves the counters
// alone, so wait_until_idle does not see this launch.
LaunchOutcome run_updater_thread_logic(const Tell& tell) {
    pid_t pid = -1;
    LaunchOutcome outcome = launch(pid, tell);
    if (outcome == LaunchOutcome::started) reap(pid);
    return outcome;
}

void start_launch_thread(std::weak_ptr<char> owner) {
    State& s = state();
    static ExitGuard guard;
    {
        std::lock_guard lock(s.m);
        if (s.stopping) return;
        // One press, one updater: a second one would race the first over the same files.
        if (s.under_way > 0) {
            logger()->info("Updater not started again: the one started before is still starting or running.");
            return;
        }
        // Counted under the same lock as the test above, so two quick calls cannot both find zero,
        // and a wait_until_idle right after this call already sees the launch.
        ++s.untold;
        ++s.under_way;
    }
    auto told = [] {
        State& st = state();
        {
            std::lock_guard lock(st.m);
            --st.untold;
        }
        st.cv.notify_all();
    };
    // The worker never speaks itself: its sentence is queued for the window, which drops it
    // when the window has gone.
    Tell tell = [owner = std::move(owner)](const std::string& text, const std::string& sound) {
        gui::call_after(owner, [text, sound] { tell_directly(text, sound); });
    };
    const bool started = s.workers.start([tell = std::move(tell), told] {
        pid_t pid = -1;
        LaunchOutcome outcome = LaunchOutcome::failed;
        // An exception leaving the worker here would skip both count-downs; under_way would stay
        // at 1 and every later press would be refused.
        try {
            outcome = launch(pid, tell);
        } catch (...) {
        }
        // Comes before reap, so wait_until_idle waits for the outcome and not for the updater to
        // finish.
        told();
        if (outcome == LaunchOutcome::started) reap(pid);
        State& st = state();
        std::lock_guard lock(st.m);
        --st.under_way;
    });
    if (!started) {
        // No worker will run, so both counts are taken back here.
        told();
        std::lock_guard lock(s.m);
        --s.under_way;
    }
}

// True at once when no launch is pending, false when the bound passes first.
bool wait_until_idle(std::chrono::milliseconds bound) {
    State& s = state();
    std::unique_lock lock(s.m);
    return s.cv.wait_for(lock, bound, [&] { return s.untold == 0; });
}

void shutdown(std::chrono::milliseconds bound) {
    State& s = state();
    {
        std::lock_guard lock(s.m);
        // Set under the mutex, so a worker between its test and its sleep cannot miss the
        // notification below.
        s.stopping = true;
    }
    s.cv.notify_all();
    // One still telling its outcome ends by itself; it uses only state that is never destroyed.
    if (!s.workers.wait_idle(bound))
        logger()->warn("An updater launch thread did not end within {} ms; it is left to end by itself.",
                       bound.count());
    std::lock_guard lock(s.m);
    // Lowered again so that a later start_launch_thread is accepted.
    s.stopping = false;
}

}  // namespace orvane::updater_launch
