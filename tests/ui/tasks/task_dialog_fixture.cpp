#include "task_dialog_fixture.h"

#include <gtk/gtk.h>
#include <wx/dataview.h>
#include <wx/window.h>

#include "../../data/task_fixture.h"

namespace orvane::testing {

void TaskDialogTest::SetUp() {
    ORVANE_REQUIRE_GUI();
    config::setup();
    config::user_name = std::string("Ann");
    now_ = std::chrono::local_days(ymd(2024, 5, 15)) + std::chrono::hours(12);
    auto clock = [this] { return now_; };
    reminders::set_environment({.clock = clock});
    reminders::set_feedback(feedback);
    gamification::set_feedback(feedback);
    points = std::make_unique<gamification::GamificationManager>(home.product_dir() / "gamification.json", clock,
                                                                  feedback);
    services = {feedback, points.get()};
}

void TaskDialogTest::TearDown() {
    reminders::set_environment({});
    reminders::set_feedback(nullptr);
    gamification::set_feedback(nullptr);
    pump_events();
}

std::filesystem::path TaskDialogTest::task_dir() const { return *reminders::get_user_task_dir(); }

std::filesystem::path TaskDialogTest::put_task(TaskRecord record) {
    EXPECT_TRUE(reminders::save_task(record));
    return *reminders::get_task_filepath(record["task_name"].get<std::string>());
}

TaskRecord TaskDialogTest::read_task(const std::filesystem::path& path) const {
    return TaskRecord::parse(read_text(path));
}

TaskRecord TaskDialogTest::loaded(const std::string& file_name) const {
    for (auto& t : reminders::load_tasks())
        if (t["original_filename"] == file_name) return t;
    ADD_FAILURE() << "no task file " << file_name;
    return TaskRecord::object();
}

TaskRecord TaskDialogTest::task(const std::string& name, TaskRecord changes) {
    TaskRecord t = one_time_task(name, "2024-05-15", "09:00:00");
    for (auto& [k, v] : changes.items()) t[k] = v;
    return t;
}

void TaskDialogTest::press_key(wxWindow* window, unsigned keyval, unsigned modifiers) {
    window->SetFocus();
    GtkWidget* widget = window->GetHandle();
    if (auto* view = dynamic_cast<wxDataViewCtrl*>(window)) widget = view->GtkGetTreeView();
    gtk_widget_grab_focus(widget);
    GdkDisplay* display = gdk_display_get_default();
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gtk_widget_get_toplevel(widget))));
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
