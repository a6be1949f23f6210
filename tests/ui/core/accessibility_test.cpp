// What a screen reader is told about windows, groups and panels, read back over ATK.
#include <gtest/gtest.h>

#include <functional>
#include <gtk/gtk.h>
#include <gtk/gtk-a11y.h>
#include <string>
#include <vector>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choicdlg.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/core/accessibility.h"
#include "wx_env.h"

using namespace orvane;

namespace {

// Builds real windows, through wx or straight from GTK, and checks the ATK objects behind them:
// their role, name, relations and states. The fixture sets up the dialog announcements before each
// test; a test then makes its widgets, usually shows them and pumps the event loop so that idle
// work is done, and reads the result back through the small helpers here. The later tests also
// count returns from dialogs and feed hand-made focus and key events to GTK. Windows are destroyed
// within the test that made them, so that none is left showing for the next one.
AtkObject* accessible(wxWindow* w) { return gtk_widget_get_accessible(w->GetHandle()); }

// ATK gives null for an object without a name. That becomes "", so a missing name and an empty one
// count as the same in the checks.
std::string name_of(AtkObject* acc) {
    const char* name = atk_object_get_name(acc);
    return name ? name : "";
}

// The labels a screen reader would read as the label of `widget`.
std::vector<std::string> labels_of(GtkWidget* widget) {
    std::vector<std::string> out;
    // The list belongs to the caller but the labels in it do not, so only the list is freed, after
    // the texts have been copied out.
    GList* labels = gtk_widget_list_mnemonic_labels(widget);
    for (GList* l = labels; l; l = l->next) out.push_back(gtk_label_get_text(GTK_LABEL(l->data)));
    g_list_free(labels);
    return out;
}

bool has_relation(AtkObject* acc, AtkRelationType type) {
    // This hands over a reference, which is released below. The answer is worked out first because
    // the set may be gone after that.
    AtkRelationSet* set = atk_object_ref_relation_set(acc);
    const bool found = set && atk_relation_set_contains(set, type);
    if (set) g_object_unref(set);
    return found;
}

// Setup runs once per test, so a run of the whole suite calls announce_dialogs_as_dialogs()
// several times in one process. The GUI check stands before it because everything after it works
// on live widgets.
class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ORVANE_REQUIRE_GUI();
        ui::announce_dialogs_as_dialogs();
    }
};

}  // namespace

TEST_F(AccessibilityTest, EveryDialogIsAnnouncedAsADialogWithItsTitle) {
    struct Case {
        const char* what;
        // Holds a way to make the window and not the window itself, so each one is created on its
        // turn and destroyed before the next is shown.
        std::function<wxTopLevelWindow*()> make;
        AtkRole role;
        const char* name;
    };
    const std::vector<Case> cases = {
        {"a dialog of ours", [] { return new wxDialog(nullptr, wxID_ANY, "Go to Date"); }, ATK_ROLE_DIALOG,
         "Go to Date"},
        {"the toolkit's choice dialog",
         [] {
             wxArrayString rows;
             rows.Add("Japan");
             return new wxSingleChoiceDialog(nullptr, "Choose country:", "Country Selection", rows);
         },
         ATK_ROLE_DIALOG, "Country Selection"},
        {"the main window", [] { return new wxFrame(nullptr, wxID_ANY, "Orvane - v1.7.0"); }, ATK_ROLE_FRAME,
         "Orvane - v1.7.0"},
    };
    for (const auto& c : cases) {
        wxTopLevelWindow* window = c.make();
        window->Show();
        orvane::testing::pump_events();
        EXPECT_EQ(atk_object_get_role(accessible(window)), c.role) << c.what;
        EXPECT_EQ(name_of(accessible(window)), c.name) << c.what;
        // wx only queues a top-level window for deletion here; the pump that follows lets the
        // deletion happen.
        window->Destroy();
        orvane::testing::pump_events();
    }

    // A message box is the toolkit's own dialog, named after its icon ("Information") until
    // it is realized.
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s",
                                            "Orvane is provided as it is.");
    // Set before the box is realized, so that the title is already there when the name is settled.
    // The box is never shown in this test: realizing it is enough.
    gtk_window_set_title(GTK_WINDOW(box), "Legal & Credits");
    gtk_widget_realize(box);
    AtkObject* acc = gtk_widget_get_accessible(box);
    EXPECT_EQ(atk_object_get_role(acc), ATK_ROLE_DIALOG);
    EXPECT_EQ(name_of(acc), "Legal & Credits");
    gtk_widget_destroy(box);
}

