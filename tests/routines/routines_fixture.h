#pragma once
// A private home with the settings loaded, the routine component's speech heard through a
// fake, the log captured, a clock the test moves, and no clipboard or calendar unless a test
// installs one.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config.h"
#include "fake_feedback.h"
#include "log_capture.h"
#include "routines/calendar_days.h"
#include "routines/environment.h"
#include "routines/routine_store.h"
#include "routines/variables.h"
#include "test_env.h"

namespace orvane::testing {

using routines::LocalTime;
using routines::RoutineRecord;
using routines::SteadyTime;

// A local date and time: at(2024y/May/15d, 8, 30) is 08:30:00 on 15 May 2024 (a Wednesday).
inline LocalTime at(std::chrono::year_month_day date, int h, int m = 0, int s = 0, int ms = 0) {
    using namespace std::chrono;
    return local_days(date) + hours(h) + minutes(m) + seconds(s) + milliseconds(ms);
}

// Both clocks under the test's hand: the wall clock can jump either way, the steady one only
// moves forward.
class ManualClock {
public:
    explicit ManualClock(LocalTime start) : local_(start) {}
    routines::Clock clock() {
        return {[this] {
                    std::lock_guard lock(mutex_);
                    return steady_;
                },
                [this] {
                    std::lock_guard lock(mutex_);
                    return local_;
                }};
    }
    // Both clocks move on by `d`.
    void advance(std::chrono::microseconds d) {
        std::lock_guard lock(mutex_);
        steady_ += d;
        local_ += d;
    }
    // The wall clock is set to `t`; elapsed time goes on by `elapsed`.
    void set_wall(LocalTime t, std::chrono::microseconds elapsed = {}) {
        std::lock_guard lock(mutex_);
        local_ = t;
        steady_ += elapsed;
    }
    SteadyTime steady() {
        std::lock_guard lock(mutex_);
        return steady_;
    }
    routines::ConditionContext context() {
        std::lock_guard lock(mutex_);
        routines::ConditionContext ctx;
        ctx.local_now = local_;
        ctx.steady_now = steady_;
        ctx.wall_now = routines::WallTime(local_.time_since_epoch());
        return ctx;
    }

private:
    std::mutex mutex_;
    SteadyTime steady_{std::chrono::hours(1000)};
    LocalTime local_;
};

class RoutinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        config::setup();
        routines::set_feedback(feedback_);
        routines::clear_variables();
        routines::set_environment({});
    }

    void TearDown() override {
        if (HasFailure())
            for (const auto& l : logs.lines()) std::cerr << "  log: " << l << "\n";
        routines::set_feedback(nullptr);
        routines::set_environment({});
        routines::clear_variables();
    }

    std::filesystem::path routines_dir() const { return home.product_dir() / "routines"; }
    std::filesystem::path file(const std::string& name) const { return routines_dir() / name; }
    void put(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(routines_dir());
        write_text(file(name), text);
    }
    std::vector<std::string> spoken() const { return feedback_->spoken(); }
    std::vector<std::string> played() const { return feedback_->played(); }
    void feedback_clear() { feedback_->clear(); }

    TempHome home;
    LogCapture logs;

private:
    std::shared_ptr<FakeFeedback> feedback_ = std::make_shared<FakeFeedback>();
};

// A routine as the editor builds a new one.
inline RoutineRecord routine(const std::string& name, RoutineRecord conditions = RoutineRecord::array(),
                             RoutineRecord actions = RoutineRecord::array(), const std::string& logic = "and") {
    RoutineRecord r = RoutineRecord::object();
    r["name"] = name;
    r["enabled"] = true;
    r["conditions"] = std::move(conditions);
    r["actions"] = std::move(actions);
    r["condition_logic"] = logic;
    return r;
}

inline RoutineRecord item(const std::string& type, RoutineRecord params = RoutineRecord::object()) {
    RoutineRecord i = RoutineRecord::object();
    i["type"] = type;
    i["params"] = std::move(params);
    return i;
}

}  // namespace orvane::testing
