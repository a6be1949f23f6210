// The activity-log viewer: its rows, records from other threads, and the handler that must
// never reach a viewer that has gone.
#include <thread>

#include <wx/dataview.h>

#include "routine_dialogs_support.h"
#include "routines/activity_log.h"
#include "ui/routines/log_viewer_dialog.h"
#include "ui/routines/routine_manager_dialog.h"

using namespace orvane;
using namespace orvane::testing;
using routines::ActivityLogEntry;
using ui::LogViewerDialog;
using ui::ManageRoutinesDialog;

namespace {

using LogViewerTest = RoutineDialogTest;

// Written on a thread of its own, as the engine writes.
void write_elsewhere(spdlog::level::level_enum level, const std::string& message, const std::string& type) {
    std::thread([=] { routines::write_activity(level, message, type); }).join();
}

Texts row(const LogViewerDialog& viewer, long r) {
    return {viewer.OnGetItemText(r, 0), viewer.OnGetItemText(r, 1), viewer.OnGetItemText(r, 2)};
}

TEST(LogViewerEntry, ShowsLocalTimeToTheSecondAndTheTypeOrTheLevel) {
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 4;
    tm.tm_mday = 15;
    tm.tm_hour = 14;
    tm.tm_min = 7;
    tm.tm_sec = 9;
    tm.tm_isdst = -1;
    const auto created = std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(999);
    struct Case {
        spdlog::level::level_enum level;
        std::string type, shown;
    } cases[] = {{spdlog::level::info, "Routine Start", "Routine Start"},
                 {spdlog::level::debug, "Action", "Action"},
                 {spdlog::level::info, "", "Info"},
                 {spdlog::level::err, "", "Error"},
                 {spdlog::level::warn, "", "Warning"}};
    for (const Case& c : cases)
        EXPECT_EQ(LogViewerDialog::entry_of({created, c.level, "m", c.type}),
                  (LogViewerDialog::Entry{"2024-05-15 14:07:09", c.shown, "m"}));
}

TEST_F(LogViewerTest, ListsRecordsFromOtherThreadsUntilItGoes) {
    ModalResponder user;
    auto* manager = new ManageRoutinesDialog(nullptr);
    manager->ShowLogViewer();
    LogViewerDialog* viewer = manager->log_viewer_dialog;
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetTitle(), "Orvane Activity Log");
    EXPECT_EQ(viewer->entry_count(), 0u);
    EXPECT_EQ(viewer->log_list->GetColumnCount(), 3u);

    // Debug records (each action) are admitted once the viewer listens.
    write_elsewhere(spdlog::level::info, "Routine 'A' triggered.", "Routine Start");
    write_elsewhere(spdlog::level::debug, "Executing action: Delay", "Action");
    pump_until([&] { return viewer->entry_count() == 2; });
    EXPECT_EQ(row(*viewer, 0)[1], "Routine Start");
    EXPECT_EQ(row(*viewer, 1)[2], "Executing action: Delay");
    EXPECT_EQ(row(*viewer, 2), (Texts{"", "", ""}));
    EXPECT_EQ(viewer->OnGetItemText(0, 3), "");

    wxCommandEvent click(wxEVT_BUTTON);
    viewer->OnClear(click);
    EXPECT_EQ(viewer->entry_count(), 0u);
    write_elsewhere(spdlog::level::err, "Error in action 'Delay': x", "Error");
    pump_until([&] { return viewer->entry_count() == 1; });
    EXPECT_EQ(row(*viewer, 0)[2], "Error in action 'Delay': x");

    // Hidden, it keeps listening; brought up again, it is the same viewer.
    viewer->Hide();
    write_elsewhere(spdlog::level::info, "Routine 'B' triggered.", "Routine Start");
    manager->OnViewLog(click);
    manager->OnViewLog(click);
    EXPECT_EQ(manager->log_viewer_dialog, viewer);
    pump_until([&] { return viewer->entry_count() == 2; });
    EXPECT_EQ(viewer->entry_count(), 2u);

    // A record queued before the manager (and its viewer) went never reaches them, and later
    // ones go nowhere.
    routines::write_activity(spdlog::level::info, "Routine 'C' triggered.", "Routine Start");
    delete manager;
    write_elsewhere(spdlog::level::info, "Routine 'D' triggered.", "Routine Start");
    pump_events();
    routines::set_event_log_level(spdlog::level::info);
}

}  // namespace
