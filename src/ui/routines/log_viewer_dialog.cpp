/*
 * Shows activity records in a virtual list whose cells are read from log_entries when the list
 * asks for them. A WxLogHandler listens for records and queues a copy of each for the GUI thread,
 * where AddLogEntry stores it and tells the list. Entries and row count therefore change together,
 * on that thread. A liveness token shared with the handler stops deliveries once the viewer is
 * being destroyed.
 */
#include "ui/routines/log_viewer_dialog.h"

#include <cctype>
#include <chrono>
#include <ctime>

#include <spdlog/common.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

// The list's rows are the viewer's entries, read when drawn: a row costs no more than its
// entry, however many there are.
class LogViewerDialog::Rows : public wxDataViewVirtualListModel {
public:
    // Starts with no rows; from then on the count follows log_entries through RowAppended and
    // Reset.
    explicit Rows(const LogViewerDialog& viewer) : wxDataViewVirtualListModel(0), viewer_(viewer) {}
    unsigned int GetColumnCount() const override { return 3; }
    wxString GetColumnType(unsigned int) const override { return "string"; }
    void GetValueByRow(wxVariant& variant, unsigned row, unsigned col) const override {
        variant = W(viewer_.OnGetItemText(static_cast<long>(row), static_cast<long>(col)));
    }
    // Refuses every edit, as the log is for reading only.
    bool SetValueByRow(const wxVariant&, unsigned, unsigned) override { return false; }

private:
    const LogViewerDialog& viewer_;
};

// The translation function is set before Create runs, because the window title already needs it.
LogViewerDialog::LogViewerDialog(wxWindow* parent) : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Orvane Activity Log")), wxDefaultPosition, wxSize(800, 500),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    auto* vbox = new wxBoxSizer(wxVERTICAL);

    // The toolkit's native table, so that its rows reach the screen reader.
    log_list = new wxDataViewCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE | wxDV_VERT_RULES);
    // The list takes its own reference when the model is associated, so dropping the constructor's
    // one leaves the list as sole owner. rows_ is valid only as long as the list.
    rows_ = new Rows(*this);
    log_list->AssociateModel(rows_);
    rows_->DecRef();
    log_list->AppendTextColumn(W(_("Time")), 0, wxDATAVIEW_CELL_INERT, 150);
    log_list->AppendTextColumn(W(_("Type")), 1, wxDATAVIEW_CELL_INERT, 100);
    log_list->AppendTextColumn(W(_("Message")), 2, wxDATAVIEW_CELL_INERT, 500);
    set_accessible_name(log_list, GetTitle());
    vbox->Add(log_list, 1, wxALL | wxEXPAND, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* clear = new wxButton(panel, wxID_ANY, W(_("Clear Log")));
    buttons->Add(clear, 0);
    buttons->AddStretchSpacer();
    // wxDialog handles wxID_CANCEL itself, for the Escape key too, so no handler is bound here.
    buttons->Add(new wxButton(panel, wxID_CANCEL, W(_("Close"))), 0);
    vbox->Add(buttons, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(vbox);

    clear->Bind(wxEVT_BUTTON, &LogViewerDialog::OnClear, this);
    log_list->GetMainWindow()->Bind(wxEVT_MOTION, &LogViewerDialog::OnMotion, this);
    CentreOnParent();
}

LogViewerDialog::~LogViewerDialog() {
    // Comes first, so that a record still queued finds the token ended and not a viewer whose list
    // is gone.
    liveness_.end();
    // The list asks for its cells until it goes: it goes while the entries are still here.
    DestroyChildren();
}

LogViewerDialog::Entry LogViewerDialog::entry_of(const routines::ActivityLogEntry& record) {
    // Rounds down to the whole second, so a record made at 10:15:42.9 shows 10:15:42.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(record.created));
    std::tm local{};
    localtime_r(&seconds, &local);
    char when[32] = {};
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string type = record.type;
    // A record without a type gets its level's name with a capital first letter: "warning" becomes
    // "Warning". The casts to unsigned char are needed because tolower and toupper are undefined
    // for negative values.
    if (type.empty()) {
        const auto name = spdlog::level::to_string_view(record.level);
        type.assign(name.data(), name.size());
        for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!type.empty()) type[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    }
    return {when, type, record.message};
}

// The entry must be stored before RowAppended, since the list may ask for the new row's cells as
// soon as it is told. With five entries stored, the row scrolled to is 4.
void LogViewerDialog::AddLogEntry(const routines::ActivityLogEntry& record) {
    log_entries.push_back(entry_of(record));
    rows_->RowAppended();
    log_list->EnsureVisible(rows_->GetItem(static_cast<unsigned>(log_entries.size() - 1)));
}

std::string LogViewerDialog::OnGetItemText(long item, long col) const {
    // The signs are tested before the casts, as a negative number cast to size_t would become a
    // huge index.
    if (item < 0 || col < 0 || static_cast<size_t>(item) >= log_entries.size() || col >= 3) return {};
    return log_entries[static_cast<size_t>(item)][static_cast<size_t>(col)];
}

void LogViewerDialog::OnGetTooltip(long item) {
    if (item < 0 || static_cast<size_t>(item) >= log_entries.size()) return;
    log_list->GetMainWindow()->SetToolTip(W(log_entries[static_cast<size_t>(item)][2]));
}

// Reset tells the list to forget all its rows at once; without it the list would go on showing
// rows that have no entry.
void LogViewerDialog::OnClear(wxCommandEvent&) {
    log_entries.clear();
    rows_->Reset(0);
}

void LogViewerDialog::OnMotion(wxMouseEvent& event) {
    // Passes the event on, so that the list still does its own mouse handling.
    event.Skip();
    wxDataViewItem item;
    wxDataViewColumn* column = nullptr;
    log_list->HitTest(event.GetPosition(), item, column);
    // The item is not valid when the pointer is over no row, and no tooltip is set then.
    if (item.IsOk()) OnGetTooltip(static_cast<long>(rows_->GetRow(item)));
}

namespace {

// The viewer is looked at only on the GUI thread, and only while it lives.
void hand_over(LogViewerDialog* viewer, const std::weak_ptr<char>& alive, const routines::ActivityLogEntry& record) {
    // The record is captured by value, because the caller's reference may be gone by the time the
    // GUI thread runs this.
    gui::call_after(alive, [viewer, record] { viewer->AddLogEntry(record); });
}

}  // namespace

WxLogHandler::WxLogHandler(LogViewerDialog* log_window)
    : log_window_(log_window), alive_(log_window->liveness_token()) {
    // The listener holds copies, never the handler: a writer may still be calling it while
    // the handler goes.
    listener_id_ = routines::add_activity_listener(
        [viewer = log_window_, alive = alive_](const routines::ActivityLogEntry& record) {
            hand_over(viewer, alive, record);
        });
}

// Ends the listening only; records already queued still reach the viewer while it lives.
WxLogHandler::~WxLogHandler() { routines::remove_activity_listener(listener_id_); }

// Takes the same path as the listener, for a caller that has a record in hand.
void WxLogHandler::emit(const routines::ActivityLogEntry& record) const { hand_over(log_window_, alive_, record); }

}  // namespace orvane::ui
