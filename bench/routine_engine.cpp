// Figures of the routine engine; prints them and fails nothing.
//
//     build/bin/bench_routine_engine [idle seconds, default 5] [routines, default 5000]
//
// One pass of the check loop over the routines (time, weekday, variable, calendar-event and
// interval conditions, some of two conditions): the first, which judges them all, and the
// later ones, which judge only those whose answer can have changed; the re-read of their
// files; and the idle service thread's CPU and wake-ups with the routine files in its folder,
// beside the same with an empty folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "routines/calendar_days.h"
#include "routines/engine.h"
#include "routines/environment.h"
#include "routines/routine_store.h"
#include "routines/routines_service.h"
#include "routines/variables.h"

#include "routine_mix.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace orvane;
using nlohmann::ordered_json;

namespace {

// A year of calendar days held in memory, as the holiday cache holds it.
class YearInMemory : public routines::CalendarDays {
public:
    YearInMemory() {
        holidays::DayList days;
        for (int m = 1; m <= 12; ++m)
            for (int d : {1, 8, 15, 22, 28}) {
                holidays::DayEventEntry e;
                char date[16];
                std::snprintf(date, sizeof date, "2024-%02d-%02d", m, d);
                e.date = date;
                e.primary_name = "Event " + std::to_string(m * 100 + d);
                e.primary_type = d == 1 ? "Public Holiday" : "Observance";
                e.primary_source = "custom";
                if (d == 15) e.collided_events.push_back({"Birthday", "Personal", false, std::nullopt, "personal"});
                days.push_back(std::move(e));
            }
        year_ = std::make_shared<const holidays::DayList>(std::move(days));
    }
    holidays::YearDays year_days(int, const std::string&) override { return year_; }
    std::optional<std::uint64_t> version() override { return 0; }  // it never changes

private:
    holidays::YearDays year_;
};

// The /proc folder of this process's thread called `name`.
std::optional<fs::path> thread_dir(const std::string& name) {
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) return task.path();
    }
    return std::nullopt;
}

std::string status_of_thread(const std::string& name, const char* field) {
    const auto dir = thread_dir(name);
    if (!dir) return {};
    std::ifstream status(*dir / "status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return line.substr(line.find(':') + 1);
    return {};
}

// CPU time of a thread, from the scheduler's own count.
double cpu_ms(const std::string& name) {
    const auto dir = thread_dir(name);
    if (!dir) return -1;
    std::ifstream schedstat(*dir / "schedstat");
    double ns = -1;
    schedstat >> ns;
    return ns / 1e6;
}

long switches(const std::string& thread) {
    std::string v = status_of_thread(thread, "voluntary_ctxt_switches");
    std::string n = status_of_thread(thread, "nonvoluntary_ctxt_switches");
    if (v.empty()) return -1;
    return std::atol(v.c_str()) + std::atol(n.c_str());
}

double ms(steady_clock::duration d) { return duration<double, std::milli>(d).count(); }

struct Idle {
    double wakeups_per_second = -1;
    double cpu_percent = -1;
};

// The service idling for `seconds`, from its first pass on.
Idle idle_service(int seconds_idle) {
    routines::start_routine_service();
    std::this_thread::sleep_for(milliseconds(1500));  // the first read of the files is behind it
    const long before = switches("routine service");
    const double cpu_before = cpu_ms("routine service");
    std::this_thread::sleep_for(seconds(seconds_idle));
    const long after = switches("routine service");
    const double cpu_after = cpu_ms("routine service");
    routines::stop_routine_service();
    Idle idle;
    if (before >= 0 && after >= 0) idle.wakeups_per_second = static_cast<double>(after - before) / seconds_idle;
    if (cpu_before >= 0 && cpu_after >= 0) idle.cpu_percent = (cpu_after - cpu_before) / (seconds_idle * 10.0);
    return idle;
}

}  // namespace