// Two layout panels holding only texts sit in an outer panel, next to a pair of ordinary nested
// panels for comparison. With layout panels the outer one can take the focus; with ordinary ones
// the inner one takes it and the outer cannot.
TEST_F(AccessibilityTest, LayoutPanelsLeaveTheFocusToThePanelAroundThem) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Orvane - v1.7.0");
    auto* outer = new wxPanel(frame);
    wxPanel* first = ui::new_layout_panel(outer);
    new wxStaticText(first, wxID_ANY, "Current Date:");
    wxPanel* second = ui::new_layout_panel(outer);
    new wxStaticText(second, wxID_ANY, "< All >");
    // A plain panel of texts would take the focus itself; the one around it could not.
    auto* plain = new wxPanel(frame);
    auto* inner = new wxPanel(plain);
    new wxStaticText(inner, wxID_ANY, "Main Menu");
    frame->Show();
    orvane::testing::pump_events();

    EXPECT_TRUE(gtk_widget_get_can_focus(outer->GetHandle()));
    for (wxPanel* p : {first, second}) {
        EXPECT_FALSE(gtk_widget_get_can_focus(p->GetHandle()));
        EXPECT_FALSE(p->AcceptsFocusFromKeyboard());
    }
    // The panels must stay out of the focus order after their visibility is changed, not just
    // after the first layout.
    second->Hide();
    first->Show();
    EXPECT_FALSE(gtk_widget_get_can_focus(first->GetHandle()));
    // The same nesting without new_layout_panel() gives the opposite result, which shows that the
    // checks above depend on that call and not on how wx treats such panels anyway.
    EXPECT_FALSE(gtk_widget_get_can_focus(plain->GetHandle()));
    EXPECT_TRUE(gtk_widget_get_can_focus(inner->GetHandle()));
    orvane::testing::close_without_asking(frame);
}

// Three group boxes share one panel, and each is followed by a text field outside it. A label that
// strays to the next control would turn up in labels_of() for that field.
TEST_F(AccessibilityTest, GroupLabelsAreSaidOnceAndNeverForTheNextControl) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Filter Events");
    auto* panel = new wxPanel(dialog);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // A group of several controls keeps its label; the field after it is not labelled by it.
    auto* group = new wxStaticBoxSizer(ui::new_group_box(panel, "Type and Repetition"), wxVERTICAL);
    group->Add(new wxTextCtrl(group->GetStaticBox(), wxID_ANY));
    sizer->Add(group);
    auto* after_group = new wxTextCtrl(panel, wxID_ANY);
    sizer->Add(after_group);
    // A group of one control names that control, and only it.
    auto* single = new wxStaticBoxSizer(ui::new_group_box(panel, "Filter by Event Type"), wxVERTICAL);
    auto* field = new wxTextCtrl(single->GetStaticBox(), wxID_ANY);
    // Both the box and the field have to exist by now, as the call ties one to the other.
    ui::label_by_group_box(single->GetStaticBox(), field);
    single->Add(field);
    sizer->Add(single);
    auto* after_single = new wxTextCtrl(panel, wxID_ANY);
    sizer->Add(after_single);
    // The toolkit's own box ties its label to whatever control comes next.
    auto* plain = new wxStaticBoxSizer(wxVERTICAL, panel, "Event Date");
    sizer->Add(plain);
    auto* after_plain = new wxTextCtrl(panel, wxID_ANY);
    sizer->Add(after_plain);
    panel->SetSizer(sizer);
    dialog->Show();
    orvane::testing::pump_events();  // the toolkit ties labels when it is idle

    EXPECT_EQ(name_of(accessible(group->GetStaticBox())), "Type and Repetition");
    EXPECT_TRUE(labels_of(after_group->GetHandle()).empty());
    EXPECT_EQ(ui::get_accessible_name(field), "Filter by Event Type");
    EXPECT_EQ(labels_of(field->GetHandle()), std::vector<std::string>{"Filter by Event Type"});
    // The text has moved from the box to the field: the field answers "Filter by Event Type" and
    // the box answers "", so it is not said twice.
    EXPECT_EQ(name_of(accessible(single->GetStaticBox())), "");
    EXPECT_TRUE(labels_of(after_single->GetHandle()).empty());
    // This is the toolkit's behaviour that the other two boxes must not show. If it stopped
    // holding, the two empty() checks would pass without proving anything.
    EXPECT_EQ(labels_of(after_plain->GetHandle()), std::vector<std::string>{"Event Date"});
    dialog->Destroy();
    orvane::testing::pump_events();
}

