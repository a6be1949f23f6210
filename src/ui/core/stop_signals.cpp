#include "ui/core/stop_signals.h"

#include <csignal>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>

#include "common/log.h"

namespace orvane::ui {
namespace {

std::function<void()>& close_action() {
    static std::function<void()> action;
    return action;
}

// Message boxes and file choosers run the desktop's own dialog loop, which the toolkit's
// EndModal cannot end; a cancel response ends it.
void cancel_native_dialogs() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (GTK_IS_DIALOG(widget) && gtk_window_get_modal(GTK_WINDOW(widget)) && gtk_widget_get_visible(widget))
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(windows);
}

void on_stop_signal(int signal) {
    log::get("__main__")->info("Received signal {}; closing the application.", signal);
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    cancel_native_dialogs();
    // Once the modal loops have returned.
    wxTheApp->CallAfter([] {
        if (close_action()) close_action()();
    });
}

}  // namespace

void close_on_stop_signals(wxApp& app, std::function<void()> close) {
    close_action() = std::move(close);
    for (int signal : {SIGTERM, SIGINT})
        if (!app.SetSignalHandler(signal, on_stop_signal))
            log::get("__main__")->warn("Signal {} cannot be handled; it ends the program at once.", signal);
}

}  // namespace orvane::ui
