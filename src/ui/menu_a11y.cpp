/*
 * Puts a list's name on the wx window and also on the accessible object of the GTK widget inside
 * its scrolled window, and reads it back from that inner widget when there is one.
 */
#include "ui/menu_a11y.h"

#include <gtk/gtk.h>
#include <wx/window.h>

#include "ui/accessibility.h"

namespace orvane::ui {
namespace {

// Null when the list is null, has no handle or is not a scrolled window; naming then stops at the
// wx window.
GtkWidget* focused_view(wxWindow* list) {
    GtkWidget* widget = list ? list->GetHandle() : nullptr;
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) return gtk_bin_get_child(GTK_BIN(widget));
    return nullptr;
}

}  // namespace

void name_list_for_screen_reader(wxWindow* list, const wxString& name) {
    if (!list) return;
    set_accessible_name(list, name);
    if (GtkWidget* view = focused_view(list))
        if (AtkObject* acc = gtk_widget_get_accessible(view)) atk_object_set_name(acc, name.utf8_str());
}

wxString list_accessible_name(wxWindow* list) {
    GtkWidget* view = focused_view(list);
    if (!view) return get_accessible_name(list);
    AtkObject* acc = gtk_widget_get_accessible(view);
    const char* name = acc ? atk_object_get_name(acc) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

}  // namespace orvane::ui
