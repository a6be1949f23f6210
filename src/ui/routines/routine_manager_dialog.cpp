#include "ui/routines/routine_manager_dialog.h"

#include <algorithm>
#include <utility>

#include <spdlog/common.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "common/guard.h"
#include "common/text_format.h"
#include "feedback/nvda.h"
#include "routines/activity_log.h"
#include "routines/routine_store.h"
#include "routines/run_now.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/row_tree.h"
#include "ui/core/wx_text.h"
#include "ui/routines/log_viewer_dialog.h"
#include "ui/routines/routine_editor_dialog.h"
#include "ui/routines/routine_fields.h"

namespace orvane::ui {
namespace {

using namespace routine_fields;

// Handlers log what goes wrong instead of letting it reach the event loop.
template <class Fn>
void guarded(const char* what, Fn fn) {
    guard::call("ui", std::string("Error in the routine manager: ") + what, fn);
}

std::string with_name(const std::string& tmpl, const std::string& name) {
    return text::format_braces(tmpl, {{"name", name}});
}

// Lower case by code point, so that the order is the same in every locale.
std::string sort_key(const RoutineRecord& record) { return W(text_of(record, "name")).Lower().utf8_string(); }

}  // namespace

ManageRoutinesDialog::ManageRoutinesDialog(wxWindow* parent, bool* hotkey_service_needs_restart)
    : _(config::get_translation_func()), hotkey_service_needs_restart_(hotkey_service_needs_restart) {
    Create(parent, wxID_ANY, W(_("Manage Routines")), wxDefaultPosition, wxSize(700, 450),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    InitUI();
    LoadAndDisplayRoutines();
    log_viewer_dialog = nullptr;
    CentreOnParent();
}

// The handler goes with the manager; the viewer, its child, goes with it too.
ManageRoutinesDialog::~ManageRoutinesDialog() { wx_log_handler.reset(); }

void ManageRoutinesDialog::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    // The toolkit's native table over rows it reads as it draws: its rows and cells reach the
    // screen reader, and thousands of routines fill it at once.
    std::vector<std::pair<wxString, int>> columns = {
        {W(_("Routine Name")), 300}, {W(_("Status")), 100}, {W(_("Conditions")), 120}, {W(_("Actions")), 120}};
    list_ctrl = new RowTreeCtrl(panel, columns, wxDV_SINGLE | wxDV_VERT_RULES, RowTreeCtrl::Shape::list);
    set_accessible_name(list_ctrl, GetTitle());
    vbox->Add(list_ctrl, 1, wxALL | wxEXPAND, 10);

    // Created in tab order; Delete stands beside Duplicate on screen.
    add_btn = new wxButton(panel, wxID_ANY, W(_("&Add New...")));
    edit_btn = new wxButton(panel, wxID_ANY, W(_("&Edit...")));
    duplicate_btn = new wxButton(panel, wxID_ANY, W(_("D&uplicate")));
    run_now_btn = new wxButton(panel, wxID_ANY, W(_("&Run Now")));
    delete_btn = new wxButton(panel, wxID_ANY, W(_("&Delete")));
    close_btn = new wxButton(panel, wxID_CANCEL, W(_("&Close")));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(add_btn, 0);
    for (wxButton* b : {edit_btn, duplicate_btn, delete_btn}) row->Add(b, 0, wxLEFT, 5);
    row->AddStretchSpacer(1);
    row->Add(run_now_btn, 0, wxRIGHT, 10);
    row->Add(close_btn, 0);
    vbox->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(vbox);

    auto bind = [this](wxButton* button, void (ManageRoutinesDialog::*handler)(wxCommandEvent&), const char* what) {
        button->Bind(wxEVT_BUTTON, [this, handler, what](wxCommandEvent& event) {
            guarded(what, [&] { (this->*handler)(event); });
        });
    };
    bind(add_btn, &ManageRoutinesDialog::OnAdd, "adding a routine");
    bind(edit_btn, &ManageRoutinesDialog::OnEdit, "editing a routine");
    bind(duplicate_btn, &ManageRoutinesDialog::OnDuplicate, "duplicating a routine");
    bind(run_now_btn, &ManageRoutinesDialog::OnRunNow, "running a routine");
    bind(delete_btn, &ManageRoutinesDialog::OnDelete, "deleting a routine");
    list_ctrl->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        guarded("editing a routine", [&] {
            wxCommandEvent none;
            OnEdit(none);
        });
    });
}

