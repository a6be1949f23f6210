/*
 * Checks the helpers that run work on threads: a single service thread with a stop request and a
 * bounded join, a group that counts its jobs, and work whose result is carried to the GUI thread
 * while its window lives. Gates hold threads at a known point, so the order of events does not
 * rest on timing. State used by a thread that is meant to be given up on is held by shared_ptr,
 * because that thread can outlive the objects that started it.
 */
#include "common/worker.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console_loop.h"
#include "log_capture.h"

using namespace orvane;
using namespace std::chrono;
using orvane::testing::LogCapture;

namespace {

// A door a thread waits at until the test opens it. Shared, so that a thread the test gave
// up on can still reach it.
struct Gate {
    // Guards both flags. Each flag goes from false to true once and is not reset.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false;
    bool open = false;

    // Reports its arrival before it waits, so wait_entered can tell that the thread is inside.
    // Since open stays true, a thread that comes after release passes straight through.
    void pass() {
        std::unique_lock lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    // Gives up after five seconds and returns false, so a thread that never arrives fails the test
    // instead of hanging it.
    bool wait_entered() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, seconds(5), [&] { return entered; });
    }
    void release() {
        std::lock_guard lock(m);
        open = true;
        // Wakes all, because several jobs may stand at the same gate, as in the counting test of
        // WorkerGroup.
        cv.notify_all();
    }
};

template <class Fn>
milliseconds time_of(Fn&& fn) {
    // The steady clock does not jump when the system time is set. The result is cut to whole
    // milliseconds, so a wait of 149.9 ms reads as 149 and fails a check for 150.
    const auto began = steady_clock::now();
    fn();
    return duration_cast<milliseconds>(steady_clock::now() - began);
}

// Thread starts fail while one of these lives.
struct RefusedStarts {
    RefusedStarts() { threads::fail_thread_starts_for_tests(true); }
    // Switches starts back on even when a fatal assertion leaves the scope early; otherwise later
    // tests could start no thread.
    ~RefusedStarts() { threads::fail_thread_starts_for_tests(false); }
};

}  // namespace

// ---- ServiceThread ----------------------------------------------------------------------------

