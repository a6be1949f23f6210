// Personal events at scale: the calendar's year built from a store of many (the step behind the
// key that enters a new year), and adding, changing and deleting one event, each beside the same
// step with an empty store in the same run. Run from the release build:
// bench_personal_events [events] (default 100000).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <spdlog/spdlog.h>

#include "config/config.h"
#include "data/holidays.h"

#include "events_file.h"
#include "private_home.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace orvane;

namespace {

double ms_of(const std::function<void()>& fn) {
    const auto t0 = steady_clock::now();
    fn();
    return duration<double, std::milli>(steady_clock::now() - t0).count();
}

struct Figures {
    double first_year = 0;               // the first build after start: the file is read whole
    std::vector<double> years;           // new years, one after another
    std::vector<double> add, change, remove;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Builds years not built before (each a cache miss; the public service refuses at once, so
// what is measured is the store and the merge), then changes one event at a time.
Figures measure(int first_year) {
    Figures f;
    f.first_year = ms_of([&] { holidays::get_holidays_for_year(first_year, "ID"); });
    for (int y = first_year + 1; y <= first_year + 100; ++y)
        f.years.push_back(ms_of([&] { holidays::get_holidays_for_year(y, "ID"); }));
    const holidays::PersonalEvent ev{"New", "Personal", "", false};
    for (int i = 0; i < 10; ++i) {
        const std::string key = "2999-01-" + std::to_string(10 + i);
        f.add.push_back(ms_of([&] { holidays::add_personal_event(key, false, ev); }));
        f.change.push_back(ms_of([&] { holidays::update_personal_event(key, false, ev, key + "x", false); }));
        f.remove.push_back(ms_of([&] { holidays::delete_personal_event(key + "x", false); }));
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const fs::path root = bench::private_home();
    if (root.empty()) return 1;
    // The public service on a port where nothing listens: refused at once, nothing cached.
    std::ofstream(root / "installation.json") << R"({"PUBLIC_HOLIDAY_API_URL": "http://127.0.0.1:9"})";
    setenv("ORVANE_INSTALLATION", (root / "installation.json").c_str(), 1);
    config::setup();
    holidays::setup();
    spdlog::set_level(spdlog::level::off);  // every year's refused request is logged

    // The empty store first, then the same steps over `count` events.
    const Figures empty = measure(1000);

    const std::string text = bench::events_file_text(count);
    std::ofstream(holidays::USER_EVENTS_FILEPATH(), std::ios::binary) << text;
    // A file written within the last 2 s is read again at each use, as its times cannot yet
    // tell a further write; a user's store is older than that when the program starts.
    std::this_thread::sleep_for(milliseconds(3100));
    const Figures full = measure(1700 + 1);

    std::printf("personal events: %d (file %.1f MB), beside an empty store; ms\n", count, text.size() / 1e6);
    std::printf("  %-34s %10s %10s\n", "", "empty", "events");
    std::printf("  %-34s %10.2f %10.2f\n", "first year after start", empty.first_year, full.first_year);
    std::printf("  %-34s %10.2f %10.2f\n", "a new year, median", percentile(empty.years, 0.5), percentile(full.years, 0.5));
    std::printf("  %-34s %10.2f %10.2f   (goal: 50)\n", "a new year, p99", percentile(empty.years, 0.99),
                percentile(full.years, 0.99));
    for (const auto& [what, e, f] : {std::tuple{"add one, slowest", &empty.add, &full.add},
                                     std::tuple{"change one, slowest", &empty.change, &full.change},
                                     std::tuple{"delete one, slowest", &empty.remove, &full.remove}})
        std::printf("  %-34s %10.2f %10.2f   (goal: 200)\n", what, percentile(*e, 1.0), percentile(*f, 1.0));
    holidays::shutdown(seconds(2));
    fs::remove_all(root);
    return 0;
}