std::string ManageRoutinesDialog::name_cell(const RoutineRecord& record) const {
    return has(record, "name") ? text_of(record, "name") : _("Unnamed Routine");
}

void ManageRoutinesDialog::LoadAndDisplayRoutines() {
    // The user's place: the row of the keyboard cursor, kept through the reload.
    const int place = cursor_row(list_ctrl);
    routines::RoutineListing listing = routines::list_routines();
    std::vector<RoutineRecord>& loaded = listing.routines;
    std::vector<std::pair<std::string, RoutineRecord>> keyed;
    keyed.reserve(loaded.size());
    for (auto& record : loaded) keyed.emplace_back(sort_key(record), std::move(record));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    all_routines.clear();
    all_routines.reserve(keyed.size());
    for (auto& entry : keyed) all_routines.push_back(std::move(entry.second));

    const wxString enabled = W(_("Enabled")), disabled = W(_("Disabled"));
    RowTree rows;
    for (const RoutineRecord& record : all_routines)
        rows.add(nullptr, {W(name_cell(record)), switched_on(record, "enabled") ? enabled : disabled,
                           wxString::Format("%zu", list_or_none(record, "conditions").size()),
                           wxString::Format("%zu", list_or_none(record, "actions").size())});
    // After the routines, by file name: seen, so that the user knows one is not running.
    damaged_files = std::move(listing.damaged);
    std::sort(damaged_files.begin(), damaged_files.end(),
              [](const auto& a, const auto& b) { return a.filename < b.filename; });
    const wxString damaged = W(_("Damaged"));
    for (const auto& file : damaged_files) rows.add(nullptr, {W(file.filename), damaged, wxString(), wxString()});
    list_ctrl->Replace(std::move(rows));
    // Not even the row under the cursor, which the toolkit would select as the list takes the
    // focus: a command acts only on a routine the user chose.
    open_without_choice(list_ctrl, std::max(place, 0));
}

const routines::DamagedRoutineFile* ManageRoutinesDialog::SelectedDamaged() const {
    const int row = list_ctrl->GetSelectedRow();
    if (row == wxNOT_FOUND) return nullptr;
    const size_t index = static_cast<size_t>(row);
    if (index < all_routines.size() || index - all_routines.size() >= damaged_files.size()) return nullptr;
    return &damaged_files[index - all_routines.size()];
}

bool ManageRoutinesDialog::RefusedAsDamaged() const {
    const routines::DamagedRoutineFile* damaged = SelectedDamaged();
    if (!damaged) return false;
    nvda::speak(text::format_braces(_("The routine file {file_name} is damaged and cannot be read. It can only be "
                                      "deleted."),
                                    {{"file_name", damaged->filename}}));
    return true;
}

std::optional<RoutineRecord> ManageRoutinesDialog::Selected() const {
    const int row = list_ctrl->GetSelectedRow();
    if (row == wxNOT_FOUND) return std::nullopt;
    const size_t index = static_cast<size_t>(row);
    if (index >= all_routines.size()) return std::nullopt;
    return all_routines[index];
}

void ManageRoutinesDialog::MarkChanged() {
    if (hotkey_service_needs_restart_) *hotkey_service_needs_restart_ = true;
}

void ManageRoutinesDialog::Report(bool stored, const std::string& done, const std::string& failed) {
    if (!stored) {
        nvda::speak(failed);
        return;
    }
    nvda::speak(done);
    LoadAndDisplayRoutines();
    MarkChanged();
}

