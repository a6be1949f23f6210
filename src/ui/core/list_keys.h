#pragma once
// The keys of a native list (wxDataViewListCtrl on GTK) that the toolkit answers in a way a
// keyboard user cannot follow.
class wxDataViewListCtrl;

namespace orvane::ui {

// A list filled while it has the keyboard focus has no cursor: GTK puts one on the first row
// at the first Down and then moves it on, so the first row is never heard. From this call on,
// that first Down goes to the first row.
void first_down_on_first_row(wxDataViewListCtrl* list);

// Puts the cursor and the selection on `row` the way the list's own keys do, so a screen
// reader follows and the list reports the selection; false (nothing moved) when the list does
// not have the keyboard focus.
bool move_list_cursor_to(wxDataViewListCtrl* list, int row);

}  // namespace orvane::ui
