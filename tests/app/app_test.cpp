/*
 * Tests the single-instance lock and the user agreement dialog. The lock test plants different
 * lock file contents and checks whether a guard takes the lock or throws. The dialog test feeds
 * checkbox events to a real dialog and watches its agree button, then looks for key passages in
 * the agreement text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>

#include "app/app_checker.h"
#include "app/consent_dialog.h"
#include "config/config.h"
#include "test_env.h"
#include "wx_env.h"

namespace fs = std::filesystem;
using namespace orvane;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

// The process id keeps test runs going on at the same time from sharing a lock file in the common
// temporary folder.
std::string unique_name() { return "orvane-guard-test-" + std::to_string(::getpid()); }

TEST(SingleInstance, LockFileCases) {
    const std::string name = unique_name();
    const fs::path lock = fs::temp_directory_path() / (name + ".lock");
    // The child exits at once and waitpid reaps it, leaving an id with no process behind it.
    // Without the wait the child would remain as a zombie whose id still exists.
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);

    struct Case {
        const char* what;
        std::optional<std::string> content;  // nullopt: no file
        bool taken;
    };
    // Process 1 exists for as long as the system runs, so it stands for another live holder. The
    // blanks around it must not turn the content into "not a number".
    std::vector<Case> cases = {
        {"no file", std::nullopt, true},
        {"dead process", std::to_string(dead), true},
        {"empty file", "", true},
        {"not a number", "abc", true},
        {"live process with blanks", " 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(lock);
        if (c.content) write_text(lock, *c.content);
        if (c.taken) {
            {
                // The inner scope destroys the guard, so that the removal of its file can be
                // checked right after.
                app_checker::SingleInstance guard(name);
                EXPECT_EQ(read_text(lock), std::to_string(::getpid()));
                // A second guard in the same process finds the live current process.
                EXPECT_THROW(app_checker::SingleInstance again(name), app_checker::AlreadyRunning);
            }
            EXPECT_FALSE(fs::exists(lock));
        } else {
            // A try block is used here because the message is checked too, including the id read
            // from the file.
            try {
                app_checker::SingleInstance guard(name);
                ADD_FAILURE() << "the lock was taken";
            } catch (const app_checker::AlreadyRunning& e) {
                EXPECT_EQ(std::string(e.what()), "Aplikasi '" + name + "' sudah berjalan dengan PID 1.");
            }
            // A refused guard must leave the file of the live holder as it was.
            EXPECT_EQ(read_text(lock), *c.content);
        }
    }
    // The last case leaves its planted file behind.
    fs::remove(lock);
}

TEST(ConsentDialog, AgreeOnlyAfterTheBoxIsChecked) {
    ORVANE_REQUIRE_GUI();
    TempHome home;
    config::setup();
    ConsentDialog dlg(nullptr);
    EXPECT_FALSE(dlg.chk_agree->IsChecked());
    EXPECT_FALSE(dlg.btn_agree->IsEnabled());
    // Equal minimum, maximum and current sizes mean that the user can't resize the dialog.
    EXPECT_EQ(dlg.GetMinSize(), dlg.GetSize());
    EXPECT_EQ(dlg.GetMaxSize(), dlg.GetSize());
    EXPECT_EQ(dlg.GetTitle(), "Orvane User Agreement");
    // SetValue sends no event, so one is built by hand with the new state in its integer. The
    // third round shows that the button can be enabled again after being disabled.
    for (bool checked : {true, false, true}) {
        dlg.chk_agree->SetValue(checked);
        wxCommandEvent ev(wxEVT_CHECKBOX, dlg.chk_agree->GetId());
        ev.SetInt(checked);
        ev.SetEventObject(dlg.chk_agree);
        dlg.chk_agree->GetEventHandler()->ProcessEvent(ev);
        EXPECT_EQ(dlg.btn_agree->IsEnabled(), checked);
    }
    // wxDialog has default handling for these two stock ids that ends the dialog, so the buttons
    // must carry other ids.
    EXPECT_NE(dlg.btn_agree->GetId(), wxID_OK);
    EXPECT_NE(dlg.btn_cancel->GetId(), wxID_CANCEL);
    std::string text = ConsentDialog::agreement_text();
    for (const char* part : {"By using Orvane, you understand and agree to the following:",
                             "1. AI-Powered Mood Summaries: Your Story, Your Data", "   - WHAT WE SEND:",
                             "   - WHAT WE NEVER SEND:", "2. Localized Weather Forecasts: Your City, Your Weather",
                             "   - HOW IT WORKS:", "   - YOUR PRIVACY:", "3. General Data Storage & Security"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
    EXPECT_NE(text.back(), '\n');
    // It points to the Help menu's item by its own name.
    EXPECT_NE(text.find("see \"View License & Disclaimer...\" in the Help menu."), std::string::npos);
}

}  // namespace
