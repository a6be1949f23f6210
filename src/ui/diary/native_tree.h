#pragma once
// Moves the keyboard cursor of a native tree (wxDataViewCtrl on GTK) the way its own keys
// do, so the screen reader follows: setting the current item from the program does not move
// the cursor the toolkit's keys and announcements use.
class wxWindow;

namespace orvane::ui {

// One row down (rows > 0) or up, as the arrow keys move.
void move_tree_cursor(wxWindow* tree, int rows);
// To the parent of the cursor's row, as BackSpace moves.
void move_tree_cursor_to_parent(wxWindow* tree);

}  // namespace orvane::ui
