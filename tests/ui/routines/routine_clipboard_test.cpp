// The clipboard as routines read it from their own threads: answered by the GUI thread while
// the window lives, "cannot be read" at once after it, and never an exception in between.
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "common/gui_call.h"
#include "routines/environment.h"
#include "ui/routines/routine_clipboard.h"
#include "wx_env.h"

using namespace orvane;
using namespace std::chrono_literals;

namespace {

std::optional<std::string> read_from_worker(std::function<void()> while_waiting = {}) {
    auto reading = std::async(std::launch::async, [] { return routines::environment().clipboard.read(); });
    if (while_waiting) while_waiting();
    EXPECT_TRUE(orvane::testing::pump_until([&] { return reading.wait_for(0s) == std::future_status::ready; }, 3s));
    return reading.get();
}

}  // namespace

TEST(RoutineClipboard, WorkersReadThroughTheGuiThreadOnlyWhileTheWindowLives) {
    ORVANE_REQUIRE_GUI();
    const routines::Environment saved = routines::environment();
    auto window = std::make_unique<gui::Liveness>();
    ui::install_routine_clipboard(window->token());
    ASSERT_TRUE(routines::environment().clipboard.available);

    {
        wxClipboardLocker locker;
        ASSERT_FALSE(!locker);
        wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8("Grüße 42")));
    }
    EXPECT_EQ(read_from_worker(), "Grüße 42");
    EXPECT_EQ(routines::environment().clipboard.read(), "Grüße 42") << "on the GUI thread itself";

    // The window goes while a request waits in the queue: the worker gets "cannot be read".
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(read_from_worker([&] {
                  std::this_thread::sleep_for(100ms);  // the request is queued by then
                  window->end();
              }),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 900ms) << "not only at the reader's one-second bound";
    // And afterwards it answers at once, without the GUI thread.
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(std::async(std::launch::async, [] { return routines::environment().clipboard.read(); }).get(),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);

    wxTheClipboard->Clear();
    routines::set_environment(saved);
}
