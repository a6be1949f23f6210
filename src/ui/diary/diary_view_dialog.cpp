/*
 * Shows the stored diary as a tree and lets the user edit or delete a note from it. PopulateTree
 * builds the rows; RefillInPlace wraps it, noting the open rows and the cursor before and putting
 * them back after. The timer, an edit and a deletion can each lead to that refill, which replaces
 * the rows, so whatever must outlast it is copied or kept as an identity string. acting_ holds the
 * timer's look off while the editor or the question is open, and quiet_ mutes the sound of rows
 * that a refill opens or closes.
 */
#include "ui/diary/diary_view_dialog.h"

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <set>

#include <wx/button.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "common/text_format.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/diary/diary_feedback.h"
#include "ui/diary/diary_layout.h"
#include "ui/diary/diary_tree.h"
#include "ui/core/native_tree.h"
#include "ui/diary/note_entry_dialog.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

DiaryTreeItemData* item_data(std::string kind, std::string year = {}, std::string month = {}, std::string day = {}) {
    auto* data = new DiaryTreeItemData;
    data->kind = std::move(kind);
    data->year_str = std::move(year);
    data->month_str = std::move(month);
    data->day_str = std::move(day);
    return data;
}

// What a row stands for, whatever its place: a note is known by its four keys alone, since its
// mood may change elsewhere.
std::string identity(const DiaryTreeItemData& d) {
    if (d.kind == "note") return "note/" + d.year_str + "/" + d.month_str + "/" + d.day_str + "/" + d.time_key;
    // Keys a kind does not use are empty but keep their slashes: a year is "year/2024///", a day
    // "day/2024/03/05/".
    return d.kind + "/" + d.year_str + "/" + d.month_str + "/" + d.day_str + "/" + d.mood_key;
}

// The rows that hold a row, nearest first, by what they stand for.
std::vector<std::string> holders(const DiaryTreeItemData& d) {
    // Each holder goes through identity(), so the strings match those of real rows. A note of 5
    // March 2024 with the mood key "happy" gives "mood_group/2024/03/05/happy", "day/2024/03/05/",
    // "month/2024/03//" and "year/2024///"; a year gives nothing.
    std::vector<std::string> out;
    auto add = [&](const char* kind, std::string y, std::string m = {}, std::string day = {}, std::string mood = {}) {
        DiaryTreeItemData h;
        h.kind = kind;
        h.year_str = std::move(y);
        h.month_str = std::move(m);
        h.day_str = std::move(day);
        h.mood_key = std::move(mood);
        out.push_back(identity(h));
    };
    if (d.kind == "note") add("mood_group", d.year_str, d.month_str, d.day_str, diary::note_mood(d.note));
    if (d.kind == "note" || d.kind == "mood_group") add("day", d.year_str, d.month_str, d.day_str);
    if (d.kind != "year" && d.kind != "month") add("month", d.year_str, d.month_str);
    if (d.kind != "year") add("year", d.year_str);
    return out;
}

}  // namespace

DiaryViewDialog::DiaryViewDialog(wxWindow* parent, const std::string& title, notes::NoteManager& manager)
    : _(config::get_translation_func()), note_manager(manager) {
    Create(parent, wxID_ANY, W(title), wxDefaultPosition, wxSize(700, 500), wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    InitUI();
    PopulateTree();
    CentreOnParent();
    tree->SetFocus();
    // With the cursor on the first row, a screen reader reads it as the tree takes the focus.
    if (const wxDataViewItem first = tree->GetNthChild(wxDataViewItem(), 0); first.IsOk()) {
        tree->Select(first);
        tree->SetCurrentItem(first);
        put_tree_cursor(tree, 0);
    }
    // SetOwner comes before Bind because it gives the timer the id that GetId() returns for the
    // binding.
    look_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // The timer is started in the constructor, so it can fire while the dialog is not on
        // screen.
        if (IsShown()) LookAtStore();
    }, look_timer_.GetId());
    look_timer_.Start(1000);
}

DiaryViewDialog::~DiaryViewDialog() {
    look_timer_.Stop();
    // The tree is a child window, destroyed only after this body has run. Its rows are dropped
    // here first, or malloc_trim would find them still in use.
    tree->Replace({});
    // A large diary's rows leave the heap full of free pages the allocator would keep.
    malloc_trim(0);
}

