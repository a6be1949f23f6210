#pragma once
// What the main window's announcements keep: their data sources, the quotes, the dialogs they
// open and their worker threads. Workers hold what they use by pointer, never the window, so
// a worker still waiting on a service when the window closes reads nothing destroyed.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/worker.h"
#include "feeds/quotes.h"
#include "ui/announcements/announce_events.h"
#include "ui/core/calendar_frame.h"
#include "ui/announcements/summaries.h"

class wxWindow;

namespace orvane::ui {

struct CalendarFrame::AnnouncementState {
    // Where the summaries read their data and the clock of the summaries and the time. The
    // snapshot worker takes a copy, with the window's translation of that moment.
    summaries::Sources sources;
    std::shared_ptr<const period_tracker::PeriodReader> period_tracker;
    std::shared_ptr<quotes::QuoteBook> quotes = std::make_shared<quotes::QuoteBook>();

    // The tasks as the event card reads them (empty: the task store).
    std::function<std::vector<reminders::TaskRecord>()> load_tasks;
    // Sounds (empty: sounds::play).
    std::function<void(const std::string&)> play;
    // The window's defaults below write the system clipboard and show the picker dialogs;
    // tests replace them. All run on the GUI thread.
    // Replaces the clipboard's text; false (or a throw) when the clipboard cannot be written.
    std::function<bool(const std::string&)> set_clipboard;
    // The pickers and the history viewer, modal. Nothing comes back when the user cancels.
    std::function<std::optional<DateActivity>(wxWindow* parent, const std::string& title,
                                              const std::vector<DateActivity>& items)>
        select_event;
    std::function<std::optional<EventHistoryItem>(wxWindow* parent, const std::string& title,
                                                  const std::vector<EventHistoryItem>& items)>
        choose_history;
    std::function<void(wxWindow* parent, const std::string& title, const std::string& history)> show_history;

    // Last: its end waits for the workers before anything above goes.
    threads::WorkerGroup workers{"ui", "announcement worker", std::chrono::seconds(3)};
};

// What Y says when no quote came.
std::string quote_missing_text(const quotes::QuoteAnswer& answer, const config::TranslateFn& _);

}  // namespace orvane::ui
