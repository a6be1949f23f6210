#include "ui/core/stop_signals.h"

#include <chrono>
#include <csignal>
#include <memory>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>

#include "common/log.h"

namespace orvane::ui {
namespace {

std::function<void()>& close_action() {
    static std::function<void()> action;
    return action;
}

// Message boxes and file choosers run the desktop's own dialog loop, which the toolkit's
// EndModal cannot end; a cancel response ends it.
bool cancel_native_dialogs() {
    bool cancelled = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* widget = GTK_WIDGET(item->data);
        if (GTK_IS_DIALOG(widget) && gtk_window_get_modal(GTK_WINDOW(widget)) && gtk_widget_get_visible(widget)) {
            gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_DELETE_EVENT);
            cancelled = true;
        }
    }
    g_list_free(windows);
    return cancelled;
}

// Only the running modal loop can be ended (the toolkit refuses to end an outer one), so the
// dialogs are ended one at a time, the innermost first, each once the loop inside it has
// unwound; the window closes when the main loop runs again, or after a bound.
struct Shutdown {
    std::chrono::steady_clock::time_point give_up;
    wxEventLoopBase* ending = nullptr;  // the loop of the dialog ended last
};

void end_dialogs_then_close(const std::shared_ptr<Shutdown>& shutdown) {
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    const bool nested = active && active != wxTheApp->GetMainLoop();
    if (std::chrono::steady_clock::now() < shutdown->give_up && (cancel_native_dialogs() || nested)) {
        if (nested && active != shutdown->ending)
            for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
                if (auto* dialog = dynamic_cast<wxDialog*>(*it); dialog && dialog->IsModal()) {
                    shutdown->ending = active;
                    dialog->EndModal(wxID_CANCEL);
                    break;
                }
        // A timer, not a queued call: queued calls run back to back in one pass, and the loop
        // must get to run, and so to end, between rounds.
        g_timeout_add(
            20,
            [](gpointer data) -> gboolean {
                std::unique_ptr<std::shared_ptr<Shutdown>> held(static_cast<std::shared_ptr<Shutdown>*>(data));
                end_dialogs_then_close(*held);
                return G_SOURCE_REMOVE;
            },
            new std::shared_ptr<Shutdown>(shutdown));
        return;
    }
    wxTheApp->CallAfter([] {
        if (close_action()) close_action()();
    });
}

void on_stop_signal(int signal) {
    log::get("__main__")->info("Received signal {}; closing the application.", signal);
    end_dialogs_then_close(std::make_shared<Shutdown>(Shutdown{std::chrono::steady_clock::now() + std::chrono::seconds(3)}));
}

}  // namespace

void close_on_stop_signals(wxApp& app, std::function<void()> close) {
    close_action() = std::move(close);
    for (int signal : {SIGTERM, SIGINT})
        if (!app.SetSignalHandler(signal, on_stop_signal))
            log::get("__main__")->warn("Signal {} cannot be handled; it ends the program at once.", signal);
}

}  // namespace orvane::ui
