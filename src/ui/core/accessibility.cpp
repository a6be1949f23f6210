#include "ui/core/accessibility.h"

#include <gtk/gtk.h>
#include <wx/window.h>

namespace orvane::ui {
namespace {

// Multi-line text fields, list boxes and data views are a scrolled window around the GTK
// view that takes the focus; that view is what a screen reader announces.
GtkWidget* accessible_widget(wxWindow* control) {
    GtkWidget* widget = control->GetHandle();
    if (widget && GTK_IS_SCROLLED_WINDOW(widget))
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) return child;
    return widget;
}

}  // namespace

void set_accessible_name(wxWindow* control, const wxString& name) {
    if (!control) return;
    GtkWidget* widget = accessible_widget(control);
    if (!widget) return;
    if (AtkObject* acc = gtk_widget_get_accessible(widget)) atk_object_set_name(acc, name.utf8_str());
    if (GtkWidget* outer = control->GetHandle(); outer && outer != widget)
        if (AtkObject* acc = gtk_widget_get_accessible(outer)) atk_object_set_name(acc, name.utf8_str());
    // Spin buttons and combo boxes focus an inner entry; name it too.
    if (GTK_IS_COMBO_BOX(widget)) {
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)))
            if (AtkObject* acc = gtk_widget_get_accessible(child)) atk_object_set_name(acc, name.utf8_str());
    }
}

wxString get_accessible_name(wxWindow* control) {
    if (!control) return {};
    GtkWidget* widget = accessible_widget(control);
    if (!widget) return {};
    AtkObject* acc = gtk_widget_get_accessible(widget);
    const char* name = acc ? atk_object_get_name(acc) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

}  // namespace orvane::ui
