/*
 * Runs bodies on threads that can outlive the object that started them. The state a thread needs
 * after its start, its stop source or the group's count, sits in a Run or Shared block that both
 * sides hold by shared_ptr. A ServiceThread is started, asked to stop and then joined with a
 * bound; past the bound the thread is detached and the handle is free again. A WorkerGroup
 * detaches its threads at once and follows them through the count alone.
 */
#include "common/worker.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <pthread.h>
#include <system_error>

#include "common/guard.h"
#include "common/log.h"

namespace orvane::threads {
namespace {

std::atomic<bool> g_fail_starts{false};

template <class Fn>
std::thread spawn(Fn&& fn) {
    // std::thread reports a refused start with the same exception type, so a simulated failure
    // takes the same path through the start methods as a real one.
    if (g_fail_starts) throw std::system_error(EAGAIN, std::generic_category(), "thread creation refused");
    return std::thread(std::forward<Fn>(fn));
}

void name_this_thread(const std::string& name) {
    // Linux allows 15 characters and a terminating null for a thread name and refuses a longer one
    // outright, hence the cut.
    if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

// Runs a thread's body; nothing it throws leaves the thread.
void run_guarded(const std::string& component, const std::string& name, const std::function<void()>& body) {
    guard::call(component,
                guard::Failure::lines(fmt::format("The {} thread failed: ", name),
                                      fmt::format("The {} thread failed with an unknown error.", name)),
                body);
}

// Joins a thread that has ended; one that cannot be joined from here is let go.
void release(std::thread& t, bool ended) {
    if (!t.joinable()) return;
    // A thread cannot join itself, and destroying a std::thread that is still joinable ends the
    // process, so whatever is not joined has to be detached.
    if (ended && t.get_id() != std::this_thread::get_id()) t.join();
    else t.detach();
}

}  // namespace

bool wait_for_stop(const std::stop_token& stop, std::chrono::milliseconds timeout) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    // Nobody notifies this local condition variable. The predicate stays false so that a spurious
    // wake-up does not shorten the wait; the timeout or the stop token ends it.
    cv.wait_for(lock, stop, timeout, [] { return false; });
    return stop.stop_requested();
}

void fail_thread_starts_for_tests(bool fail) { g_fail_starts = fail; }

// ---- ServiceThread ----------------------------------------------------------------------------

// What the thread shares with its handle; it outlives a handle that gave up on it.
struct ServiceThread::Run {
    std::string name;
    std::stop_source stop;
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool ended = false;

    bool has_ended() {
        std::lock_guard lock(mutex);
        return ended;
    }
    bool wait_ended(std::chrono::milliseconds bound) {
        std::unique_lock lock(mutex);
        return ended_cv.wait_for(lock, bound, [&] { return ended; });
    }
    void finish() {
        // ended changes under the mutex that wait_ended checks it with, so the announcement cannot
        // fall between a waiter's check and its sleep.
        std::lock_guard lock(mutex);
        ended = true;
        ended_cv.notify_all();
    }
};

ServiceThread::ServiceThread(std::string component) : component_(std::move(component)) {}

ServiceThread::~ServiceThread() {
    request_stop();
    // With a bound of zero a body that has not ended yet is detached and the give-up is logged;
    // the destructor does not wait for it.
    join(std::chrono::milliseconds(0));
}

bool ServiceThread::start(std::string name, Body body) {
    std::lock_guard lock(mutex_);
    if (run_) {
        const bool ended = run_->has_ended();
        if (!ended && !run_->stop.stop_requested()) return false;
        // Asked to stop before: it ends by itself, holding its own state.
        release(thread_, ended);
        run_.reset();
    }
    // Each start gets a new Run, because a stop request cannot be taken back and an older thread
    // may still be using its own.
    auto run = std::make_shared<Run>();
    run->name = name;
    const bool started = guard::call(component_, fmt::format("Could not start the {} thread", name), [&] {
        // The thread holds run and a copy of the component's name but not this, so the handle may
        // be destroyed while the body runs.
        thread_ = spawn([run, component = component_, body = std::move(body)]() mutable {
            name_this_thread(run->name);
            run_guarded(component, run->name, [&] { body(run->stop.get_token()); });
            body = nullptr;  // what it holds goes before the end is announced
            run->finish();
        });
    });
    if (!started) return false;
    // Set only after the thread exists: after a failed start run_ stays empty, running() is false
    // and join() returns true at once.
    run_ = std::move(run);
    return true;
}

bool ServiceThread::running() const {
    std::lock_guard lock(mutex_);
    return run_ && !run_->has_ended();
}

void ServiceThread::request_stop() {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mutex_);
        run = run_;
    }
    // Outside the lock: the body's stop callbacks run here.
    if (run) run->stop.request_stop();
}

