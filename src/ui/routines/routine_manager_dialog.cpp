/*
 * Shows the stored routines in a table, with the damaged files after them, and carries out the
 * commands on the chosen row. A row number is an index into all_routines and then into
 * damaged_files, so both vectors and the table are replaced together in Display. Across a reload a
 * routine is followed by its file name, with the old row number as the fallback. A one-second
 * timer compares the folder with what is shown and speaks changes made elsewhere, but leaves the
 * list alone while a command holds acting_. Commands on a stored routine hand the store the record
 * as it was listed, and turn the outcome that comes back into speech and a chosen row.
 */
#include "ui/routines/routine_manager_dialog.h"

#include <algorithm>
#include <string>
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
#include "ui/core/changed_elsewhere.h"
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

// The name goes in after translation, so a translation may place {name} anywhere in its sentence.
std::string with_name(const std::string& tmpl, const std::string& name) {
    return text::format_braces(tmpl, {{"name", name}});
}

// Lower case by code point, so that the order is the same in every locale.
std::string sort_key(const RoutineRecord& record) { return W(text_of(record, "name")).Lower().utf8_string(); }

// Every field of two records but the file they were listed from.
std::vector<std::string> fields_of(const RoutineRecord& a, const RoutineRecord& b) {
    // Keys of both records are gathered, so a field that only one side has is compared too: {name,
    // enabled} against {name, actions} gives name, enabled and actions. The file name is left out
    // because a routine that only moved to another file was not edited.
    std::vector<std::string> keys;
    for (const RoutineRecord* record : {&a, &b})
        for (const auto& [key, value] : record->items())
            if (key != "original_filename" && std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    return keys;
}

// Compares position by position, so both sides must come from SortedListing. Routines are compared
// whole, their file names included; damaged files by name alone, so a damaged file that changes
// but stays damaged does not count as a difference.
bool same_listing(const std::vector<RoutineRecord>& a, const std::vector<routines::DamagedRoutineFile>& a_damaged,
                  const routines::RoutineListing& b) {
    if (a != b.routines || a_damaged.size() != b.damaged.size()) return false;
    for (size_t i = 0; i < a_damaged.size(); ++i)
        if (a_damaged[i].filename != b.damaged[i].filename) return false;
    return true;
}

}  // namespace

// The window is made by Create in the body rather than by the base constructor, because the title
// needs the translator `_`, which is initialised after the base.
ManageRoutinesDialog::ManageRoutinesDialog(wxWindow* parent, bool* hotkey_service_needs_restart)
    : _(config::get_translation_func()), hotkey_service_needs_restart_(hotkey_service_needs_restart) {
    Create(parent, wxID_ANY, W(_("Manage Routines")), wxDefaultPosition, wxSize(700, 450),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    InitUI();
    // The dialog is not shown yet, so this load chooses a row without taking the focus and says
    // nothing.
    LoadAndDisplayRoutines();
    log_viewer_dialog = nullptr;
    CentreOnParent();
    look_timer_.SetOwner(this);
    // Bound to the timer's own id, which is why SetOwner comes first; events of another timer of
    // this window do not end up here.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { guarded("looking at the routines folder", [&] { LookAtFolder(); }); },
         look_timer_.GetId());
    look_timer_.Start(1000);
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
    // The list has no label beside it, so a screen reader is given the window title as its name.
    set_accessible_name(list_ctrl, GetTitle());
    vbox->Add(list_ctrl, 1, wxALL | wxEXPAND, 10);

    // Created in tab order; Delete stands beside Duplicate on screen.
    add_btn = new wxButton(panel, wxID_ANY, W(_("&Add New...")));
    edit_btn = new wxButton(panel, wxID_ANY, W(_("&Edit...")));
    duplicate_btn = new wxButton(panel, wxID_ANY, W(_("D&uplicate")));
    run_now_btn = new wxButton(panel, wxID_ANY, W(_("&Run Now")));
    delete_btn = new wxButton(panel, wxID_ANY, W(_("&Delete")));
    // With wxID_CANCEL the toolkit's own dialog handling answers this button and Escape alike, so
    // it is not among the buttons bound below.
    close_btn = new wxButton(panel, wxID_CANCEL, W(_("&Close")));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(add_btn, 0);
    for (wxButton* b : {edit_btn, duplicate_btn, delete_btn}) row->Add(b, 0, wxLEFT, 5);
    row->AddStretchSpacer(1);
    row->Add(run_now_btn, 0, wxRIGHT, 10);
    row->Add(close_btn, 0);
    vbox->Add(row, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    panel->SetSizer(vbox);

    // The inner lambda outlives this function, so it takes the handler and `what` by value. Of
    // `what` only the pointer is kept: pass string literals.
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
    // Enter or a double click on a row edits it. OnEdit does not read its event, so an empty one
    // will do.
    list_ctrl->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent&) {
        guarded("editing a routine", [&] {
            wxCommandEvent none;
            OnEdit(none);
        });
    });
}

