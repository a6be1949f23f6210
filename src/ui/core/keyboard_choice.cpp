#include "ui/core/keyboard_choice.h"

#include <algorithm>
#include <vector>

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/event.h>
#include <wx/listbox.h>

namespace orvane::ui {
namespace {

constexpr const char* chooses_by_arrows = "orvane-chooses-by-arrows";
constexpr const char* keeps_keys = "orvane-keeps-keys-without-choice";

int step_of(guint keyval) {
    switch (keyval) {
        case GDK_KEY_Up: case GDK_KEY_Left: case GDK_KEY_KP_Up: case GDK_KEY_KP_Left: return -1;
        case GDK_KEY_Down: case GDK_KEY_Right: case GDK_KEY_KP_Down: case GDK_KEY_KP_Right: return 1;
        default: return 0;
    }
}

// Runs before the key-press handlers, where wxRadioBox would only move the focus.
gboolean on_radio_event(GtkWidget* widget, GdkEvent* event, gpointer) {
    if (event->type != GDK_KEY_PRESS) return FALSE;
    const int step = step_of(event->key.keyval);
    if (step == 0 || (event->key.state & (GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK))) return FALSE;
    // GTK puts each new radio at the head of its group: the list runs from the last made.
    std::vector<GtkWidget*> group;
    for (GSList* l = gtk_radio_button_get_group(GTK_RADIO_BUTTON(widget)); l; l = l->next)
        group.insert(group.begin(), GTK_WIDGET(l->data));
    const auto at = std::find(group.begin(), group.end(), widget);
    if (at == group.end()) return FALSE;
    const size_t count = group.size();
    size_t index = static_cast<size_t>(at - group.begin());
    for (size_t tried = 1; tried < count; ++tried) {
        index = step > 0 ? (index + 1) % count : (index + count - 1) % count;
        GtkWidget* next = group[index];
        if (!gtk_widget_is_sensitive(next) || !gtk_widget_get_visible(next)) continue;
        // Chosen before it takes the focus, so that the screen reader says it selected.
        g_object_ref(next);
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(next), TRUE);
        gtk_widget_grab_focus(next);
        g_object_unref(next);
        break;
    }
    return TRUE;
}

gboolean on_realize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 1 || !G_VALUE_HOLDS_OBJECT(&params[0])) return TRUE;
    auto* object = static_cast<GObject*>(g_value_get_object(&params[0]));
    if (!GTK_IS_RADIO_BUTTON(object) || g_object_get_data(object, chooses_by_arrows)) return TRUE;
    g_object_set_data(object, chooses_by_arrows, GINT_TO_POINTER(1));
    g_signal_connect(object, "event", G_CALLBACK(on_radio_event), nullptr);
    return TRUE;  // stay installed
}

// The keyboard cursor of a list's view, on `row` and on the first cell of its first column:
// Space acts on that cell (a check list's box), and Up and Down move from the row at once,
// which they would not with the column alone. In a single-choice list the row is selected too.
void put_cursor_on(GtkTreeView* view, GtkTreePath* path) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(view, 0);
    GtkCellRenderer* cell = nullptr;
    if (column) {
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
        cell = cells ? GTK_CELL_RENDERER(cells->data) : nullptr;
        g_list_free(cells);
    }
    gtk_tree_view_set_cursor_on_cell(view, path, column, cell, FALSE);
    gtk_tree_path_free(path);
}

void put_cursor(GtkTreeView* view, int row) { put_cursor_on(view, gtk_tree_path_new_from_indices(row, -1)); }

bool nothing_chosen(GtkTreeView* view) {
    return gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(view)) == 0;
}

// The row of the keyboard cursor among the top rows, or -1.
int cursor_row(GtkTreeView* view) {
    GtkTreePath* path = nullptr;
    gtk_tree_view_get_cursor(view, &path, nullptr);
    const int row = path && gtk_tree_path_get_depth(path) == 1 ? gtk_tree_path_get_indices(path)[0] : -1;
    if (path) gtk_tree_path_free(path);
    return row;
}

