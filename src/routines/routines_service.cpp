#include "routines/routines_service.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stop_token>

#include "common/guard.h"
#include "common/worker.h"
#include "data/holidays.h"
#include "routines/actions.h"
#include "routines/calendar_days.h"
#include "routines/engine.h"
#include "routines/environment.h"
#include "routines/registries.h"
#include "routines/routines_internal.h"

namespace orvane::routines {
namespace {

using namespace std::chrono;
using detail::logger;

std::mutex g_service_mutex;  // one start or stop at a time

// Never destroyed: a pass left running past the stop bound must not meet freed state.
threads::ServiceThread& routine_thread() {
    static auto* thread = new threads::ServiceThread("routines");
    return *thread;
}

milliseconds check_interval() { return environment().check_interval.value_or(seconds(CHECK_INTERVAL_SECONDS)); }

milliseconds stop_bound() { return environment().stop_bound.value_or(seconds(5)); }

void _routine_check_loop(const std::stop_token& stop) {
    logger()->info("Routine check loop started.");
    // Probing the desktop's facilities takes a few milliseconds: here, off the start of the window.
    // One this desktop lacks is logged now, once.
    system_facilities();
    struct Farewell {
        ~Farewell() { logger()->info("Routine check loop stopped."); }
    } farewell;
    Engine::Options options;
    if (Clock clock = environment().clock; clock.steady && clock.local) options.clock = std::move(clock);
    options.routines_changed = hotkey_manager::follow_routine_files;
    Engine engine(std::move(options));
    // Calendar days that change (a year fetched for the calendar, the cache file read) wake
    // the loop as variables do.
    holidays::set_days_listener(detail::inputs_changed);
    while (!stop.stop_requested()) {
        const std::uint64_t seen = detail::inputs_changes();
        const auto start = steady_clock::now();
        const bool passed = guard::call(logger(), "Routine check pass failed", [&] { engine.run_pass(stop); });
        if (stop.stop_requested()) break;
        const auto interval = std::max(check_interval(), milliseconds(1));
        const auto end = steady_clock::now();
        // Passes keep their rhythm of one interval after the last, but one in which no routine
        // could answer otherwise is not woken for.
        const auto quiet = passed ? engine.quiet_after_pass() - (end - start) : steady_clock::duration::zero();
        const auto skipped = std::max<long long>(1, (quiet + interval - steady_clock::duration(1)) / interval);
        auto next = end + skipped * interval;
        if (detail::wait_for_inputs(stop, next, seen)) {
            // Taken up in the pass the rhythm would have made next.
            const auto woken = steady_clock::now();
            next = end + std::max<long long>(1, (woken - end + interval - steady_clock::duration(1)) / interval) * interval;
        }
        if (threads::wait_for_stop(stop, ceil<milliseconds>(next - steady_clock::now()))) break;
    }
}

}  // namespace

void start_routine_service() {
    std::lock_guard lock(g_service_mutex);
    threads::ServiceThread& thread = routine_thread();
    if (thread.running()) return;
    if (!thread.start("routine service", [](std::stop_token stop) { _routine_check_loop(stop); })) return;
    logger()->info("Routine service started.");
}

void stop_routine_service() {
    std::lock_guard lock(g_service_mutex);
    threads::ServiceThread& thread = routine_thread();
    if (!thread.running()) {
        thread.join(milliseconds(0));  // one that ended by itself
        return;
    }
    logger()->info("Stopping routine service...");
    thread.request_stop();
    // One left running holds its own state and ends by itself once its pass is over.
    thread.join(stop_bound(), "The routine service did not stop in time; it ends after its current pass.");
    wait_for_calendar_fetches(seconds(1));
    wait_for_action_workers(seconds(2));
    logger()->info("Routine service stopped.");
}

bool routine_service_running() {
    std::lock_guard lock(g_service_mutex);
    return routine_thread().running();
}

}  // namespace orvane::routines
