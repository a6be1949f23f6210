#include "common/gui_call.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "log_capture.h"

using namespace orvane;
using orvane::testing::LogCapture;

namespace {

// wxWidgets' console application object with a running event loop on this (the main)
// thread, as the program has with its GUI.
class GuiCall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(init_.IsOk());
        ASSERT_NE(wxAppConsole::GetInstance(), nullptr);
    }

    // Runs the event loop until `done` or the time-out; false on time-out.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        wxEventLoopActivator active(&loop_);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        // One turn of wxWidgets' own loop: queued calls, then waiting for what comes.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            loop_.DispatchTimeout(10);
        }
        return true;
    }

    // Queues a marker behind everything queued so far and runs the loop until it ran, so
    // that whatever was queued before it has had its turn.
    bool drain() {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        gui::call_after([reached] { *reached = true; });
        return run_until([reached] { return reached->load(); });
    }

    wxInitializer init_;
    wxConsoleEventLoop loop_;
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
    worker.join();
    EXPECT_FALSE(ran) << "ran inside call_after instead of being queued";

    ASSERT_TRUE(run_until([&] { return ran.load(); }));
    EXPECT_EQ(ran_on, main_id);
}

TEST_F(GuiCall, CallsRunInTheOrderTheyWereQueued) {
    gui::Liveness window;
    std::vector<int> order;
    std::thread worker([&] {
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
        auto destroyed = std::make_unique<gui::Liveness>();
        std::thread worker([&] {
            gui::call_after(ended.token(), [&] { ++ran; });
            gui::call_after(destroyed->token(), [&] { ++ran; });
        });
        worker.join();
        ended.end();       // closed, object still there
        destroyed.reset();  // destroyed
        ASSERT_TRUE(drain());
    }
    EXPECT_EQ(ran, 0);

    gui::call_after(std::weak_ptr<char>{}, [&] { ++ran; });  // a token from no window
    ASSERT_TRUE(drain());
    EXPECT_EQ(ran, 0);
}

TEST_F(GuiCall, AnExceptionIsLoggedAndTheLoopGoesOn) {
    LogCapture capture;
    gui::Liveness window;
    std::atomic<bool> after{false};
    gui::call_after(window.token(), [] { throw std::runtime_error("boom"); });
    gui::call_after([] { throw 42; });
    gui::call_after(window.token(), [&] { after = true; });

    ASSERT_TRUE(run_until([&] { return after.load(); }));
    EXPECT_TRUE(capture.contains(" - ERROR - ui - ")) << ::testing::PrintToString(capture.lines());
    EXPECT_TRUE(capture.contains("boom"));
    EXPECT_EQ(capture.lines().size(), 2u);
}

TEST(GuiCallWithoutApp, DoesNothing) {
    ASSERT_EQ(wxAppConsole::GetInstance(), nullptr);
    bool ran = false;
    gui::Liveness window;
    gui::call_after(window.token(), [&] { ran = true; });
    gui::call_after([&] { ran = true; });
    EXPECT_FALSE(ran);
}
