// Processes from /proc: the name is that of the executable file (the link "exe"), else the
// program of the command line, else the kernel's short name.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/processes.h"

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

bool all_digits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// "/usr/bin/cat" gives "cat"; a text without a slash is returned whole.
std::string base_name(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Running counts since boot; only the difference between two samples says anything about the
// present load.
struct CpuSample {
    unsigned long long idle = 0, total = 0;
};

class ProcProcessTable : public ProcessTable {
public:
    explicit ProcProcessTable(fs::path root) : root_(std::move(root)) {}

    bool available() override {
        std::error_code ec;
        return fs::exists(root_ / "stat", ec);
    }

    std::vector<std::string> names() override {
        std::vector<std::string> result;
        std::error_code ec;
        for (fs::directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (!all_digits(entry)) continue;
            // A process that ended since the directory was read has no name and is left out.
            if (auto name = read_name(it->path())) result.push_back(std::move(*name));
        }
        return result;
    }

    std::optional<std::string> name_of(long pid) override {
        if (pid <= 0) return std::nullopt;
        return read_name(root_ / std::to_string(pid));
    }

    double cpu_percent(std::chrono::milliseconds interval) override {
        CpuSample a = sample();
        std::this_thread::sleep_for(interval);
        CpuSample b = sample();
        // Equal totals, as after a very short interval, would divide by zero, and a smaller second
        // total would wrap around in the unsigned subtraction.
        if (b.total <= a.total) return 0;
        // If the total grew by 800 and the idle part by 600, 200 were busy: 25 percent.
        double busy = static_cast<double>((b.total - a.total) - (b.idle - a.idle));
        return busy * 100.0 / static_cast<double>(b.total - a.total);
    }

    double memory_percent() override {
        std::ifstream in(root_ / "meminfo");
        if (!in) throw std::runtime_error("meminfo cannot be read");
        std::string key;
        unsigned long long value = 0, total = 0, available = 0;
        bool have_available = false;
        std::string unit;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            // A line like "MemTotal: 16000 kB" gives its key and number. The unit is not read, as
            // it cancels out in the share.
            if (!(fields >> key >> value)) continue;
            if (key == "MemTotal:") total = value;
            else if (key == "MemAvailable:") available = value, have_available = true;
        }
        if (total == 0 || !have_available) throw std::runtime_error("meminfo has no MemTotal or MemAvailable");
        // The min keeps the unsigned subtraction from wrapping if more is available than the
        // total. With 16000 in total and 4000 available the result is 75.
        return static_cast<double>(total - std::min(total, available)) * 100.0 / static_cast<double>(total);
    }

private:
    // Tries three sources in turn, as the "exe" link cannot be read for many processes of other
    // users and kernel threads have none. None is returned only when all three fail.
    std::optional<std::string> read_name(const fs::path& dir) {
        std::error_code ec;
        fs::path exe = fs::read_symlink(dir / "exe", ec);
        if (!ec && !exe.empty()) {
            std::string name = base_name(exe.string());
            const std::string deleted = " (deleted)";
            // The name must be longer than the suffix, so the cut cannot leave it empty.
            if (name.size() > deleted.size() && name.ends_with(deleted)) name.resize(name.size() - deleted.size());
            return name;
        }
        // The arguments are separated by NUL characters, so the first piece is the program as it
        // was called. It is empty for kernel threads, which then get their name from "comm".
        std::ifstream cmd(dir / "cmdline", std::ios::binary);
        std::string arg0;
        if (cmd && std::getline(cmd, arg0, '\0') && !arg0.empty()) return base_name(arg0);
        std::ifstream comm(dir / "comm");
        std::string name;
        if (comm && std::getline(comm, name) && !name.empty()) return name;
        return std::nullopt;
    }

    // Reads the first line of the stat file, labelled "cpu", which sums up all processors.
    CpuSample sample() {
        std::ifstream in(root_ / "stat");
        std::string label;
        CpuSample s;
        if (!(in >> label) || label != "cpu") throw std::runtime_error("stat has no cpu line");
        unsigned long long v = 0;
        // Only the first eight counters are added. The guest times that follow are already
        // contained in the user and nice times and would be counted twice.
        for (int i = 0; i < 8 && (in >> v); ++i) {
            s.total += v;
            if (i == 3 || i == 4) s.idle += v;  // idle and iowait
        }
        return s;
    }

    fs::path root_;
};

}  // namespace

std::shared_ptr<ProcessTable> make_proc_process_table(std::filesystem::path root) {
    return std::make_shared<ProcProcessTable>(std::move(root));
}

}  // namespace orvane::platform
