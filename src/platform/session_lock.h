#pragma once
// Locking the desktop session.
#include <chrono>

#include "platform/command.h"

namespace orvane::platform {

// Asks for the session to be locked ("loginctl lock-session").
CommandResult lock_session(std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace orvane::platform
