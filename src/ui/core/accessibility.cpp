#include "ui/core/accessibility.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>
#include <wx/bookctrl.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "common/guard.h"
#include "common/log.h"
#include "feedback/nvda.h"
#include "platform/input.h"
#include "platform/key_acts.h"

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

// A message box puts its text first and selectable, so the focus opened on the text instead
// of the button that answers; unselectable, the text is still read with the box's title.
void focus_message_box_button(GtkWindow* window) {
    if (!GTK_IS_MESSAGE_DIALOG(window)) return;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window));
    if (!area || !GTK_IS_CONTAINER(area)) return;
    gtk_container_foreach(
        GTK_CONTAINER(area),
        [](GtkWidget* child, gpointer) {
            if (GTK_IS_LABEL(child)) gtk_label_set_selectable(GTK_LABEL(child), FALSE);
        },
        nullptr);
}

// The object an emission hook's signal was emitted on, or null.
gpointer emitter(guint count, const GValue* params) {
    return count >= 1 && G_VALUE_HOLDS_OBJECT(&params[0]) ? g_value_get_object(&params[0]) : nullptr;
}

GWeakRef* new_weak_ref(gpointer object) {
    auto* ref = new GWeakRef;
    g_weak_ref_init(ref, object);
    return ref;
}

void free_weak_ref(gpointer data) {
    auto* ref = static_cast<GWeakRef*>(data);
    g_weak_ref_clear(ref);
    delete ref;
}

// wxGTK builds its dialogs as plain GTK windows, whose role is "frame"; a message box is an
// "alert" named after its icon ("Information"). A screen reader says "<name> <role>" when
// one opens, so each window hinted as a dialog gets the dialog role and its title as name.
gboolean on_realize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (!GTK_IS_WINDOW(object)) return TRUE;
    GtkWindow* window = GTK_WINDOW(object);
    if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_DIALOG) return TRUE;
    AtkObject* acc = gtk_widget_get_accessible(GTK_WIDGET(window));
    if (!acc) return TRUE;
    focus_message_box_button(window);
    atk_object_set_role(acc, ATK_ROLE_DIALOG);
    if (const char* title = gtk_window_get_title(window); title && *title) atk_object_set_name(acc, title);
    return TRUE;  // stay installed
}

// A screen reader reads, with a focused panel, every text inside it that has no relation to
// anything. Tied one way to the panel they describe, the texts are left out; the panel gets no
// "described by" in return, which would have them read as its description instead.
void add_texts_to_description(GtkWidget* widget, AtkObject* described) {
    if (GTK_IS_LABEL(widget)) {
        if (AtkObject* acc = gtk_widget_get_accessible(widget))
            atk_object_add_relationship(acc, ATK_RELATION_DESCRIPTION_FOR, described);
        return;
    }
    if (GTK_IS_CONTAINER(widget))
        gtk_container_forall(
            GTK_CONTAINER(widget),
            [](GtkWidget* child, gpointer data) { add_texts_to_description(child, static_cast<AtkObject*>(data)); },
            described);
}

// A screen reader reads, as a dialog opens and whenever the focus comes back to it, every text
// inside that no control takes as its label or description: Settings opened on a run of hints.
// Each such text is tied to a control or, failing one, to the dialog one way, which keeps it out
// of what is read. A message box's text is its message and stays as it is.
const char* const TIED = "orvane-tied";

std::string trimmed_text(GtkWidget* label) {
    const char* raw = gtk_label_get_text(GTK_LABEL(label));
    std::string text = raw ? raw : "";
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The words that name a control, without a caption's colon.
std::string naming_words(std::string text) {
    while (!text.empty() && (text.back() == ':' || text.back() == ' ')) text.pop_back();
    return text;
}

// A control's texts are its own.
bool holds_own_texts(GtkWidget* widget) { return GTK_IS_BUTTON(widget) || GTK_IS_COMBO_BOX(widget); }

bool holds_widgets(GtkWidget* widget) {
    if (!GTK_IS_CONTAINER(widget)) return false;
    GList* list = gtk_container_get_children(GTK_CONTAINER(widget));
    g_list_free(list);
    return list != nullptr;
}

// The widget a screen reader announces for `widget` when it is one control, else null (a panel
// of controls is none).
GtkWidget* control_of(GtkWidget* widget) {
    if (widget && GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
    if (!widget) return nullptr;
    if (holds_own_texts(widget)) return widget;
    return gtk_widget_get_can_focus(widget) && !holds_widgets(widget) ? widget : nullptr;
}

// A frame's label is the frame's name.
bool is_frame_label(GtkWidget* widget) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    return parent && GTK_IS_FRAME(parent) && gtk_frame_get_label_widget(GTK_FRAME(parent)) == widget;
}

std::vector<GtkWidget*> children_of(GtkWidget* widget) {
    std::vector<GtkWidget*> children;
    if (!GTK_IS_CONTAINER(widget) || holds_own_texts(widget)) return children;
    GList* list = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* at = list; at; at = at->next) children.push_back(static_cast<GtkWidget*>(at->data));
    g_list_free(list);
    return children;
}

void collect_control_names(GtkWidget* widget, std::map<std::string, AtkObject*>& names) {
    if (GtkWidget* control = control_of(widget))
        if (AtkObject* acc = gtk_widget_get_accessible(control))
            if (const char* name = atk_object_get_name(acc); name && *name) names.emplace(naming_words(name), acc);
    for (GtkWidget* child : children_of(widget)) collect_control_names(child, names);
}

bool has_relations(AtkObject* acc) {
    AtkRelationSet* set = atk_object_ref_relation_set(acc);
    const bool any = set && atk_relation_set_get_n_relations(set) > 0;
    if (set) g_object_unref(set);
    return any;
}

