/*
 * Runs each job on a thread of its own and counts the jobs still running in a state that the group
 * and its threads share by pointer. A thread marks itself done under the shared lock; the next
 * start, or the destructor, then joins it. wait_idle waits for the same count to reach zero, for a
 * bounded time.
 */
#include <pthread.h>

#include <system_error>

#include "common/log.h"
#include "ui/announce_state.h"

namespace orvane::ui {

WorkerGroup::WorkerGroup(std::chrono::milliseconds bound) : bound_(bound) {}

WorkerGroup::~WorkerGroup() {
    wait_idle(bound_);
    std::lock_guard lock(shared_->m);
    for (auto& w : workers_) {
        if (!w.thread.joinable()) continue;
        // The flag is set under this same lock, so a thread seen as done no longer needs the lock
        // and the join cannot deadlock.
        if (*w.done) {
            w.thread.join();
        } else {
            log::get("ui")->warn("An announcement worker is still busy at close; it ends by itself.");
            // The thread owns its share of the state and may outlive the group. Destroying a
            // thread that is still joinable would end the program.
            w.thread.detach();
        }
    }
}

void WorkerGroup::reap_finished() {
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(shared_->m);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (*it->done) {
                finished.push_back(std::move(it->thread));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, so that other workers can report their end meanwhile.
    for (auto& t : finished)
        if (t.joinable()) t.join();
}

void WorkerGroup::start(const std::string& name, std::function<void()> job) {
    reap_finished();
    auto done = std::make_shared<bool>(false);
    auto shared = shared_;
    {
        std::lock_guard lock(shared->m);
        // Counted before the thread exists, so a wait_idle that follows at once cannot find zero.
        ++shared->running;
    }
    std::thread thread;
    try {
        thread = std::thread([shared, done, name, job = std::move(job)] {
            // Linux refuses a thread name of more than 15 characters.
            if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            try {
                job();
            } catch (const std::exception& e) {
                log::get("ui")->error("{} failed: {}", name.empty() ? "A worker" : name, e.what());
            } catch (...) {
                log::get("ui")->error("{} failed with an unknown error", name.empty() ? "A worker" : name);
            }
            std::lock_guard lock(shared->m);
            *done = true;
            --shared->running;
            shared->cv.notify_all();
        });
    } catch (const std::system_error& e) {
        log::get("ui")->error("Could not start {}: {}", name.empty() ? "a worker" : name, e.what());
        std::lock_guard lock(shared->m);
        // No thread will take this count back; left standing, it would make wait_idle use up its
        // whole bound.
        --shared->running;
        shared->cv.notify_all();
        return;
    }
    std::lock_guard lock(shared->m);
    workers_.push_back(Worker{std::move(thread), done});
}

bool WorkerGroup::wait_idle(std::chrono::milliseconds bound) {
    std::unique_lock lock(shared_->m);
    return shared_->cv.wait_for(lock, bound, [&] { return shared_->running == 0; });
}

}  // namespace orvane::ui
