/*
 * Sends GTK's own key-binding signals to the tree view found behind a wx window; when there is no
 * such view, both moves do nothing.
 */
#include "ui/diary/native_tree.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace orvane::ui {
namespace {

GtkWidget* tree_view(wxWindow* tree) {
    GtkWidget* widget = tree ? tree->GetHandle() : nullptr;
    // The handle may be the scrolled window around the view, so its child is what gets checked.
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    return widget && GTK_IS_TREE_VIEW(widget) ? widget : nullptr;
}

}  // namespace

void move_tree_cursor(wxWindow* tree, int rows) {
    gboolean handled = FALSE;
    if (GtkWidget* view = tree_view(tree))
        g_signal_emit_by_name(view, "move-cursor", GTK_MOVEMENT_DISPLAY_LINES, rows, &handled);
}

void move_tree_cursor_to_parent(wxWindow* tree) {
    gboolean handled = FALSE;
    if (GtkWidget* view = tree_view(tree)) g_signal_emit_by_name(view, "select-cursor-parent", &handled);
}

}  // namespace orvane::ui
