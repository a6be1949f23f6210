#pragma once
// A private home with the configuration set up, a fixed clock, speech and sound captured,
// fake desktop notifications, and a console toolkit loop for the GUI hand-off.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "config/config.h"
#include "data/reminders.h"
#include "fake_feedback.h"
#include "log_capture.h"
#include "fake_notifications.h"
#include "test_env.h"

namespace orvane::testing {

using reminders::LocalTime;
using reminders::TaskRecord;

// 2024-05-15 (a Wednesday) at hh:mm:ss.
inline LocalTime at(std::chrono::year_month_day date, int h, int m = 0, int s = 0) {
    using namespace std::chrono;
    return local_days(date) + hours(h) + minutes(m) + seconds(s);
}

class TaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_.IsOk());
        config::setup();
        config::user_name = std::string("Ann");
        now_ = at(std::chrono::year_month_day{std::chrono::year(2024), std::chrono::May, std::chrono::day(15)}, 12);
        change_environment([this](reminders::Environment& env) {
            env.clock = [this] {
                std::lock_guard lock(mutex_);
                return now_;
            };
        });
        reminders::set_feedback(feedback_);
        notifier_ = std::make_shared<platform::FakeNotificationBackend>();
        reminders::set_notification_backend(notifier_);
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& l : logs.lines()) std::cerr << "  log: " << l << "\n";
        reminders::stop_reminder_service();
        run_gui([] { return false; }, std::chrono::milliseconds(20));
        reminders::close_notifications();
        reminders::set_notification_backend(nullptr);
        reminders::set_feedback(nullptr);
        reminders::set_environment({});
        reminders::set_period_check_factory({});
    }

    // Changes part of the component's surroundings; the rest stays as the test left it.
    void change_environment(const std::function<void(reminders::Environment&)>& change) {
        change(environment_);
        reminders::set_environment(environment_);
    }
    void choose_template(std::function<size_t(size_t)> choose) {
        change_environment([&](reminders::Environment& env) { env.choose_template = std::move(choose); });
    }
    // Every task file write fails with `why` from now on; an empty `why` lets writes work again.
    void fail_writes(const std::string& why) {
        change_environment([&](reminders::Environment& env) {
            env.write_file = nullptr;
            if (why.empty()) return;
            env.write_file = [why](const std::filesystem::path&, const std::string&) { return fileio::WriteResult{why}; };
        });
    }

    void set_now(LocalTime t) {
        std::lock_guard lock(mutex_);
        now_ = t;
    }
    LocalTime now() {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::vector<std::string> spoken() { return feedback_->spoken(); }
    std::vector<std::string> played() { return feedback_->played(); }
    void forget_feedback() { feedback_->clear(); }
    FakeFeedback& feedback() { return *feedback_; }
    std::shared_ptr<FakeFeedback> feedback_ptr() { return feedback_; }

    std::filesystem::path task_dir() { return *reminders::get_user_task_dir(); }
    std::filesystem::path file(const std::string& name) { return task_dir() / name; }

    // Writes a task file as the store does; returns its path.
    std::filesystem::path put_task(TaskRecord record) {
        EXPECT_TRUE(reminders::save_task(record));
        return *reminders::get_task_filepath(record["task_name"].get<std::string>());
    }
    TaskRecord read_task(const std::filesystem::path& path) {
        return TaskRecord::parse(read_text(path));
    }
    // Rewrites a file in place as another program would, `from` becoming `to` (of the same
    // length), and puts its modification time back.
    void rewrite_in_place(const std::filesystem::path& path, const std::string& from, const std::string& to) {
        const auto modified = std::filesystem::last_write_time(path);
        std::string text = read_text(path);
        text.replace(text.find(from), from.size(), to);
        {
            std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
            out << text;
        }
        std::filesystem::last_write_time(path, modified);
    }

    // Runs the queued GUI calls (the notifications) until `done` or a time-out.
    bool run_gui(const std::function<bool()>& done = [] { return false; },
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(200)) {
        wxEventLoopActivator active(&loop_);
        auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            loop_.DispatchTimeout(5);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
        }
    }

    TempHome home;
    LogCapture logs;
    std::shared_ptr<platform::FakeNotificationBackend> notifier_;

private:
    wxInitializer init_;
    wxConsoleEventLoop loop_;
    std::mutex mutex_;
    LocalTime now_;
    reminders::Environment environment_;
    std::shared_ptr<FakeFeedback> feedback_ = std::make_shared<FakeFeedback>();
};

// A one-time task with the editor's keys, in the editor's order.
inline TaskRecord one_time_task(const std::string& name, const std::string& date, const std::string& time) {
    TaskRecord t = TaskRecord::object();
    t["task_name"] = name;
    t["time"] = time;
    t["sound_file"] = nullptr;
    t["repetition_type"] = "none";
    t["repetition_days"] = TaskRecord::array();
    t["enable_advanced_reminders"] = false;
    t["advanced_reminder_intervals_days"] = TaskRecord::array();
    t["target_date"] = date;
    t["notified_final"] = false;
    t["last_notified_date"] = "";
    t["sent_advanced_reminders"] = TaskRecord::array();
    t["created_at"] = "2024-05-01T08:00:00";
    t["deadline"] = nullptr;
    t["subtasks"] = TaskRecord::array();
    t["status"] = "pending";
    return t;
}

}  // namespace orvane::testing
