// What the arrow keys choose in a radio group, and what Space ticks in a list the program selected.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <string>
#include <vector>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

#include "key_press.h"
#include "ui/core/keyboard_choice.h"
#include "wx_env.h"

using namespace orvane;

namespace {

// Asks GTK itself which widget of the top window has the focus. The result is empty when nothing
// has it, when the widget is not a button, or when the button has no label text. The last check
// matters because a std::string must not be built from a null pointer.
std::string focused_label(wxWindow* top) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(top->GetHandle()));
    if (!focus || !GTK_IS_BUTTON(focus)) return "";
    const char* label = gtk_button_get_label(GTK_BUTTON(focus));
    return label ? label : "";
}

class KeyboardChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        // Called before the test creates its radio box, so the arrow handling is already in force
        // when the radios appear.
        ui::choose_radios_by_arrows();
        dialog = new wxDialog(nullptr, wxID_ANY, "Add Task");
        dialog->SetSizer(new wxBoxSizer(wxVERTICAL));
    }
    void TearDown() override {
        // Destroying a dialog only marks it for deletion. The pump lets the deletion happen, so
        // the window is gone before the next test starts.
        if (dialog) dialog->Destroy();
        orvane::testing::pump_events();
    }
    wxDialog* dialog = nullptr;
};

}  // namespace

TEST_F(KeyboardChoiceTest, AnArrowChoosesTheRadioItMovesToAndRunsItsHandler) {
    const wxString items[] = {"Not Repetitive", "Weekly", "Monthly", "Yearly"};
    struct Case {
        const char* what;
        std::vector<unsigned> keys;
        unsigned modifiers;
        // Index of the radio to disable or hide, or -1 for none.
        int disabled, hidden;
        int chosen;
        std::vector<int> events;
    };
    // The radios are numbered 0 to 3 and 0 is chosen at the start. Left from 0 wraps round to 3.
    // With 3 disabled, Up goes one further, to 2. With 2 hidden, two presses of Down go to 1 and
    // then 3. The events list has one entry for each move, so steps in between are reported too.
    const std::vector<Case> cases = {
        {"right", {GDK_KEY_Right}, 0, -1, -1, 1, {1}},
        {"down twice", {GDK_KEY_Down, GDK_KEY_Down}, 0, -1, -1, 2, {1, 2}},
        {"left from the first goes round to the last", {GDK_KEY_Left}, 0, -1, -1, 3, {3}},
        {"up past a disabled radio", {GDK_KEY_Up}, 0, 3, -1, 2, {2}},
        {"down past a hidden radio", {GDK_KEY_Down, GDK_KEY_Down}, 0, -1, 2, 3, {1, 3}},
        {"with Ctrl held the arrow chooses nothing", {GDK_KEY_Right}, GDK_CONTROL_MASK, -1, -1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* box = new wxRadioBox(dialog, wxID_ANY, "Repetition", wxDefaultPosition, wxDefaultSize, 4, items, 1);
        dialog->GetSizer()->Add(box);
        if (c.disabled >= 0) box->Enable(c.disabled, false);
        if (c.hidden >= 0) box->Show(c.hidden, false);
        std::vector<int> events;
        box->Bind(wxEVT_RADIOBOX, [&](wxCommandEvent& e) { events.push_back(e.GetInt()); });
        dialog->Show();
        orvane::testing::pump_events();
        box->SetFocus();
        for (unsigned key : c.keys) orvane::testing::press_key_on_focus(box, key, c.modifiers);
        EXPECT_EQ(box->GetSelection(), c.chosen);
        EXPECT_EQ(events, c.events);
        // With Ctrl held only the selection and the events are checked, not where the focus ends
        // up.
        if (!c.modifiers) {
            EXPECT_EQ(focused_label(dialog), items[c.chosen].utf8_string()) << "the focus is on the chosen radio";
        }
        // Removes the box at once, so the next case has a dialog with a single group in it.
        box->Destroy();
    }
}

// Space ticks the row that holds GTK's cursor, which is not the same thing as the selected row. A
// selection made by the program therefore has to move the cursor too.
TEST_F(KeyboardChoiceTest, SpaceTicksTheRowTheProgramSelected) {
    const wxString days[] = {"Monday", "Tuesday", "Wednesday"};
    auto* list = new wxCheckListBox(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 3, days);
    dialog->GetSizer()->Add(list);
    int selections = 0;
    list->Bind(wxEVT_LISTBOX, [&](wxCommandEvent&) { ++selections; });
    // As a dialog opens: the row selected and the list focused before it shows.
    ui::select_row(list, 1);
    list->SetFocus();
    dialog->Show();
    orvane::testing::pump_events();
    EXPECT_EQ(list->GetSelection(), 1);
    EXPECT_EQ(selections, 0) << "the program's own selection is no user's choice";

    orvane::testing::press_key_on_focus(list, GDK_KEY_space);
    // Row 0 is checked as well, since that is the row a cursor left at the top would tick.
    EXPECT_FALSE(list->IsChecked(0));
    EXPECT_TRUE(list->IsChecked(1));
    // Down starts from row 1, so the second Space ticks row 2.
    orvane::testing::press_key_on_focus(list, GDK_KEY_Down);
    orvane::testing::press_key_on_focus(list, GDK_KEY_space);
    EXPECT_TRUE(list->IsChecked(2));
    EXPECT_EQ(list->GetSelection(), 2);
}