// A text with the words of a control's name, or a caption (ending in a colon) right before a
// control, is that control's label. A text right after a control is its hint, read with the
// control when it takes the focus.
void tie_text(GtkWidget* label, GtkWidget* before, GtkWidget* after, AtkObject* dialog,
              const std::map<std::string, AtkObject*>& names) {
    AtkObject* acc = gtk_widget_get_accessible(label);
    if (!acc || g_object_get_data(G_OBJECT(label), TIED) || has_relations(acc)) return;
    g_object_set_data(G_OBJECT(label), TIED, GINT_TO_POINTER(1));
    const std::string text = trimmed_text(label);
    const auto named = text.empty() ? names.end() : names.find(naming_words(text));
    AtkObject* next = control_of(after) ? gtk_widget_get_accessible(control_of(after)) : nullptr;
    AtkObject* previous = control_of(before) ? gtk_widget_get_accessible(control_of(before)) : nullptr;
    if (named != names.end()) {
        atk_object_add_relationship(acc, ATK_RELATION_LABEL_FOR, named->second);
    } else if (next && !text.empty() && text.back() == ':') {
        atk_object_add_relationship(acc, ATK_RELATION_LABEL_FOR, next);
    } else if (previous) {
        atk_object_add_relationship(acc, ATK_RELATION_DESCRIPTION_FOR, previous);
        atk_object_add_relationship(previous, ATK_RELATION_DESCRIBED_BY, acc);
    } else {
        atk_object_add_relationship(acc, ATK_RELATION_DESCRIPTION_FOR, dialog);
    }
}

void tie_texts_under(GtkWidget* widget, AtkObject* dialog, const std::map<std::string, AtkObject*>& names) {
    const std::vector<GtkWidget*> children = children_of(widget);
    for (size_t i = 0; i < children.size(); ++i) {
        GtkWidget* child = children[i];
        if (GTK_IS_LABEL(child) && !is_frame_label(child))
            tie_text(child, i > 0 ? children[i - 1] : nullptr, i + 1 < children.size() ? children[i + 1] : nullptr,
                     dialog, names);
        else
            tie_texts_under(child, dialog, names);
    }
}

void tie_loose_texts(GtkWindow* window) {
    if (gtk_window_get_type_hint(window) != GDK_WINDOW_TYPE_HINT_DIALOG || GTK_IS_MESSAGE_DIALOG(window)) return;
    AtkObject* dialog = gtk_widget_get_accessible(GTK_WIDGET(window));
    if (!dialog) return;
    std::map<std::string, AtkObject*> names;
    collect_control_names(GTK_WIDGET(window), names);
    tie_texts_under(GTK_WIDGET(window), dialog, names);
}

// The windows of the program that run something when the user is back from their dialogs.
const char* const ON_RETURN = "orvane-on-return";

bool is_dialog(GtkWidget* widget) {
    return GTK_IS_WINDOW(widget) && gtk_window_get_type_hint(GTK_WINDOW(widget)) == GDK_WINDOW_TYPE_HINT_DIALOG;
}

bool other_dialog_showing(GtkWidget* leaving) {
    GList* windows = gtk_window_list_toplevels();
    bool found = false;
    for (GList* at = windows; at && !found; at = at->next) {
        auto* window = static_cast<GtkWidget*>(at->data);
        found = window != leaving && is_dialog(window) && gtk_widget_get_visible(window);
    }
    g_list_free(windows);
    return found;
}

// A dialog hidden with no other dialog left: the window it was opened over hears of it.
gboolean on_unmap(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* widget = static_cast<GtkWidget*>(emitter(count, params));
    if (!GTK_IS_WIDGET(widget) || !is_dialog(widget) || other_dialog_showing(widget)) return TRUE;
    GtkWindow* origin = GTK_WINDOW(widget);
    while (origin && is_dialog(GTK_WIDGET(origin))) origin = gtk_window_get_transient_for(origin);
    if (!origin) return TRUE;
    auto* then = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(origin), ON_RETURN));
    if (then && *then)
        guard::call(log::get("ui"), guard::Failure::lines("Error on the return from a dialog: ", "Unknown error on the "
                                                          "return from a dialog"), *then);
    return TRUE;
}

void note_keys_held_at_opening();

// The screen reader reads a dialog as it is shown and again as it first becomes the active window;
// the program's own texts wait for that (an answer fetched meanwhile was said over it).
const char* const WATCHED_FOR_OPENING = "orvane-watched-for-opening";
const char* const OPENING_UNHEARD = "orvane-opening-unheard";

void on_dialog_activated(GObject* dialog, GParamSpec*, gpointer) {
    if (!gtk_window_is_active(GTK_WINDOW(dialog)) || !g_object_get_data(dialog, OPENING_UNHEARD)) return;
    g_object_set_data(dialog, OPENING_UNHEARD, nullptr);
    nvda::dialog_opening();
}

gboolean on_map(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (GTK_IS_WINDOW(object)) tie_loose_texts(GTK_WINDOW(object));
    if (GTK_IS_WIDGET(object) && is_dialog(GTK_WIDGET(object))) {
        note_keys_held_at_opening();
        nvda::dialog_opening();
        g_object_set_data(object, OPENING_UNHEARD, GINT_TO_POINTER(1));
        if (!g_object_get_data(object, WATCHED_FOR_OPENING)) {
            g_object_set_data(object, WATCHED_FOR_OPENING, GINT_TO_POINTER(1));
            g_signal_connect(object, "notify::is-active", G_CALLBACK(on_dialog_activated), nullptr);
        }
    }
    return TRUE;
}

// A combo box (wxChoice) gives the keyboard focus to a button inside it that has no accessible
// of its own, so no object reported the focus: the combo box's accessible reports it in the
// button's place, in its states and as an event.
struct FocusReportingCombo {
    GtkComboBoxAccessible parent;
};
struct FocusReportingComboClass {
    GtkComboBoxAccessibleClass parent_class;
};
G_DEFINE_TYPE(FocusReportingCombo, focus_reporting_combo, GTK_TYPE_COMBO_BOX_ACCESSIBLE)

