#pragma once
// Starting the separate updater that the installation carries beside the program: a script
// run by the interpreter in the "runtime" sub-folder, with the product's web service address
// as its argument. What the updater then does is its own business.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::feedback {
class Feedback;
}

namespace orvane::updater_launch {

inline const std::string SCRIPT_FILENAME = "updater.dat";
inline const std::string RUNTIME_DIRNAME = "runtime";
inline const std::string INTERPRETER_FILENAME = "interpreter";

struct UpdaterPaths {
    std::filesystem::path base;
    std::filesystem::path interpreter;
    std::filesystem::path script;
};
// Inside the program folder.
UpdaterPaths updater_paths();

// The argument vector: the interpreter, the script, the base URL. Never a shell line.
std::vector<std::string> updater_command(const UpdaterPaths& paths, const std::string& base_url);

enum class LaunchOutcome { started, missing_components, not_configured, failed };

// Where the outcome is spoken and sounded (handed in at start-up).
void set_feedback(std::shared_ptr<feedback::Feedback> feedback);

// How the outcome reaches the user: a sentence, then a sound name (empty: none).
using Tell = std::function<void(const std::string& text, const std::string& sound)>;
// Speaks and plays at once through the facade, on the calling thread.
void tell_directly(const std::string& text, const std::string& sound);

// Checks the files, starts the updater in a session of its own (not waited for) and tells
// the user through `tell`. Runs on the calling thread; never throws.
LaunchOutcome run_updater_thread_logic(const Tell& tell = tell_directly);

// Runs run_updater_thread_logic on a thread of its own and returns at once. The outcome is
// told on the GUI thread, and only while `owner` (the window's liveness token) is alive. The
// thread then only reaps its updater when that ends, so no finished updater lingers as a zombie.
void start_launch_thread(std::weak_ptr<char> owner);

// Waits, at most `bound`, until every launch started so far has handed its outcome over.
bool wait_until_idle(std::chrono::milliseconds bound);

// Ends the launch threads (a running updater goes on by itself), joining them within `bound`.
// Runs by itself at exit; later launches work again.
void shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

}  // namespace orvane::updater_launch