TEST_F(AccessibilityTest, ThePanelsTextsDescribeItWithoutBecomingItsDescription) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Orvane - v1.7.0");
    auto* panel = new wxPanel(frame);
    // The texts are put one level down, so describe_by_its_texts() has to find them inside a
    // nested layout panel and not just among the panel's direct children.
    wxPanel* part = ui::new_layout_panel(panel);
    auto* date = new wxStaticText(part, wxID_ANY, "Thursday, 17 December 2026");
    auto* hints = new wxStaticText(part, wxID_ANY, "L:Lang|C:Country|S:Settings");
    // The frame is neither shown nor pumped before the checks, so the relations have to be in
    // place as soon as this call returns.
    ui::describe_by_its_texts(panel);
    for (wxWindow* text : {static_cast<wxWindow*>(date), static_cast<wxWindow*>(hints)})
        EXPECT_TRUE(has_relation(accessible(text), ATK_RELATION_DESCRIPTION_FOR));
    // The tie goes one way only: each text says what it describes, while the panel does not point
    // back.
    EXPECT_FALSE(has_relation(accessible(panel), ATK_RELATION_DESCRIBED_BY));
    orvane::testing::close_without_asking(frame);
}

// Each box is labelled by its row's text, which is not read again as a cell of the row.
TEST_F(AccessibilityTest, ACheckListsBoxesAreLabelledByTheirRows) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Edit Day of Week Condition");
    wxArrayString days;
    days.Add("Monday");
    days.Add("Tuesday");
    auto* list = new wxCheckListBox(dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, days);
    dialog->Show();
    orvane::testing::pump_events();
    GtkWidget* view = list->GetHandle();
    // The handle may be the scrolled window around the list. The table interface is on the view
    // inside it, so the walk has to start there.
    if (GTK_IS_SCROLLED_WINDOW(view)) view = gtk_bin_get_child(GTK_BIN(view));
    AtkObject* table = gtk_widget_get_accessible(view);
    // Stops the test here, because the casts to ATK_TABLE below rely on it.
    ASSERT_TRUE(ATK_IS_TABLE(table));
    std::vector<std::string> boxes, showing_texts;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < atk_table_get_n_columns(ATK_TABLE(table)); ++column) {
            // Each cell comes with a reference of its own, released at the end of the loop body; a
            // place without a cell gives null and is skipped.
            AtkObject* cell = atk_table_ref_at(ATK_TABLE(table), row, column);
            if (!cell) continue;
            if (GTK_IS_BOOLEAN_CELL_ACCESSIBLE(cell)) {
                AtkRelationSet* relations = atk_object_ref_relation_set(cell);
                AtkRelation* label = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY);
                GPtrArray* targets = label ? atk_relation_get_target(label) : nullptr;
                // A box without a label adds "" and not nothing, so the failure shows which row it
                // was: with Tuesday unlabelled the list would read "Monday", "". The name is
                // copied before the relation set that holds the targets is released.
                boxes.push_back(targets && targets->len ? name_of(ATK_OBJECT(g_ptr_array_index(targets, 0))) : "");
                g_object_unref(relations);
            } else {
                AtkStateSet* states = atk_object_ref_state_set(cell);
                // Only cells marked as showing are collected. The row's text may still exist as a
                // cell, as long as it does not claim to be on screen.
                if (atk_state_set_contains_state(states, ATK_STATE_SHOWING)) showing_texts.push_back(name_of(cell));
                g_object_unref(states);
            }
            g_object_unref(cell);
        }
    // Also proves that the walk found one box in each of the two rows. Without that, the empty
    // list expected next could simply mean that no cell was seen.
    EXPECT_EQ(boxes, (std::vector<std::string>{"Monday", "Tuesday"}));
    EXPECT_EQ(showing_texts, std::vector<std::string>{});
    dialog->Destroy();
    orvane::testing::pump_events();
}

