/*
 * Splits command lines into arguments and starts programs that run apart from this one. Both
 * start() and open() go through spawn_detached(), but start() returns at once while open() polls
 * the opener for a limited time to learn its exit status. A child that is no longer waited for is
 * handed to adopt(), which keeps its pid in a list shared by all launchers and guarded by a mutex.
 * The next start() or open() goes through that list in reap_children() and collects those that
 * have ended.
 */
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/programs.h"

extern char** environ;

namespace orvane::platform {

std::vector<std::string> split_command(std::string_view command) {
    std::vector<std::string> args;
    std::string current;
    // Tells an empty quoted argument from no argument: a "" b gives three arguments, the middle
    // one empty.
    bool in_word = false;
    for (size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            if (in_word) args.push_back(std::move(current));
            // Needed after the move as well, since a moved-from string has no particular content.
            current.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '\\') {
            if (++i == command.size()) throw CommandSplitError("no character after the last backslash");
            current += command[i];
        } else if (c == '\'') {
            const size_t end = command.find('\'', i + 1);
            if (end == std::string_view::npos) throw CommandSplitError("a single quote is not closed");
            // Added to the current word, so quoted and plain parts join: a'b c'd is the one
            // argument "ab cd".
            current.append(command.substr(i + 1, end - i - 1));
            // On the closing quote; the loop's own step moves past it.
            i = end;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= command.size()) throw CommandSplitError("a double quote is not closed");
                if (command[i] == '"') break;
                // Only before a quote or another backslash is the backslash dropped: "a\n" in
                // double quotes keeps both the backslash and the n.
                if (command[i] == '\\' && i + 1 < command.size() && (command[i + 1] == '"' || command[i + 1] == '\\'))
                    ++i;
                current += command[i];
            }
        } else {
            current += c;
        }
    }
    // The last word has no blank behind it to end it.
    if (in_word) args.push_back(std::move(current));
    return args;
}

namespace {

// Programs we started and no longer wait for; collected at the next start so none stays a zombie for long.
std::mutex g_children_mutex;
std::vector<pid_t> g_children;

void reap_children() {
    std::lock_guard lock(g_children_mutex);
    // waitpid gives 0 for a child that still runs, and it stays in the list. ECHILD means there is
    // no such child left to collect, so its entry must go too or it would stay for good.
    std::erase_if(g_children, [](pid_t pid) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

// Takes only children that have not been collected yet; open() does not pass on one whose status
// it has already read.
void adopt(pid_t pid) {
    std::lock_guard lock(g_children_mutex);
    g_children.push_back(pid);
}

// Its own session, no terminal input, and none of our open files.
int spawn_detached(pid_t* pid, const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Runs in the child, so our own files stay open. Standard output and standard error are still
    // shared with us.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals are inherited by a new program. Without these two settings one
    // started from a thread that blocks SIGTERM could not be ended by it.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // The mask and the defaults set above take effect only with their flags here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> args;
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn call
    // returns.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The error comes back as the result, not in errno, which is why the callers give rc to
    // strerror.
    const int rc = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc;
}

class PosixLauncher : public ProgramLauncher {
public:
    explicit PosixLauncher(std::chrono::milliseconds wait) : wait_(wait) {}

    StartResult start(const std::vector<std::string>& argv) override {
        reap_children();
        // Without this an empty argv would hand a null program name to the spawn call.
        if (argv.empty() || argv[0].empty()) return {StartResult::Outcome::not_found, "no program named"};
        pid_t pid = 0;
        const int rc = spawn_detached(&pid, argv);
        if (rc == ENOENT) return {StartResult::Outcome::not_found, std::strerror(rc)};
        if (rc != 0) return {StartResult::Outcome::failed, std::strerror(rc)};
        adopt(pid);
        return {StartResult::Outcome::started, {}};
    }

    std::string open(const std::string& target) override {
        reap_children();
        // A leading dash would be read as one of the opener's options.
        const std::string argument = !target.empty() && target[0] == '-' ? "./" + target : target;
        pid_t pid = 0;
        const int rc = spawn_detached(&pid, {"xdg-open", argument});
        if (rc == ENOENT) return "no desktop opener (xdg-open) is installed";
        if (rc != 0) return std::strerror(rc);
        const auto deadline = std::chrono::steady_clock::now() + wait_;
        // Asks every 20 ms. With a wait of zero the loop is skipped and the opener is adopted at
        // once.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t r = waitpid(pid, &status, WNOHANG);
            // The child is collected by this call, so none of the returns here may adopt it.
            if (r == pid) {
                if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
                return WIFEXITED(status) ? "xdg-open ended with status " + std::to_string(WEXITSTATUS(status))
                                         : std::string("xdg-open was ended by a signal");
            }
            if (r < 0 && errno != EINTR) return std::strerror(errno);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        adopt(pid);  // still handing over: the opener has taken the job
        return {};
    }

private:
    std::chrono::milliseconds wait_;
};

}  // namespace

std::shared_ptr<ProgramLauncher> make_posix_launcher(std::chrono::milliseconds opener_wait) {
    return std::make_shared<PosixLauncher>(opener_wait);
}

}  // namespace orvane::platform
