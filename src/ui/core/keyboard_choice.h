#pragma once
// What the keyboard chooses in groups and lists. wxGTK's radio groups move only the focus with
// an arrow key, and a list selected by the program has no keyboard cursor, so Space ticks
// nothing: here a choice follows the keys as the user hears it.
#include <vector>

class wxDataViewCtrl;
class wxListBox;

namespace orvane::ui {

// From this call on, an arrow key in a group of radio buttons chooses the radio it moves to
// (past those disabled or hidden, round from the last to the first), whose own handlers then
// run. Called once, before the first dialog.
void choose_radios_by_arrows();

// Selects `row` of the list and puts the keyboard cursor on it, so that Space ticks the row
// that is said to be selected.
void select_row(wxListBox* list, int row);

// Leaves the list with nothing selected and its keyboard cursor on the first row, where the
// toolkit would otherwise select that row as the list takes the focus: nothing is chosen until
// the user moves (Up or Home on the first row, Down or End on the last, chooses it), clicks or
// presses Space, and Enter chooses nothing before that.
void open_without_choice(wxListBox* list);
// The same for the top rows of a view, called again after each fill, with the cursor on the
// top row `row` (the last when there are fewer); Enter there activates the row under the
// cursor, as a command of the row would.
void open_without_choice(wxDataViewCtrl* view, int row = 0);
// Selects the top row `top` (its child `child`, when not -1) and puts the keyboard cursor on
// it, so that Up and Down move from that row even after its rows' texts changed.
void put_tree_cursor(wxDataViewCtrl* view, int top, int child = -1);
// The same for the row at `path`: its place among its siblings at each level, from the top.
void put_tree_cursor(wxDataViewCtrl* view, const std::vector<int>& path);
// The top row of the view's keyboard cursor, or -1.
int cursor_row(wxDataViewCtrl* view);

}  // namespace orvane::ui