// A message box opens on the button that answers it, not on its text.
TEST_F(AccessibilityTest, AMessageBoxOpensOnItsDefaultButton) {
    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                            "Re-open this completed project?");
    gtk_window_set_title(GTK_WINDOW(box), "Confirm");
    // Comes before the box is shown, since the focus is chosen as it opens.
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_YES);
    gtk_widget_show(box);
    orvane::testing::pump_events();
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(box));
    // Needed before the comparison: a null focus and a null button would otherwise count as equal.
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, gtk_dialog_get_widget_for_response(GTK_DIALOG(box), GTK_RESPONSE_YES));
    EXPECT_EQ(name_of(gtk_widget_get_accessible(box)), "Confirm");
    gtk_widget_destroy(box);
    orvane::testing::pump_events();
}

// No text of a dialog is left loose, to be read out as the dialog's description when it opens:
// a text is its control's label or hint, or is tied to the dialog; a message box keeps its text.
TEST_F(AccessibilityTest, ADialogsTextsAreItsControlsLabelsOrHintsNeverLoose) {
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Settings");
    auto* heading = new wxStaticText(dialog, wxID_ANY, "Choose how the program greets you");
    auto* check = new wxCheckBox(dialog, wxID_ANY, "Enable proactive notifications");
    auto* hint = new wxStaticText(dialog, wxID_ANY, "Receive reminders to log the end date.");
    auto* caption = new wxStaticText(dialog, wxID_ANY, "City for Weather Forecast:");
    auto* city = new wxTextCtrl(dialog, wxID_ANY);
    auto* same_words = new wxStaticText(dialog, wxID_ANY, "Title *");
    auto* spacer = new wxStaticText(dialog, wxID_ANY, "");
    auto* title = new wxTextCtrl(dialog, wxID_ANY);
    // These are the same words as the text in same_words, and that match is what the LABEL_FOR
    // check on it is about. The name is set before the dialog is shown.
    ui::set_accessible_name(title, "Title *");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The sizer order is the same as the order of creation, so this test does not tell which of
    // the two decides the ties. The vector's type is spelled out because the elements are pointers
    // to different classes.
    for (wxWindow* w : std::vector<wxWindow*>{heading, check, hint, caption, city, same_words, spacer, title})
        sizer->Add(w);
    dialog->SetSizer(sizer);
    dialog->Show();
    orvane::testing::pump_events();

    // Collects every target of one relation, or nothing if the text has no such relation. The
    // pointers are borrowed from the widgets, so they may be compared only while the dialog
    // exists.
    auto targets = [](wxWindow* text, AtkRelationType type) {
        std::vector<AtkObject*> out;
        AtkRelationSet* set = atk_object_ref_relation_set(accessible(text));
        if (AtkRelation* relation = atk_relation_set_get_relation_by_type(set, type)) {
            GPtrArray* found = atk_relation_get_target(relation);
            for (guint i = 0; i < found->len; ++i) out.push_back(ATK_OBJECT(g_ptr_array_index(found, i)));
        }
        g_object_unref(set);
        return out;
    };
    using Targets = std::vector<AtkObject*>;
    // Whole lists are compared, so a text tied to a second object as well would fail too. The
    // heading goes to the dialog, the hint to the checkbox before it, and the caption to the field
    // after it.
    EXPECT_EQ(targets(heading, ATK_RELATION_DESCRIPTION_FOR), Targets{accessible(dialog)});
    EXPECT_EQ(targets(hint, ATK_RELATION_DESCRIPTION_FOR), Targets{accessible(check)});
    // Between a control and its hint the tie goes both ways, unlike the one between the heading
    // and the dialog.
    EXPECT_EQ(targets(check, ATK_RELATION_DESCRIBED_BY), Targets{accessible(hint)});
    EXPECT_EQ(targets(caption, ATK_RELATION_LABEL_FOR), Targets{accessible(city)});
    EXPECT_EQ(targets(same_words, ATK_RELATION_LABEL_FOR), Targets{accessible(title)});
    // Even an empty text must be tied to something; which object it is tied to is left open.
    EXPECT_FALSE(targets(spacer, ATK_RELATION_DESCRIPTION_FOR).empty());
    // The dialog says its title and nothing else of its own.
    EXPECT_FALSE(has_relation(accessible(dialog), ATK_RELATION_DESCRIBED_BY));
    // A null description is turned into "" before the comparison.
    EXPECT_EQ(std::string(atk_object_get_description(accessible(dialog)) ?: ""), "");
    dialog->Destroy();
    orvane::testing::pump_events();

    GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                            "Are you sure you want to exit?");
    gtk_widget_show(box);
    orvane::testing::pump_events();
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    GList* texts = gtk_container_get_children(GTK_CONTAINER(area));
    ASSERT_NE(texts, nullptr);
    // The first child of the message area is the label with the message itself.
    EXPECT_FALSE(has_relation(gtk_widget_get_accessible(GTK_WIDGET(texts->data)), ATK_RELATION_DESCRIPTION_FOR));
    g_list_free(texts);
    gtk_widget_destroy(box);
    orvane::testing::pump_events();
}

