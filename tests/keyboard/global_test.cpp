// Global hotkey registration against the fake system facility.
#include <wx/defs.h>

#include "fake_feedback.h"
#include "keyboard_support.h"
#include "fake_hotkeys.h"

namespace orvane::keypress::test {
namespace {

// The modifiers shared by both global bindings of the default table.
constexpr int CSW = wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_WIN;

// Joins the registration code to a fake backend and a fake speaker. Tests give orders to the fake,
// run a registration pass and then look at three places: what the fake holds, what the log says
// and what was spoken. Speech and hotkey events go through the GUI queue, so they show up only
// after pump(). The base class releases the registrations and detaches both fakes in TearDown,
// before these members are destroyed.
class GlobalHotkeys : public KeyboardTest {
protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        // A new fake for each test, so refusals and registrations of one test cannot reach the
        // next.
        fake_ = std::make_shared<platform::FakeHotkeyBackend>();
        set_hotkey_backend(fake_);
        set_feedback(feedback_);
    }

    // Registration id of a combination held by the fake, or 0.
    int id_of(int mods, int key) {
        // The fake's table is keyed by id, so a combination has to be searched for. Zero stands
        // for "not held", which is why tests compare ids with 0.
        for (const auto& [id, combo] : fake_->registered())
            if (combo == std::make_pair(mods, key)) return id;
        return 0;
    }

    std::vector<std::string> spoken() const { return feedback_->spoken(); }