int main(int argc, char** argv) {
    const int idle_seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5000;
    char tmpl[] = "/tmp/orvane-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 0;
    const fs::path root = tmpl;
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    fs::create_directories(root / "appdata");
    config::setup();

    routines::set_environment({.calendar_days = std::make_shared<YearInMemory>()});
    routines::set_variable("limit", routines::VariableValue::from_whole(5));
    for (int i = 0; i < 20; ++i)
        routines::set_variable("counter_" + std::to_string(i), routines::VariableValue::from_whole(i));

    std::vector<routines::RoutineRecord> list;
    for (int i = 0; i < count; ++i) {
        list.push_back(bench::routine(i));
        list.back()["original_filename"] = "routine_" + std::to_string(i) + ".json";
    }

    // Passes over routines already read; firing routines do nothing here.
    int fired = 0;
    routines::Engine::Options options;
    options.load = [&] { return list; };
    options.run = [&](const routines::RoutineRecord&, std::stop_token) { ++fired; };
    routines::Engine engine(options);
    auto first0 = steady_clock::now();
    engine.run_pass();  // the first read, every routine judged
    const double first = ms(steady_clock::now() - first0);
    std::vector<double> passes;
    for (int i = 0; i < 100; ++i) {
        auto t0 = steady_clock::now();
        engine.run_pass();
        passes.push_back(ms(steady_clock::now() - t0));
    }
    std::sort(passes.begin(), passes.end());
    std::printf("routines: %zu, of which fired (once each): %d\n", engine.routine_count(), fired);
    std::printf("first pass (every routine judged): %.2f ms\n", first);
    std::printf("one pass over %d routines: median %.2f ms, fastest %.2f ms, slowest %.2f ms (%zu judged anew in the last)\n",
                count, passes[passes.size() / 2], passes.front(), passes.back(), engine.judged_in_last_pass());

    // The passes that re-read the files (every 6 s or so): the first reads and parses all of
    // them, later ones only what changed.
    // Written as a save writes them, without a flush to disk for each.
    const fs::path folder = *routines::get_routines_dir();
    for (auto r : list) {
        r.erase("original_filename");
        std::ofstream(folder / routines::routine_filename_of(r), std::ios::binary) << routines::routine_file_text(r);
    }
    auto t0 = steady_clock::now();
    auto loaded = routines::load_routines();
    std::printf("reading and parsing %zu routine files: %.2f ms\n", loaded.size(), ms(steady_clock::now() - t0));
    routines::Engine::Options from_files;
    auto fake_steady = std::make_shared<steady_clock::time_point>(steady_clock::now());
    from_files.clock.steady = [fake_steady] { return *fake_steady += seconds(6); };
    from_files.clock.local = reminders::system_local_now;
    from_files.run = options.run;
    routines::Engine rereading(from_files);
    rereading.run_pass();
    std::vector<double> reread;
    for (int i = 0; i < 20; ++i) {
        t0 = steady_clock::now();
        rereading.run_pass();
        reread.push_back(ms(steady_clock::now() - t0));
    }
    std::sort(reread.begin(), reread.end());
    std::printf("one pass with the re-read of %zu unchanged files: median %.2f ms, slowest %.2f ms\n",
                rereading.routine_count(), reread[reread.size() / 2], reread.back());

    // The idle service, a pass and a 1 s wait at a time: with the files, then an empty folder.
    const Idle full = idle_service(idle_seconds);
    fs::remove_all(root / "appdata" / "Calderune" / "Orvane" / "routines");
    const Idle empty = idle_service(idle_seconds);
    std::printf("idle service over %d s (loop interval %d s; goal for the whole program: 2 wake-ups/s, 0.1 %% of a core):\n",
                idle_seconds, routines::CHECK_INTERVAL_SECONDS);
    std::printf("  %5d routine files: %.2f wake-ups/s, %.3f %% of a core\n", count, full.wakeups_per_second,
                full.cpu_percent);
    std::printf("  empty folder:       %.2f wake-ups/s, %.3f %% of a core\n", empty.wakeups_per_second,
                empty.cpu_percent);

    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
