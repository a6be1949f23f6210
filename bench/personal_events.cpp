// Personal events at scale: loading, adding, changing and deleting one event in a store of
// many, and the calendar's year built from it. Run from the release build:
// bench_personal_events [events] (default 10000).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "config/config.h"
#include "data/holidays.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace orvane;

namespace {

double ms_of(const std::function<void()>& fn) {
    const auto t0 = steady_clock::now();
    fn();
    return duration<double, std::milli>(steady_clock::now() - t0).count();
}

std::string date_key(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1900 + i / 336, 1 + i / 28 % 12, 1 + i % 28);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    char tmpl[] = "/tmp/orvane-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path root = tmpl;
    setenv("APPDATA", (root / "appdata").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    setenv("ORVANE_INSTALLATION", (root / "none.json").c_str(), 1);
    fs::create_directories(root / "appdata");
    config::setup();
    holidays::setup();

    nlohmann::ordered_json store = {{"specific", nlohmann::ordered_json::object()},
                                    {"recurring", nlohmann::ordered_json::object()}};
    for (int i = 0; i < count; ++i)
        store["specific"].get_ref<nlohmann::ordered_json::object_t&>().emplace_back(
            date_key(i), nlohmann::ordered_json{{"name", "Event " + std::to_string(i)},
                                                {"type", "Personal"}, {"history", ""}, {"is_red_day", false}});
    const double save_all = ms_of([&] { holidays::save_user_events(store); });
    double load = 0;
    size_t loaded = 0;
    load = ms_of([&] { loaded = holidays::load_user_events()["specific"].size(); });
    const holidays::PersonalEvent ev{"New", "Personal", "", false};
    const double add = ms_of([&] { holidays::add_personal_event("2999-01-01", false, ev); });
    const double update = ms_of([&] { holidays::update_personal_event("2999-01-01", false, ev, "2999-01-02", false); });
    const double remove = ms_of([&] { holidays::delete_personal_event("2999-01-02", false); });
    const double year = ms_of([&] { holidays::get_holidays_for_year(1910, "ID"); });

    std::printf("personal events: %d (%zu read back)\n", count, loaded);
    std::printf("  save all   %8.1f ms\n  load       %8.1f ms\n  add one    %8.1f ms\n  change one %8.1f ms\n"
                "  delete one %8.1f ms\n  a year     %8.1f ms\n",
                save_all, load, add, update, remove, year);
    holidays::shutdown(seconds(2));
    fs::remove_all(root);
    return 0;
}
