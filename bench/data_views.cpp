// The user's data at scale, in the window: the task tree, the reminder pass, the diary view, the
// routine manager and the personal-events manager, each at several sizes beside the same step
// with an empty folder, from generated files in their stored layouts. Prints its figures and
// fails nothing. Run from the release build on a display (xvfb-run):
//
//     build/bin/bench_data_views [--only tree|reminders|diary|routines|events] [--sizes 0,1000,10000]
//
// --sizes counts tasks; the routine manager is measured at 0, 500 and 5,000 routines and the
// personal-events manager at 0, 10,000 and 100,000 events.
// Times are wall-clock milliseconds on the GUI thread from the call to the end of the events
// it queued (the window drawn); a key is sent through GTK as the keyboard sends it. The
// reminder pass is timed by the CPU its thread uses: a first pass (every file new), then the
// median of five passes over files that did not change; and the service's stop is timed (wall
// clock) while its first pass gives reminders, with one task in sixteen due.
#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dataview.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "common/crypto.h"
#include "common/date.h"
#include "common/fileio.h"
#include "common/json_format.h"
#include "config/config.h"
#include "data/gamification.h"
#include "data/notes.h"
#include "data/holidays.h"
#include "data/reminders.h"
#include "platform/notifications.h"
#include "feedback/feedback.h"
#include "routines/routine_store.h"
#include "ui/diary/diary_feedback.h"
#include "ui/diary/diary_view_dialog.h"
#include "ui/personal_events/personal_event_dialogs.h"
#include "ui/routines/routine_manager_dialog.h"
#include "ui/tasks/task_tree_dialog.h"

#include "events_file.h"
#include "key_press.h"
#include "private_home.h"
#include "routine_mix.h"
#include "wx_env.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace orvane;
using reminders::TaskRecord;

namespace {

class Silent : public feedback::Feedback {
public:
    void speak(const std::string&) override { ++spoken; }
    void play(const std::string&) override {}
    std::atomic<int> spoken{0};
};

// Reminders whose notifications go nowhere: the stop is timed, not the desktop's notices.
class Unshown : public platform::NotificationBackend {
public:
    bool has_top_window() override { return true; }
    platform::ShowResult show(long, const platform::NotificationContent&, platform::NotificationHandler) override {
        return platform::ShowResult::shown;
    }
    void close_all() override {}
};

void pump() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1000 && loop->Pending(); ++i) loop->Dispatch();
        wxTheApp->ProcessPendingEvents();
        loop->YieldFor(wxEVT_CATEGORY_ALL);
        while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    }
}

double ms_of(const std::function<void()>& fn) {
    const auto t0 = steady_clock::now();
    fn();
    pump();
    return duration<double, std::milli>(steady_clock::now() - t0).count();
}

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double rss_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string iso_day(local_days day) { return dates::iso_text(year_month_day{day}); }

// ---- tasks ---------------------------------------------------------------------------------------

// The i-th task of a realistic mix, none of them due today: projects with steps (some in
// progress), daily and weekly tasks already reminded today, one-time tasks of days to come.
TaskRecord task(int i, local_days today) {
    TaskRecord t = TaskRecord::object();
    t["task_name"] = "Task " + std::to_string(i);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:00", i % 12, i * 7 % 60);
    t["time"] = time;
    t["sound_file"] = i % 5 == 0 ? TaskRecord("/home/ann/sounds/bell.wav") : TaskRecord(nullptr);
    const int kind = i % 6;
    t["repetition_type"] = kind == 1 ? "daily" : kind == 2 ? "weekly" : "none";
    t["repetition_days"] = kind == 2 ? TaskRecord{"Monday", "Thursday"} : TaskRecord::array();
    t["enable_advanced_reminders"] = kind == 3;
    t["advanced_reminder_intervals_days"] = kind == 3 ? TaskRecord{1} : TaskRecord::array();
    t["target_date"] = iso_day(kind == 1 || kind == 2 ? today - days(30) : today + days(30 + i % 300));
    t["notified_final"] = false;
    t["last_notified_date"] = kind == 1 || kind == 2 ? iso_day(today) : "";
    t["sent_advanced_reminders"] = TaskRecord::array();
    t["created_at"] = "2024-05-01T08:00:00";
    t["deadline"] = nullptr;
    TaskRecord steps = TaskRecord::array();
    if (kind == 0 || kind == 4)
        for (int s = 0; s < 3; ++s)
            steps.push_back({{"name", "Step " + std::to_string(s)}, {"description", s == 0 ? "First" : ""},
                             {"status", s == 0 && kind == 4 ? "completed" : "pending"}});
    t["subtasks"] = steps;
    t["status"] = kind == 4 ? "in_progress" : "pending";
    t["created_at_utc"] = "2024-05-01T06:00:00Z";
    t["updated_at_utc"] = "2024-05-01T06:00:00Z";
    return t;
}