void DiaryViewDialog::InitUI() {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tree = new RowTreeCtrl(panel, {{wxString(), 0}}, wxDV_NO_HEADER | wxDV_SINGLE);
    set_accessible_name(tree, W(_("Diary Notes")));
    sizer->Add(tree, 1, wxALL | wxEXPAND, 10);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    edit_button = new wxButton(panel, wxID_ANY, W(_("Edit Note")));
    delete_button = new wxButton(panel, wxID_ANY, W(_("Delete Note")));
    close_button = new wxButton(panel, wxID_ANY, W(_("Close Diary")));
    buttons->Add(edit_button, 0, wxRIGHT, 5);
    buttons->Add(delete_button, 0, wxRIGHT, 5);
    buttons->Add(close_button, 0);
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    diary::fill_with_panel(*this, panel, sizer);

    tree->Bind(wxEVT_DATAVIEW_ITEM_EXPANDED, &DiaryViewDialog::OnItemToggled, this);
    tree->Bind(wxEVT_DATAVIEW_ITEM_COLLAPSED, &DiaryViewDialog::OnItemToggled, this);
    tree->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &DiaryViewDialog::OnTreeItemActivated, this);
    edit_button->Bind(wxEVT_BUTTON, &DiaryViewDialog::OnEditNote, this);
    delete_button->Bind(wxEVT_BUTTON, &DiaryViewDialog::OnDeleteNote, this);
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_dialog(*this, wxID_CANCEL); });
    // The hook on the dialog sees a key before the focused control does, which is what lets the
    // arrows be taken over from the tree.
    Bind(wxEVT_CHAR_HOOK, &DiaryViewDialog::OnCharHook, this);
}

void DiaryViewDialog::PopulateTree() {
    // Kept for as long as the rows are shown: LookAtStore compares this pointer with the store's
    // current one to learn whether the rows are out of date.
    shown_ = note_manager.get_all_notes_structured();
    auto rows = diary::diary_rows(*shown_, config::get_moods(), _);
    RowTree shown;
    // The hint row is added without data, so ItemData gives null for it and it can be neither
    // edited nor deleted.
    if (rows.empty()) {
        shown.add(nullptr, {W(note_manager.file_unreadable() ? diary::unreadable_text(_)
                                                             : _("No notes yet. Press 'n' in the main window to add one!"))});
        tree->Replace(std::move(shown));
        return;
    }
    for (const auto& year : rows) {
        RowTree::Row* year_row = shown.add(nullptr, {W(year.year)}, item_data("year", year.year));
        for (const auto& month : year.months) {
            RowTree::Row* month_row = shown.add(year_row, {W(month.label)}, item_data("month", year.year, month.month));
            for (const auto& day : month.days) {
                RowTree::Row* day_row =
                    shown.add(month_row, {W(day.label)}, item_data("day", year.year, month.month, day.day));
                for (const auto& mood : day.moods) {
                    auto* mood_data = item_data("mood_group", year.year, month.month, day.day);
                    mood_data->mood_key = mood.mood_key;
                    RowTree::Row* mood_row = shown.add(day_row, {W(mood.label)}, mood_data);
                    for (const auto& note : mood.notes) {
                        auto* data = item_data("note", note.year, note.month, note.day);
                        data->time_key = note.time_key;
                        // The note as listed travels with its row; editing and deleting pass it to
                        // the store, which can then tell that the stored one differs.
                        data->note = note.note;
                        shown.add(mood_row, {W(note.label)}, data);
                    }
                }
            }
        }
    }
    // The rows are built complete before the control gets them, so it changes from the old tree to
    // the new one in a single step.
    tree->Replace(std::move(shown));
    tree->Expand(tree->GetNthChild(wxDataViewItem(), 0));
}

DiaryTreeItemData* DiaryViewDialog::ItemData(const wxDataViewItem& item) const {
    // The cast turns a row without data into null as well, so callers need a single null test.
    return item.IsOk() ? dynamic_cast<DiaryTreeItemData*>(tree->GetRowData(item)) : nullptr;
}

void DiaryViewDialog::OnItemToggled(wxDataViewEvent& event) {
    if (!quiet_) diary::play("turn.wav");
    event.Skip();
}

