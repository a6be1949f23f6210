#pragma once
// Ending running programs: asked first (SIGTERM), forced only when they do not end.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane::platform {

struct RunningProcess {
    long pid = 0;
    std::string name;               // the executable's file name, as ProcessTable names it
    unsigned long long started = 0;  // when it started (clock ticks since boot): tells a reused pid apart
};

enum class EndRequest {
    sent,     // it has been asked to end
    gone,     // it ended (or is a zombie, or its pid now belongs to another process)
    refused,  // we may not signal it
    failed,   // anything else; the text says what
};

// Whose a running process is.
enum class Ownership {
    own,            // the user's, in this desktop session
    this_program,   // the program's own process
    other_user,     // another real user's
    other_session,  // the user's, in another desktop or login session
    gone,           // ended, or its owner cannot be read
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    virtual bool available() = 0;
    // Every process, read afresh. Throws when the list cannot be read.
    virtual std::vector<RunningProcess> list() = 0;
    // The full path of a process's program; none when it has ended or may not be read.
    virtual std::optional<std::string> executable_path(long pid) = 0;
    // Same real user; where both this program and the process tell their X display or their
    // login session, the same one. A process that tells neither counts as this session's.
    virtual Ownership ownership(const RunningProcess& process) = 0;
    // SIGTERM to that very process.
    virtual EndRequest ask_to_end(const RunningProcess& process, std::string* error) = 0;
    // Waits up to `grace` (less when `stop` is requested) for the processes asked to end; those
    // still running then get SIGKILL. Returns the ones that had to be killed.
    virtual std::vector<RunningProcess> end_stragglers(const std::vector<RunningProcess>& asked,
                                                       std::chrono::milliseconds grace, std::stop_token stop) = 0;
};

// /proc and kill(2) (the root is given for tests).
std::shared_ptr<ProcessControl> make_proc_process_control(std::filesystem::path root = "/proc");

}  // namespace orvane::platform
