/*
 * Lists the processes found under the /proc root, tells whose each one is, and ends them by
 * signal. A process is identified by its pid together with its start time: list() records both,
 * and signal() compares them with a fresh reading of the stat file before it sends anything. The
 * usual path runs from list() through ownership() to ask_to_end(), and then to end_stragglers()
 * for those that stay. Ownership is worked out by comparing the user id, the login session and the
 * display of this program with those of the other process. No process data is kept between calls.
 */
#include <cerrno>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include "common/worker.h"
#include "platform/process_control.h"
#include "platform/processes.h"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

struct Stat {
    char state = '?';
    unsigned long long started = 0;
};

// /proc/<pid>/stat: the state is the field after the name in parentheses, the start time the 22nd field.
std::optional<Stat> read_stat(const fs::path& root, long pid) {
    std::ifstream in(root / std::to_string(pid) / "stat");
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    // The name may itself hold spaces and parentheses, so the last ')' ends it: "42 (a) b) S 1"
    // leaves " S 1".
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    Stat s;
    std::string skip;
    if (!(fields >> s.state)) return std::nullopt;
    // The state was field 3; skipping fields 4 to 21 puts the next read on field 22. A line that
    // is too short leaves the stream failed, so the read of the start time gives none.
    for (int field = 4; field < 22; ++field) fields >> skip;
    if (!(fields >> s.started)) return std::nullopt;
    return s;
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The real user id: the first number of the "Uid:" line of /proc/<pid>/status.
std::optional<unsigned long> real_uid(const fs::path& dir) {
    std::ifstream in(dir / "status");
    std::string line;
    while (in && std::getline(in, line)) {
        if (!line.starts_with("Uid:")) continue;
        std::istringstream fields(line.substr(4));
        unsigned long uid = 0;
        if (fields >> uid) return uid;
        return std::nullopt;
    }
    return std::nullopt;
}

// Where a process lives on the desktop; an empty text when it does not tell.
struct Desktop {
    bool known = false;   // its environment could be read
    std::string x;        // DISPLAY, without the screen (":1")
    std::string wayland;  // WAYLAND_DISPLAY, as a socket path
};

struct Session {
    std::string login;  // the login session's scope, from the control group ("session-3.scope")
    Desktop desktop;
};

// Cuts from behind the slash to the end of ".scope":
// "0::/user.slice/user-1000.slice/session-3.scope" gives "session-3.scope". A process outside such
// a scope, such as a service of the user's manager, gives an empty text.
std::string login_session(const fs::path& dir) {
    std::ifstream in(dir / "cgroup");
    std::string line;
    while (in && std::getline(in, line)) {
        const size_t at = line.rfind("/session-");
        if (at == std::string::npos) continue;
        const size_t end = line.find(".scope", at);
        if (end != std::string::npos) return line.substr(at + 1, end + 6 - at - 1);
    }
    return {};
}

// ":1.0", "unix:1" and ":1" name the same display.
std::string display_of(std::string value) {
    // Four characters go and the colon stays: "unix:1" becomes ":1".
    if (value.starts_with("unix:")) value.erase(0, 4);
    const size_t colon = value.rfind(':');
    // The dot is looked for only behind the last colon, so dots in a host name survive: "a.b:1.0"
    // becomes "a.b:1".
    const size_t dot = value.find('.', colon == std::string::npos ? 0 : colon);
    if (colon != std::string::npos && dot != std::string::npos) value.resize(dot);
    return value;
}

Desktop desktop_of(const fs::path& dir) {
    std::ifstream in(dir / "environ", std::ios::binary);
    Desktop d;
    if (!in) return d;
    // Set as soon as the file opens, so a process without any display variable is known with both
    // texts empty. That is different from one whose environment cannot be read.
    d.known = true;
    std::string entry, wayland, runtime;
    // The entries of environ are ended by NUL characters, not by line breaks.
    while (std::getline(in, entry, '\0')) {
        if (entry.starts_with("DISPLAY=")) d.x = display_of(entry.substr(8));
        else if (entry.starts_with("WAYLAND_DISPLAY=")) wayland = entry.substr(16);
        else if (entry.starts_with("XDG_RUNTIME_DIR=")) runtime = entry.substr(16);
    }
    // Joined only after the loop, as XDG_RUNTIME_DIR may come after WAYLAND_DISPLAY. "wayland-0"
    // with "/run/user/1000" becomes "/run/user/1000/wayland-0", which equals the same socket given
    // as a full path.
    if (!wayland.empty()) d.wayland = wayland.starts_with('/') ? wayland : runtime + "/" + wayland;
    return d;
}

Session session_of(const fs::path& dir) { return {login_session(dir), desktop_of(dir)}; }

// An empty text means "not told" and differs from nothing: "" against "session-3.scope" is false.
bool differ(const std::string& a, const std::string& b) { return !a.empty() && !b.empty() && a != b; }

// A display both name decides; a process whose environment names no display, or only the other
// kind, is not on this desktop (a console, or a desktop of its own).
bool other_desktop(const Desktop& mine, const Desktop& theirs) {
    // An unreadable environment decides nothing, which leaves the login session as the only test
    // in ownership().
    if (!mine.known || !theirs.known) return false;
    // X comes first: when both name an X display, their Wayland sockets are not compared.
    if (!mine.x.empty() && !theirs.x.empty()) return mine.x != theirs.x;
    if (!mine.wayland.empty() && !theirs.wayland.empty()) return mine.wayland != theirs.wayland;
    // Reached only when there is no kind of display that both name. If neither names one, they are
    // not told apart; if just one does, or each names a different kind, they are on different
    // desktops.
    const bool mine_on_one = !mine.x.empty() || !mine.wayland.empty();
    const bool theirs_on_one = !theirs.x.empty() || !theirs.wayland.empty();
    return mine_on_one || theirs_on_one;
}

class ProcProcessControl : public ProcessControl {
public:
    explicit ProcProcessControl(fs::path root) : root_(root), table_(make_proc_process_table(root)) {}

    bool available() override { return table_->available(); }

    std::vector<RunningProcess> list() override {
        std::vector<RunningProcess> result;
        std::error_code ec;
        fs::directory_iterator it(root_, ec);
        if (ec) throw std::runtime_error("the process list cannot be read: " + ec.message());
        for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            // The root also holds entries that are not processes, such as "meminfo".
            if (!all_digits(entry)) continue;
            const long pid = std::stol(entry);
            auto name = table_->name_of(pid);
            auto stat = read_stat(root_, pid);
            if (!name || !stat) continue;  // ended meanwhile
            result.push_back({pid, *name, stat->started});
        }
        return result;
    }

    std::optional<std::string> executable_path(long pid) override {
        if (pid <= 0) return std::nullopt;
        std::error_code ec;
        std::string path = fs::read_symlink(root_ / std::to_string(pid) / "exe", ec).string();
        if (ec || path.empty()) return std::nullopt;
        // The kernel adds this to the link when the program's file has been removed or replaced
        // while it runs, for example by an upgrade. Without the cut the path would not match the
        // one the program was started from.
        const std::string deleted = " (deleted)";
        if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
        return path;
    }

    Ownership ownership(const RunningProcess& p) override {
        // Tested before the user and session, which would otherwise report this program as "own".
        if (p.pid == static_cast<long>(::getpid())) return Ownership::this_program;
        const fs::path dir = root_ / std::to_string(p.pid);
        const auto uid = real_uid(dir);
        if (!uid) return Ownership::gone;
        if (*uid != static_cast<unsigned long>(::getuid())) return Ownership::other_user;
        const Session mine = session_of(root_ / std::to_string(::getpid())), theirs = session_of(dir);
        // One sign is enough: another login scope, or the same scope with another display.
        if (differ(mine.login, theirs.login) || other_desktop(mine.desktop, theirs.desktop)) return Ownership::other_session;
        return Ownership::own;
    }

    EndRequest ask_to_end(const RunningProcess& p, std::string* error) override {
        return signal(p, SIGTERM, error);
    }

    std::vector<RunningProcess> end_stragglers(const std::vector<RunningProcess>& asked, std::chrono::milliseconds grace,
                                               std::stop_token stop) override {
        std::vector<RunningProcess> left = asked;
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (;;) {
            // The ended ones are dropped before the time is looked at, so even a grace of zero
            // gets one check before the kill.
            std::erase_if(left, [&](const RunningProcess& p) { return !same_process_running(p); });
            if (left.empty() || std::chrono::steady_clock::now() >= deadline) break;
            // A stop request shortens the wait but does not spare anyone: those left still go on
            // to SIGKILL.
            if (threads::wait_for_stop(stop, std::chrono::milliseconds(100))) break;
        }
        std::vector<RunningProcess> killed;
        // signal() checks each process once more. One that ended since the last round gives "gone"
        // and is not returned as killed, nor is one we may not signal.
        for (const auto& p : left)
            if (signal(p, SIGKILL, nullptr) == EndRequest::sent) killed.push_back(p);
        return killed;
    }

private:
    // A zombie keeps its pid and stat entry until its parent collects it. It counts as ended here,
    // or end_stragglers() would wait out the whole grace for it.
    bool same_process_running(const RunningProcess& p) {
        auto s = read_stat(root_, p.pid);
        return s && s->started == p.started && s->state != 'Z' && s->state != 'X';
    }

    EndRequest signal(const RunningProcess& p, int sig, std::string* error) {
        // A pid of zero or below must not reach kill(2), where 0 means our own process group and
        // -1 every process we may signal.
        if (p.pid <= 0 || !same_process_running(p)) return EndRequest::gone;
        if (::kill(static_cast<pid_t>(p.pid), sig) == 0) return EndRequest::sent;
        // The process can still end between the check above and the call. The error text is
        // written only for "failed".
        if (errno == ESRCH) return EndRequest::gone;
        if (errno == EPERM) return EndRequest::refused;
        if (error) *error = std::strerror(errno);
        return EndRequest::failed;
    }

    fs::path root_;
    std::shared_ptr<ProcessTable> table_;
};

}  // namespace

std::shared_ptr<ProcessControl> make_proc_process_control(std::filesystem::path root) {
    return std::make_shared<ProcProcessControl>(std::move(root));
}

}  // namespace orvane::platform
