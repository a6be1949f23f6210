#pragma once
// Single-instance guard: a lock file in the temporary folder holding the owner's process
// number. Available, but the program does not engage it.
#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvane::app_checker {

struct AlreadyRunning : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SingleInstance {
public:
    // Throws AlreadyRunning when a live process holds the lock; file errors pass through
    // as std::filesystem::filesystem_error / std::runtime_error.
    explicit SingleInstance(const std::string& app_name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    void cleanup();
    const std::filesystem::path& lock_file_path() const { return lock_file_path_; }

private:
    std::string app_name_;
    std::filesystem::path lock_file_path_;
    int lock_file_handle_ = -1;
};

// Shows the "already running" warning and ends the process with exit code 1.
[[noreturn]] void show_already_running_dialog(const std::string& app_name = "Orvane");

}  // namespace orvane::app_checker