// Only a missing or null name becomes "Unnamed Routine". A stored empty text stays empty, and a
// value such as 12 is shown as "12".
std::string ManageRoutinesDialog::name_cell(const RoutineRecord& record) const {
    return has(record, "name") ? text_of(record, "name") : _("Unnamed Routine");
}

// Display and same_listing rely on this order, so a listing that is to be shown or compared has to
// pass through here.
routines::RoutineListing ManageRoutinesDialog::SortedListing() {
    routines::RoutineListing listing = routines::list_routines();
    std::vector<std::pair<std::string, RoutineRecord>> keyed;
    keyed.reserve(listing.routines.size());
    // The key is worked out once for each record instead of at every comparison. std::move is only
    // a cast here: the record is moved inside emplace_back, after its name has been read for the
    // key.
    for (auto& record : listing.routines) keyed.emplace_back(sort_key(record), std::move(record));
    // Stable, so routines with equal keys, such as "Backup" and "backup", keep the order in which
    // they were listed.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    listing.routines.clear();
    for (auto& entry : keyed) listing.routines.push_back(std::move(entry.second));
    // After the routines, by file name: seen, so that the user knows one is not running.
    std::sort(listing.damaged.begin(), listing.damaged.end(),
              [](const auto& a, const auto& b) { return a.filename < b.filename; });
    return listing;
}

// Rows are added in the order of the vectors, because later lookups turn a row number straight
// into an index: with 3 routines and 2 damaged files, rows 3 and 4 are the damaged ones. Pointers
// from SelectedDamaged are no longer valid after this call. It chooses no row; the callers follow
// it with ChooseRow.
void ManageRoutinesDialog::Display(routines::RoutineListing listing) {
    all_routines = std::move(listing.routines);
    damaged_files = std::move(listing.damaged);
    const wxString enabled = W(_("Enabled")), disabled = W(_("Disabled"));
    RowTree rows;
    // The helpers accept a value of any kind, so a hand-edited record still gets its row:
    // conditions that are not a list count as 0, and an "enabled" that is not a stored true shows
    // as disabled.
    for (const RoutineRecord& record : all_routines)
        rows.add(nullptr, {W(name_cell(record)), switched_on(record, "enabled") ? enabled : disabled,
                           wxString::Format("%zu", list_or_none(record, "conditions").size()),
                           wxString::Format("%zu", list_or_none(record, "actions").size())});
    const wxString damaged = W(_("Damaged"));
    for (const auto& file : damaged_files) rows.add(nullptr, {W(file.filename), damaged, wxString(), wxString()});
    list_ctrl->Replace(std::move(rows));
}

// Gives an empty name for a row outside the table and for a record without a file name. With 3
// routines, row 4 is damaged_files[1]. The subtraction cannot wrap, since smaller indexes have
// already returned.
std::string ManageRoutinesDialog::FileAt(int row) const {
    if (row < 0) return {};
    const size_t index = static_cast<size_t>(row);
    if (index < all_routines.size()) return text_of(all_routines[index], "original_filename");
    if (index - all_routines.size() < damaged_files.size()) return damaged_files[index - all_routines.size()].filename;
    return {};
}

