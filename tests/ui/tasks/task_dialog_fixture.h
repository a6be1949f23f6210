#pragma once
// The task dialogs under the test display: a private home with the configuration set up, a
// fixed clock, their speech, sounds and experience points captured, and their modal steps
// answered by a stand-in user.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/config.h"
#include "data/gamification.h"
#include "data/reminders.h"
#include "fake_feedback.h"
#include "../menu/menu_support.h"
#include "test_env.h"
#include "ui/tasks/task_dialog_support.h"
#include "wx_env.h"

class wxWindow;

namespace orvane::testing {

using reminders::TaskRecord;

inline std::chrono::year_month_day ymd(int y, unsigned m, unsigned d) {
    return std::chrono::year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{d}};
}

class TaskDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void set_now(reminders::LocalTime t) { now_ = t; }
    std::vector<std::string> spoken() const { return feedback->spoken(); }
    std::vector<std::string> played() const { return feedback->played(); }
    void forget() { feedback->clear(); }

    std::filesystem::path task_dir() const;
    std::filesystem::path file(const std::string& name) const { return task_dir() / name; }
    // Stores the task as the store writes it; returns its file.
    std::filesystem::path put_task(TaskRecord record);
    TaskRecord read_task(const std::filesystem::path& path) const;
    // The stored task as the task store loads it.
    TaskRecord loaded(const std::string& file_name) const;

    // A one-time task as the editor writes it, created long enough ago to earn points.
    static TaskRecord task(const std::string& name, TaskRecord changes = TaskRecord::object());

    // Presses a key (a GDK key value) in `window`'s toplevel with `window` focused, as the
    // keyboard would: through the toplevel to the focused widget.
    static void press_key(wxWindow* window, unsigned keyval, unsigned modifiers = 0);

    TempHome home;
    std::shared_ptr<FakeFeedback> feedback = std::make_shared<FakeFeedback>();
    std::unique_ptr<gamification::GamificationManager> points;
    ui::TaskDialogServices services;

private:
    reminders::LocalTime now_;
};

}  // namespace orvane::testing