// While nothing is chosen, a move towards the start from the first row (Up, Home, Page Up) or
// towards the end from the last chooses that row, where the toolkit would stay there choosing
// nothing; with `refuse_enter`, Enter chooses nothing, where
// the toolkit would choose the row under the cursor and activate it.
void keep_keys_without_choice(wxWindow* list, GtkTreeView* view, bool refuse_enter) {
    if (g_object_get_data(G_OBJECT(view), keeps_keys)) return;  // once, though the rows are filled again
    g_object_set_data(G_OBJECT(view), keeps_keys, GINT_TO_POINTER(1));
    list->Bind(wxEVT_KEY_DOWN, [view, refuse_enter](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (nothing_chosen(view) && !event.HasAnyModifiers()) {
            if (refuse_enter && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) return;
            const int row = cursor_row(view);
            const int last = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr) - 1;
            const bool to_start = key == WXK_UP || key == WXK_NUMPAD_UP || key == WXK_HOME || key == WXK_NUMPAD_HOME ||
                                  key == WXK_PAGEUP || key == WXK_NUMPAD_PAGEUP;
            const bool to_end = key == WXK_DOWN || key == WXK_NUMPAD_DOWN || key == WXK_END || key == WXK_NUMPAD_END ||
                                key == WXK_PAGEDOWN || key == WXK_NUMPAD_PAGEDOWN;
            if (row >= 0 && ((to_start && row == 0) || (to_end && row == last))) {
                put_cursor(view, row);  // the user's choice, told as one
                return;
            }
        }
        event.Skip();
    });
}

}  // namespace

void choose_radios_by_arrows() {
    // Once; the widget class is kept so that its signal can be looked up.
    static const bool installed = [] {
        g_type_class_ref(GTK_TYPE_WIDGET);
        return g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr,
                                          nullptr) != 0;
    }();
    (void)installed;
}

void select_row(wxListBox* list, int row) {
    if (!list || !list->m_treeview || row < 0 || static_cast<unsigned>(row) >= list->GetCount()) return;
    list->SetSelection(row);
    list->GTKDisableEvents();  // the program's choice, not the user's
    put_cursor(list->m_treeview, row);
    list->GTKEnableEvents();
}

void open_without_choice(wxListBox* list) {
    if (!list || !list->m_treeview || list->GetCount() == 0) return;
    list->GTKDisableEvents();
    put_cursor(list->m_treeview, 0);
    list->GTKEnableEvents();
    list->SetSelection(wxNOT_FOUND);
    keep_keys_without_choice(list, list->m_treeview, true);
}

void open_without_choice(wxDataViewCtrl* view, int row) {
    auto* tree = view ? GTK_TREE_VIEW(view->GtkGetTreeView()) : nullptr;
    GtkTreeModel* model = tree ? gtk_tree_view_get_model(tree) : nullptr;
    // Counted by the view's own model: a list model tells no children of its own.
    const int rows = model ? gtk_tree_model_iter_n_children(model, nullptr) : 0;
    if (rows == 0) return;
    {
        wxDataViewCtrl::SelectionEventsSuppressor quiet(view);
        put_cursor(tree, std::clamp(row, 0, rows - 1));
        view->UnselectAll();
    }
    keep_keys_without_choice(view, tree, false);
}

void put_tree_cursor(wxDataViewCtrl* view, int top, int child) {
    auto* tree = view ? GTK_TREE_VIEW(view->GtkGetTreeView()) : nullptr;
    if (!tree || top < 0) return;
    put_cursor_on(tree, child < 0 ? gtk_tree_path_new_from_indices(top, -1)
                                  : gtk_tree_path_new_from_indices(top, child, -1));
}

void put_tree_cursor(wxDataViewCtrl* view, const std::vector<int>& path) {
    auto* tree = view ? GTK_TREE_VIEW(view->GtkGetTreeView()) : nullptr;
    if (!tree || path.empty()) return;
    GtkTreePath* at = gtk_tree_path_new();
    for (int index : path) gtk_tree_path_append_index(at, index);
    put_cursor_on(tree, at);
}

int cursor_row(wxDataViewCtrl* view) {
    auto* tree = view ? GTK_TREE_VIEW(view->GtkGetTreeView()) : nullptr;
    return tree ? cursor_row(tree) : -1;
}

}  // namespace orvane::ui
