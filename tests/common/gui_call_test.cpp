/*
 * Checks how work is handed from other threads to the main thread's event loop. call_after queues
 * a function, optionally tied to the token of a Liveness object that stands for a window, and the
 * loop runs it later if that object is still alive. A test queues first, usually from a worker it
 * joins, and then lets the loop run on its own thread until a condition holds or the queue is
 * empty. Nothing queued can run before that, which makes the order of events predictable.
 */
#include "common/gui_call.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>

#include "console_loop.h"
#include "log_capture.h"

using namespace orvane;
using orvane::testing::LogCapture;

namespace {

class GuiCall : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test body be skipped, so no test works with a loop that
    // did not start.
    void SetUp() override { ASSERT_TRUE(gui_.ok()); }

    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return gui_.run_until(done, timeout);
    }
    bool drain() { return gui_.drain(); }

    orvane::testing::ConsoleLoop gui_;
};

}  // namespace

TEST_F(GuiCall, WorkQueuedFromAWorkerRunsLaterOnTheMainThread) {
    gui::Liveness window;
    const auto main_id = std::this_thread::get_id();
    std::atomic<bool> ran{false};
    std::thread::id ran_on;

    std::thread worker([&] {
        gui::call_after(window.token(), [&] {
            ran_on = std::this_thread::get_id();
            ran = true;
        });
    });
    // The join proves that queuing does not wait for the main thread, which is blocked here and
    // running no loop.
    worker.join();
    EXPECT_FALSE(ran) << "ran inside call_after instead of being queued";

    ASSERT_TRUE(run_until([&] { return ran.load(); }));
    EXPECT_EQ(ran_on, main_id);
}

TEST_F(GuiCall, CallsRunInTheOrderTheyWereQueued) {
    gui::Liveness window;
    std::vector<int> order;
    std::thread worker([&] {
        // The number is captured by value, as the loop variable has long changed when the call
        // runs.
        for (int i = 0; i < 100; ++i) gui::call_after(window.token(), [&order, i] { order.push_back(i); });
    });
    worker.join();
    ASSERT_TRUE(drain());
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST_F(GuiCall, NothingRunsForAWindowThatIsGone) {
    std::atomic<int> ran{0};
    {
        gui::Liveness ended;
        // Held by pointer so that it can be destroyed after its calls are queued and before the
        // loop runs them.
        auto destroyed = std::make_unique<gui::Liveness>();
        std::thread worker([&] {
            gui::call_after(ended.token(), [&] { ++ran; });
            gui::call_after(destroyed->token(), [&] { ++ran; });
        });
        worker.join();
        // Both happen between queuing and running: the token is checked when the call's turn
        // comes, not just when it is queued.
        ended.end();       // closed, object still there
        destroyed.reset();  // destroyed
        ASSERT_TRUE(drain());
    }
    EXPECT_EQ(ran, 0);

    // An empty token counts as a window that is gone, not as a call without a window.
    gui::call_after(std::weak_ptr<char>{}, [&] { ++ran; });  // a token from no window
    ASSERT_TRUE(drain());
    EXPECT_EQ(ran, 0);
}

TEST_F(GuiCall, AnExceptionIsLoggedAndTheLoopGoesOn) {
    LogCapture capture;
    gui::Liveness window;
    std::atomic<bool> after{false};
    gui::call_after(window.token(), [] { throw std::runtime_error("boom"); });
    // This form has no token and throws something that is not a std::exception; it must be caught
    // all the same.
    gui::call_after([] { throw 42; });
    gui::call_after(window.token(), [&] { after = true; });

    ASSERT_TRUE(run_until([&] { return after.load(); }));
    EXPECT_TRUE(capture.contains(" - ERROR - ui - ")) << ::testing::PrintToString(capture.lines());
    EXPECT_TRUE(capture.contains("boom"));
    // Two calls threw, so two lines: one each, and none from the call that succeeded.
    EXPECT_EQ(capture.lines().size(), 2u);
}

// Does not use the fixture, whose loop would provide an application object. Without one there is
// no queue, and the calls must be dropped rather than run on the spot.
TEST(GuiCallWithoutApp, DoesNothing) {
    ASSERT_EQ(wxAppConsole::GetInstance(), nullptr);
    bool ran = false;
    gui::Liveness window;
    gui::call_after(window.token(), [&] { ran = true; });
    gui::call_after([&] { ran = true; });
    EXPECT_FALSE(ran);
}