void DiaryViewDialog::OnTreeItemActivated(wxDataViewEvent& event) {
    const DiaryTreeItemData* data = ItemData(event.GetItem());
    if (data && data->kind == "note") PerformEditNote(*data);
}

void DiaryViewDialog::OnCharHook(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE) {
        end_dialog(*this, wxID_CANCEL);
        return;
    }
    // Only a plain arrow inside the tree is taken. When StepIntoOrOut returns false, the key falls
    // through to Skip() and the control handles it as usual.
    if ((key == WXK_RIGHT || key == WXK_LEFT) && !event.HasAnyModifiers() && TreeHasFocus() &&
        StepIntoOrOut(key == WXK_RIGHT))
        return;
    event.Skip();
}

bool DiaryViewDialog::TreeHasFocus() const {
    // Climbs from the focused window, since the focus may sit on a window inside the tree control
    // and not on the control itself.
    for (wxWindow* w = FindFocus(); w; w = w->GetParent())
        if (w == tree) return true;
    return false;
}

// The arrows of a tree as users know them elsewhere: Right opens a branch, then enters it;
// Left closes it, then goes up to its parent.
bool DiaryViewDialog::StepIntoOrOut(bool into) {
    const wxDataViewItem item = tree->GetCurrentItem();
    if (!item.IsOk()) return false;
    const bool open_branch = tree->IsContainer(item) && tree->IsExpanded(item);
    if (into) {
        // Right on a note has nothing to open or enter, so the key is handed back. Left is always
        // taken once there is a current row: a note or a closed branch sends the cursor to its
        // parent.
        if (!tree->IsContainer(item)) return false;
        if (open_branch) move_tree_cursor(tree, 1);  // its first row comes next
        else tree->Expand(item);
    } else {
        if (open_branch) tree->Collapse(item);
        else move_tree_cursor_to_parent(tree);
    }
    return true;
}

// The pointer returned belongs to the tree's row and is good only until the next refill; a caller
// that opens a dialog or refills must copy the data first.
const DiaryTreeItemData* DiaryViewDialog::SelectedNote(const std::string& nothing, const std::string& not_a_note) {
    const wxDataViewItem item = tree->GetSelection();
    if (!item.IsOk()) {
        diary::speak(nothing);
        diary::play("error.wav");
        return nullptr;
    }
    const DiaryTreeItemData* data = ItemData(item);
    if (!data || data->kind != "note") {
        diary::speak(not_a_note);
        diary::play("info.wav");
        return nullptr;
    }
    return data;
}

void DiaryViewDialog::OnEditNote(wxCommandEvent&) {
    diary::play("button.wav");
    if (const DiaryTreeItemData* data =
            SelectedNote(_("Please select a note to edit."),
                         _("Selected item is not a note. Please select a specific note entry to edit.")))
        PerformEditNote(*data);
}

// Takes the item by value: the callers pass data owned by a row, and the refill at the end
// replaces the rows.
void DiaryViewDialog::PerformEditNote(DiaryTreeItemData item) {
    diary::play("button.wav");
    const std::string title = text::format_braces(
        _("Edit Note - {date} {time}"),
        {{"date", diary::date_display(item.year_str, item.month_str, item.day_str)},
         {"time", diary::note_time(item.time_key)}});
    auto* editor = new NoteEntryDialog(this, title, note_manager,
                                       ExistingNote{item.year_str, item.month_str, item.day_str, item.time_key, item.note});
    // ShowModal runs its own event loop, in which the timer goes on firing; the flag makes
    // LookAtStore return at once, so the tree is not refilled under the editor.
    acting_ = true;
    const bool updated = editor->ShowModal() == wxID_OK;
    // Must be cleared before the calls below, or LookAtStore would do nothing.
    acting_ = false;
    delete editor;
    if (updated) RefillInPlace();  // on the note edited, its mood group perhaps another
    else LookAtStore();            // a refused edit may have found the note changed
    tree->SetFocus();
}

void DiaryViewDialog::LookAtStore() {
    if (acting_) return;
    note_manager.read_if_changed();
    // Compares addresses, not contents, so a look that finds nothing new costs little. As shown_
    // keeps the old tree alive, a new one cannot turn up at the same address.
    if (note_manager.get_all_notes_structured() != shown_) RefillInPlace();
}

