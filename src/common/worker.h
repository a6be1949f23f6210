#pragma once
// The program's threads: services that run until asked to stop, and groups of short workers
// that are counted and waited for with a bound at close. Every body runs inside a catch-all
// that logs, so no exception leaves a thread. A thread that misses its bound is left to end
// by itself: whatever it uses must be held by shared_ptr or live as long as the process.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "common/gui_call.h"

namespace orvane::threads {

// Waits `timeout`, or less once a stop is requested; true when a stop was requested.
bool wait_for_stop(const std::stop_token& stop, std::chrono::milliseconds timeout);

// One long-lived thread with a stop request. Its body waits through the token it is given
// (wait_for_stop, a condition_variable_any wait with the token, or a std::stop_callback that
// wakes its own wait), never through a long sleep. Safe to call from any thread.
class ServiceThread {
public:
    using Body = std::function<void(std::stop_token)>;

    // `component` names the log the thread reports to.
    explicit ServiceThread(std::string component);
    // Asks a thread still there to stop and leaves it to end (logged); owners join first.
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Starts `body` on a new thread named `name`. False when one runs that was not asked to
    // stop, or when no thread could be started (logged). One asked to stop is left to end.
    bool start(std::string name, Body body);
    // Started and its body has not returned (asked to stop or not).
    bool running() const;
    void request_stop();
    // True when the thread has ended within `bound` (or there is none). Otherwise it is left
    // to end by itself and `give_up` is logged as a warning (a line naming the thread when
    // empty). Either way the handle is free for a new start.
    bool join(std::chrono::milliseconds bound, const std::string& give_up = {});
    // The same, with the warning made at the moment of the give-up.
    bool join(std::chrono::milliseconds bound, const std::function<std::string()>& give_up);

    struct Run;

private:
    std::string component_;
    mutable std::mutex mutex_;
    std::shared_ptr<Run> run_;
    std::thread thread_;
};

// Threads that each run one job and end, counted while they run. A thread that cannot be
// started is logged and not counted.
class WorkerGroup {
public:
    // `component` names the log; `label` names the group's threads in it; the group's end
    // waits for them at most `close_bound`, then leaves the rest to end by themselves (logged).
    WorkerGroup(std::string component, std::string label, std::chrono::milliseconds close_bound);
    ~WorkerGroup();
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;

    // False when no thread could be started (logged); the body then never runs.
    bool start(std::function<void()> body) { return start({}, std::move(body)); }
    // The same, on a thread named `name` (the group's label when empty).
    bool start(std::string name, std::function<void()> body);
    // True when no job runs any more within `bound`.
    bool wait_idle(std::chrono::milliseconds bound);
    std::size_t running() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::chrono::milliseconds close_bound_;
};

// Runs `work` on a thread of `group`, then `then(result)` (or `then()` for work without a
// result) on the GUI thread, only while the window of `window` still lives. When `work`
// throws, the failure is logged and `then` never runs. False when no thread could be started.
// `work` must not touch the window; `then` and the result are copied into the GUI queue.
template <class Work, class Then>
bool run_then_on_window(WorkerGroup& group, std::weak_ptr<char> window, Work work, Then then) {
    return group.start([window = std::move(window), work = std::move(work), then = std::move(then)]() mutable {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            if (!window.expired()) gui::call_after(window, std::move(then));
        } else {
            auto result = work();
            if (window.expired()) return;
            gui::call_after(window, [then = std::move(then), result = std::move(result)]() mutable {
                then(std::move(result));
            });
        }
    });
}

// Makes every later thread start fail as the system would refuse it, until called with false.
void fail_thread_starts_for_tests(bool fail);

}  // namespace orvane::threads
