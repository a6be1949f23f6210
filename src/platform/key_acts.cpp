/*
 * Holds one process-wide observer behind a mutex and passes it each reported key act; with none
 * set, reports are dropped.
 */
#include "platform/key_acts.h"

#include <memory>
#include <mutex>

namespace orvane::platform {
namespace {

std::mutex g_mutex;
std::shared_ptr<const std::function<void(const KeyAct&)>> g_observer;

}  // namespace

void set_key_act_observer(std::function<void(const KeyAct&)> observer) {
    auto held = observer ? std::make_shared<const std::function<void(const KeyAct&)>>(std::move(observer)) : nullptr;
    std::lock_guard lock(g_mutex);
    g_observer = std::move(held);
}

void report_key_act(const KeyAct& act) {
    // The copied pointer keeps the observer alive through a concurrent replacement, and calling it
    // unlocked lets it set another without deadlock.
    std::shared_ptr<const std::function<void(const KeyAct&)>> observer;
    {
        std::lock_guard lock(g_mutex);
        observer = g_observer;
    }
    if (observer) (*observer)(act);
}

}  // namespace orvane::platform
