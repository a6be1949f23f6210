// The picker dialogs on their own: what they accept, what they return, what they play and
// what a screen reader is told about their controls.
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

#include "calendar_support.h"
#include "key_press.h"
#include "pickers_support.h"
#include "common/text_format.h"
#include "ui/core/accessibility.h"
#include "ui/pickers/pickers.h"

namespace orvane::calendar_test {
namespace {

// Exercises the date and filter dialogs by building them on the fixture's parent frame and calling
// their handlers directly, without running them modally. Results are read back from the return
// code, the getters and the controls. Message boxes are answered by the fixture's hook, which also
// notes how many sounds had been heard by then; sounds are compared as lists of file names. Boxes
// and sounds pile up in their records, so a check that counts them has to clear them first.
TEST_F(PickersTest, GoToDateAcceptsReadableTextsAndKeepsTheOthersForRetyping) {
    const int this_year = dates::year_of(dates::today());
    struct Case {
        std::string text;
        int result;  // wxID_OK, wxID_CANCEL, or 0 (stays open)
        std::optional<Date> date;
    };
    // A numeric date is read month first where that works: 01/02/2025 is 2 January, while 25/12/25
    // can only be day first. A missing year becomes the current one, and a time after the date is
    // ignored. Blank text cancels without complaint, unlike text that cannot be read.
    const std::vector<Case> cases = {
        {"25-12-2025", wxID_OK, D(2025, 12, 25)},
        {"  dec 25 2025 ", wxID_OK, D(2025, 12, 25)},
        {"25/12/25", wxID_OK, D(2025, 12, 25)},
        {"01/02/2025", wxID_OK, D(2025, 1, 2)},
        {"dec 25", wxID_OK, D(this_year, 12, 25)},
        {"25 December 2025 18:30", wxID_OK, D(2025, 12, 25)},
        {"", wxID_CANCEL, std::nullopt},
        {"   ", wxID_CANCEL, std::nullopt},
        {"31-02-2025", 0, std::nullopt},
        {" tomorrow ", 0, std::nullopt},
        {"99999999999999999999", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        ui::GoToDateDialog dialog(parent);
        EXPECT_EQ(dialog.GetTitle(), "Go to Date");
        // Zero is neither wxID_OK nor wxID_CANCEL, so finding it again after OnOK shows that the
        // handler did not end the dialog.
        dialog.SetReturnCode(0);
        clear_sounds();
        boxes.shown.clear();
        boxes.sounds_when_shown.clear();
        dialog.txt_date_input->SetValue(wxString::FromUTF8(c.text));
        wxCommandEvent e;
        dialog.OnOK(e);
        EXPECT_EQ(dialog.GetReturnCode(), c.result) << "'" << c.text << "'";
        EXPECT_EQ(dialog.get_date(), c.date) << "'" << c.text << "'";
        if (c.result == 0) {
            const std::string trimmed = text::trim(c.text);
            // Fatal on purpose: the next lines index the first recorded box, which must exist.
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].first, "Parsing Error");
            EXPECT_EQ(boxes.shown[0].second,
                      "Could not understand the date format '" + trimmed + "'. Please try again.");
            EXPECT_EQ(sounds(), std::vector<std::string>{"error.wav"});
            EXPECT_EQ(boxes.sounds_when_shown[0], 1u);  // the sound comes first
            long from = 0, to = 0;
            dialog.txt_date_input->GetSelection(&from, &to);
            // The whole field has to be selected, outer spaces included, so that typing replaces
            // it. For " tomorrow " that is 10 characters, although the message quotes only the
            // trimmed 8.
            EXPECT_EQ(to - from, static_cast<long>(dialog.txt_date_input->GetValue().length()));
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_TRUE(sounds().empty());
        }
    }
    ui::GoToDateDialog dialog(parent);
    EXPECT_EQ(ui::get_accessible_name(dialog.txt_date_input),
              "Enter a date in any common format (e.g., 25-12-2025, dec 25 2025, 25/12/25).");
}

// The group has two entries and opens on "all", so the arrows must wrap: Up from the first entry
// lands on "red_only", and a second Down comes back to "all".
TEST_F(PickersTest, AnArrowInTheRedDateGroupChoosesWhatApplyReturns) {
    struct Case {
        std::vector<unsigned> keys;
        const char* returned;
    };
    const std::vector<Case> cases = {
        {{GDK_KEY_Down}, "red_only"},
        {{GDK_KEY_Up}, "red_only"},
        {{GDK_KEY_Down, GDK_KEY_Down}, "all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returned);
        ui::FilterDialog dialog(parent, "Filter Events", {"all", "all"}, {"All Types", "All Events"});
        // The dialog has to be on screen, with its pending events handled, before a key can go to
        // a focused control.
        dialog.Show();
        testing::pump_events();
        for (unsigned key : c.keys) testing::press_key_on_focus(dialog.rb_red_date_status, key);
        wxCommandEvent apply;
        dialog.OnApply(apply);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        EXPECT_EQ(dialog.GetFilters().red_date_status, c.returned);
    }
}

TEST_F(PickersTest, FilterDialogShowsEditsAndReturnsItsCopy) {
    const std::vector<std::string> choices = {"All Types", "All Events", "National", "Personal"};
    struct Case {
        ui::CalendarFilters given;
        int radio;
        std::string choice;
    };
    const std::vector<Case> cases = {
        {{"all", "all"}, 0, "All Types"},
        {{"red_only", "all_events"}, 1, "All Events"},
        {{"all", "Personal"}, 0, "Personal"},
        {{"all", "Lost Type"}, 0, "All Types"},  // not offered: the first entry
    };
    for (const auto& c : cases) {
        // Cleared before the dialog is built, because opening it plays a sound that the next check
        // expects.
        clear_sounds();
        ui::FilterDialog dialog(parent, "Filter Events", c.given, choices);
        EXPECT_EQ(sounds(), std::vector<std::string>{"button.wav"});
        EXPECT_EQ(dialog.rb_red_date_status->GetSelection(), c.radio);
        EXPECT_EQ(dialog.choice_event_type->GetStringSelection().utf8_string(), c.choice);
        wxCommandEvent e;
        dialog.OnApply(e);
        EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
        // Maps the entry shown to the value stored. A given "Lost Type" is shown as "All Types"
        // and therefore comes back as "all", not under its old name.
        const std::string expected_type =
            c.choice == "All Types" ? "all" : c.choice == "All Events" ? "all_events" : c.choice;
        EXPECT_EQ(dialog.GetFilters().red_date_status, c.given.red_date_status);
        EXPECT_EQ(dialog.GetFilters().selected_event_type, expected_type);
    }

    // Reset: two sounds, both controls back to "all", the dialog still open; Escape cancels.
    ui::CalendarFilters caller{"red_only", "National"};
    ui::FilterDialog dialog(parent, "Filter Events", caller, choices);
    dialog.SetReturnCode(0);
    clear_sounds();
    wxCommandEvent e;
    dialog.OnReset(e);
    EXPECT_EQ(sounds(), (std::vector<std::string>{"button.wav", "button.wav"}));
    EXPECT_EQ(dialog.rb_red_date_status->GetSelection(), 0);
    EXPECT_EQ(dialog.choice_event_type->GetStringSelection(), "All Types");
    EXPECT_EQ(dialog.GetReturnCode(), 0);
    // The handler is called with a hand-made event, so the key code is written straight into the
    // event's field.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    dialog.OnCharHook(escape);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(caller.selected_event_type, "National");  // the caller's record is untouched
    EXPECT_EQ(ui::get_accessible_name(dialog.rb_red_date_status), "Filter by Red Date Status");
    EXPECT_EQ(ui::get_accessible_name(dialog.choice_event_type), "Filter by Event Type");
    wxKeyEvent other(wxEVT_CHAR_HOOK);
    other.m_keyCode = WXK_RETURN;
    dialog.OnCharHook(other);
    // A key the dialog does not use must be skipped, or Return would never reach the normal
    // keyboard handling.
    EXPECT_TRUE(other.GetSkipped());

    // No choices given: the two general entries.
    ui::FilterDialog empty(parent, "Filter Events", {}, {});
    ASSERT_EQ(empty.choice_event_type->GetCount(), 2u);
    empty.choice_event_type->SetSelection(1);
    empty.OnApply(e);
    EXPECT_EQ(empty.GetFilters().selected_event_type, "all_events");
}

}  // namespace
}  // namespace orvane::calendar_test
