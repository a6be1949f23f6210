#include "routines/environment.h"

#include <mutex>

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

}  // namespace orvane::routines
