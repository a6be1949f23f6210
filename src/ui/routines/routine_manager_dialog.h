#pragma once
// The routine manager: lists every stored routine with its state and item counts, and adds,
// edits, duplicates, deletes and runs routines; every outcome is spoken. Each command acts on
// the routine as the list showed it, through the store's acts, which refuse it when the file
// now holds another routine; the list looks at the folder about once a second and shows what
// changed elsewhere, keeping the user on their routine. Modal; its opener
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
#include <wx/timer.h>

#include "common/folder_watch.h"
#include "common/record_act.h"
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

    // Lists the routines anew and chooses the routine of the file `on` (by default the one it was
    // on), else the row at its place; says `said`, and then the row chosen when it is not the
    // routine `heard` (the one the user last heard; empty: not said).
    void LoadAndDisplayRoutines();
    void LoadAndDisplayRoutines(const std::string& on, const std::string& heard, const std::string& said = {});
    // Shows the routines changed, added or removed elsewhere since the last look, keeping the
    // user's routine chosen by what it is (renamed, it is still theirs); what changed under the
    // user is said once, and the row chosen when it is another.
    void LookAtFolder();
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
    // The routines folder's listing in display order.
    static routines::RoutineListing SortedListing();
    void Display(routines::RoutineListing listing);
    // The file of a row (a routine's or a damaged file's); empty for none.
    std::string FileAt(int row) const;
    int RowOf(const std::string& file) const;
    // The row chosen, else the one under the keyboard cursor (-1 for none).
    int CurrentRow() const;
    // The name a row is heard by: its routine's, or a damaged row's file.
    std::string NameAt(int row) const;
    // Chooses and shows `row` (clamped), focusing the list with `focus`, and says `said` and then
    // the row when it is not the routine `heard` (empty: not said).
    void ChooseRow(int row, const std::string& heard, const std::string& said, bool focus);
    // True, said, when no row is chosen: a command never returns in silence.
    bool NoneChosen() const;
    // What is said of a routine renamed or moved elsewhere (`result` of an act that followed it).
    std::string MovedText(const store::ActResult& result, const std::string& name) const;
    // Says why an act on the routine `name` was refused, ending with `nothing`, and lists the
    // routines anew with the routine as it is now chosen.
    void SayRefused(const store::ActResult& result, const std::string& name, const std::string& file,
                    const std::string& nothing);
    // A copy of the routine of the first selected row; nothing without a selection.
    std::optional<RoutineRecord> Selected() const;
    // The routine of `row`; nothing for a damaged file's row or none.
    std::optional<RoutineRecord> Selected(int row) const;
    const routines::DamagedRoutineFile* SelectedDamaged() const;
    // Says why a damaged file's row cannot be edited, copied or run; true when it was one.
    bool RefusedAsDamaged() const;
    void MarkChanged();
    // Speaks the outcome of a stored change; after a success the list shows what is on disk,
    // with the routine of `on` chosen (else the row at the user's place, said unless `heard`).
    void Report(bool stored, const std::string& done, const std::string& failed, const std::string& on,
                const std::string& heard);
    bool ViewerLives() const;

    bool* hotkey_service_needs_restart_ = nullptr;
    fileio::WatchedFolder folder_{std::chrono::minutes(1)};
    wxTimer look_timer_;
    bool acting_ = false;  // a command runs: the list is not changed under it
    std::unique_ptr<WxLogHandler> wx_log_handler;
    std::weak_ptr<char> viewer_alive_;
};

}  // namespace orvane::ui
