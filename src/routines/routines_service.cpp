#include "routines/routines_service.h"

#include <mutex>
#include <stop_token>

#include "common/guard.h"
#include "common/worker.h"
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
    Engine engine(std::move(options));
    while (!stop.stop_requested()) {
        guard::call(logger(), "Routine check pass failed", [&] { engine.run_pass(stop); });
        if (threads::wait_for_stop(stop, check_interval())) break;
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
