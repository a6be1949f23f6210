#include "key_press.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/window.h>

#include "wx_env.h"

namespace orvane::testing {
namespace {

// The GTK widget that takes a control's keys: a view's or a list's inner tree view.
GtkWidget* key_widget(wxWindow* control) {
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(control)) return view->GtkGetTreeView();
    if (auto* list = dynamic_cast<wxListBox*>(control)) return GTK_WIDGET(list->m_treeview);
    return control->GetHandle();
}

}  // namespace

void press_key(wxWindow* window, unsigned keyval, unsigned modifiers) {
    window->SetFocus();
    gtk_widget_grab_focus(key_widget(window));
    press_key_on_focus(window, keyval, modifiers);
}

void tab_into(wxWindow* control) {
    GtkWidget* widget = key_widget(control);
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (GTK_IS_WINDOW(top)) gtk_window_set_focus(GTK_WINDOW(top), nullptr);
    gtk_widget_child_focus(widget, GTK_DIR_TAB_FORWARD);
    pump_events();
}

void press_key_on_focus(wxWindow* window, unsigned keyval, unsigned modifiers) {
    GtkWidget* widget = window->GetHandle();
    GdkDisplay* display = gdk_display_get_default();
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    // With no window manager to activate it, the toplevel is told that it has the keyboard, as
    // a desktop would tell it: views such as lists act on keys only then.
    if (GTK_IS_WINDOW(top) && !gtk_window_is_active(GTK_WINDOW(top))) {
        GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
        focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
        focus->focus_change.send_event = TRUE;
        focus->focus_change.in = TRUE;
        gdk_event_set_device(focus, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(focus);
        gdk_event_free(focus);
    }
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.state = modifiers;
        GdkKeymapKey* keys = nullptr;
        gint n = 0;
        if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n) && n > 0)
            event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
        g_free(keys);
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    pump_events();
}

}  // namespace orvane::testing