// The reverse of FileAt. An empty name is turned away first, because it would otherwise match a
// record that carries no file name.
int ManageRoutinesDialog::RowOf(const std::string& file) const {
    if (file.empty()) return wxNOT_FOUND;
    for (size_t i = 0; i < all_routines.size(); ++i)
        if (text_of(all_routines[i], "original_filename") == file) return static_cast<int>(i);
    for (size_t i = 0; i < damaged_files.size(); ++i)
        if (damaged_files[i].filename == file) return static_cast<int>(all_routines.size() + i);
    return wxNOT_FOUND;
}

// Used for keeping the user's place: without a selection the keyboard cursor still tells where
// they are. The commands go by the selection alone.
int ManageRoutinesDialog::CurrentRow() const {
    const int chosen = list_ctrl->GetSelectedRow();
    return chosen != wxNOT_FOUND ? chosen : cursor_row(list_ctrl);
}

// What the first cell of the row shows: the routine's name, or the file name of a damaged file.
// Empty outside the table.
std::string ManageRoutinesDialog::NameAt(int row) const {
    if (const std::optional<RoutineRecord> routine = Selected(row)) return name_cell(*routine);
    const std::string file = FileAt(row);
    return file;
}

// `heard` is the name the user last heard and `said` the news to speak; both go out as one text.
// After deleting 'A' above 'B', the row now reads 'B', so the user hears "Routine deleted. Now on
// 'B'.". An empty `heard` leaves the second sentence out. The row is clamped, so deleting the last
// of 5 rows (row 4) leads to row 3. In an empty list nothing is chosen, but `said` is still
// spoken.
void ManageRoutinesDialog::ChooseRow(int row, const std::string& heard, const std::string& said, bool focus) {
    const int rows = list_ctrl->GetItemCount();
    std::string text = said;
    if (rows > 0) {
        row = std::clamp(row, 0, rows - 1);
        const wxDataViewItem item = list_ctrl->RowToItem(row);
        list_ctrl->Select(item);
        list_ctrl->SetCurrentItem(item);
        put_tree_cursor(list_ctrl, row);
        list_ctrl->EnsureVisible(item);
        if (focus) list_ctrl->SetFocus();
        // The user's next key acts on this row: said when it is not the one they heard.
        if (!heard.empty() && NameAt(row) != heard)
            text += (text.empty() ? "" : " ") + with_name(_("Now on '{name}'."), NameAt(row));
    }
    if (!text.empty()) nvda::speak(text);
}

// A plain reload: it stays on the file of the current row and adds no speech.
void ManageRoutinesDialog::LoadAndDisplayRoutines() { LoadAndDisplayRoutines(FileAt(CurrentRow()), {}); }

// `on` is the file to stand on afterwards. Pass it empty when that routine was deleted: RowOf then
// finds nothing and the old row number is used, where the next routine now stands.
void ManageRoutinesDialog::LoadAndDisplayRoutines(const std::string& on, const std::string& heard, const std::string& said) {
    // The user's place, kept through the reload when the routine of `on` is not listed.
    const int place = CurrentRow();
    // Looked at before the listing, so a change made during it is seen at the next look.
    if (auto dir = routines::get_routines_dir()) {
        // The answer of due is not needed, because the listing is read in any case. The two calls
        // keep the order they have in LookAtFolder.
        folder_.due(*dir);
        folder_.listed(*dir);
    }
    Display(SortedListing());
    const int row = RowOf(on);
    ChooseRow(row != wxNOT_FOUND ? row : std::max(place, 0), heard, said, IsShown());
}