void ManageRoutinesDialog::OnAdd(wxCommandEvent&) {
    EditRoutineDialog editor(this);
    if (editor.ShowModal() != wxID_OK) return;
    const RoutineRecord& routine = editor.GetRoutine();
    Report(routines::save_routine(routine), with_name(_("Routine '{name}' saved."), text_of(routine, "name")),
           _("Failed to save routine."));
}

void ManageRoutinesDialog::OnEdit(wxCommandEvent&) {
    if (RefusedAsDamaged()) return;
    const std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    EditRoutineDialog editor(this, &*selected);
    if (editor.ShowModal() != wxID_OK) return;
    const RoutineRecord& routine = editor.GetRoutine();
    const std::string previous = text_of(*selected, "original_filename");
    Report(routines::save_routine(routine, previous.empty() ? std::nullopt : std::optional(previous)),
           with_name(_("Routine '{name}' updated."), text_of(routine, "name")), _("Failed to update routine."));
}

void ManageRoutinesDialog::OnDuplicate(wxCommandEvent&) {
    if (RefusedAsDamaged()) return;
    const std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    // A free name: a second copy of one routine never meets the first one's file.
    const RoutineRecord copy = routines::make_duplicate(*selected);
    Report(routines::save_routine(copy), with_name(_("Routine duplicated and saved as '{name}'."), text_of(copy, "name")),
           _("Failed to duplicate routine."));
}

void ManageRoutinesDialog::OnDelete(wxCommandEvent&) {
    if (const routines::DamagedRoutineFile* damaged = SelectedDamaged()) {
        const std::string filename = damaged->filename;
        wxMessageDialog confirm(this,
                                W(text::format_braces(_("Are you sure you want to delete the damaged routine file "
                                                        "'{file_name}'?"),
                                                      {{"file_name", filename}})),
                                W(_("Confirm Deletion")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        if (confirm.ShowModal() != wxID_YES) return;
        Report(routines::delete_routine(filename), _("Routine deleted."), _("Failed to delete routine."));
        return;
    }
    const std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    wxMessageDialog confirm(this,
                            W(with_name(_("Are you sure you want to delete the routine '{name}'?"), name_cell(*selected))),
                            W(_("Confirm Deletion")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (confirm.ShowModal() != wxID_YES) return;
    Report(routines::delete_routine(text_of(*selected, "original_filename")), _("Routine deleted."),
           _("Failed to delete routine."));
}

void ManageRoutinesDialog::OnRunNow(wxCommandEvent&) {
    if (RefusedAsDamaged()) return;
    std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    // Said before the run starts: said after, it could cut off what the routine itself says.
    nvda::speak(with_name(_("Running routine '{name}'..."), name_cell(*selected)));
    routines::run_routine_now(std::move(*selected));
}

bool ManageRoutinesDialog::ViewerLives() const { return log_viewer_dialog && !viewer_alive_.expired(); }

void ManageRoutinesDialog::ShowLogViewer() {
    if (!ViewerLives()) {
        wx_log_handler.reset();
        log_viewer_dialog = new LogViewerDialog(this);
        viewer_alive_ = log_viewer_dialog->liveness_token();
        wx_log_handler = std::make_unique<WxLogHandler>(log_viewer_dialog);
        routines::set_event_log_level(spdlog::level::debug);
    }
    log_viewer_dialog->Show();
}

void ManageRoutinesDialog::OnViewLog(wxCommandEvent&) {
    if (ViewerLives() && log_viewer_dialog->IsShown())
        log_viewer_dialog->Raise();
    else
        ShowLogViewer();
}

void ManageRoutinesDialog::OnClose(wxCommandEvent&) {
    wx_log_handler.reset();
    if (ViewerLives()) log_viewer_dialog->Destroy();
    log_viewer_dialog = nullptr;
    // The opener deletes the manager once its modal loop has ended: ending it is enough.
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}

}  // namespace orvane::ui