AtkStateSet* combo_states(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(focus_reporting_combo_parent_class)->ref_state_set(object);
    GtkWidget* combo = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
    if (!combo || !gtk_widget_is_sensitive(combo)) return states;
    atk_state_set_add_state(states, ATK_STATE_FOCUSABLE);
    GtkWidget* top = gtk_widget_get_toplevel(combo);
    GtkWidget* focus = GTK_IS_WINDOW(top) ? gtk_window_get_focus(GTK_WINDOW(top)) : nullptr;
    if (focus && gtk_widget_has_focus(focus) && gtk_widget_is_ancestor(focus, combo))
        atk_state_set_add_state(states, ATK_STATE_FOCUSED);
    return states;
}

void focus_reporting_combo_class_init(FocusReportingComboClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_state_set = combo_states;
}
void focus_reporting_combo_init(FocusReportingCombo*) {}

gboolean on_focus_change(GSignalInvocationHint* hint, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (!GTK_IS_BUTTON(object)) return TRUE;
    GtkWidget* combo = gtk_widget_get_ancestor(GTK_WIDGET(object), GTK_TYPE_COMBO_BOX);
    if (!combo) return TRUE;
    const bool gained = hint->signal_id == g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET);
    if (AtkObject* acc = gtk_widget_get_accessible(combo)) atk_object_notify_state_change(acc, ATK_STATE_FOCUSED, gained);
    return TRUE;
}

// The check box of a check list's row (or of a table's toggle column) has no text of its own.
// A screen reader reads a row cell by cell, a check box cell by its name and again by that
// name as its shown text: named after the row's text, the box was heard three times ("Monday
// check box not checked. Monday. Monday."). It is labelled by the row's first cell with text
// instead, and that cell is left out of the row's showing cells: "Monday check box checked".
struct RowNamedToggle {
    GtkBooleanCellAccessible parent;
};
struct RowNamedToggleClass {
    GtkBooleanCellAccessibleClass parent_class;
};
G_DEFINE_TYPE(RowNamedToggle, row_named_toggle, GTK_TYPE_BOOLEAN_CELL_ACCESSIBLE)

struct RowLabelText {
    GtkTextCellAccessible parent;
};
struct RowLabelTextClass {
    GtkTextCellAccessibleClass parent_class;
};
G_DEFINE_TYPE(RowLabelText, row_label_text, GTK_TYPE_TEXT_CELL_ACCESSIBLE)

bool has_text(AtkObject* cell) {
    if (const gchar* name = atk_object_get_name(cell); name && *name) return true;
    return ATK_IS_TEXT(cell) && atk_text_get_character_count(ATK_TEXT(cell)) > 0;
}

bool unnamed_toggle(AtkObject* cell) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(cell, row_named_toggle_get_type())) return false;
    const gchar* own = atk_object_get_name(cell);
    return !own || !*own;
}

// Hands the cells of the cell's row, in column order, to `visit` (with whether it is the cell
// itself) until it answers true; false when the cell is no table cell.
template <class Visit>
bool for_row_cells(AtkObject* cell, Visit visit) {
    gint row = -1, column = -1;
    AtkObject* table = atk_object_get_parent(cell);
    if (!ATK_IS_TABLE_CELL(cell) || !table || !ATK_IS_TABLE(table)) return false;
    // GTK answers false for the first row's first cell although it gives its place.
    atk_table_cell_get_position(ATK_TABLE_CELL(cell), &row, &column);
    if (row < 0 || column < 0) return false;
    for (gint c = 0; c < atk_table_get_n_columns(ATK_TABLE(table)); ++c) {
        AtkObject* other =
            c == column ? static_cast<AtkObject*>(g_object_ref(cell)) : atk_table_ref_at(ATK_TABLE(table), row, c);
        if (!other) continue;
        const bool done = visit(other, c == column);
        g_object_unref(other);
        if (done) break;
    }
    return true;
}

AtkRelationSet* toggle_relations(AtkObject* cell) {
    AtkRelationSet* relations = ATK_OBJECT_CLASS(row_named_toggle_parent_class)->ref_relation_set(cell);
    if (!relations || !unnamed_toggle(cell)) return relations;
    for_row_cells(cell, [&](AtkObject* other, bool self) {
        if (self || G_TYPE_CHECK_INSTANCE_TYPE(other, row_named_toggle_get_type()) || !has_text(other)) return false;
        if (!atk_relation_set_contains_target(relations, ATK_RELATION_LABELLED_BY, other))
            atk_relation_set_add_relation_by_type(relations, ATK_RELATION_LABELLED_BY, other);
        return true;
    });
    return relations;
}

// Whether the cell is the label of a check box of its row.
bool labels_a_toggle(AtkObject* cell) {
    bool toggle = false, first_text = false, seen_text = false;
    for_row_cells(cell, [&](AtkObject* other, bool self) {
        if (unnamed_toggle(other)) {
            toggle = true;
        } else if (!seen_text && (self || has_text(other))) {
            seen_text = true;
            first_text = self;
        }
        return false;
    });
    return toggle && first_text;
}

AtkStateSet* row_label_states(AtkObject* cell) {
    AtkStateSet* states = ATK_OBJECT_CLASS(row_label_text_parent_class)->ref_state_set(cell);
    if (states && labels_a_toggle(cell)) atk_state_set_remove_state(states, ATK_STATE_SHOWING);
    return states;
}

void row_named_toggle_class_init(RowNamedToggleClass* klass) {
    ATK_OBJECT_CLASS(klass)->ref_relation_set = toggle_relations;
}
void row_named_toggle_init(RowNamedToggle*) {}
void row_label_text_class_init(RowLabelTextClass* klass) { ATK_OBJECT_CLASS(klass)->ref_state_set = row_label_states; }
void row_label_text_init(RowLabelText*) {}