// Timer events also arrive while a command's modal window is open. Replacing the rows then would
// change the selection the command is working on, so nothing is done while acting_ is set.
void ManageRoutinesDialog::LookAtFolder() {
    if (acting_ || !IsShown()) return;
    // A row is always chosen, also when the toolkit dropped it while the dialog came up.
    if (list_ctrl->GetSelectedRow() == wxNOT_FOUND && list_ctrl->GetItemCount() > 0)
        ChooseRow(std::max(cursor_row(list_ctrl), 0), {}, {}, false);
    auto dir = routines::get_routines_dir();
    if (!dir || !folder_.due(*dir)) return;
    folder_.listed(*dir);
    routines::RoutineListing listing = SortedListing();
    // The folder can be due for a look while its listing is the same. The table is then left
    // alone, so selection and focus do not move and nothing is spoken.
    if (same_listing(all_routines, damaged_files, listing)) return;
    // These four are read before Display, which replaces the rows and records they come from.
    const int place = CurrentRow();
    const std::string file = FileAt(place);
    const std::optional<RoutineRecord> heard = Selected(place);
    const std::string heard_name = NameAt(place);
    Display(std::move(listing));
    // The user's routine, followed by what it is: renamed, it stays theirs; gone, the row that
    // now stands at its place is chosen and said.
    int row = wxNOT_FOUND;
    // `said` stays empty when only other routines changed: the user's row is found again and they
    // hear nothing.
    std::string said, now_heard = heard_name;
    if (heard) {
        if (const std::optional<RoutineRecord> now = routines::find_routine(*heard)) {
            row = RowOf(text_of(*now, "original_filename"));
            if (row != wxNOT_FOUND && name_cell(*now) != heard_name) {
                // The new name counts as heard, so ChooseRow does not repeat it: for 'A' renamed
                // to 'B' only the rename is spoken, without "Now on 'B'.".
                now_heard = name_cell(*now);
                said = text::format_braces(_("The routine '{name}' was renamed elsewhere to '{now}'."),
                                           {{"name", heard_name}, {"now", now_heard}});
            } else if (row != wxNOT_FOUND && !store::same_fields(*now, *heard, fields_of(*now, *heard))) {
                said = with_name(_("The routine '{name}' was changed elsewhere."), heard_name);
            }
        }
        // Reached when the routine was not found, and also when it was found under a file that
        // this listing does not show.
        if (row == wxNOT_FOUND) {
            // Its file may hold another routine now: the user is put there, and told.
            row = RowOf(file);
            if (const std::optional<RoutineRecord> other = Selected(row)) {
                now_heard = name_cell(*other);
                said = text::format_braces(_("The routine '{name}' was replaced elsewhere by '{now}'."),
                                           {{"name", heard_name}, {"now", now_heard}});
            } else {
                // now_heard keeps the old name here, so ChooseRow adds the name of the row the
                // user has landed on.
                said = with_name(_("The routine '{name}' was removed elsewhere."), heard_name);
            }
        }
    } else {
        // The user stood on a damaged file or on no row. The file is looked for by name; if the
        // row chosen in the end shows another name, ChooseRow says so.
        row = RowOf(file);
    }
    // The list gets the focus only if it had it already, so a change in the folder does not pull
    // the user away from a button.
    ChooseRow(row != wxNOT_FOUND ? row : std::max(place, 0), now_heard, said, wxWindow::FindFocus() == list_ctrl);
}

// When the name is still the same only the file differs, so the file is what gets said; otherwise
// the new name is.
std::string ManageRoutinesDialog::MovedText(const store::ActResult& result, const std::string& name) const {
    if (result.now == name)
        return text::format_braces(_("The routine '{name}' was moved elsewhere to the file {file_name}."),
                                   {{"name", name}, {"file_name", result.where}});
    return text::format_braces(_("The routine '{name}' was renamed elsewhere to '{now}'."),
                               {{"name", name}, {"now", result.now.empty() ? _("Unnamed Routine") : result.now}});
}