    std::shared_ptr<platform::FakeHotkeyBackend> fake_;
    std::shared_ptr<orvane::testing::FakeFeedback> feedback_ = std::make_shared<orvane::testing::FakeFeedback>();
    HotkeySink frame_;
};

TEST_F(GlobalHotkeys, DefaultTableRegistersTheTwoGlobalBindings) {
    register_global_hotkeys(&frame_);
    auto reg = fake_->registered();
    ASSERT_EQ(reg.size(), 2u);
    int snapshot = id_of(CSW, 'D'), toggle = id_of(CSW, 'H');
    ASSERT_NE(snapshot, 0);
    ASSERT_NE(toggle, 0);
    EXPECT_EQ(get_action_for_global_hotkey_id(snapshot), "run_snapshot_narrative");
    EXPECT_EQ(get_action_for_global_hotkey_id(toggle), "toggle_hide_show_window");
    // An id that was never handed out gives no action instead of an error.
    EXPECT_EQ(get_action_for_global_hotkey_id(12345), std::nullopt);
    EXPECT_NE(log_text().find("INFO - keypress - Successfully registered global hotkey for 'run_snapshot_narrative' "
                              "(CTRL+SHIFT+WIN+D) with ID " + std::to_string(snapshot)),
              std::string::npos)
        << log_text();

    // A press reaches the window on the GUI thread as a hotkey event with the registration id.
    ASSERT_TRUE(fake_->press(CSW, 'H'));
    EXPECT_TRUE(frame_.ids().empty()) << "delivered only from the GUI queue";
    // Runs the queue until the event arrives, and fails after three seconds if it does not.
    ASSERT_TRUE(pump([&] { return !frame_.ids().empty(); }));
    EXPECT_EQ(frame_.ids(), std::vector<int>{toggle});
}

TEST_F(GlobalHotkeys, RefusedCombinationIsLoggedAndSpokenAfterThePass) {
    // Has to come before registration, because the fake is asked during the pass. The other
    // binding must still go through.
    fake_->refuse(CSW, 'H');
    register_global_hotkeys(&frame_);
    ASSERT_EQ(fake_->registered().size(), 1u);
    int snapshot = id_of(CSW, 'D');
    EXPECT_EQ(get_action_for_global_hotkey_id(snapshot), "run_snapshot_narrative");
    EXPECT_NE(log_text().find("ERROR - keypress - Failed to register global hotkey for action 'toggle_hide_show_window' "
                              "(CTRL+SHIFT+WIN+H)"),
              std::string::npos)
        << log_text();
    EXPECT_TRUE(spoken().empty()) << "the warning waits for the event loop";
    // Without arguments, pump() works through the pending events once and returns.
    pump();
    EXPECT_EQ(spoken(), std::vector<std::string>{"Warning: Could not register the shortcut: CTRL+SHIFT+WIN+H. It might "
                                                "already be in use by another program."});
}

TEST_F(GlobalHotkeys, ACombinationTheDesktopCanNeverGrabIsNotBlamedOnAnotherProgram) {
    // Unlike refuse(), this marks a combination that no program could take, so the spoken text
    // must not suggest that another program holds it.
    fake_->make_impossible(CSW, 'H');
    register_global_hotkeys(&frame_);
    pump();
    EXPECT_EQ(spoken(),
              std::vector<std::string>{"Warning: The shortcut CTRL+SHIFT+WIN+H cannot be a global hotkey on this system."});
    EXPECT_NE(log_text().find("(CTRL+SHIFT+WIN+H): this desktop cannot grab it"), std::string::npos) << log_text();
}

TEST_F(GlobalHotkeys, UnknownKeyAndLowerCaseKey) {
    // Three global candidates, of which one registers. "NOPE" is no key name. "h" with "ctrl" and
    // "Alt" is matched regardless of case, and the unknown "HYPER" is dropped, leaving CTRL+ALT+H.
    // The scope "Global" is not equal to "global", so that binding is passed over.
    HotkeyMap table = DEFAULT_HOTKEYS();
    table["toggle_hide_show_window"] = {binding("NOPE", {"CTRL"}, "global")};
    table["run_snapshot_narrative"] = {binding("h", {"ctrl", "Alt", "HYPER"}, "global")};
    table["quit_application"] = {binding("Q", {"CTRL"}, "Global")};  // scope compared as stored
    use_table(table);
    register_global_hotkeys(&frame_);

    auto reg = fake_->registered();
    ASSERT_EQ(reg.size(), 1u);
    EXPECT_EQ(reg.begin()->second, std::make_pair(wxMOD_CONTROL | wxMOD_ALT, int('H')));
    EXPECT_NE(log_text().find("ERROR - keypress - Could not register global hotkey for action 'toggle_hide_show_window': "
                              "Unknown key 'NOPE'"),
              std::string::npos)
        << log_text();
    pump();
    // An unknown key name is only logged; speech is kept for combinations that were valid but
    // could not be had.
    EXPECT_TRUE(spoken().empty());
}

TEST_F(GlobalHotkeys, AFileKeyWithoutModifierIsLoadedButNotTakenFromEveryProgram) {
    // Shift alone does not count as a modifier here, so M, F12 and SHIFT+Q are turned down. F13 is
    // accepted bare.
    HotkeyMap table = DEFAULT_HOTKEYS();
    table["check_for_updates"] = {binding("M", {}, "global")};
    table["speak_current_time"] = {binding("F13", {}, "global")};
    table["send_feedback"] = {binding("F12", {}, "global")};
    table["show_horoscope_dialog"] = {binding("Q", {"SHIFT"}, "global")};
    // Written straight to the file, past save_hotkeys(), then read back by the forced load.
    testing::write_text(keys_path(), render_hotkeys(table));  // as a hand edit leaves it
    load_hotkeys(true);
    register_global_hotkeys(&frame_);
    // A second pass over the same table, which must not repeat the warnings.
    restart_hotkey_service(&frame_);

    // Turning a binding down as a global hotkey leaves it in the loaded table unchanged.
    EXPECT_EQ(*load_hotkeys()->find("check_for_updates"), table.find("check_for_updates")[0]);
    EXPECT_EQ(id_of(0, 'M'), 0);
    EXPECT_EQ(id_of(0, WXK_F12), 0);
    EXPECT_EQ(id_of(wxMOD_SHIFT, 'Q'), 0);
    EXPECT_NE(id_of(0, WXK_F13), 0);
    EXPECT_NE(id_of(CSW, 'H'), 0);
    EXPECT_NE(log_text().find("ERROR - keypress - Did not register global hotkey for action 'check_for_updates' (M): "
                              "a global hotkey needs a modifier"),
              std::string::npos)
        << log_text();
    pump();
    // "Test" is the first field that binding() fills in. The order of the warnings is checked too.
    EXPECT_EQ(spoken(), (std::vector<std::string>{
                            "Warning: The shortcut M of Test was not made a global hotkey: without Ctrl, "
                            "Alt or Win it would take that key from every program.",
                            "Warning: The shortcut F12 of Test was not made a global hotkey: without Ctrl, "
                            "Alt or Win it would take that key from every program.",
                            "Warning: The shortcut SHIFT+Q of Test was not made a global hotkey: without Ctrl, "
                            "Alt or Win it would take that key from every program."}))
        << "said once, though registered twice";
}

TEST_F(GlobalHotkeys, SecondPassReplacesTheFirst) {
    register_global_hotkeys(&frame_);
    auto first = fake_->registered();
    register_global_hotkeys(&frame_);
    auto second = fake_->registered();
    ASSERT_EQ(second.size(), 2u);
    for (const auto& [id, combo] : first) {
        // With fresh ids, a number left over from the first pass cannot be taken for an action of
        // the second.
        EXPECT_EQ(second.count(id), 0u) << "ids of the second pass are new ones";
        EXPECT_EQ(get_action_for_global_hotkey_id(id), std::nullopt);
    }
    for (const auto& [id, combo] : second) EXPECT_TRUE(get_action_for_global_hotkey_id(id).has_value());
}

TEST_F(GlobalHotkeys, Release) {
    unregister_global_hotkeys(&frame_);
    EXPECT_EQ(log_text(), "") << "releasing nothing logs nothing";

    register_global_hotkeys(&frame_);
    // A copy, taken because the fake's own table is empty after the release.
    auto ids = fake_->registered();
    clear_log();
    unregister_global_hotkeys(&frame_);
    EXPECT_TRUE(fake_->registered().empty());
    for (const auto& [id, combo] : ids) {
        EXPECT_EQ(get_action_for_global_hotkey_id(id), std::nullopt);
        EXPECT_NE(log_text().find("INFO - keypress - Unregistered global hotkey ID " + std::to_string(id)), std::string::npos);
    }

    // A release the system refuses is logged and dropped all the same.
    register_global_hotkeys(&frame_);
    int gone = fake_->registered().begin()->first;
    // Releases the id directly at the fake, so the next release of the same id fails there while
    // the registration code still believes it holds it.
    fake_->unregister_hotkey(gone);
    clear_log();
    unregister_global_hotkeys(&frame_);
    EXPECT_NE(log_text().find("WARNING - keypress - Failed to unregister global hotkey ID " + std::to_string(gone) +
                              ". It might have already been unregistered or the window was destroyed."),
              std::string::npos)
        << log_text();
    // The id must be forgotten even though its release failed, or it would go on naming an action.
    EXPECT_EQ(get_action_for_global_hotkey_id(gone), std::nullopt);
}

TEST_F(GlobalHotkeys, RestartPutsTheSavedTableInForce) {
    register_global_hotkeys(&frame_);
    ASSERT_NE(id_of(CSW, 'H'), 0);

    // The settings page saves a table with the toggle on another key and a new local key.
    HotkeyMap table = DEFAULT_HOTKEYS();
    table["toggle_hide_show_window"] = {binding("J", {"CTRL", "ALT"}, "global")};
    table["quit_application"] = {binding("K", {}, "local")};
    // Saves the table only; the combinations held by the fake change at the restart below.
    use_table(table);
    clear_log();
    restart_hotkey_service(&frame_);

    EXPECT_NE(log_text().find("INFO - keypress - Restarting global hotkey service..."), std::string::npos);
    EXPECT_EQ(fake_->registered().size(), 2u);
    // press() reports false when nobody holds the combination, which shows that the old one was
    // really released.
    EXPECT_FALSE(fake_->press(CSW, 'H')) << "the old combination no longer fires";
    int toggle = id_of(wxMOD_CONTROL | wxMOD_ALT, 'J');
    ASSERT_NE(toggle, 0);
    EXPECT_EQ(get_action_for_global_hotkey_id(toggle), "toggle_hide_show_window");
    ASSERT_TRUE(fake_->press(wxMOD_CONTROL | wxMOD_ALT, 'J'));
    ASSERT_TRUE(pump([&] { return !frame_.ids().empty(); }));
    EXPECT_EQ(frame_.ids(), std::vector<int>{toggle});

    // The restart also puts local bindings in force: K now quits, and Q, the key it replaced,
    // matches nothing.
    EXPECT_EQ(get_action_for_key_event(&frame_, 'K', 0), std::vector<std::string>{"quit_application"});
    EXPECT_TRUE(get_action_for_key_event(&frame_, 'Q', 0).empty());
}

TEST_F(GlobalHotkeys, RestartRereadsTheFile) {
    register_global_hotkeys(&frame_);
    // Unsaved edits of the cached table are replaced by the file at a restart.
    (*load_hotkeys())["toggle_hide_show_window"] = {binding("J", {"CTRL"}, "global")};
    // The edit above went into the table in memory and was not saved. The restart loads the file,
    // so CTRL+SHIFT+WIN+H is registered and CTRL+J is not.
    restart_hotkey_service(&frame_);
    EXPECT_NE(id_of(CSW, 'H'), 0);
    EXPECT_EQ(id_of(wxMOD_CONTROL, 'J'), 0);
}

TEST_F(GlobalHotkeys, DuplicateCombinationIsRefusedOnce) {
    HotkeyMap table = DEFAULT_HOTKEYS();
    // The same combination that toggle_hide_show_window has by default. Whichever comes second is
    // refused, leaving one registration and one warning; the test does not fix which action wins.
    table["run_snapshot_narrative"] = {binding("H", {"CTRL", "SHIFT", "WIN"}, "global")};
    use_table(table);
    register_global_hotkeys(&frame_);
    EXPECT_EQ(fake_->registered().size(), 1u);
    pump();
    EXPECT_EQ(spoken().size(), 1u);
}

TEST_F(GlobalHotkeys, NoFacilityRegistersNothingAndSaysNothing) {
    // With no facility at all, a warning for each binding would only be noise, so neither an error
    // nor speech is expected.
    fake_->set_available(false);
    register_global_hotkeys(&frame_);
    EXPECT_FALSE(global_hotkeys_available());
    EXPECT_TRUE(fake_->registered().empty());
    EXPECT_EQ(log_text().find("ERROR"), std::string::npos) << log_text();
    pump();
    EXPECT_TRUE(spoken().empty());
}

TEST_F(GlobalHotkeys, FireForAGoneWindowIsDropped) {
    // Held by pointer so that it can be destroyed between the press, which queues the event, and
    // the pump that would deliver it.
    auto frame = std::make_unique<HotkeySink>();
    register_global_hotkeys(frame.get());
    ASSERT_TRUE(fake_->press(CSW, 'H'));
    frame.reset();
    pump();  // must not touch the destroyed window
    // Releases the registrations without a window, since the one they were made for is gone.
    unregister_global_hotkeys(nullptr);
}

}  // namespace
}  // namespace orvane::keypress::test