void DiaryViewDialog::RefillInPlace(const std::vector<std::string>& rather) {
    // Works in three steps: note the open rows and the cursor by identity, fill the tree, then
    // walk the new rows to reopen them and find the best place for the cursor. Items from before
    // the fill must not be used after it.
    std::set<std::string> open;
    std::function<void(const wxDataViewItem&)> note_open = [&](const wxDataViewItem& parent) {
        for (int i = 0; i < tree->GetChildCount(parent); ++i) {
            const wxDataViewItem item = tree->GetNthChild(parent, static_cast<unsigned>(i));
            const DiaryTreeItemData* data = ItemData(item);
            // Does not look inside a closed branch, so rows left open within one come back closed.
            if (!data || !tree->IsContainer(item) || !tree->IsExpanded(item)) continue;
            open.insert(identity(*data));
            note_open(item);
        }
    };
    note_open(wxDataViewItem());
    std::optional<DiaryTreeItemData> was;
    const wxDataViewItem chosen = tree->GetSelection();
    // Copied, because PopulateTree replaces the row the pointer leads to. Without a selection, the
    // current row stands in for it.
    if (const DiaryTreeItemData* data = ItemData(chosen.IsOk() ? chosen : tree->GetCurrentItem())) was = *data;
    const bool focused = TreeHasFocus();

    quiet_ = true;
    PopulateTree();
    std::vector<int> place, path;
    std::vector<std::string> wanted;
    // Ordered by preference, and a lower index wins. After deleting a note with two neighbours the
    // list is the note, next, previous, mood group, day, month, year. best starts at 7, drops from
    // 6 to 3 on the way down from year to group, and ends at 1 on the next note. A note whose mood
    // changed is still found at 0, since its identity leaves the mood out.
    if (was) wanted.push_back(identity(*was));
    wanted.insert(wanted.end(), rather.begin(), rather.end());
    if (was)
        for (auto& holder : holders(*was)) wanted.push_back(std::move(holder));
    size_t best = wanted.size();
    wxDataViewItem target;
    // Parents first, so that each row opened is in view.
    std::function<void(const wxDataViewItem&, bool)> restore = [&](const wxDataViewItem& parent, bool in_view) {
        for (int i = 0; i < tree->GetChildCount(parent); ++i) {
            const wxDataViewItem item = tree->GetNthChild(parent, static_cast<unsigned>(i));
            const DiaryTreeItemData* data = ItemData(item);
            if (!data) continue;
            path.push_back(i);
            const std::string id = identity(*data);
            const auto rank = static_cast<size_t>(std::find(wanted.begin(), wanted.end(), id) - wanted.begin());
            if (rank < best) {
                best = rank;
                target = item;
                place = path;
            }
            // A row counts as opened only if those above it are too. The walk still enters closed
            // branches, as the cursor's row may be in one.
            const bool opened = in_view && open.count(id) > 0;
            // Closing matters as well: PopulateTree opens the newest year, which the user may have
            // closed.
            if (tree->IsContainer(item)) {
                if (opened && !tree->IsExpanded(item)) tree->Expand(item);
                else if (!opened && tree->IsExpanded(item)) tree->Collapse(item);
            }
            restore(item, opened);
            path.pop_back();
        }
    };
    restore(wxDataViewItem(), true);
    // None of the wanted rows is left, or there was no row to return to: the first row is taken,
    // which in an empty diary is the hint.
    if (!target.IsOk() && tree->GetChildCount(wxDataViewItem()) > 0) {
        target = tree->GetNthChild(wxDataViewItem(), 0);
        place = {0};
    }
    if (target.IsOk()) {
        // The rows that hold it are opened, outermost first, so that the cursor is where the
        // user hears it.
        std::vector<wxDataViewItem> up;
        for (wxDataViewItem at = tree->GetModel()->GetParent(target); at.IsOk(); at = tree->GetModel()->GetParent(at))
            up.push_back(at);
        for (auto it = up.rbegin(); it != up.rend(); ++it) tree->Expand(*it);
        tree->Select(target);
        tree->SetCurrentItem(target);
        put_tree_cursor(tree, place);
        tree->EnsureVisible(target);
    }
    // Cleared only here, so that the Expand calls above stay silent too.
    quiet_ = false;
    if (focused) tree->SetFocus();
    // Put on another row than theirs: the user hears where they are.
    const DiaryTreeItemData* now = ItemData(target);
    // Silent when there was no row before, and when the cursor lands on the hint, which has no
    // data.
    if (was && now && identity(*now) != identity(*was))
        diary::speak(text::format_braces(_("Now on {row}."), {{"row", tree->GetItemText(target).utf8_string()}}));
}