// Speaks why a command was not carried out, then `nothing`, the caller's closing sentence, as in
// "The routine 'A' is no longer stored. Nothing was copied.". The list is reloaded first, because
// the outcome shows that it is behind the folder. `file` is where to look when the result names no
// place.
void ManageRoutinesDialog::SayRefused(const store::ActResult& result, const std::string& name, const std::string& file,
                                      const std::string& nothing) {
    const std::string now = result.now.empty() ? _("Unnamed Routine") : result.now;
    std::string why;
    switch (result.outcome) {
        case store::Outcome::gone:
            why = with_name(_("The routine '{name}' is no longer stored."), name);
            break;
        case store::Outcome::changed:
            why = result.now == name
                      ? with_name(_("The routine '{name}' was changed elsewhere."), name)
                      : text::format_braces(_("The routine '{name}' was renamed and changed elsewhere: it is now "
                                              "'{now}'."),
                                            {{"name", name}, {"now", now}});
            break;
        case store::Outcome::other:
            why = text::format_braces(_("The routine '{name}' was changed elsewhere: its file now holds the routine "
                                        "'{now}'."),
                                      {{"name", name}, {"now", now}});
            break;
        case store::Outcome::unreadable:
            why = text::format_braces(_("The routine file {file_name} cannot be read just now. It is kept as it is."),
                                      {{"file_name", file}});
            break;
        // Duplicating, deleting and running a routine deal with these three themselves and do not
        // come here with them.
        case store::Outcome::done:
        case store::Outcome::moved:
        case store::Outcome::failed:
            break;
    }
    // Back on the routine the user heard, as the folder holds it now.
    LoadAndDisplayRoutines(result.where.empty() ? file : result.where, name, why + " " + nothing);
}

// The pointer leads into damaged_files and holds until the next Display. The test for a routine's
// row must stay first: with 3 routines, row 1 would make the subtraction wrap around.
const routines::DamagedRoutineFile* ManageRoutinesDialog::SelectedDamaged() const {
    const int row = list_ctrl->GetSelectedRow();
    if (row == wxNOT_FOUND) return nullptr;
    const size_t index = static_cast<size_t>(row);
    if (index < all_routines.size() || index - all_routines.size() >= damaged_files.size()) return nullptr;
    return &damaged_files[index - all_routines.size()];
}

// Speaks the refusal itself, so a caller only has to return on true. Deleting does not ask this,
// since a damaged file may be deleted.
bool ManageRoutinesDialog::RefusedAsDamaged() const {
    const routines::DamagedRoutineFile* damaged = SelectedDamaged();
    if (!damaged) return false;
    nvda::speak(text::format_braces(_("The routine file {file_name} is damaged and cannot be read. It can only be "
                                      "deleted."),
                                    {{"file_name", damaged->filename}}));
    return true;
}

std::optional<RoutineRecord> ManageRoutinesDialog::Selected() const { return Selected(list_ctrl->GetSelectedRow()); }

// Returns a copy, so a handler can go on using the record after a reload has replaced
// all_routines. Rows of damaged files give nothing, just like rows outside the table.
std::optional<RoutineRecord> ManageRoutinesDialog::Selected(int row) const {
    if (row == wxNOT_FOUND || row < 0) return std::nullopt;
    const size_t index = static_cast<size_t>(row);
    if (index >= all_routines.size()) return std::nullopt;
    return all_routines[index];
}

// Handlers call this before RefusedAsDamaged and stop at the first true, so the user hears one
// reason and not two.
bool ManageRoutinesDialog::NoneChosen() const {
    if (list_ctrl->GetSelectedRow() != wxNOT_FOUND) return false;
    nvda::speak(_("Choose a routine in the list first."));
    return true;
}

// The opener may pass no flag. It is set here and not cleared, so one change among several
// commands is enough.
void ManageRoutinesDialog::MarkChanged() {
    if (hotkey_service_needs_restart_) *hotkey_service_needs_restart_ = true;
}

// A failed action changed nothing to show, so the list, the user's row and the restart flag stay
// as they are. On success `on` and `heard` have the meaning they have in LoadAndDisplayRoutines.
void ManageRoutinesDialog::Report(bool stored, const std::string& done, const std::string& failed, const std::string& on,
                                  const std::string& heard) {
    if (!stored) {
        nvda::speak(failed);
        return;
    }
    LoadAndDisplayRoutines(on, heard, done);
    MarkChanged();
}