// A text field that takes the keyboard focus selects its text; GTK does it at once, its
// accessibility layer reports the focus again when idle, and a screen reader that sees the
// selection between the two reports takes the field for one it already announced: it read the
// value alone ("9" for the hour). The selection is made once both reports are out, unless
// the focus came with a click.
// Set on a field that keeps its caret as it takes the focus; and on a field that keys reached
// since it last lost the focus (typed into while its dialog was opening, or before the
// selection's turn came on a busy machine), whose text selected would go with the next key.
const char* const KEEPS_CARET = "orvane-keeps-caret";
const char* const TYPED_INTO = "orvane-typed-into";
// Set on the focused field of a window that lost the keyboard (a hotkey's grab, a notice, a
// dialog on top): the focus that comes back with the window is no move into the field, and the
// text the user was typing stays as it was.
const char* const LEFT_WITH_WINDOW = "orvane-left-with-window";

gboolean select_text_of_focused(gpointer data) {
    if (GtkWidget* entry = static_cast<GtkWidget*>(g_weak_ref_get(static_cast<GWeakRef*>(data)))) {
        if (gtk_widget_has_focus(entry) && !g_object_get_data(G_OBJECT(entry), TYPED_INTO))
            gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
        g_object_unref(entry);
    }
    return G_SOURCE_REMOVE;
}

gboolean on_entry_key(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (GTK_IS_ENTRY(object)) g_object_set_data(object, TYPED_INTO, GINT_TO_POINTER(1));
    return TRUE;
}

gboolean on_entry_focus_out(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (!GTK_IS_ENTRY(object)) return TRUE;
    // The window has lost the keyboard by the time its focused control hears of it; a move
    // inside the window happens while it has it.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(object));
    const bool with_window = GTK_IS_WINDOW(top) && !gtk_window_has_toplevel_focus(GTK_WINDOW(top)) &&
                             gtk_window_get_focus(GTK_WINDOW(top)) == GTK_WIDGET(object);
    g_object_set_data(object, LEFT_WITH_WINDOW, GINT_TO_POINTER(with_window ? 1 : 0));
    if (!with_window) g_object_set_data(object, TYPED_INTO, nullptr);
    return TRUE;
}

gboolean on_entry_focus_in(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (!GTK_IS_ENTRY(object)) return TRUE;
    const bool coming_back = g_object_get_data(object, LEFT_WITH_WINDOW) != nullptr;
    g_object_set_data(object, LEFT_WITH_WINDOW, nullptr);
    if (coming_back || g_object_get_data(object, KEEPS_CARET) || g_object_get_data(object, TYPED_INTO)) return TRUE;
    if (GdkEvent* current = gtk_get_current_event()) {
        const GdkEventType type = current->type;
        gdk_event_free(current);
        if (type == GDK_BUTTON_PRESS || type == GDK_2BUTTON_PRESS || type == GDK_3BUTTON_PRESS) return TRUE;
    }
    g_idle_add_full(G_PRIORITY_LOW, select_text_of_focused, new_weak_ref(object), free_weak_ref);
    return TRUE;
}

// The control the user was on, per window: GTK forgets the focus when its control is disabled
// (a download started from its button), and a window that comes back from a message box then
// had no focus at all, so no key reached it. The focus returns to that control once it can
// take it, else, in a dialog, to its first control.
const char* const LAST_FOCUS = "orvane-last-focus";

gboolean return_focus(gpointer data) {
    auto* window = static_cast<GtkWindow*>(g_weak_ref_get(static_cast<GWeakRef*>(data)));
    if (!window) return G_SOURCE_REMOVE;
    if (!gtk_window_get_focus(window) && gtk_window_is_active(window)) {
        auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(window), LAST_FOCUS));
        auto* last = ref ? static_cast<GtkWidget*>(g_weak_ref_get(ref)) : nullptr;
        if (last && gtk_widget_is_sensitive(last) && gtk_widget_get_mapped(last) &&
            gtk_widget_get_toplevel(last) == GTK_WIDGET(window))
            gtk_widget_grab_focus(last);
        else if (gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_DIALOG)
            gtk_widget_child_focus(GTK_WIDGET(window), GTK_DIR_TAB_FORWARD);
        if (last) g_object_unref(last);
    }
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

void return_focus_when_idle(GtkWidget* window) {
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, return_focus, new_weak_ref(window), free_weak_ref);
}

gboolean on_focus_in_remember(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* widget = static_cast<GtkWidget*>(emitter(count, params));
    if (!GTK_IS_WIDGET(widget)) return TRUE;
    if (GTK_IS_WINDOW(widget)) {
        // Texts made while the dialog was open are tied before it is read again.
        tie_loose_texts(GTK_WINDOW(widget));
        if (!gtk_window_get_focus(GTK_WINDOW(widget))) return_focus_when_idle(widget);
        return TRUE;
    }
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (GTK_IS_WINDOW(top)) g_object_set_data_full(G_OBJECT(top), LAST_FOCUS, new_weak_ref(widget), free_weak_ref);
    return TRUE;
}

// The control the user was on is enabled again while its window has no focus.
gboolean on_state_flags(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    if (count < 2) return TRUE;
    auto* widget = static_cast<GtkWidget*>(emitter(count, params));
    if (!GTK_IS_WIDGET(widget) || GTK_IS_WINDOW(widget)) return TRUE;
    const auto before = static_cast<GtkStateFlags>(g_value_get_flags(&params[1]));
    if (!(before & GTK_STATE_FLAG_INSENSITIVE) || !gtk_widget_is_sensitive(widget)) return TRUE;
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    if (!GTK_IS_WINDOW(top) || gtk_window_get_focus(GTK_WINDOW(top))) return TRUE;
    auto* ref = static_cast<GWeakRef*>(g_object_get_data(G_OBJECT(top), LAST_FOCUS));
    auto* last = ref ? static_cast<GtkWidget*>(g_weak_ref_get(ref)) : nullptr;
    if (last == widget) return_focus_when_idle(top);
    if (last) g_object_unref(last);
    return TRUE;
}