// A window hears that the user is back when the last of the dialogs over it is hidden, not when
// a dialog opened from another one closes.
TEST_F(AccessibilityTest, AWindowHearsOfTheReturnFromItsLastDialog) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Orvane - v1.7.0");
    frame->Show();
    int returns = 0;
    // The callback holds a reference to the local counter, so the frame has to be gone before the
    // test returns.
    ui::on_return_from_dialogs(frame, [&] { ++returns; });
    auto* settings = new wxDialog(frame, wxID_ANY, "Settings");
    settings->Show();
    // The parent is the other dialog and not the frame, which makes a chain of two. Hiding the
    // password dialog leaves Settings over the frame, so the count stays 0; hiding Settings brings
    // it to 1.
    auto* password = new wxDialog(settings, wxID_ANY, "Set Diary Password");
    password->Show();
    orvane::testing::pump_events();
    EXPECT_TRUE(ui::dialog_showing());
    password->Hide();
    orvane::testing::pump_events();
    EXPECT_EQ(returns, 0);
    settings->Hide();
    orvane::testing::pump_events();
    EXPECT_EQ(returns, 1);
    // Both dialogs still exist at this point, so a hidden dialog must not count as showing.
    EXPECT_FALSE(ui::dialog_showing());
    password->Destroy();
    settings->Destroy();
    frame->Destroy();
    orvane::testing::pump_events();
}