// `due_every`: every so many tasks, one is a one-time task due since midnight.
void write_tasks(int count, local_days today, int due_every = 0) {
    const fs::path dir = *reminders::get_user_task_dir();
    for (auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    const json::Layout layout = json::Layout::indented(4);
    for (int i = 0; i < count; ++i) {
        TaskRecord t = task(i, today);
        if (due_every > 0 && i % due_every == 0) {
            t["repetition_type"] = "none";
            t["target_date"] = iso_day(today);
            t["time"] = "00:00:00";
            t["enable_advanced_reminders"] = false;
        }
        std::ofstream(dir / reminders::task_filename(t["task_name"].get<std::string>()), std::ios::binary)
            << json::dump(t, layout);
    }
    // Files as a user's folder holds them: not written in the last seconds.
    std::this_thread::sleep_for(milliseconds(2500));
}

void bench_tree(const std::vector<int>& sizes, const ui::TaskDialogServices& services, local_days today) {
    std::printf("task tree (open, and again with the files read; Down; End; Space on a step; close), ms:\n");
    for (int n : sizes) {
        write_tasks(n, today);
        ui::TreeTasksDialog* dlg = nullptr;
        const double open = ms_of([&] {
            dlg = new ui::TreeTasksDialog(nullptr, "Manage Reminder Tasks", services);
            dlg->Show();
        });
        wxWindow* view = dlg->tlc->GetDataView();
        view->SetFocus();
        pump();
        std::vector<double> downs;
        for (int k = 0; k < 9; ++k) downs.push_back(ms_of([&] { testing::press_key(view, GDK_KEY_Down); }));
        const double end = ms_of([&] { testing::press_key(view, GDK_KEY_End); });
        // A pending step of a project in progress: completing it asks nothing.
        double space = 0;
        if (n > 4) {
            size_t project = 0;
            while (project < dlg->all_tasks_loaded.size() &&
                   reminders::get_task_status(dlg->all_tasks_loaded[project]) != reminders::STATUS_IN_PROGRESS)
                ++project;
            dlg->tlc->Select(dlg->FindRow(project, 1));
            pump();
            space = ms_of([&] { testing::press_key(view, GDK_KEY_space); });
        }
        const double close = ms_of([&] { delete dlg; });
        // Again, as the tree opens once the reminder pass has read the files.
        const double again = ms_of([&] {
            dlg = new ui::TreeTasksDialog(nullptr, "Manage Reminder Tasks", services);
            dlg->Show();
        });
        delete dlg;
        pump();
        std::printf("  %6d tasks: open %8.1f (again %7.1f)  Down %6.1f (median of 9)  End %7.1f  Space %7.1f  close %7.1f\n",
                    n, open, again, median(downs), end, space, close);
        std::fflush(stdout);
    }
}

void bench_reminders(const std::vector<int>& sizes, local_days today, Silent& heard) {
    std::printf("reminder pass (CPU ms of the pass's thread):\n");
    for (int n : sizes) {
        write_tasks(n, today);
        double t0 = thread_cpu_ms();
        reminders::run_reminder_pass();
        const double first = thread_cpu_ms() - t0;
        pump();
        std::vector<double> passes;
        for (int k = 0; k < 5; ++k) {
            t0 = thread_cpu_ms();
            reminders::run_reminder_pass();
            passes.push_back(thread_cpu_ms() - t0);
        }
        const double idle = median(passes);
        std::printf("  %6d tasks: first pass %8.1f  unchanged files %8.1f  (%.3f %% of a core at one pass per 30 s)\n",
                    n, first, idle, idle / 30000.0 * 100.0);
        std::fflush(stdout);
    }
    std::printf("reminder service stopped during its first pass (one task in 16 due), wall ms:\n");
    reminders::set_notification_backend(std::make_shared<Unshown>());
    for (int n : sizes) {
        if (n < 16) continue;
        write_tasks(n, today, 16);
        const int before = heard.spoken;
        reminders::start_reminder_service();
        const auto until = steady_clock::now() + seconds(60);
        while (heard.spoken == before && steady_clock::now() < until) std::this_thread::sleep_for(milliseconds(1));
        const auto t0 = steady_clock::now();
        reminders::stop_reminder_service();
        const double stop = duration<double, std::milli>(steady_clock::now() - t0).count();
        pump();
        std::printf("  %6d tasks: stop %8.1f (%d reminders said before it)\n", n, stop, heard.spoken - before);
        std::fflush(stdout);
    }
    reminders::close_notifications();
    reminders::set_notification_backend(nullptr);
}

// ---- diary ---------------------------------------------------------------------------------------

struct DiaryCase {
    const char* label;
    int notes;
    bool one_day;
};

void write_diary(const DiaryCase& c) {
    notes::Tree tree = notes::Tree::object();
    static const char* moods[] = {"happy", "sad", "ordinary", "angry", "excited"};
    const local_days start = local_days(year(2024) / January / 1) - days(c.one_day ? 0 : c.notes - 1);
    for (int i = 0; i < c.notes; ++i) {
        const local_days day = c.one_day ? start : start + days(i);
        const year_month_day ymd{day};
        char y[8], m[4], d[4], t[32];
        std::snprintf(y, sizeof y, "%04d", static_cast<int>(ymd.year()));
        std::snprintf(m, sizeof m, "%02u", static_cast<unsigned>(ymd.month()));
        std::snprintf(d, sizeof d, "%02u", static_cast<unsigned>(ymd.day()));
        const int second_of_day = c.one_day ? i * 86399 / std::max(1, c.notes) : 8 * 3600 + i % 3600;
        std::snprintf(t, sizeof t, "%02d:%02d:%02d.%06d", second_of_day / 3600, second_of_day / 60 % 60,
                      second_of_day % 60, i % 1000000);
        tree[y][m][d][t] = notes::Tree{{"text", "Note " + std::to_string(i) + ": the day went as days go, with rain "
                                                "in the morning and a long walk after lunch."},
                                       {"mood", moods[i % 5]}};
    }
    const auto path = notes::get_notes_filepath();
    const auto key = notes::_get_cipher();
    if (!path || !key) {
        std::fprintf(stderr, "no diary file or key\n");
        std::exit(1);
    }
    const auto written = fileio::write_atomic(*path, crypto::fernet_encrypt(notes::notes_json_text(tree), *key).value_or(""));
    if (!written.ok()) std::fprintf(stderr, "diary not written: %s\n", written.error.c_str());
}

void bench_diary() {
    std::printf("diary view (open; Down; close), ms; resident memory, MiB:\n");
    const DiaryCase cases[] = {{"empty", 0, false},           {"3,650 over 10 years", 3650, false},
                               {"11,000 over 30 years", 11000, false}, {"1,000 in one day", 1000, true},
                               {"2,000 in one day", 2000, true},  {"10,000 in one day", 10000, true}};
    for (const DiaryCase& c : cases) {
        write_diary(c);
        notes::NoteManager manager;
        malloc_trim(0);
        const double before = rss_mib();
        ui::DiaryViewDialog* dlg = nullptr;
        const double open = ms_of([&] {
            dlg = new ui::DiaryViewDialog(nullptr, "Bench Diary", manager);
            dlg->Show();
        });
        const double shown = rss_mib();
        // The newest year is open: the cursor goes down into its first month.
        dlg->tree->SetFocus();
        pump();
        std::vector<double> downs;
        for (int k = 0; k < 5; ++k) downs.push_back(ms_of([&] { testing::press_key(dlg->tree, GDK_KEY_Down); }));
        const double close = ms_of([&] { delete dlg; });
        const double after = rss_mib();
        std::printf("  %-22s open %8.1f  Down %6.1f  close %7.1f   memory: before %6.1f, open %6.1f, "
                    "after closing %6.1f (+%.1f kept)\n",
                    c.label, open, median(downs), close, before, shown, after, after - before);
        std::fflush(stdout);
    }
}

// ---- lists: the routine manager, the personal-events manager ------------------------------------

// A list dialog's steps: open, Down (median of 9), End, a refill as after a stored change,
// close, and open again (the store read before, as the calendar's year reads it at start).
struct ListFigures {
    double open = 0, down = 0, end = 0, refill = 0, close = 0, again = 0;
};

template <class Dialog>
ListFigures measure_list(const std::function<Dialog*()>& make, const std::function<void(Dialog&)>& refill) {
    ListFigures f;
    Dialog* dlg = nullptr;
    f.open = ms_of([&] {
        dlg = make();
        dlg->Show();
    });
    wxWindow* view = dlg->list_ctrl;
    testing::press_key(view, GDK_KEY_Home);
    pump();
    std::vector<double> downs;
    for (int k = 0; k < 9; ++k) downs.push_back(ms_of([&] { testing::press_key(view, GDK_KEY_Down); }));
    f.down = median(downs);
    f.end = ms_of([&] { testing::press_key(view, GDK_KEY_End); });
    f.refill = ms_of([&] { refill(*dlg); });
    f.close = ms_of([&] { delete dlg; });
    f.again = ms_of([&] {
        dlg = make();
        dlg->Show();
    });
    delete dlg;
    pump();
    return f;
}

void print_list(const char* what, int n, const ListFigures& f) {
    std::printf("  %6d %s: open %8.1f (again %7.1f)  Down %6.1f (median of 9)  End %7.1f  refill %7.1f  close %7.1f\n",
                n, what, f.open, f.again, f.down, f.end, f.refill, f.close);
    std::fflush(stdout);
}

void write_routines(int count) {
    const fs::path dir = *routines::get_routines_dir();
    for (auto& entry : fs::directory_iterator(dir)) fs::remove(entry.path());
    for (int i = 0; i < count; ++i) {
        const routines::RoutineRecord r = bench::routine(i);
        std::ofstream(dir / routines::routine_filename_of(r), std::ios::binary) << routines::routine_file_text(r);
    }
    // One damaged file among them, as a user's folder may hold.
    if (count > 0) std::ofstream(dir / "zz_damaged.json", std::ios::binary) << "{\"name\": ";
}

void bench_routines() {
    std::printf("routine manager (open, and again; Down; End; refill; close), ms:\n");
    for (int n : {0, 500, 5000}) {
        write_routines(n);
        print_list("routines", n,
                   measure_list<ui::ManageRoutinesDialog>([] { return new ui::ManageRoutinesDialog(nullptr); },
                                                          [](ui::ManageRoutinesDialog& d) { d.LoadAndDisplayRoutines(); }));
    }
}

void bench_events() {
    std::printf("personal-events manager (open, and again; Down; End; refill; close), ms:\n");
    for (int n : {0, 10000, 100000}) {
        // The recurring ones too, whose date cells name a month.
        std::ofstream(holidays::USER_EVENTS_FILEPATH(), std::ios::binary)
            << bench::events_file_text(std::max(0, n - 336), std::min(n, 336));
        print_list("events", n,
                   measure_list<ui::ManagePersonalEventsDialog>(
                       [] { return new ui::ManagePersonalEventsDialog(nullptr); },
                       [](ui::ManagePersonalEventsDialog& d) { d.LoadAndDisplayEvents(); }));
    }
}

std::vector<int> parse_sizes(const char* text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string only;
    std::vector<int> sizes{0, 1000, 10000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--sizes")) sizes = parse_sizes(argv[i + 1]);
    }
    const fs::path root = bench::private_home();
    if (root.empty()) return 1;

    if (!orvane::testing::gui_available()) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxEventLoop loop;
    wxEventLoopBase::SetActive(&loop);

    config::setup();
    config::user_name = std::string("Ann");
    auto silent = std::make_shared<Silent>();
    reminders::set_feedback(silent);
    gamification::set_feedback(silent);
    ui::diary::set_feedback(silent);
    routines::set_feedback(silent);
    holidays::setup();
    gamification::GamificationManager points(root / "gamification.json", {}, silent);
    const ui::TaskDialogServices services{silent, &points};
    const local_days today = floor<days>(reminders::local_now());

    if (only.empty() || only == "tree") bench_tree(sizes, services, today);
    if (only.empty() || only == "reminders") bench_reminders(sizes, today, *silent);
    if (only.empty() || only == "diary") bench_diary();
    if (only.empty() || only == "routines") bench_routines();
    if (only.empty() || only == "events") bench_events();

    std::error_code ec;
    fs::remove_all(root, ec);
    wxEventLoopBase::SetActive(nullptr);
    wxEntryCleanup();
    return 0;
}