class LayoutPanel : public wxPanel {
public:
    // Created here, not in wxPanel's constructor, so that the parent already asks this class
    // whether it takes the focus.
    explicit LayoutPanel(wxWindow* parent) { Create(parent); }
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusRecursively() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }
    void SetCanFocus(bool) override { wxPanel::SetCanFocus(false); }
};

// wxGTK ties the label of a group box, like that of a text, to the next control after it in
// the tab order (a keyboard mnemonic), and a screen reader then reads the group's label as that
// control's label: the history field was labelled "Type & Repetition". A group box labels no
// control.
class GroupBox : public wxStaticBox {
public:
    GroupBox(wxWindow* parent, const wxString& label) : wxStaticBox(parent, wxID_ANY, label) {}

protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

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

void name_entry_field(wxWindow* dialog, const wxString& name) {
    for (wxWindow* child : dialog->GetChildren())
        if (auto* field = dynamic_cast<wxTextCtrl*>(child)) set_accessible_name(field, name);
}

wxString get_accessible_name(wxWindow* control) {
    if (!control) return {};
    GtkWidget* widget = accessible_widget(control);
    if (!widget) return {};
    AtkObject* acc = gtk_widget_get_accessible(widget);
    const char* name = acc ? atk_object_get_name(acc) : nullptr;
    return name ? wxString::FromUTF8(name) : wxString();
}

namespace {

// A key press is emitted first on its window, then on the focused widget and its parents; it
// is one act however often it passes, and the later passes come after the key's own texts.
gboolean on_key_press(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    static const void* last_event = nullptr;
    static guint32 last_time = 0;
    if (count < 2 || !G_VALUE_HOLDS_BOXED(&params[1])) return TRUE;
    const auto* event = static_cast<const GdkEvent*>(g_value_get_boxed(&params[1]));
    if (!event) return TRUE;
    const guint32 time = gdk_event_get_time(event);
    if (event == last_event && time == last_time) return TRUE;
    last_event = event;
    last_time = time;
    nvda::user_acted(time, event->key.hardware_keycode);
    return TRUE;  // stay installed
}

// Keys that reach a dialog after it is shown but before the window manager has made it the
// active window wait for it to be: until then its first control is only the window's focus, and
// a button or check box answers Tab by taking the focus it lacks, so a Tab pressed at once after
// the key that opened the dialog moved nowhere. One queue keeps the keys in the order pressed.
struct HeldKey {
    GWeakRef dialog;
    GdkEvent* event;
};
std::vector<HeldKey*> held_keys;
guint held_keys_bound = 0;
const GdkEvent* key_given_back = nullptr;
constexpr guint HOLD_BOUND_MS = 400;  // when no window manager activates the dialog
const char* const KEYS_GIVEN = "orvane-keys-given";
const char* const WATCHED_FOR_KEYS = "orvane-watched-for-keys";

// Where the toolkit sends a key: the window under a modal hold, unless the key's own widget lies
// in it.
void deliver_key(GdkEvent* event) {
    GtkWidget* widget = gtk_get_event_widget(event);
    if (!widget) return;  // its window is gone
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_IS_WINDOW(top) ? GTK_WINDOW(top)
                                                                                               : nullptr));
    GtkWidget* target = grab && widget != grab && !gtk_widget_is_ancestor(widget, grab) ? grab : widget;
    if (GtkWidget* window = gtk_widget_get_toplevel(target); GTK_IS_WINDOW(window))
        gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
    gtk_propagate_event(target, event);
}

void give_held_keys_back() {
    if (held_keys_bound) g_source_remove(held_keys_bound);
    held_keys_bound = 0;
    while (!held_keys.empty()) {
        HeldKey* key = held_keys.front();
        held_keys.erase(held_keys.begin());
        if (GObject* dialog = static_cast<GObject*>(g_weak_ref_get(&key->dialog))) {
            g_object_set_data(dialog, KEYS_GIVEN, GINT_TO_POINTER(1));
            g_object_unref(dialog);
        }
        g_weak_ref_clear(&key->dialog);
        // Given past the key snoopers, which saw it as it came: a screen reader hears each key once.
        // A key given back may open a dialog of its own, whose loop gives back the keys still held.
        key_given_back = key->event;
        deliver_key(key->event);
        key_given_back = nullptr;
        gdk_event_free(key->event);
        delete key;
    }
}

// The key event being handled. Keys are given back from an idle call, where the toolkit has no
// event of its own; any event it handles meanwhile (in a dialog that key opened) is its current.
GdkEvent* current_key_event() {
    if (GdkEvent* current = gtk_get_current_event()) return current;
    return key_given_back ? gdk_event_copy(key_given_back) : nullptr;
}

gboolean give_keys_back_soon(gpointer) {
    give_held_keys_back();
    return G_SOURCE_REMOVE;
}

void on_dialog_active(GObject* dialog, GParamSpec*, gpointer) {
    if (gtk_window_is_active(GTK_WINDOW(dialog)) && !held_keys.empty())
        g_idle_add_full(G_PRIORITY_HIGH, give_keys_back_soon, nullptr, nullptr);
}

void on_dialog_hidden(GtkWidget* dialog, gpointer) {
    g_object_set_data(G_OBJECT(dialog), KEYS_GIVEN, nullptr);  // shown again, it waits again
    if (!held_keys.empty()) g_idle_add_full(G_PRIORITY_HIGH, give_keys_back_soon, nullptr, nullptr);
}

