#pragma once
// Keys pressed as the keyboard would press them: through the toplevel window to its focused
// widget, where the toolkit's own key handling runs.
class wxWindow;

namespace orvane::testing {

// Focuses `window` and presses a key (a GDK key value) in it.
void press_key(wxWindow* window, unsigned keyval, unsigned modifiers = 0);

// Gives `control` the focus as Tab would: in a radio group the chosen radio takes it, a list
// puts its keyboard cursor on a row.
void tab_into(wxWindow* control);

// Presses a key in the toplevel of `window`, wherever its focus is now.
void press_key_on_focus(wxWindow* window, unsigned keyval, unsigned modifiers = 0);

}  // namespace orvane::testing