TEST(ServiceThread, AStopRequestEndsEveryKindOfWaitPromptly) {
    struct Case {
        const char* what;
        threads::ServiceThread::Body body;
    };
    // The body's own condition, waited on with the token, as the speech and sound workers do.
    auto mutex = std::make_shared<std::mutex>();
    // The _any variant is needed because its wait accepts a stop token; std::condition_variable
    // has no such overload.
    auto cv = std::make_shared<std::condition_variable_any>();
    const Case cases[] = {
        {"interruptible wait", [](std::stop_token stop) { threads::wait_for_stop(stop, hours(1)); }},
        {"loop of passes",
         [](std::stop_token stop) {
             // The wait is the loop's condition: true means that stop was requested, false that a
             // minute passed and another round begins.
             while (!threads::wait_for_stop(stop, minutes(1))) {
             }
         }},
        {"own condition",
         [mutex, cv](std::stop_token stop) {
             std::unique_lock lock(*mutex);
             // The predicate is never true, so only the stop request can end this wait.
             cv->wait(lock, stop, [] { return false; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        threads::ServiceThread service("test");
        ASSERT_TRUE(service.start("waiter", c.body));
        std::this_thread::sleep_for(milliseconds(20));  // let it reach its wait
        EXPECT_TRUE(service.running());
        bool joined = false;
        const auto took = time_of([&] {
            service.request_stop();
            joined = service.join(seconds(10));
        });
        EXPECT_TRUE(joined);
        // The waits last a minute, an hour or without end, so finishing this soon can only come
        // from the stop request.
        EXPECT_LT(took, seconds(2));
        EXPECT_FALSE(service.running());
    }
}

TEST(ServiceThread, WaitForStopWaitsItsTimeWhenNoStopComes) {
    std::stop_source source;
    // Starts as the opposite of the expected result, so the check below needs the call to have set
    // it.
    bool stopped = true;
    const auto took = time_of([&] { stopped = threads::wait_for_stop(source.get_token(), milliseconds(60)); });
    EXPECT_FALSE(stopped);
    EXPECT_GE(took, milliseconds(60));
    source.request_stop();
    // Stop was requested beforehand, so this returns at once despite the hour.
    EXPECT_TRUE(threads::wait_for_stop(source.get_token(), hours(1)));
}

TEST(ServiceThread, ABodyThatIgnoresStopIsGivenUpAfterTheBoundAndLogged) {
    LogCapture logs;
    auto gate = std::make_shared<Gate>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    threads::ServiceThread service("test");
    // What the straggler uses is its own (shared), so the test can end before it does.
    ASSERT_TRUE(service.start("stubborn", [gate, ended](std::stop_token) {
        gate->pass();
        *ended = true;
    }));
    ASSERT_TRUE(gate->wait_entered());

    service.request_stop();
    bool joined = true;
    const auto took = time_of([&] { joined = service.join(milliseconds(150)); });
    EXPECT_FALSE(joined);
    EXPECT_GE(took, milliseconds(150));
    EXPECT_LT(took, seconds(2));
    EXPECT_TRUE(logs.contains("WARNING - test - The stubborn thread did not end within 150 ms; it is left to end by itself."))
        << ::testing::PrintToString(logs.lines());
    // The thread still stands at the gate here; running() tells whether the handle holds a thread,
    // not whether the one given up on has ended.
    EXPECT_FALSE(service.running());

    // The handle is free again while the straggler still runs; a caller's own line replaces
    // the default one.
    auto second = std::make_shared<Gate>();
    ASSERT_TRUE(service.start("second", [second](std::stop_token) { second->pass(); }));
    ASSERT_TRUE(second->wait_entered());
    EXPECT_FALSE(service.join(milliseconds(10), "The second one is stuck."));
    EXPECT_TRUE(logs.contains("WARNING - test - The second one is stuck."));

    gate->release();
    second->release();
    // Waits at most 500 times 10 ms, five seconds, and only for the first straggler; the second
    // has no flag, so the pause below is all the time it gets.
    for (int i = 0; i < 500 && !*ended; ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(*ended);
    std::this_thread::sleep_for(milliseconds(50));  // let both return before the test ends
}

TEST(ServiceThread, StartsOnceUntilStoppedAndAFailingBodyIsLogged) {
    LogCapture logs;
    threads::ServiceThread service("test");
    ASSERT_TRUE(service.start("waiter", [](std::stop_token stop) { threads::wait_for_stop(stop, hours(1)); }));
    // The refused start leaves the first thread in place, and it still has to be stopped and
    // joined.
    EXPECT_FALSE(service.start("waiter", [](std::stop_token) {})) << "a second thread while one runs";
    service.request_stop();
    ASSERT_TRUE(service.join(seconds(5)));

    ASSERT_TRUE(service.start("thrower", [](std::stop_token) { throw std::runtime_error("broken pass"); }));
    EXPECT_TRUE(service.join(seconds(5)));
    // An int is not a std::exception and carries no message, hence the "unknown error" line.
    ASSERT_TRUE(service.start("thrower", [](std::stop_token) { throw 7; }));
    EXPECT_TRUE(service.join(seconds(5)));
    EXPECT_TRUE(logs.contains("ERROR - test - The thrower thread failed: broken pass"));
    EXPECT_TRUE(logs.contains("ERROR - test - The thrower thread failed with an unknown error."));

    // A body that ended by itself leaves room for the next start.
    ASSERT_TRUE(service.start("short", [](std::stop_token) {}));
    // Waits without joining, so the next start has to cope with a thread that ended but was not
    // joined.
    for (int i = 0; i < 500 && service.running(); ++i) std::this_thread::sleep_for(milliseconds(10));
    EXPECT_TRUE(service.start("short", [](std::stop_token) {}));
    EXPECT_TRUE(service.join(seconds(5)));
    EXPECT_TRUE(service.join(seconds(5))) << "joining nothing";
}

TEST(ServiceThread, AThreadThatCannotStartIsLoggedAndNotRunning) {
    LogCapture logs;
    threads::ServiceThread service("test");
    bool ran = false;
    {
        RefusedStarts refused;
        EXPECT_FALSE(service.start("refused", [&](std::stop_token) { ran = true; }));
    }
    EXPECT_FALSE(service.running());
    // No thread was started, so even a bound of zero succeeds.
    EXPECT_TRUE(service.join(milliseconds(0)));
    EXPECT_FALSE(ran);
    // Only the fixed start of the line is compared; what follows the colon is left open.
    EXPECT_TRUE(logs.contains("ERROR - test - Could not start the refused thread: "));
}

// ---- WorkerGroup ------------------------------------------------------------------------------

TEST(WorkerGroup, CountsItsJobsAndWaitsForThemWithABound) {
    // Declared before the group, so it is destroyed after it and can still take what the group
    // logs as it ends.
    LogCapture logs;
    threads::WorkerGroup group("test", "counted", seconds(5));
    auto gate = std::make_shared<Gate>();
    std::atomic<int> done{0};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(group.start([gate, &done] {
            gate->pass();
            ++done;
        }));
    // The name given here replaces the group's "counted" in the log line. This job does not use
    // the gate and ends by itself.
    ASSERT_TRUE(group.start("thrower", [] { throw std::runtime_error("job broke"); }));
    EXPECT_FALSE(group.wait_idle(milliseconds(50)));
    // Three jobs are surely held at the gate, while the thrower may or may not have ended yet, so
    // the count is three or four.
    EXPECT_GE(group.running(), 3u);

    gate->release();
    ASSERT_TRUE(group.wait_idle(seconds(5)));
    EXPECT_EQ(group.running(), 0u);
    // wait_idle has returned true, so the count is final.
    EXPECT_EQ(done, 3);
    EXPECT_TRUE(logs.contains("ERROR - test - The thrower thread failed: job broke"));
}

TEST(WorkerGroup, AThreadThatCannotStartIsNotCounted) {
    LogCapture logs;
    threads::WorkerGroup group("test", "refused", seconds(5));
    bool ran = false;
    {
        RefusedStarts refused;
        EXPECT_FALSE(group.start([&] { ran = true; }));
    }
    EXPECT_EQ(group.running(), 0u);
    EXPECT_TRUE(group.wait_idle(milliseconds(0)));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(logs.contains("ERROR - test - Could not start the refused thread: "));
    // A refused start does no lasting harm: the same group takes the next job.
    EXPECT_TRUE(group.start([&] { ran = true; }));
    EXPECT_TRUE(group.wait_idle(seconds(5)));
    EXPECT_TRUE(ran);
}

TEST(WorkerGroup, ItsEndWaitsTheBoundThenLeavesStragglersAndLogs) {
    LogCapture logs;
    auto gate = std::make_shared<Gate>();
    // Held by pointer so that the destructor can be run, and timed, at a chosen moment.
    auto group = std::make_unique<threads::WorkerGroup>("test", "slow", milliseconds(100));
    // The gate is captured by value because this job outlives its group.
    ASSERT_TRUE(group->start([gate] { gate->pass(); }));
    ASSERT_TRUE(gate->wait_entered());
    const auto took = time_of([&] { group.reset(); });
    EXPECT_GE(took, milliseconds(100));
    EXPECT_LT(took, seconds(2));
    EXPECT_TRUE(logs.contains("WARNING - test - 1 slow thread(s) still running at close; left to end by themselves."))
        << ::testing::PrintToString(logs.lines());
    gate->release();
    std::this_thread::sleep_for(milliseconds(50));
}

// ---- run_then_on_window -----------------------------------------------------------------------

namespace {

class RunThenOnWindow : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a working loop.
    void SetUp() override { ASSERT_TRUE(gui_.ok()); }

    orvane::testing::ConsoleLoop gui_;
    // Declared after gui_, so it is destroyed first: its end waits for the jobs, up to five
    // seconds, while the loop they hand results to still exists.
    threads::WorkerGroup group_{"test", "window worker", seconds(5)};
};

}  // namespace

TEST_F(RunThenOnWindow, TheResultReachesALiveWindowOnTheGuiThread) {
    gui::Liveness window;
    const auto gui_thread = std::this_thread::get_id();
    std::thread::id worked_on, finished_on;
    std::optional<std::string> got;
    bool void_done = false;
    ASSERT_TRUE(threads::run_then_on_window(
        group_, window.token(),
        [&] {
            worked_on = std::this_thread::get_id();
            return std::string("forty-two");
        },
        [&](std::string result) {
            // Runs inside run_until on the test's own thread, so got needs no lock.
            finished_on = std::this_thread::get_id();
            got = std::move(result);
        }));
    // Work that returns nothing has a continuation without parameters.
    ASSERT_TRUE(threads::run_then_on_window(group_, window.token(), [] {}, [&] { void_done = true; }));
    // Continuations run only while the loop is turned, so the test turns it until both have come.
    ASSERT_TRUE(gui_.run_until([&] { return got.has_value() && void_done; }));
    EXPECT_EQ(*got, "forty-two");
    EXPECT_NE(worked_on, gui_thread);
    EXPECT_EQ(finished_on, gui_thread);
}

TEST_F(RunThenOnWindow, NothingReachesAWindowThatWentWhileTheWorkRanOrWaitedInTheQueue) {
    std::atomic<int> continued{0};
    auto gate = std::make_shared<Gate>();
    // Gone while the work runs.
    auto during = std::make_unique<gui::Liveness>();
    ASSERT_TRUE(threads::run_then_on_window(
        group_, during->token(),
        [gate] {
            gate->pass();
            return 1;
        },
        [&](int) { ++continued; }));
    ASSERT_TRUE(gate->wait_entered());
    // The work is held at the gate, so the window is gone before there is a result to hand over.
    during.reset();
    gate->release();
    // Gone after the work ended, with its continuation already queued.
    auto queued = std::make_unique<gui::Liveness>();
    ASSERT_TRUE(threads::run_then_on_window(group_, queued->token(), [] { return 2; }, [&](int) { ++continued; }));
    // Once the group is idle the continuation is queued, and since the loop has not been turned,
    // it cannot have run before the window ends.
    ASSERT_TRUE(group_.wait_idle(seconds(5)));
    queued->end();
    // Gives queued continuations their chance to run; without this, a count of zero would prove
    // nothing.
    ASSERT_TRUE(gui_.drain());
    EXPECT_EQ(continued, 0);
}

TEST_F(RunThenOnWindow, WorkThatThrowsIsLoggedAndHasNoContinuation) {
    LogCapture logs;
    gui::Liveness window;
    bool continued = false;
    ASSERT_TRUE(threads::run_then_on_window(
        group_, window.token(), []() -> int { throw std::runtime_error("lookup broke"); },
        [&](int) { continued = true; }));
    ASSERT_TRUE(group_.wait_idle(seconds(5)));
    // Turns the loop so that a wrongly queued continuation would show.
    ASSERT_TRUE(gui_.drain());
    EXPECT_FALSE(continued);
    EXPECT_TRUE(logs.contains("ERROR - test - The window worker thread failed: lookup broke"));
}