// The keys pressed and not yet let go, by hardware code, as the program's windows heard them;
// and those of them still held down when the last dialog was shown, which opened it.
std::set<guint16> keys_down;
std::set<guint16> held_through_opening;
guint16 last_pressed = 0;
gint64 last_press_at = 0;
// A second press of a chooser's closing key within this is the double press of one intent.
constexpr gint64 DOUBLE_PRESS_US = 500'000;
struct OpeningKey {
    guint16 code;
    gint64 at;
};
const char* const OPENING_KEY = "orvane-opening-key";

// A dialog shown: the keys held then are asked of the keyboard itself, since a release that
// went to another program's grab never reached the program.
void note_keys_held_at_opening() {
    const std::set<unsigned> now = platform::keys_held_now();
    std::erase_if(keys_down, [&](guint16 code) { return !now.count(code); });
    held_through_opening = keys_down;
}

// True for a repeat of the key that opened the dialog it reaches: held down since before the
// dialog was shown.
bool repeat_of_opening_key(GtkWidget* top, const GdkEventKey* event) {
    const guint16 code = event->hardware_keycode;
    if (event->type == GDK_KEY_RELEASE) {
        keys_down.erase(code);
        held_through_opening.erase(code);
        return false;
    }
    const gint64 now = g_get_monotonic_time();
    last_pressed = code;
    last_press_at = now;
    keys_down.insert(code);
    if (!top || !is_dialog(top)) return false;
    if (held_through_opening.count(code)) return true;
    // A dialog opened from a chooser: the chooser's Return (or Space) pressed again at once would
    // act on the new dialog's first control. A shortcut such as Alt+O pressed again is meant.
    const bool acts_on_focus = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter ||
                               event->keyval == GDK_KEY_ISO_Enter || event->keyval == GDK_KEY_space;
    const auto* opening = static_cast<const OpeningKey*>(g_object_get_data(G_OBJECT(top), OPENING_KEY));
    return acts_on_focus && opening && opening->code == code && now - opening->at < DOUBLE_PRESS_US;
}

gint hold_keys_of_inactive_dialog(GtkWidget* grab_widget, GdkEventKey* event, gpointer) {
    GtkWidget* top = grab_widget ? gtk_widget_get_toplevel(grab_widget) : nullptr;
    GtkWidget* own = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
    if (repeat_of_opening_key(top ? top : own ? gtk_widget_get_toplevel(own) : nullptr, event))
        return TRUE;  // the key that opened the dialog, held on or pressed again at once, is no key for it
    const bool dialog_waits = top && is_dialog(top) && gtk_widget_get_mapped(top) &&
                              !gtk_window_is_active(GTK_WINDOW(top)) && !g_object_get_data(G_OBJECT(top), KEYS_GIVEN);
    if (held_keys.empty() && !dialog_waits) return FALSE;
    auto* key = new HeldKey{{}, gdk_event_copy(reinterpret_cast<GdkEvent*>(event))};
    g_weak_ref_init(&key->dialog, dialog_waits ? top : nullptr);
    held_keys.push_back(key);
    if (!dialog_waits) {
        // Behind keys still held (a key given back opened another dialog): it goes after them.
        g_idle_add_full(G_PRIORITY_HIGH, give_keys_back_soon, nullptr, nullptr);
        return TRUE;
    }
    if (!held_keys_bound)
        held_keys_bound = g_timeout_add(HOLD_BOUND_MS, [](gpointer) -> gboolean {
            held_keys_bound = 0;
            give_held_keys_back();
            return G_SOURCE_REMOVE;
        }, nullptr);
    if (!g_object_get_data(G_OBJECT(top), WATCHED_FOR_KEYS)) {
        g_object_set_data(G_OBJECT(top), WATCHED_FOR_KEYS, GINT_TO_POINTER(1));
        g_signal_connect(top, "notify::is-active", G_CALLBACK(on_dialog_active), nullptr);
        g_signal_connect(top, "unmap", G_CALLBACK(on_dialog_hidden), nullptr);
    }
    return TRUE;
}

}  // namespace

void hold_keys_until_dialogs_are_active() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_key_snooper_install(hold_keys_of_inactive_dialog, nullptr);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

void notice_key_presses() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A system-wide key (a global hotkey, a routine's) cuts once, before its own words; when the
    // same press then reaches a window of the program, it is the same act.
    platform::set_key_act_observer([](const platform::KeyAct& act) { nvda::user_acted(act.time, act.key_code); });
    g_type_class_ref(GTK_TYPE_WIDGET);
    g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, on_key_press, nullptr, nullptr);
}

void announce_dialogs_as_dialogs() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_type_class_ref(GTK_TYPE_WIDGET);  // a signal is looked up on a class that exists; kept for good
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_realize, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("map", GTK_TYPE_WIDGET), 0, on_map, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("unmap", GTK_TYPE_WIDGET), 0, on_unmap, nullptr, nullptr);
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(g_type_class_ref(GTK_TYPE_COMBO_BOX)),
                                         focus_reporting_combo_get_type());
    gtk_cell_renderer_class_set_accessible_type(GTK_CELL_RENDERER_CLASS(g_type_class_ref(GTK_TYPE_CELL_RENDERER_TOGGLE)),
                                                row_named_toggle_get_type());
    gtk_cell_renderer_class_set_accessible_type(GTK_CELL_RENDERER_CLASS(g_type_class_ref(GTK_TYPE_CELL_RENDERER_TEXT)),
                                                row_label_text_get_type());
    for (const char* signal : {"focus-in-event", "focus-out-event"})
        g_signal_add_emission_hook(g_signal_lookup(signal, GTK_TYPE_WIDGET), 0, on_focus_change, nullptr, nullptr);
    g_signal_add_emission_hook(g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET), 0, on_focus_in_remember, nullptr,
                               nullptr);
    g_signal_add_emission_hook(g_signal_lookup("state-flags-changed", GTK_TYPE_WIDGET), 0, on_state_flags, nullptr,
                               nullptr);
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_set(settings, "gtk-entry-select-on-focus", FALSE, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("focus-in-event", GTK_TYPE_WIDGET), 0, on_entry_focus_in, nullptr,
                                   nullptr);
        g_signal_add_emission_hook(g_signal_lookup("focus-out-event", GTK_TYPE_WIDGET), 0, on_entry_focus_out,
                                   nullptr, nullptr);
        g_signal_add_emission_hook(g_signal_lookup("key-press-event", GTK_TYPE_WIDGET), 0, on_entry_key, nullptr,
                                   nullptr);
    }
}

