#include <cerrno>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <thread>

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
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    Stat s;
    std::string skip;
    if (!(fields >> s.state)) return std::nullopt;
    for (int field = 4; field < 22; ++field) fields >> skip;
    if (!(fields >> s.started)) return std::nullopt;
    return s;
}

bool all_digits(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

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
        const std::string deleted = " (deleted)";
        if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
        return path;
    }

    EndRequest ask_to_end(const RunningProcess& p, std::string* error) override {
        return signal(p, SIGTERM, error);
    }

    std::vector<RunningProcess> end_stragglers(const std::vector<RunningProcess>& asked, std::chrono::milliseconds grace,
                                               std::stop_token stop) override {
        std::vector<RunningProcess> left = asked;
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (;;) {
            std::erase_if(left, [&](const RunningProcess& p) { return !same_process_running(p); });
            if (left.empty() || std::chrono::steady_clock::now() >= deadline) break;
            if (threads::wait_for_stop(stop, std::chrono::milliseconds(100))) break;
        }
        std::vector<RunningProcess> killed;
        for (const auto& p : left)
            if (signal(p, SIGKILL, nullptr) == EndRequest::sent) killed.push_back(p);
        return killed;
    }

private:
    bool same_process_running(const RunningProcess& p) {
        auto s = read_stat(root_, p.pid);
        return s && s->started == p.started && s->state != 'Z' && s->state != 'X';
    }

    EndRequest signal(const RunningProcess& p, int sig, std::string* error) {
        if (p.pid <= 0 || !same_process_running(p)) return EndRequest::gone;
        if (::kill(static_cast<pid_t>(p.pid), sig) == 0) return EndRequest::sent;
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
