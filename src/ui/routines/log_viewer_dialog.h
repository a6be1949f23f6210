#pragma once
// The activity-log viewer: a modeless window listing the routine engine's activity records as
// they are written (time, type, message), fed by a WxLogHandler. The routine manager owns both.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "common/gui_call.h"
#include "config/config.h"
#include "routines/activity_log.h"

class wxCommandEvent;
class wxDataViewCtrl;
class wxMouseEvent;
class wxPanel;

namespace orvane::ui {

class LogViewerDialog : public wxDialog {
public:
    explicit LogViewerDialog(wxWindow* parent);
    ~LogViewerDialog() override;

    // GUI thread: appends the record's row and scrolls it into view.
    void AddLogEntry(const routines::ActivityLogEntry& record);
    // The text of one cell; empty out of range.
    std::string OnGetItemText(long item, long col) const;
    // Gives the row its message as tooltip; nothing out of range.
    void OnGetTooltip(long item);
    void OnClear(wxCommandEvent& event);

    // Time (local, whole seconds), type (its level's name when it has none) and message.
    using Entry = std::array<std::string, 3>;
    static Entry entry_of(const routines::ActivityLogEntry& record);

    std::weak_ptr<char> liveness_token() const { return liveness_.token(); }
    size_t entry_count() const { return log_entries.size(); }

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    wxDataViewCtrl* log_list = nullptr;

private:
    class Rows;
    void OnMotion(wxMouseEvent& event);

    std::vector<Entry> log_entries;
    Rows* rows_ = nullptr;  // owned by the list
    gui::Liveness liveness_;
};

// Hands each activity record, from the thread that wrote it, to the viewer on the GUI thread;
// a record reaches the viewer only while it lives. Attached while the object lives.
class WxLogHandler {
public:
    explicit WxLogHandler(LogViewerDialog* log_window);
    ~WxLogHandler();
    WxLogHandler(const WxLogHandler&) = delete;
    WxLogHandler& operator=(const WxLogHandler&) = delete;

    void emit(const routines::ActivityLogEntry& record) const;

private:
    LogViewerDialog* log_window_;
    std::weak_ptr<char> alive_;
    int listener_id_ = 0;
};

}  // namespace orvane::ui
