#pragma once
// What a screen reader says for a control. wxGTK gives text fields, spin buttons and
// choices no accessible name, so the label before a control is handed to ATK here.
#include <functional>
#include <optional>

#include <wx/string.h>

class wxBookCtrlBase;
class wxChoice;
class wxPanel;
class wxStaticBox;
class wxWindow;

namespace orvane::ui {

// Names the control for assistive technology (the inner text view of a multi-line field).
void set_accessible_name(wxWindow* control, const wxString& name);

// Names the text field of a text-entry or password dialog after the dialog's question.
void name_entry_field(wxWindow* dialog, const wxString& name);

// The name set on the control's accessible, or empty (tests read it back).
wxString get_accessible_name(wxWindow* control);

// From this call on, every window the toolkit realizes as a dialog is announced as a dialog
// with its title and no text that is not its controls' own, and a combo box reports the keyboard
// focus its inner button takes. Called once, before the first dialog.
void announce_dialogs_as_dialogs();

// From this call on, a key pressed in any of the program's windows (its dialogs and message
// boxes too) is the user acting, for speech: with interruption on it cuts what is being said.
// Called once, before the first window takes keys.
void notice_key_presses();

// From this call on, keys that reach a dialog before the window manager has made it the active
// window wait until it is (or a short while, where none does), and then reach it in order, so a
// Tab pressed at once after the key that opens a dialog moves on from its first control.
void hold_keys_until_dialogs_are_active();

// From this call on, a button pressed by its mnemonic acts at once, not when the key is let go
// or the toolkit's 250 ms have passed. Called once, before the first window.
void buttons_click_on_their_mnemonic();

// The panel that takes the keys of its whole window: a screen reader, which names the window as
// the focus comes back to it, says nothing more of the panel (it said the title twice).
void stand_for_window(wxWindow* panel);

// The texts inside `panel` are marked as describing it, so that a screen reader does not read
// them all each time the focus comes back to the panel (the program says what matters itself).
// Called once the texts exist.
void describe_by_its_texts(wxWindow* panel);

// A group box (for a wxStaticBoxSizer) whose label is the group's and no single control's.
wxStaticBox* new_group_box(wxWindow* parent, const wxString& label);

// For a group box made by new_group_box that holds one control: the box's label becomes the
// control's label and name, and the box stays unnamed, so a screen reader says it once.
void label_by_group_box(wxStaticBox* box, wxWindow* control);

// wxGTK makes the keyboard (Tab) order of each window once, leaving out what is disabled or
// hidden at that moment: for a control enabled or shown later, the order of its box and of its
// own parts is made again at the next idle time.
void renew_keyboard_order(wxWindow* control);

// `then` runs each time the last of the program's dialogs over `window` is hidden (the user is
// coming back to it), before the code that showed the dialog goes on. An empty `then` ends it.
void on_return_from_dialogs(wxWindow* window, std::function<void()> then);

// Whether one of the program's dialogs (a message box too) is showing.
bool dialog_showing();

// The dialog the keys go to (the one under a modal hold, else any of the program's showing),
// raised and made the active window again, with its title and its focused control as a screen
// reader names it ("No push button"); nothing when no dialog is showing.
struct OpenDialog {
    wxString title, focused;
};
std::optional<OpenDialog> bring_open_dialog_forward();

// A text field whose text is not selected as it takes the focus: its caret stays where it is.
void keep_caret_on_focus(wxWindow* field);

// The choice's wxEVT_CHOICE comes also when the user picks, from its opened list, the entry
// already chosen (the toolkit tells only a change), so that the choice made is confirmed.
void tell_choice_made_again(wxChoice* choice);

// Ctrl+Page Down and Ctrl+Page Up, Ctrl+Tab and Ctrl+Shift+Tab turn the pages of `book` from
// any control of `window` (a list or a field keeps them to itself otherwise); the focus goes
// to the new page's tab, which a screen reader says.
void turn_pages_from_anywhere(wxWindow* window, wxBookCtrlBase* book);

// Keys pressed in another window, before this dialog had the keyboard (a second Return in a
// chooser that has just closed), were meant for that window: the dialog's modal hold on the
// keyboard hands them over, and they are dropped instead of acting in a dialog not yet heard.
void drop_keys_meant_for_other_windows(wxWindow* dialog);

// A panel that only lays out its children and never takes the keyboard focus itself, so that
// the focus stays on the window around it while the panel is shown or hidden.
wxPanel* new_layout_panel(wxWindow* parent);

}  // namespace orvane::ui
