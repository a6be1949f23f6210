#pragma once
// Starting programs from an argument vector (never a shell), and handing a document, folder or
// address to the desktop's opener.
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

class CommandSplitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Arguments by the POSIX shell's quoting rules: blanks separate; single quotes keep everything;
// double quotes keep everything but a backslash before " or \; outside quotes a backslash
// keeps the next character. Nothing else is special. Throws CommandSplitError for a quote left
// open or a backslash at the end.
std::vector<std::string> split_command(std::string_view command);

struct StartResult {
    enum class Outcome { started, not_found, failed } outcome = Outcome::failed;
    std::string error;  // why it did not start
};

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // argv[0] is looked up on PATH; the program runs on in a session of its own and is not
    // waited for.
    virtual StartResult start(const std::vector<std::string>& argv) = 0;
    // Opens one document, folder or address with the program the desktop associates with it
    // (xdg-open, given this one argument). Empty when the opener took it, else why not.
    virtual std::string open(const std::string& target) = 0;
};

// The opener is waited for at most `opener_wait`; one still running then has taken the job.
std::shared_ptr<ProgramLauncher> make_posix_launcher(std::chrono::milliseconds opener_wait = std::chrono::seconds(5));

}  // namespace orvane::platform
