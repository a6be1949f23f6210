#include "ui/accessibility.h"

#include <gtk/gtk.h>
#include <wx/textctrl.h>
#include <wx/window.h>

namespace orvane::ui {
namespace {

GtkWidget* accessible_widget(wxWindow* control) {
    GtkWidget* widget = control->GetHandle();
    if (!widget) return nullptr;
    // A multi-line text control is a scrolled window around the GtkTextView that gets focus.
    if (auto* text = dynamic_cast<wxTextCtrl*>(control); text && text->IsMultiLine() && GTK_IS_SCROLLED_WINDOW(widget)) {
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) return child;
    }
    return widget;
}

}  // namespace

void set_accessible_name(wxWindow* control, const wxString& name) {
    if (!control) return;
    GtkWidget* widget = accessible_widget(control);
    if (!widget) return;
    if (AtkObject* acc = gtk_widget_get_accessible(widget)) atk_object_set_name(acc, name.utf8_str());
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
