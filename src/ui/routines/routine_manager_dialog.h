#pragma once
// The routine manager: lists every stored routine with its state and item counts, and adds,
// edits, duplicates, deletes and runs routines; every outcome is spoken. Modal; its opener
// destroys it, and re-registers the routine hotkeys when the flag it handed in became true.
//
//   frame->hotkey_service_needs_restart = false;
//   ManageRoutinesDialog dlg(frame, &frame->hotkey_service_needs_restart);
//   dlg.ShowModal();
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"
#include "routines/routine_store.h"
#include "routines/routine_types.h"

class wxButton;
class wxCommandEvent;
class wxPanel;

namespace orvane::ui {

class EditRoutineDialog;
class LogViewerDialog;
class RowTreeCtrl;
class WxLogHandler;

using routines::RoutineRecord;

class ManageRoutinesDialog : public wxDialog {
public:
    // `hotkey_service_needs_restart`: the opener's flag, set true after each stored change;
    // null when the opener keeps none.
    explicit ManageRoutinesDialog(wxWindow* parent, bool* hotkey_service_needs_restart = nullptr);
    ~ManageRoutinesDialog() override;

    void LoadAndDisplayRoutines();
    void OnAdd(wxCommandEvent& event);
    void OnEdit(wxCommandEvent& event);
    void OnDuplicate(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnRunNow(wxCommandEvent& event);

    // The activity-log viewer; no control opens it.
    void ShowLogViewer();
    void OnViewLog(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);

    // The Routine Name cell of a record.
    std::string name_cell(const RoutineRecord& record) const;

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    RowTreeCtrl* list_ctrl = nullptr;  // row i is all_routines[i], then damaged_files
    wxButton* add_btn = nullptr;
    wxButton* edit_btn = nullptr;
    wxButton* duplicate_btn = nullptr;
    wxButton* run_now_btn = nullptr;
    wxButton* delete_btn = nullptr;
    wxButton* close_btn = nullptr;
    std::vector<RoutineRecord> all_routines;
    // Listed after the routines.
    std::vector<routines::DamagedRoutineFile> damaged_files;
    LogViewerDialog* log_viewer_dialog = nullptr;

private:
    void InitUI();
    // A copy of the routine of the first selected row; nothing without a selection.
    std::optional<RoutineRecord> Selected() const;
    const routines::DamagedRoutineFile* SelectedDamaged() const;
    // Says why a damaged file's row cannot be edited, copied or run; true when it was one.
    bool RefusedAsDamaged() const;
    void MarkChanged();
    // Speaks the outcome of a stored change; after a success the list shows what is on disk.
    void Report(bool stored, const std::string& done, const std::string& failed);
    bool ViewerLives() const;

    bool* hotkey_service_needs_restart_ = nullptr;
    std::unique_ptr<WxLogHandler> wx_log_handler;
    std::weak_ptr<char> viewer_alive_;
};

}  // namespace orvane::ui
