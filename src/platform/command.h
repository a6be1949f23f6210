#pragma once
// Runs a program with an argument vector (never a shell) and a time-out, capturing its
// standard output.
#include <chrono>
#include <string>
#include <vector>

namespace orvane::platform {

struct CommandResult {
    bool started = false;    // false: the program could not be started (not found)
    bool timed_out = false;  // killed after the time-out
    int exit_code = -1;
    std::string output;      // standard output, at most 1 MiB
    std::string error;       // why it did not start, or how it ended
};

// argv[0] is looked up on PATH.
CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);

}  // namespace orvane::platform
