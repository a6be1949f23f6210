/*
 * Builds and takes down the surroundings of the task dialog tests and gives shortcuts to the
 * stored task files. SetUp hands one clock, which reads now_, and one feedback object to the
 * reminders and gamification modules, to points and to the services the dialogs receive, so a test
 * steers the time through set_now and reads back what was said and played. TearDown detaches the
 * modules again, since they are program-wide and outlast the fixture.
 */
#include "task_dialog_fixture.h"

#include "../../data/task_fixture.h"
#include "key_press.h"
#include "ui/core/keyboard_choice.h"

namespace orvane::testing {

void TaskDialogTest::SetUp() {
    ORVANE_REQUIRE_GUI();
    ui::choose_radios_by_arrows();  // as the program does
    config::setup();
    config::user_name = std::string("Ann");
    now_ = std::chrono::local_days(ymd(2024, 5, 15)) + std::chrono::hours(12);
    // Reads now_ through this at each call, so a later set_now is seen without registering again.
    // The clock must not be called once the fixture is gone.
    auto clock = [this] { return now_; };
    reminders::set_environment({.clock = clock});
    reminders::set_feedback(feedback);
    gamification::set_feedback(feedback);
    points = std::make_unique<gamification::GamificationManager>(home.product_dir() / "gamification.json", clock,
                                                                  feedback);
    services = {feedback, points.get()};
}

void TaskDialogTest::TearDown() {
    reminders::set_environment({});
    reminders::set_feedback(nullptr);
    gamification::set_feedback(nullptr);
    pump_events();
}

std::filesystem::path TaskDialogTest::task_dir() const { return *reminders::get_user_task_dir(); }

std::filesystem::path TaskDialogTest::put_task(TaskRecord record) {
    EXPECT_TRUE(reminders::save_task(record));
    return *reminders::get_task_filepath(record["task_name"].get<std::string>());
}

TaskRecord TaskDialogTest::read_task(const std::filesystem::path& path) const {
    return TaskRecord::parse(read_text(path));
}

TaskRecord TaskDialogTest::loaded(const std::string& file_name) const {
    for (auto& t : reminders::load_tasks())
        if (t["original_filename"] == file_name) return t;
    ADD_FAILURE() << "no task file " << file_name;
    return TaskRecord::object();
}

TaskRecord TaskDialogTest::task(const std::string& name, TaskRecord changes) {
    TaskRecord t = one_time_task(name, "2024-05-15", "09:00:00");
    // Given keys replace the defaults: a "time" of 18:05:30 takes the place of 09:00:00.
    for (auto& [k, v] : changes.items()) t[k] = v;
    return t;
}

void TaskDialogTest::press_key(wxWindow* window, unsigned keyval, unsigned modifiers) {
    testing::press_key(window, keyval, modifiers);
}

}  // namespace orvane::testing
