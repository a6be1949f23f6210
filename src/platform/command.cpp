/*
 * Spawns the program with its standard output on a pipe, reads that pipe until it closes or the
 * deadline passes, then reaps the child. One deadline covers both the reading and the wait for the
 * exit. A failed start, a time-out and an end by a signal are told in the result's fields, and
 * exit_code stays -1 unless the program exited by itself.
 */
#include "platform/command.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvane::platform {

CommandResult run_command(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    CommandResult result;
    if (argv.empty()) {
        result.error = "no program";
        return result;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copy without close-on-exec, so the child keeps the write end as its standard
    // output alone.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // A group of its own, so that a time-out also ends what the program started.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent has to drop its own write end, or the read below would not see end of file when
    // the program finishes.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        result.error = std::strerror(rc);
        return result;
    }
    result.started = true;
    constexpr std::size_t cap = 1 << 20;
    const auto deadline = clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        // Truncated to whole milliseconds: with 0.4 ms left this is 0 and counts as timed out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            result.timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int n = poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;  // time-out is checked at the top
        ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        // Past the cap the output is still read but dropped, so a talkative program does not block
        // on a full pipe.
        if (result.output.size() < cap)
            result.output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(got), cap - result.output.size()));
    }
    close(fds[0]);
    int status = 0;
    if (result.timed_out) {
        // A negative pid addresses the whole process group, which the child leads since it was
        // spawned with group 0.
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        result.error = "timed out";
        return result;
    }
    // The output closed; the program may still linger for a moment.
    for (;;) {
        pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (w < 0 && errno != EINTR) break;
        if (clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timed_out = true;
            result.error = "timed out";
            return result;
        }
        usleep(5000);
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    else result.error = "ended by a signal";
    return result;
}

}  // namespace orvane::platform
