#pragma once
// The small modal dialogs that pick an activity of a date or an event history, and the one
// that shows a history. Built by their caller, shown modally, read after wxID_OK and destroyed
// by the caller; each keeps the translation function it had when it was built.
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "ui/announcements/announce_events.h"

class wxButton;
class wxListBox;
class wxTextCtrl;

namespace orvane::ui {

// Picks one of several activities of a date (DateActivity: an event or a reminder; its name
// and type are shown, the record goes back whole).
class EventSelectorDialog : public wxDialog {
public:
    EventSelectorDialog(wxWindow* parent, const std::string& title, const std::vector<DateActivity>& event_list);
    // The chosen record itself (an element of the caller's list), or null.
    const DateActivity* GetSelectedEvent() const { return selected_event; }
    void OnSelect(wxCommandEvent& event);

    config::TranslateFn _;
    const std::vector<DateActivity>& event_list;
    const DateActivity* selected_event = nullptr;
    wxListBox* list_box = nullptr;
};

// Picks which of several event histories to read.
class EventChoiceDialog : public wxDialog {
public:
    EventChoiceDialog(wxWindow* parent, const std::string& title,
                      const std::vector<EventHistoryItem>& events_with_history_list);
    std::optional<std::string> GetSelectedHistory() const { return selected_history_text; }
    std::optional<std::string> GetSelectedEventName() const { return selected_event_name; }
    void OnViewHistoryActivate();
    void OnCharHook(wxKeyEvent& event);

    config::TranslateFn _;
    const std::vector<EventHistoryItem>& events_data;
    std::optional<std::string> selected_history_text;
    std::optional<std::string> selected_event_name;
    wxListBox* list_box_events = nullptr;
    wxButton* view_button = nullptr;
};

// One event's history, read-only.
class HistoryDialog : public wxDialog {
public:
    HistoryDialog(wxWindow* parent, const std::string& title, const std::string& history_text);
    void OnClose();
    void OnCharHook(wxKeyEvent& event);

    config::TranslateFn _;
    wxTextCtrl* history_display = nullptr;
};

}  // namespace orvane::ui