namespace {

// Hands GTK a focus change directly, which is what makes gtk_window_is_active() turn true or false
// without a window manager. The window must already be realized, as the event needs its GDK
// window.
void send_focus(wxWindow* window, bool in) {
    GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
    // Freeing the event drops a reference to its window, so one is taken for it here. Without it
    // the widget would lose a reference it still counts on.
    event->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->GetHandle())));
    event->focus_change.in = in;
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// A letter pressed and let go, as the window manager's display sends it to `window`.
void send_letter(wxWindow* window, guint keyval) {
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Looks up which physical key gives this letter. The first match is used, or 0 if the keymap
    // has none; the array has to be freed by the caller.
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window->GetHandle())));
        // No Shift state is set: the keyval alone tells "A" from "a".
        event->key.keyval = keyval;
        event->key.hardware_keycode = count > 0 ? keys[0].keycode : 0;
        event->key.time = GDK_CURRENT_TIME;
        // An event made by hand names no keyboard, so the default seat's is filled in.
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

}  // namespace

// Keys that reach a dialog the window manager has not yet made active wait for it, in the order
// pressed; where nothing activates it they reach it after a short while all the same.
TEST_F(AccessibilityTest, KeysWaitForTheirDialogToBeActiveAndNeverLonger) {
    // Only this test sends keys, so only this test turns the holding on.
    ui::hold_keys_until_dialogs_are_active();
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "Add Personal Event");
    auto* field = new wxTextCtrl(dialog, wxID_ANY);
    GtkWindow* window = GTK_WINDOW(dialog->GetHandle());
    // Shown, and left as no window manager had made it active yet.
    const auto show_inactive = [&] {
        dialog->Show();
        // Waits for a window manager that may activate the dialog, so that its activation does not
        // arrive later and undo the focus-out sent below. Running into the 500 ms limit is fine,
        // so the result is not checked.
        orvane::testing::pump_until([&] { return gtk_window_is_active(window); }, std::chrono::milliseconds(500));
        orvane::testing::pump_events();
        send_focus(dialog, false);
        ASSERT_FALSE(gtk_window_is_active(window));
    };
    show_inactive();
    // The letters are sent to the dialog, and GTK passes them on to whichever widget has the focus
    // inside it.
    field->SetFocus();

    send_letter(dialog, GDK_KEY_A);
    send_letter(dialog, GDK_KEY_n);
    // Nothing has arrived yet. Once the focus comes in, the two held letters must give "An"; "nA"
    // would mean that the order was lost.
    EXPECT_EQ(field->GetValue(), "");
    send_focus(dialog, true);
    EXPECT_TRUE(orvane::testing::pump_until([&] { return field->GetValue() == "An"; }, std::chrono::seconds(2)))
        << field->GetValue();
    send_letter(dialog, GDK_KEY_n);  // once active, at once
    // Read without pumping in between, so a letter that was still being held would be missing
    // here.
    EXPECT_EQ(field->GetValue(), "Ann");

    // Shown again, and nothing makes it active.
    dialog->Hide();
    // Showing the dialog again starts a new wait, although it was active the time before: the "a"
    // is held until the time limit lets it through.
    show_inactive();
    send_letter(dialog, GDK_KEY_a);
    EXPECT_EQ(field->GetValue(), "Ann");
    EXPECT_TRUE(orvane::testing::pump_until([&] { return field->GetValue() == "Anna"; }, std::chrono::seconds(2)))
        << field->GetValue();
    // Shows that the letter got through because the wait ran out and not because the dialog became
    // active.
    EXPECT_FALSE(gtk_window_is_active(window));
    send_letter(dialog, GDK_KEY_exclam);  // and then at once
    // After the wait has run out once, later keys are no longer held, even though the dialog is
    // still inactive.
    EXPECT_EQ(field->GetValue(), "Anna!");
    dialog->Destroy();
    orvane::testing::pump_events();
}