void ManageRoutinesDialog::OnAdd(wxCommandEvent&) {
    // Lasts until the handler returns, so the timer leaves the list alone while the editor is open
    // and during the save.
    Acting acting(acting_);
    EditRoutineDialog editor(this);
    if (editor.ShowModal() != wxID_OK) return;
    const RoutineRecord& routine = editor.GetRoutine();
    const std::string name = text_of(routine, "name");
    // A new record carries no original_filename, so its row is found by the file name worked out
    // from the record.
    Report(routines::save_routine(routine), with_name(_("Routine '{name}' saved."), name), _("Failed to save routine."),
           routines::routine_filename_of(routine), name);
}

void ManageRoutinesDialog::OnEdit(wxCommandEvent&) {
    if (NoneChosen() || RefusedAsDamaged()) return;
    Acting acting(acting_);
    const std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    // The editor stores the routine itself, onto what the folder holds then.
    EditRoutineDialog editor(this, &*selected);
    if (editor.ShowModal() != wxID_OK) return;
    const RoutineRecord& routine = editor.GetRoutine();
    const std::string file = text_of(routine, "original_filename");
    // The file name comes from the editor's record, because the save may have put the routine
    // under another one than `selected` has. With nothing heard, only the editor's own message is
    // spoken.
    LoadAndDisplayRoutines(file, {}, editor.Told());
    MarkChanged();
}

void ManageRoutinesDialog::OnDuplicate(wxCommandEvent&) {
    if (NoneChosen() || RefusedAsDamaged()) return;
    Acting acting(acting_);
    const std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    const std::string name = name_cell(*selected);
    // A free name: a second copy of one routine never meets the first one's file.
    std::string copy_name;
    const store::ActResult result = routines::duplicate_seen_routine(*selected, &copy_name);
    // Built before the outcome is looked at; the refusals do not use it.
    const std::string copied = with_name(_("Routine duplicated and saved as '{name}'."), copy_name);
    switch (result.outcome) {
        case store::Outcome::done:
        case store::Outcome::failed:
            // The user stays on the routine they copied.
            return Report(result.done(), copied, _("Failed to duplicate routine."), text_of(*selected, "original_filename"),
                          name);
        case store::Outcome::moved:
            // The copy was made although the routine had moved, so both facts are said. result.now
            // counts as heard, since MovedText has just spoken it.
            return Report(true, MovedText(result, name) + " " + copied, {}, result.where, result.now);
        default:
            return SayRefused(result, name, text_of(*selected, "original_filename"), _("Nothing was copied."));
    }
}

