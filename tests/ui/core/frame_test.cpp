/*
 * Drives a real calendar window through its handlers and checks what is spoken, what the
 * configuration holds and which global hotkeys are registered. Each test gets a temporary home, a
 * fresh fake hotkey backend and a new frame, built in that order because the frame takes its
 * settings and keys from the first two. Work that the frame queues, such as the key registration
 * of a shown window, runs when a test pumps events. A test that closes the frame itself sets the
 * pointer to null, so the teardown does not close it a second time.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "config/config.h"
#include "feedback/nvda.h"
#include "keyboard/keypress_wx.h"
#include "log_capture.h"
#include "fake_hotkeys.h"
#include "speech_transcript.h"
#include "test_env.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "wx_env.h"

using namespace orvane;
using orvane::testing::LogCapture;
using orvane::testing::read_text;
using orvane::testing::TempHome;

namespace {

// What was said that starts with `prefix` (the window's background loads may speak too).
std::vector<std::string> said_with_prefix(const orvane::testing::SpeechTranscript& t, const std::string& prefix) {
    std::vector<std::string> out;
    // With position 0, rfind can match only at the very start of a line, so this is a prefix test.
    // Lines that match keep the order in which they were spoken.
    for (const auto& line : t.lines())
        if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
}

class FrameTest : public ::testing::Test {
protected:
    // The backend is installed before the hotkeys load and before the frame exists, so the frame's
    // registrations go to the fake and not to the desktop. If the setup ends early, frame is still
    // null, and the teardown checks for that.
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        config::setup();
        config::load_config();
        backend = std::make_shared<platform::FakeHotkeyBackend>();
        keypress::set_hotkey_backend(backend);
        keypress::load_hotkeys(true);
        frame = make_frame();
        // What the program's loop runs once the welcome is said (the system-wide keys among it).
        orvane::testing::pump_events();
    }
    // No calendar days: these tests are about the window itself, not the network.
    static ui::CalendarFrame* make_frame() {
        // The source returns an empty list for any year and language, and never a null pointer.
        return new ui::CalendarFrame(
            nullptr, "Orvane - v1.7.0",
            {.year_source = [](int, const std::string&, bool) { return std::make_shared<const holidays::DayList>(); }});
    }
    // The frame closes while the fake backend is still installed, so the keys it gives up are
    // taken off that backend. Only then is the backend removed.
    void TearDown() override {
        if (frame) orvane::testing::close_without_asking(frame);
        keypress::set_hotkey_backend(nullptr);
    }
    // Declared first and built with the fixture, so the temporary home is in place before SetUp
    // reads or writes any configuration, and it goes away after the other members.
    TempHome home;
    std::shared_ptr<platform::FakeHotkeyBackend> backend;
    // Null means there is no window left to close: either none was built or the test has closed
    // it.
    ui::CalendarFrame* frame = nullptr;
};

// One key press can match several actions, and choose_action picks one by menu mode and view. With
// navigate_prev_day and navigate_prev_year both matched, the daily and weekly views give the day
// and the yearly view gives the year. An unknown view still runs a lone match.
TEST_F(FrameTest, RoutingTable) {
    struct Case {
        bool menu;
        const char* view;
        std::vector<std::string> matched;
        std::optional<std::string> expected;  // nullopt: skipped; "": consumed, nothing runs
    };
    // The two kinds of "nothing runs" differ. Outside the menu, menu_next_item alone gives
    // nullopt, so the key is left to others. Inside the menu, show_help_dialog gives an empty
    // string, so the key is swallowed.
    std::vector<Case> cases = {
        {false, "daily", {"navigate_prev_day", "menu_prev_category"}, "navigate_prev_day"},
        {false, "daily", {"search_holiday_online", "menu_select_item"}, "search_holiday_online"},
        {false, "daily", {"toggle_main_menu"}, "toggle_main_menu"},
        {false, "daily", {}, std::nullopt},
        {false, "daily", {"menu_next_item"}, std::nullopt},
        {false, "yearly", {"navigate_prev_day"}, "navigate_prev_day"},
        {false, "daily", {"navigate_prev_day", "navigate_prev_year"}, "navigate_prev_day"},
        {false, "weekly", {"navigate_prev_day", "navigate_prev_year"}, "navigate_prev_day"},
        {false, "yearly", {"navigate_prev_day", "navigate_prev_year"}, "navigate_prev_year"},
        {false, "daily", {"show_legal_info_dialog", "search_holiday_online"}, "show_legal_info_dialog"},
        {false, "yearly", {"show_legal_info_dialog", "search_holiday_online"}, "search_holiday_online"},
        {false, "unknown", {"navigate_prev_day"}, "navigate_prev_day"},
        {true, "daily", {"navigate_prev_day", "menu_prev_category"}, "menu_prev_category"},
        {true, "daily", {"toggle_main_menu"}, "toggle_main_menu"},
        {true, "daily", {"show_help_dialog"}, ""},
        {true, "daily", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        // One frame serves all the cases, so both inputs are set each time and nothing carries
        // over from the case before.
        frame->is_menu_mode = c.menu;
        frame->model().set_view_mode(c.view);
        EXPECT_EQ(frame->choose_action(c.matched), c.expected)
            << (c.menu ? "menu " : "calendar ") << c.view << " " << (c.matched.empty() ? "-" : c.matched[0]);
    }
}

// The named actions are replaced by recorders, so no dialog opens and no menu appears. This also
// means that Tab does not switch the mode, which is why the test sets is_menu_mode by hand before
// the second half.
TEST_F(FrameTest, DefaultKeysReachTheirActions) {
    std::vector<std::string> ran;
    for (const char* name : {"navigate_prev_day", "toggle_main_menu", "show_help_dialog", "menu_prev_category"})
        frame->register_action(name, [&ran, n = std::string(name)] { ran.push_back(n); });
    // Builds the key event by hand and calls the handler directly, without the event loop. The
    // result is true when the handler skipped the event, that is, passed the key on, and false
    // when it consumed it.
    auto press = [&](int code, int mods) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = code;
        e.m_controlDown = mods & wxMOD_CONTROL;
        e.m_shiftDown = mods & wxMOD_SHIFT;
        e.SetEventObject(frame);
        frame->on_key_down(e);
        return e.GetSkipped();
    };
    EXPECT_FALSE(press(WXK_LEFT, 0));
    EXPECT_FALSE(press(WXK_TAB, 0));
    EXPECT_FALSE(press('H', 0));
    EXPECT_TRUE(press('J', 0));  // bound to nothing: the toolkit gets it
    frame->is_menu_mode = true;
    EXPECT_FALSE(press(WXK_LEFT, 0));
    EXPECT_FALSE(press('H', 0));  // consumed, nothing runs
    // Six presses leave four entries: J and the H pressed in menu mode add none. The left arrow
    // appears twice under different names, first as navigate_prev_day and then, in menu mode, as
    // menu_prev_category.
    EXPECT_EQ(ran, (std::vector<std::string>{"navigate_prev_day", "toggle_main_menu", "show_help_dialog",
                                             "menu_prev_category"}));
}

// Steps are a tenth each. In doubles 0.7 + 0.1 comes out just under 0.8, which would read as 79%
// if it were cut instead of rounded.
TEST_F(FrameTest, VolumeStepsSpeakRoundedPercent) {
    orvane::testing::SpeechTranscript speech;
    config::default_sound_volume = 0.5;
    // From 0.5, five steps reach 100%. The other two change nothing but are still spoken, so the
    // user hears that the key worked.
    for (int i = 0; i < 7; ++i) frame->increase_volume();
    EXPECT_EQ(said_with_prefix(speech, "Volume"), (std::vector<std::string>{"Volume increased to 60%", "Volume increased to 70%",
                                                "Volume increased to 80%", "Volume increased to 90%",
                                                "Volume increased to 100%", "Volume increased to 100%",
                                                "Volume increased to 100%"}));
    // An exact comparison: the stored volume has to be the limit itself, not a sum of tenths that
    // falls just short of it.
    EXPECT_EQ(config::get_sound_volume(), 1.0);
    orvane::testing::SpeechTranscript down;
    for (int i = 0; i < 11; ++i) frame->decrease_volume();
    auto said = said_with_prefix(down, "Volume");
    // Stops the test on a wrong count, because the checks below index up to said[10]. Ten steps go
    // from 100% down to 0%, and the eleventh stays there.
    ASSERT_EQ(said.size(), 11u);
    EXPECT_EQ(said.front(), "Volume decreased to 90%");
    EXPECT_EQ(said[9], "Volume decreased to 0%");
    EXPECT_EQ(said[10], "Volume decreased to 0%");
    EXPECT_EQ(config::get_sound_volume(), 0.0);
}

// A volume from the file outside 0 to 1: the first step stores a volume in the range and says it.
TEST_F(FrameTest, VolumeStepsFromAStoredVolumeOutOfRangeSayWhatIsStored) {
    struct Case {
        double stored;
        bool up;
        std::vector<std::string> said;  // two presses
        double after;
    };
    // The step is taken first and then brought into range. 1.7 going down gives 1.6, stored and
    // said as 100%, and only the second press reaches 90%. In the same way -0.5 going up gives
    // -0.4, which becomes 0%, and then 10%.
    const std::vector<Case> cases = {
        {1.7, false, {"Volume decreased to 100%", "Volume decreased to 90%"}, 0.9},
        {1.7, true, {"Volume increased to 100%", "Volume increased to 100%"}, 1.0},
        {-0.5, true, {"Volume increased to 0%", "Volume increased to 10%"}, 0.1},
        {-0.5, false, {"Volume decreased to 0%", "Volume decreased to 0%"}, 0.0},
    };
    for (const auto& c : cases) {
        orvane::testing::SpeechTranscript speech;
        config::default_sound_volume = c.stored;
        for (int i = 0; i < 2; ++i) c.up ? frame->increase_volume() : frame->decrease_volume();
        EXPECT_EQ(said_with_prefix(speech, "Volume"), c.said) << c.stored << (c.up ? " up" : " down");
        // Compared with a tolerance because a step such as 1.0 - 0.1 need not give exactly the
        // double written as 0.9.
        EXPECT_NEAR(config::get_sound_volume(), c.after, 1e-9) << c.stored << (c.up ? " up" : " down");
    }
}

TEST_F(FrameTest, HideAndShowSaveVisibilityOnlyOnChange) {
    orvane::testing::SpeechTranscript speech;
    // Fixes the starting state whatever the frame began with, so that the show request after it is
    // certain to be no change.
    frame->Show();
    frame->_perform_show_window();  // already shown: nothing at all
    EXPECT_TRUE(said_with_prefix(speech, "Window").empty());
    frame->toggle_hide_show_window();
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(config::WINDOW_VISIBLE.get());
    // The change must be in the file at once, not only in memory. The search includes the CRLF
    // line end, so the file's line format is checked as well.
    EXPECT_NE(read_text(config::CONFIG_FILE.get()).find("windowvisible = False\r\n"), std::string::npos);
    // The window is hidden already, so this adds no second "Window hidden." to the list checked at
    // the end.
    frame->_perform_hide_window();
    frame->toggle_hide_show_window();
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(config::WINDOW_VISIBLE.get());
    EXPECT_EQ(said_with_prefix(speech, "Window"), (std::vector<std::string>{"Window hidden.", "Window shown."}));
}

// The frame from the setup is closed first, because the decision under test is made while a frame
// is being built.
TEST_F(FrameTest, AHiddenStartWithoutAHotkeyToShowTheWindowStartsVisible) {
    orvane::testing::close_without_asking(frame);
    frame = nullptr;
    for (bool hotkeys : {false, true}) {
        SCOPED_TRACE(hotkeys);
        // Availability and the stored visibility are set before make_frame, and the speech and log
        // captures are also in place by then, since the checks follow without any events being
        // pumped. With no hotkeys the stored "hidden" is overridden, spoken and logged once. With
        // hotkeys the window stays hidden and nothing is said.
        backend->set_available(hotkeys);
        config::WINDOW_VISIBLE = false;
        orvane::testing::SpeechTranscript speech;
        LogCapture log;
        frame = make_frame();
        EXPECT_EQ(frame->IsShown(), !hotkeys);
        EXPECT_EQ(config::WINDOW_VISIBLE.get(), !hotkeys);
        EXPECT_EQ(said_with_prefix(speech, "No global hotkey").size(), hotkeys ? 0u : 1u);
        EXPECT_EQ(log.contains("No global hotkey can show the window; starting visible instead of hidden."), !hotkeys);
        orvane::testing::close_without_asking(frame);
        frame = nullptr;
    }
}

TEST_F(FrameTest, GlobalHotkeyShowsWindowThenQueuesItsAction) {
    int ran = 0;
    frame->register_action("run_snapshot_narrative", [&] { ++ran; });
    // Hidden first, so that IsShown below can only be true because the hotkey brought the window
    // back.
    frame->Hide();
    LogCapture log;
    // CTRL+SHIFT+WIN+D is the snapshot's default global binding.
    ASSERT_TRUE(backend->press(wxMOD_CONTROL | wxMOD_SHIFT | wxMOD_WIN, 'D'));
    // The action comes through the event loop, so the test pumps until it has run. The condition
    // is exactly one run.
    EXPECT_TRUE(orvane::testing::pump_until([&] { return ran == 1; }));
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(log.contains("Global hotkey triggered. ID: "));

    // An ID that belongs to no registered hotkey is logged and does no more. The handler is called
    // directly, so no pumping is needed before the log is checked.
    wxKeyEvent unknown(keypress::EVT_GLOBAL_HOTKEY);
    unknown.SetId(987654);
    frame->on_global_hotkey(unknown);
    EXPECT_TRUE(log.contains("Received an unregistered global hotkey event with ID: 987654"));
}

TEST_F(FrameTest, AShownWindowTakesItsKeysAfterItsStartAHiddenOneAtOnce) {
    orvane::testing::close_without_asking(frame);
    frame = nullptr;
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "shown" : "hidden");
        config::WINDOW_VISIBLE = visible;
        frame = make_frame();
        // Checked before any event runs. A window that starts shown has registered nothing yet,
        // while a hidden one registered its keys during construction. After the pump both have
        // them.
        EXPECT_EQ(backend->registered().empty(), visible);
        orvane::testing::pump_events();
        EXPECT_FALSE(backend->registered().empty());
        orvane::testing::close_without_asking(frame);
        frame = nullptr;
    }
}

TEST_F(FrameTest, CloseWithoutConfirmationStopsAndUnregisters) {
    // Without this the quit action would ask the user first.
    config::CONFIRM_ON_EXIT = false;
    // Proves there is something to unregister; otherwise the check for an empty list below would
    // pass without the close doing anything.
    EXPECT_FALSE(backend->registered().empty());
    frame->run_action("quit_application");
    orvane::testing::pump_events();
    EXPECT_TRUE(backend->registered().empty());
    // The window has closed itself, so the pointer must not reach the teardown, which would close
    // it again.
    frame = nullptr;
}

TEST_F(FrameTest, RetranslationRewritesRegisteredTexts) {
    // Both labels are overwritten with junk, so the later checks pass only if refresh_ui_text
    // really writes them again.
    frame->filter_status_label->SetLabel("x");
    frame->instructions_display->SetLabel("y");
    frame->refresh_ui_text();
    EXPECT_EQ(frame->filter_status_label->GetLabel(), "Active Filter:");
    EXPECT_EQ(frame->instructions_display->GetLabel().utf8_string(), frame->get_instructions_text());
    EXPECT_EQ(frame->GetTitle(), "Orvane - v1.7.0");
}

TEST_F(FrameTest, TheFocusedPanelAddsNothingToTheTitleAndLeavesItsTextsToTheProgram) {
    // When the focus comes back a screen reader names the window by its title, and the panel
    // that has the focus adds nothing (no name, a role that is not said), in any language.
    frame->title = "Orvane - v1.8.0";
    frame->refresh_ui_text();
    // The accessible object belongs to the widget, so it is only borrowed and not released here.
    AtkObject* panel = gtk_widget_get_accessible(frame->panel->GetHandle());
    EXPECT_EQ(ui::get_accessible_name(frame->panel), "");
    EXPECT_EQ(atk_object_get_role(panel), ATK_ROLE_FILLER);
    // The texts are not read out again as the panel's own (they describe it).
    AtkObject* text = gtk_widget_get_accessible(frame->date_display_text->GetHandle());
    // Unlike the accessible object, the relation set comes with a reference of its own, which has
    // to be given back once it has been checked.
    AtkRelationSet* relations = atk_object_ref_relation_set(text);
    EXPECT_TRUE(atk_relation_set_contains(relations, ATK_RELATION_DESCRIPTION_FOR));
    g_object_unref(relations);
}

}  // namespace