namespace {

// A button taken by its mnemonic (Alt and its underlined letter) shows itself pressed and acts
// only when the letter is let go, or after the toolkit's 250 ms when that release does not
// reach it (as with a key sent from another program). Clicked at once, it acts as it is
// pressed. A letter that several controls share only moves the focus, as before.
gboolean click_on_mnemonic(GtkWidget* button, gboolean group_cycling, gpointer) {
    if (group_cycling || !gtk_widget_is_sensitive(button)) return FALSE;
    gtk_button_clicked(GTK_BUTTON(button));
    return TRUE;
}

gboolean on_button_realize(GSignalInvocationHint*, guint count, const GValue* params, gpointer) {
    auto* object = static_cast<GObject*>(emitter(count, params));
    if (!GTK_IS_BUTTON(object) || g_object_get_data(object, "orvane-clicks-on-mnemonic")) return TRUE;
    g_object_set_data(object, "orvane-clicks-on-mnemonic", GINT_TO_POINTER(1));
    g_signal_connect(object, "mnemonic-activate", G_CALLBACK(click_on_mnemonic), nullptr);
    return TRUE;  // stay installed
}

}  // namespace

void buttons_click_on_their_mnemonic() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_type_class_ref(GTK_TYPE_BUTTON);  // kept for good, as the lookups below need it
    g_signal_add_emission_hook(g_signal_lookup("realize", GTK_TYPE_WIDGET), 0, on_button_realize, nullptr, nullptr);
}

void stand_for_window(wxWindow* panel) {
    GtkWidget* widget = panel ? panel->GetHandle() : nullptr;
    if (AtkObject* acc = widget ? gtk_widget_get_accessible(widget) : nullptr) {
        atk_object_set_role(acc, ATK_ROLE_FILLER);
        atk_object_set_name(acc, "");
    }
}

void describe_by_its_texts(wxWindow* panel) {
    GtkWidget* widget = panel ? panel->GetHandle() : nullptr;
    AtkObject* described = widget ? gtk_widget_get_accessible(widget) : nullptr;
    if (described) add_texts_to_description(widget, described);
}

wxStaticBox* new_group_box(wxWindow* parent, const wxString& label) { return new GroupBox(parent, label); }

void label_by_group_box(wxStaticBox* box, wxWindow* control) {
    if (!box || !control) return;
    set_accessible_name(control, box->GetLabelText());
    GtkWidget* frame = box->GetHandle();
    GtkWidget* target = accessible_widget(control);
    if (!frame || !GTK_IS_FRAME(frame) || !target) return;
    // Tied to its control, the label is not read again as a text of the dialog.
    if (GtkWidget* label = gtk_frame_get_label_widget(GTK_FRAME(frame)); label && GTK_IS_LABEL(label))
        gtk_label_set_mnemonic_widget(GTK_LABEL(label), target);
    if (AtkObject* acc = gtk_widget_get_accessible(frame)) atk_object_set_name(acc, "");
}

wxPanel* new_layout_panel(wxWindow* parent) { return new LayoutPanel(parent); }

namespace {

bool keeps_page_keys(wxWindow* focus) {
    // On the tabs themselves and from other controls the toolkit turns the pages by this key.
    for (wxWindow* w = focus; w && !w->IsTopLevel(); w = w->GetParent()) {
        if (dynamic_cast<wxDataViewCtrl*>(w) || dynamic_cast<wxListBox*>(w)) return true;
        if (auto* text = dynamic_cast<wxTextCtrl*>(w); text && text->IsMultiLine()) return true;
    }
    return false;
}

// A choice's list: the entry chosen as it opened. The toolkit's list is a menu that says which
// entry the user picked, after it closed; an Escape picks none.
struct ChoiceWatch {
    wxChoice* choice;
    int at_open = -1;
    GObject* list = nullptr;
};

void on_choice_entry_picked(GObject*, const char* path, gpointer data) {
    auto* watch = static_cast<ChoiceWatch*>(data);
    if (!path || !*path) return;
    char* end = nullptr;
    const long picked = std::strtol(path, &end, 10);
    if (*end != '\0' || picked < 0 || picked != watch->at_open) return;  // a changed entry is told by the toolkit
    wxChoice* choice = watch->choice;
    // After the menu's own work is done, so that nothing runs while it is being taken down.
    choice->CallAfter([choice, picked] {
        if (choice->GetSelection() != picked) return;
        wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
        event.SetEventObject(choice);
        event.SetInt(static_cast<int>(picked));
        event.SetString(choice->GetString(static_cast<unsigned>(picked)));
        choice->ProcessWindowEvent(event);
    });
}

void on_choice_list_shown(GObject* combo, GParamSpec*, gpointer data) {
    auto* watch = static_cast<ChoiceWatch*>(data);
    gboolean shown = FALSE;
    g_object_get(combo, "popup-shown", &shown, nullptr);
    if (!shown) return;
    watch->at_open = gtk_combo_box_get_active(GTK_COMBO_BOX(combo));
    if (watch->list) return;
    AtkObject* acc = gtk_combo_box_get_popup_accessible(GTK_COMBO_BOX(combo));
    GtkWidget* list = acc && GTK_IS_ACCESSIBLE(acc) ? gtk_accessible_get_widget(GTK_ACCESSIBLE(acc)) : nullptr;
    // A theme that shows the list as a tree view has no such signal; only the menu is watched.
    if (!list || !g_signal_lookup("menu-activate", G_OBJECT_TYPE(list))) return;
    watch->list = G_OBJECT(list);
    g_signal_connect(list, "menu-activate", G_CALLBACK(on_choice_entry_picked), watch);
}

}  // namespace