void DiaryViewDialog::ShowRefusal(const std::string& said) {
    diary::speak(said);
    diary::play("error.wav");
    // Refilled after the refusal is spoken, so that a "Now on" message, if there is one, follows
    // it.
    RefillInPlace();
}

void DiaryViewDialog::OnDeleteNote(wxCommandEvent&) {
    diary::play("button.wav");
    const DiaryTreeItemData* selected =
        SelectedNote(_("Please select a note to delete."),
                     _("Selected item is not a note. Please select a specific note entry to delete."));
    if (!selected) return;
    const DiaryTreeItemData note = *selected;  // the tree may be filled anew below
    // Where the user goes once it is deleted: the note after it in its group, else the one before.
    std::vector<std::string> neighbours;
    const wxDataViewItem at = tree->GetSelection();
    const wxDataViewItem group = tree->GetModel()->GetParent(at);
    const int count = tree->GetChildCount(group);
    for (int i = 0; i < count; ++i)
        if (tree->GetNthChild(group, static_cast<unsigned>(i)) == at) {
            // The next note is put first, so it is preferred. For the last of three, i is 2: 3 is
            // out of range and only 1 is added. Identities are kept because the items themselves
            // do not outlast the refill.
            for (int j : {i + 1, i - 1})
                if (j >= 0 && j < count)
                    if (const DiaryTreeItemData* d = ItemData(tree->GetNthChild(group, static_cast<unsigned>(j))))
                        neighbours.push_back(identity(*d));
            break;
        }
    const std::string question = text::format_braces(
        _("Are you sure you want to delete the note from {date} at {time}?\nPreview: {preview}"),
        {{"date", diary::date_display(note.year_str, note.month_str, note.day_str)},
         {"time", diary::note_time(note.time_key)},
         {"preview", diary::delete_preview(diary::note_text(note.note))}});
    wxMessageDialog ask(this, W(question), W(_("Confirm Deletion")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    // Keeps the timer from refilling the tree while the question is open; the answer then applies
    // to the note that was asked about.
    acting_ = true;
    const bool yes = ask.ShowModal() == wxID_YES;
    acting_ = false;
    if (yes) {
        const store::ActResult result =
            note_manager.delete_note({note.year_str, note.month_str, note.day_str, note.time_key, note.note});
        switch (result.outcome) {
            case store::Outcome::done:
                diary::speak(_("Note deleted."));
                diary::play("delete.wav");
                // The deleted note still heads the wanted list but is no longer found, so the
                // neighbours come next. If it was alone in its group, the cursor goes to the
                // nearest holder that is left.
                RefillInPlace(neighbours);  // on the note that followed it
                break;
            case store::Outcome::changed:
            case store::Outcome::moved:
            case store::Outcome::other: {
                // Read again by its keys, so that the user hears the stored text and mood, not the
                // listed ones.
                const auto now = note_manager.get_note_by_path(note.year_str, note.month_str, note.day_str, note.time_key);
                ShowRefusal(text::format_braces(_("This note was changed elsewhere, so it was not deleted. It now "
                                                  "reads: {note}."),
                                                {{"note", diary::note_as_heard(now.value_or(notes::DiaryNote()), _)}}));
                break;
            }
            // No neighbours are passed here, so the cursor goes to the nearest row that held the
            // note.
            case store::Outcome::gone: ShowRefusal(_("This note was already deleted elsewhere.")); break;
            // Here and on failure the rows are left as they are, and the selected note stays
            // selected.
            case store::Outcome::unreadable:
                diary::speak(diary::unreadable_text(_));
                diary::play("error.wav");
                break;
            case store::Outcome::failed:
                diary::speak(_("Failed to delete note."));
                diary::play("error.wav");
                break;
        }
    }
    tree->SetFocus();
}

}  // namespace orvane::ui
