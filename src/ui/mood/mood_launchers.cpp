// The main window's side of the mood summaries: the monthly check started with the window,
// and the dialog's entry.
#include <wx/panel.h>

#include "common/log.h"
#include "common/worker.h"
#include "data/mood_analyzer.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "ui/core/calendar_frame.h"
#include "ui/mood/mood_summary_dialog.h"

namespace orvane::ui {

struct CalendarFrame::MoodCheck {
    // The check may wait on the chat service for its whole time limit; a closing window does
    // not: the worker holds what it uses and ends by itself.
    threads::WorkerGroup workers{"mood_analyzer", "MoodAIAutoWorker", std::chrono::seconds(2)};
};

void start_automatic_mood_check(CalendarFrame& frame) {
    if (!frame.note_manager) return;
    log::get("ui")->info("Starting automatic mood summary check in background.");
    auto analyzer = std::make_shared<mood_analyzer::MoodAnalyzer>(frame.note_manager);
    frame.mood_check = std::make_shared<CalendarFrame::MoodCheck>();
    threads::run_then_on_window(
        frame.mood_check->workers, frame.liveness_token(), [analyzer] { return analyzer->run_automatic_check(); },
        [](const std::optional<mood_analyzer::Notification>& ready) {
            if (ready) mood_analyzer::give_notification(*ready);
        });
}

void show_mood_summary_dialog_entry(CalendarFrame& parent_frame, std::shared_ptr<notes::NoteManager> note_manager) {
    log::print_line("DEBUG: show_mood_summary_dialog_entry called.");
    if (!note_manager) {
        const config::TranslateFn _ = config::get_translation_func();
        nvda::speak(_("Diary system is not available due to an internal error."));
        sounds::play("error.wav");
        return;
    }
    auto* dlg = new MoodSummaryDialog(&parent_frame, std::move(note_manager));
    dlg->ShowModal();
    delete dlg;
    parent_frame.panel->SetFocus();
}

}  // namespace orvane::ui
