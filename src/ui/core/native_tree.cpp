/*
 * Moves a GTK tree view's cursor by emitting the key-binding signals its own keys use. The move
 * functions first look for the tree view inside the wx window, and nothing moves where there is
 * none. The first-Down handler builds on the row move: it asks for row 0 and lets the key through
 * when that fails.
 */
#include "ui/core/native_tree.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/window.h>

namespace orvane::ui {
namespace {

GtkWidget* tree_view(wxWindow* tree) {
    GtkWidget* widget = tree ? tree->GetHandle() : nullptr;
    // The handle may be a scrolled window around the tree view; the signals must go to the view
    // inside.
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    return widget && GTK_IS_TREE_VIEW(widget) ? widget : nullptr;
}

void move_cursor(GtkWidget* view, GtkMovementStep step, int count) {
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "move-cursor", step, count, &handled);
}

}  // namespace

void move_tree_cursor(wxWindow* tree, int rows) {
    if (GtkWidget* view = tree_view(tree)) move_cursor(view, GTK_MOVEMENT_DISPLAY_LINES, rows);
}

void move_tree_cursor_to_parent(wxWindow* tree) {
    gboolean handled = FALSE;
    if (GtkWidget* view = tree_view(tree)) g_signal_emit_by_name(view, "select-cursor-parent", &handled);
}

void first_down_on_first_row(wxDataViewListCtrl* list) {
    list->Bind(wxEVT_KEY_DOWN, [list](wxKeyEvent& event) {
        const bool fresh = event.GetKeyCode() == WXK_DOWN && event.GetModifiers() == wxMOD_NONE &&
                           list->GetItemCount() > 0 && !list->GetCurrentItem().IsOk();
        // An event that is not skipped ends here, so GTK does not also move the cursor for the
        // same Down.
        if (!fresh || !move_list_cursor_to(list, 0)) event.Skip();
    });
}

bool move_list_cursor_to(wxDataViewListCtrl* list, int row) {
    GtkWidget* view = tree_view(list);
    // In a list of 3 rows, row 2 is reached by one jump to the top and two steps; row 3 is
    // refused.
    if (!view || !gtk_widget_has_focus(view) || row < 0 || row >= static_cast<int>(list->GetItemCount())) return false;
    move_cursor(view, GTK_MOVEMENT_BUFFER_ENDS, -1);  // as Home moves
    // The view moves by one line whatever the count: one step per row, as Down moves.
    for (int step = 0; step < row; ++step) move_cursor(view, GTK_MOVEMENT_DISPLAY_LINES, 1);
    return true;
}

}  // namespace orvane::ui