// Works on both kinds of rows: a damaged file is deleted by its file name, a routine by its record
// as listed. In both cases the question has No as its default, and an answer other than Yes leaves
// everything as it is.
void ManageRoutinesDialog::OnDelete(wxCommandEvent&) {
    if (NoneChosen()) return;
    Acting acting(acting_);
    const int row = list_ctrl->GetSelectedRow();
    if (const routines::DamagedRoutineFile* damaged = SelectedDamaged()) {
        // A copy, because the reload in Report replaces the vector that `damaged` points into
        // while the name is still needed for the speech.
        const std::string filename = damaged->filename;
        wxMessageDialog confirm(this,
                                W(text::format_braces(_("Are you sure you want to delete the damaged routine file "
                                                        "'{file_name}'?"),
                                                      {{"file_name", filename}})),
                                W(_("Confirm Deletion")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
        if (confirm.ShowModal() != wxID_YES) return;
        const store::ActResult result = routines::delete_damaged_routine_file(filename);
        // No file to stand on is given, so the user's row number is kept: after deleting row 2 of
        // 5, the former row 3 stands there and its name is said.
        if (result.done() || result.outcome == store::Outcome::failed)
            return Report(result.done(), _("Routine deleted."), _("Failed to delete routine."), {}, filename);
        // The file has become readable since it was listed. The user is put on its row, and as the
        // file name is what they heard, ChooseRow adds the routine's name.
        if (result.outcome == store::Outcome::changed)
            return LoadAndDisplayRoutines(
                filename, filename,
                text::format_braces(_("The routine file {file_name} now holds the routine '{now}'. Nothing was "
                                      "deleted."),
                                    {{"file_name", filename},
                                     {"now", result.now.empty() ? _("Unnamed Routine") : result.now}}));
        // A damaged file has no routine name to show, so its file name serves as both.
        return SayRefused(result, filename, filename, _("Nothing was deleted."));
    }
    const std::optional<RoutineRecord> selected = Selected(row);
    if (!selected) return;
    const std::string name = name_cell(*selected);
    wxMessageDialog confirm(this, W(with_name(_("Are you sure you want to delete the routine '{name}'?"), name)),
                            W(_("Confirm Deletion")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (confirm.ShowModal() != wxID_YES) return;
    // The routine the question named, where the folder holds it now.
    const store::ActResult result = routines::delete_seen_routine(*selected);
    switch (result.outcome) {
        case store::Outcome::done:
        case store::Outcome::failed:
            // The next row after it is chosen, and said.
            return Report(result.done(), _("Routine deleted."), _("Failed to delete routine."), {}, name);
        case store::Outcome::moved:
            // The routine was deleted at its new place. The move is said first, so the user knows
            // which routine is gone.
            return Report(true, MovedText(result, name) + " " + _("Routine deleted."), {}, {}, name);
        default:
            return SayRefused(result, name, text_of(*selected, "original_filename"), _("Nothing was deleted."));
    }
}

void ManageRoutinesDialog::OnRunNow(wxCommandEvent&) {
    if (NoneChosen() || RefusedAsDamaged()) return;
    Acting acting(acting_);
    const std::optional<RoutineRecord> selected = Selected();
    if (!selected) return;
    const std::string name = name_cell(*selected);
    // The actions as the folder holds them now, while they are the routine the user chose.
    RoutineRecord current;
    // On done or moved, `current` holds the routine as read from the folder, and that is what gets
    // run; `selected` only says which routine was meant.
    const store::ActResult result = routines::read_seen_routine(*selected, routines::SeenAct::run, &current);
    std::string said;
    switch (result.outcome) {
        case store::Outcome::done:
            break;
        case store::Outcome::moved:
            said = MovedText(result, name) + " ";
            break;
        case store::Outcome::failed:
            return nvda::speak(_("Failed to run routine."));
        default:
            return SayRefused(result, name, text_of(*selected, "original_filename"), _("Nothing was run."));
    }
    // Said before the run starts: said after, it could cut off what the routine itself says.
    said += with_name(_("Running routine '{name}'..."), name_cell(current));
    // After a move the table still shows the old name or file, so it is reloaded and `said` is
    // spoken from there. Otherwise the table is left as it is.
    if (result.outcome == store::Outcome::moved)
        LoadAndDisplayRoutines(result.where, {}, said);
    else
        nvda::speak(said);
    // Comes last because it gives `current` away, and its name is needed for the text above.
    routines::run_routine_now(std::move(current));
}

// The pointer alone does not tell: it stays set when the viewer is destroyed elsewhere. The token
// expires with the viewer, so this must be asked before the pointer is used.
bool ManageRoutinesDialog::ViewerLives() const { return log_viewer_dialog && !viewer_alive_.expired(); }

void ManageRoutinesDialog::ShowLogViewer() {
    if (!ViewerLives()) {
        // The old handler was made for the former viewer, so it goes before a new one is created.
        // A viewer that was only hidden keeps its handler and is simply shown again.
        wx_log_handler.reset();
        log_viewer_dialog = new LogViewerDialog(this);
        viewer_alive_ = log_viewer_dialog->liveness_token();
        wx_log_handler = std::make_unique<WxLogHandler>(log_viewer_dialog);
        routines::set_event_log_level(spdlog::level::debug);
    }
    log_viewer_dialog->Show();
}

// A viewer on screen is brought to the front; a hidden or destroyed one goes through
// ShowLogViewer.
void ManageRoutinesDialog::OnViewLog(wxCommandEvent&) {
    if (ViewerLives() && log_viewer_dialog->IsShown())
        log_viewer_dialog->Raise();
    else
        ShowLogViewer();
}

void ManageRoutinesDialog::OnClose(wxCommandEvent&) {
    // The handler goes first, so that no log line is sent to a viewer that is being destroyed. The
    // pointer is cleared afterwards, which makes ViewerLives false from here on.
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