void tell_choice_made_again(wxChoice* choice) {
    GtkWidget* combo = choice ? choice->GetHandle() : nullptr;
    if (!combo || !GTK_IS_COMBO_BOX(combo)) return;
    auto* watch = new ChoiceWatch{choice};
    g_object_set_data_full(G_OBJECT(combo), "orvane-choice-watch", watch, [](gpointer data) {
        auto* gone = static_cast<ChoiceWatch*>(data);
        if (gone->list) g_signal_handlers_disconnect_by_data(gone->list, gone);
        delete gone;
    });
    g_signal_connect(combo, "notify::popup-shown", G_CALLBACK(on_choice_list_shown), watch);
}

void keep_caret_on_focus(wxWindow* field) {
    GtkWidget* widget = field ? field->GetHandle() : nullptr;
    if (widget && GTK_IS_ENTRY(widget)) g_object_set_data(G_OBJECT(widget), KEEPS_CARET, GINT_TO_POINTER(1));
}

void turn_pages_from_anywhere(wxWindow* window, wxBookCtrlBase* book) {
    if (!window || !book) return;
    window->Bind(wxEVT_CHAR_HOOK, [book](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        const int mods = event.GetModifiers();
        const bool by_tab = code == WXK_TAB && (mods == wxMOD_CONTROL || mods == (wxMOD_CONTROL | wxMOD_SHIFT));
        // The toolkit turns the pages by Ctrl+Page Down itself, except from a list or a
        // multi-line field, which keep the key.
        const bool by_page = (code == WXK_PAGEDOWN || code == WXK_PAGEUP) && mods == wxMOD_CONTROL &&
                             keeps_page_keys(wxWindow::FindFocus());
        if ((!by_page && !by_tab) || book->GetPageCount() < 2) {
            event.Skip();
            return;
        }
        book->AdvanceSelection(by_page ? code == WXK_PAGEDOWN : mods == wxMOD_CONTROL);
        book->SetFocus();
    });
}

void on_return_from_dialogs(wxWindow* window, std::function<void()> then) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget) return;
    g_object_set_data_full(G_OBJECT(widget), ON_RETURN, new std::function<void()>(std::move(then)),
                           [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool dialog_showing() { return other_dialog_showing(nullptr); }

std::optional<OpenDialog> bring_open_dialog_forward() {
    GList* windows = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* at = windows; at; at = at->next) {
        auto* window = static_cast<GtkWidget*>(at->data);
        if (!is_dialog(window) || !gtk_widget_get_visible(window)) continue;
        GtkWidget* grab = gtk_window_group_get_current_grab(gtk_window_get_group(GTK_WINDOW(window)));
        if (grab && gtk_widget_get_toplevel(grab) == window) {
            found = GTK_WINDOW(window);
            break;
        }
        if (!found) found = GTK_WINDOW(window);
    }
    g_list_free(windows);
    if (!found) return std::nullopt;
    gtk_window_present(found);
    OpenDialog open;
    open.title = wxString::FromUTF8(gtk_window_get_title(found) ? gtk_window_get_title(found) : "");
    if (GtkWidget* focus = gtk_window_get_focus(found)) {
        AtkObject* acc = gtk_widget_get_accessible(focus);
        const char* name = acc ? atk_object_get_name(acc) : nullptr;
        const char* role = acc ? atk_role_get_localized_name(atk_object_get_role(acc)) : nullptr;
        if (name && *name) open.focused = wxString::FromUTF8(name);
        if (role && *role) open.focused += (open.focused.empty() ? "" : " ") + wxString::FromUTF8(role);
    }
    return open;
}

void drop_keys_meant_for_other_windows(wxWindow* dialog) {
    if (!dialog) return;
    // Only the key that closed the window before (its Return) is dropped, pressed on in that
    // window or at once after (a double press): any other key typed on at once is the user's
    // first key of this dialog.
    const guint16 opening = last_pressed;
    if (GtkWidget* own = dialog->GetHandle())
        g_object_set_data_full(G_OBJECT(own), OPENING_KEY, new OpeningKey{opening, last_press_at},
                               [](gpointer key) { delete static_cast<OpeningKey*>(key); });
    dialog->Bind(wxEVT_CHAR_HOOK, [dialog, opening](wxKeyEvent& event) {
        GtkWidget* own = dialog->GetHandle();
        GdkEvent* current = current_key_event();
        GdkWindow* addressed = nullptr;
        if (current && (current->type == GDK_KEY_PRESS || current->type == GDK_KEY_RELEASE) &&
            current->key.hardware_keycode == opening)
            addressed = current->key.window;
        const bool elsewhere = own && addressed && gtk_widget_get_window(own) &&
                               gdk_window_get_toplevel(addressed) != gtk_widget_get_window(own);
        if (current) gdk_event_free(current);
        if (elsewhere) {
            log::get("ui")->info("A key pressed in another window before '{}' had the keyboard is dropped.",
                                 dialog->GetLabel().utf8_string());
            return;  // not skipped: nothing acts on it
        }
        event.Skip();
    });
}

void renew_keyboard_order(wxWindow* control) {
    if (wxWindow* parent = control->GetParent()) parent->m_dirtyTabOrder = true;
    std::function<void(wxWindow*)> mark = [&](wxWindow* w) {
        w->m_dirtyTabOrder = true;
        for (wxWindow* child : w->GetChildren()) mark(child);
    };
    mark(control);
}

}  // namespace orvane::ui


