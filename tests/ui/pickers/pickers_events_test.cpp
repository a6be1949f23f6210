// The event pickers and the history viewer on their own.
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "pickers_support.h"
#include "ui/core/accessibility.h"
#include "ui/pickers/pickers_events.h"

namespace orvane::calendar_test {
namespace {

TEST_F(PickersTest, EventSelectorReturnsTheChosenRecordItself) {
    // The middle record is left at its defaults to show the fallback texts: no name gives
    // "Unnamed" and no type gives "Event".
    std::vector<ui::DateActivity> items(3);
    items[0].name = "Walk";
    items[0].type = "Personal";
    items[0].history = "long ago";
    items[0].source = "event";
    items[2] = items[0];  // the same text twice
    items[2].history = "another story";
    ui::EventSelectorDialog dialog(parent, "Select Event to Share", items);
    ASSERT_EQ(dialog.list_box->GetCount(), 3u);
    EXPECT_EQ(dialog.list_box->GetString(0), "Walk (Personal)");
    EXPECT_EQ(dialog.list_box->GetString(1), "Unnamed (Event)");
    EXPECT_EQ(dialog.list_box->GetSelection(), 0);
    // Rows 0 and 2 read the same, so the choice can be told apart by position but not by text.
    dialog.list_box->SetSelection(2);
    wxCommandEvent e;
    dialog.OnSelect(e);
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    // The result points into the caller's vector and is not a copy. The vector must outlive the
    // dialog's result and must not be resized meanwhile.
    EXPECT_EQ(dialog.GetSelectedEvent(), &items[2]);

    std::vector<ui::DateActivity> none;
    ui::EventSelectorDialog nothing(parent, "Select Event to Share", none);
    // With an empty list there is no selection, so choosing ends as a cancel and the result is
    // null.
    nothing.OnSelect(e);
    EXPECT_EQ(nothing.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(nothing.GetSelectedEvent(), nullptr);
}

TEST_F(PickersTest, EventChoiceAndHistory) {
    std::vector<ui::EventHistoryItem> items = {{"Feast", "first\nsecond"}, {"Feast", "other"}};
    ui::EventChoiceDialog dialog(parent, "Multiple Histories Found", items);
    EXPECT_EQ(dialog.list_box_events->GetSelection(), 0);
    // Both entries are called "Feast", so the history returned shows that the second one was
    // taken.
    dialog.list_box_events->SetSelection(1);
    clear_sounds();
    dialog.OnViewHistoryActivate();
    EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
    EXPECT_EQ(dialog.GetSelectedHistory(), "other");
    EXPECT_EQ(dialog.GetSelectedEventName(), "Feast");
    EXPECT_EQ(sounds(), std::vector<std::string>{"button.wav"});

    // Nothing selected: the message first, then the error sound; the dialog stays.
    std::vector<ui::EventHistoryItem> empty;
    ui::EventChoiceDialog nothing(parent, "Multiple Histories Found", empty);
    // Sets a known return code, so the check further down can tell that the failed choice did not
    // end the dialog.
    nothing.SetReturnCode(0);
    clear_sounds();
    nothing.OnViewHistoryActivate();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0], (std::pair<std::string, std::string>{"Selection Required", "Please select an event."}));
    // No sound had been played when the box appeared, which proves the order of message and error
    // sound.
    EXPECT_EQ(boxes.sounds_when_shown[0], 0u);
    EXPECT_EQ(sounds(), std::vector<std::string>{"error.wav"});
    EXPECT_EQ(nothing.GetReturnCode(), 0);
    // The key event is built by hand and given straight to the handler, so no window needs the
    // focus.
    wxKeyEvent escape(wxEVT_CHAR_HOOK);
    escape.m_keyCode = WXK_ESCAPE;
    nothing.OnCharHook(escape);
    EXPECT_EQ(nothing.GetReturnCode(), wxID_CANCEL);
    EXPECT_FALSE(nothing.GetSelectedHistory().has_value());

    ui::HistoryDialog history(parent, "History for: Feast", "first\nsecond");
    EXPECT_EQ(history.history_display->GetValue(), "first\nsecond");
    EXPECT_FALSE(history.history_display->IsEditable());
    EXPECT_TRUE(history.history_display->IsMultiLine());
    EXPECT_EQ(ui::get_accessible_name(history.history_display), "History for: Feast");
    // Reset first, so the OK code below can come from nothing but the Escape key.
    history.SetReturnCode(0);
    history.OnCharHook(escape);
    EXPECT_EQ(history.GetReturnCode(), wxID_OK);  // Escape closes like the Close button
}

}  // namespace
}  // namespace orvane::calendar_test
