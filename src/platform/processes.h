#pragma once
// Running processes and the machine's load.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane::platform {

class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // False when this system offers no process list.
    virtual bool available() = 0;
    // The executable file names of all running processes (as the system spells them).
    virtual std::vector<std::string> names() = 0;
    // The executable file name of one process; none when it has ended or cannot be read.
    virtual std::optional<std::string> name_of(long pid) = 0;
    // The whole machine's processor load in percent, measured over `interval` (the call waits it out).
    virtual double cpu_percent(std::chrono::milliseconds interval) = 0;
    // The share of physical memory in use, in percent.
    virtual double memory_percent() = 0;
};

// /proc (the root is given for tests).
std::shared_ptr<ProcessTable> make_proc_process_table(std::filesystem::path root = "/proc");

}  // namespace orvane::platform
