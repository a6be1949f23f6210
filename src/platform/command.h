#pragma once
// Starting a program with an argument vector (never a shell) and waiting for it with a bound.
#include <chrono>
#include <string>
#include <vector>

namespace orvane::platform {

struct CommandResult {
    bool ran = false;    // started and ended within the bound
    int exit_code = -1;  // when it ran
    std::string error;   // why it did not run: not found, not startable, time-out
};

// Runs argv[0] (looked up in PATH) with its arguments and no input; its output is dropped.
// A program still running after `timeout` is killed and reported as a time-out.
CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

// Asks for the desktop session to be locked ("loginctl lock-session").
CommandResult lock_session(std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace orvane::platform
