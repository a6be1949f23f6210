/*
 * Runs loginctl under the caller's timeout and returns its result unchanged.
 */
#include "platform/session_lock.h"

namespace orvane::platform {

CommandResult lock_session(std::chrono::milliseconds timeout) {
    return run_command({"loginctl", "lock-session"}, timeout);
}

}  // namespace orvane::platform