bool ServiceThread::join(std::chrono::milliseconds bound, const std::string& give_up) {
    return join(bound, std::function<std::string()>([&] { return give_up; }));
}

bool ServiceThread::join(std::chrono::milliseconds bound, const std::function<std::string()>& give_up) {
    std::shared_ptr<Run> run;
    {
        std::lock_guard lock(mutex_);
        run = run_;
    }
    if (!run) return true;
    // Waits without holding mutex_, so that request_stop(), running() and other joins are not
    // blocked for the length of the bound.
    const bool ended = run->wait_ended(bound);
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        // While this call waited, another join() or a new start() may have taken or replaced
        // thread_; moving it now could take a thread that belongs to a later run.
        if (run_ != run) return ended;  // another caller has dealt with it
        thread = std::move(thread_);
        run_.reset();
    }
    release(thread, ended);
    if (ended) return true;
    std::string line = give_up ? give_up() : std::string();
    if (line.empty())
        line = fmt::format("The {} thread did not end within {} ms; it is left to end by itself.", run->name,
                           bound.count());
    log::get(component_)->warn("{}", line);
    return false;
}

// ---- WorkerGroup ------------------------------------------------------------------------------

struct WorkerGroup::Shared {
    std::string component;
    std::string label;
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;

    void finish() {
        std::lock_guard lock(mutex);
        --running;
        idle.notify_all();
    }
};

WorkerGroup::WorkerGroup(std::string component, std::string label, std::chrono::milliseconds close_bound)
    : shared_(std::make_shared<Shared>()), close_bound_(close_bound) {
    shared_->component = std::move(component);
    shared_->label = std::move(label);
}

WorkerGroup::~WorkerGroup() {
    if (wait_idle(close_bound_)) return;
    log::get(shared_->component)
        ->warn("{} {} thread(s) still running at close; left to end by themselves.", running(), shared_->label);
}

bool WorkerGroup::start(std::string name, std::function<void()> body) {
    if (name.empty()) name = shared_->label;
    {
        // Counted before the thread exists. A quick body could otherwise finish first and take the
        // unsigned count below zero, and wait_idle() could miss a job just being started.
        std::lock_guard lock(shared_->mutex);
        ++shared_->running;
    }
    const bool started = guard::call(shared_->component, fmt::format("Could not start the {} thread", name), [&] {
        spawn([shared = shared_, name, body = std::move(body)]() mutable {
            name_this_thread(name);
            run_guarded(shared->component, name, body);
            body = nullptr;  // what it holds goes before the group hears of its end
            shared->finish();
        }).detach();
    });
    // No thread will call finish() in this case, so the count is taken back here.
    if (!started) shared_->finish();
    return started;
}

bool WorkerGroup::wait_idle(std::chrono::milliseconds bound) {
    std::unique_lock lock(shared_->mutex);
    return shared_->idle.wait_for(lock, bound, [&] { return shared_->running == 0; });
}

std::size_t WorkerGroup::running() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running;
}

}  // namespace orvane::threads
