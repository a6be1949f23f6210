#pragma once
// Moves the keyboard cursor of a native tree (wxDataViewCtrl on GTK) the way its own keys
// do, so the screen reader follows: setting the current item from the program does not move
// the cursor the toolkit's keys and announcements use.
class wxDataViewListCtrl;
class wxWindow;

namespace orvane::ui {

// One row down (rows > 0) or up, as the arrow keys move.
void move_tree_cursor(wxWindow* tree, int rows);
// To the parent of the cursor's row, as BackSpace moves.
void move_tree_cursor_to_parent(wxWindow* tree);

// A list filled while it has the keyboard focus has no cursor: GTK puts one on the first row
// at the first Down and then moves it on, so the first row is never heard. From this call on,
// that first Down goes to the first row.
void first_down_on_first_row(wxDataViewListCtrl* list);

// Puts the cursor and the selection on `row` as the list's own keys do, so that the list
// reports the selection; false (nothing moved) when the list does not have the keyboard focus.
bool move_list_cursor_to(wxDataViewListCtrl* list, int row);

}  // namespace orvane::ui
