/*
 * Lets the user build or change one routine in a dialog that works on its own copy of the record.
 * The item commands change the condition and action arrays in that copy at once and redraw both
 * lists, while the name, the switch and the logic stay in their controls until FormRecord gathers
 * them. A line's position in a list box is the item's index in its array, and the commands depend
 * on that. Saving a new routine only leaves the finished record in the copy; a stored one goes
 * through a loop that settles differences with the file, asking the user where needed.
 */
#include "ui/routines/routine_editor_dialog.h"

#include <cctype>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/guard.h"
#include "common/text_format.h"
#include "common/unavailable.h"
#include "feedback/nvda.h"
#include "routines/item_summary.h"
#include "routines/registries.h"
#include "routines/routine_store.h"
#include "ui/core/accessibility.h"
#include "ui/core/changed_elsewhere.h"
#include "ui/core/wx_text.h"
#include "ui/routines/item_editor.h"
#include "ui/routines/routine_fields.h"

namespace orvane::ui {
namespace {

using namespace routine_fields;

// The item type that is added with empty params and no editor.
const char* const LOCK_SCREEN = "lock_screen";

// Handlers log what goes wrong instead of letting it reach the event loop.
template <class Fn>
void guarded(const char* what, Fn fn) {
    guard::call("ui", std::string("Error in the routine editor: ") + what, fn);
}

// A list box asks for a line per item; with many conditions it would take the height the
// other list and the buttons need. Both lists share the height that is left, each keeping
// room for a few lines.
void keep_usable_height(wxListBox* list) {
    // Five text lines at the list's own font; -1 leaves the width to the toolkit.
    list->SetMinSize(wxSize(-1, list->GetCharHeight() * 5));
}

// Only the first pair of braces is filled, so "Add {}" with "Condition" gives "Add Condition"; a
// translation without braces comes back unchanged.
std::string replace_first_braces(std::string tmpl, const std::string& value) {
    if (size_t at = tmpl.find("{}"); at != std::string::npos) tmpl.replace(at, 2, value);
    return tmpl;
}

}  // namespace

// The order matters: InitUI reads the initial values from the record, PopulateLists needs the list
// boxes InitUI makes, and the opening snapshot needs the filled controls.
EditRoutineDialog::EditRoutineDialog(wxWindow* parent, const RoutineRecord* routine_data)
    : _(config::get_translation_func()) {
    // A null pointer, a null record and an empty one all mean a new routine. A record that is
    // given but is no object is titled as an edit, yet starts from the blank routine below.
    const bool given = routine_data && !routine_data->is_null() && !routine_data->empty();
    Create(parent, wxID_ANY, W(given ? _("Edit Routine") : _("Add New Routine")), wxDefaultPosition, wxSize(600, 500),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    if (given && routine_data->is_object()) {
        routine = *routine_data;
    } else {
        routine = RoutineRecord::object();
        routine["name"] = "";
        routine["enabled"] = true;
        routine["conditions"] = RoutineRecord::array();
        routine["actions"] = RoutineRecord::array();
    }
    panel = new wxPanel(this);
    InitUI();
    PopulateLists();
    // Only a routine that has a file gets the two snapshots, and whether seen_ is set is what
    // later sends OnSave to the stored path.
    if (given && routine_data->is_object() && !text_of(routine, "original_filename").empty()) {
        seen_ = routine;
        // Built by FormRecord just as the edited record will be, so what the form itself fills in,
        // such as "and" for a missing condition_logic or a trimmed name, stands in both and does
        // not look like a change by the user.
        opened_ = FormRecord(text::trim(txt_name->GetValue().utf8_string()));
    }
    CentreOnParent();
}

// Builds the controls and sets the name, the switch and the logic from the record. The list boxes
// stay empty here; PopulateLists fills them.
void EditRoutineDialog::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);

    auto* hbox_top = new wxBoxSizer(wxHORIZONTAL);
    const wxString name_label = W(_("Routine Name:"));
    hbox_top->Add(new wxStaticText(panel, wxID_ANY, name_label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    txt_name = new wxTextCtrl(panel, wxID_ANY, W(text_of(routine, "name")));
    set_accessible_name(txt_name, name_label);
    hbox_top->Add(txt_name, 1, wxEXPAND | wxRIGHT, 10);
    chk_enabled = new wxCheckBox(panel, wxID_ANY, W(_("Enabled")));
    chk_enabled->SetValue(switched_on(routine, "enabled"));
    hbox_top->Add(chk_enabled, 0, wxALIGN_CENTER_VERTICAL);
    vbox->Add(hbox_top, 0, wxALL | wxEXPAND, 10);

    // The group's controls are the box's children, so a screen reader says its label as the
    // focus enters it.
    const wxString cond_label = W(_("Conditions:"));
    auto* cond_sizer = new wxStaticBoxSizer(new_group_box(panel, cond_label), wxVERTICAL);
    wxStaticBox* cond_box = cond_sizer->GetStaticBox();
    wxArrayString logic;
    logic.Add(W(_("Match ALL of the following conditions (AND)")));
    logic.Add(W(_("Match ANY of the following conditions (OR)")));
    radio_logic = new wxRadioBox(cond_box, wxID_ANY, W(_("Logic:")), wxDefaultPosition, wxDefaultSize, logic, 1,
                                 wxRA_SPECIFY_COLS);
    auto logic_it = routine.find("condition_logic");
    // A missing or unknown value counts as AND. FormRecord reads the same positions back, 0 for
    // "and" and 1 for "or", so the order of the two choices is fixed.
    radio_logic->SetSelection(logic_it != routine.end() && *logic_it == "or" ? 1 : 0);
    cond_sizer->Add(radio_logic, 0, wxALL | wxEXPAND, 5);
    list_cond = new wxListBox(cond_box, wxID_ANY);
    set_accessible_name(list_cond, cond_label);
    keep_usable_height(list_cond);
    cond_sizer->Add(list_cond, 1, wxALL | wxEXPAND, 5);
    auto* btn_cond_sizer = ItemButtons(cond_box, list_cond, "condition", {"&Add...", "&Edit...", "D&uplicate", "&Delete"});
    cond_sizer->Add(btn_cond_sizer, 0, wxALL | wxALIGN_CENTER, 5);
    vbox->Add(cond_sizer, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    const wxString act_label = W(_("Actions (run in order):"));
    auto* act_sizer = new wxStaticBoxSizer(new_group_box(panel, act_label), wxVERTICAL);
    wxStaticBox* act_box = act_sizer->GetStaticBox();
    list_act = new wxListBox(act_box, wxID_ANY);
    set_accessible_name(list_act, act_label);
    keep_usable_height(list_act);
    act_sizer->Add(list_act, 1, wxALL | wxEXPAND, 5);
    // The access keys differ from those of the condition buttons and of the save button, since all
    // of them work in the same dialog.
    auto* btn_act_sizer = ItemButtons(act_box, list_act, "action",
                                      {"Add Actio&n...", "Ed&it...", "Dup&licate", "Dele&te", "Move U&p", "Move Do&wn"});
    act_sizer->Add(btn_act_sizer, 0, wxALL | wxEXPAND, 5);
    vbox->Add(act_sizer, 1, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    auto* btn_save = new wxButton(panel, wxID_OK, W(_("Sa&ve Routine")));
    // No handler is bound to this button: its standard id lets the toolkit close the dialog, and
    // the changes stay unsaved.
    auto* btn_cancel = new wxButton(panel, wxID_CANCEL);
    auto* main_btn_sizer = new wxStdDialogButtonSizer();
    main_btn_sizer->AddButton(btn_save);
    main_btn_sizer->AddButton(btn_cancel);
    main_btn_sizer->Realize();
    vbox->Add(main_btn_sizer, 0, wxALL | wxALIGN_CENTER, 10);
    panel->SetSizer(vbox);
    // Never so small that a control falls off the dialog and is reached by Tab unseen.
    SetMinClientSize(vbox->CalcMin());
    // The dialog is only ever enlarged here: a client area of 580 by 460 with a minimum of 560 by
    // 610 becomes 580 by 610.
    wxSize client = GetClientSize();
    client.IncTo(GetMinClientSize());
    SetClientSize(client);

    // Not skipped: the toolkit's own OK handling must never end the dialog unchecked.
    btn_save->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { guarded("saving", [&] { OnSave(event); }); });
}

// Makes one row of buttons for one list. The number of labels decides which commands are offered:
// the conditions pass four and so get no move buttons, the actions pass six. The list box must
// exist before the call, because the commands copy its pointer.
wxBoxSizer* EditRoutineDialog::ItemButtons(wxWindow* box, wxListBox* list, const std::string& category,
                                            const std::vector<const char*>& labels) {
    // In the order of the labels: Add, Edit, Duplicate, Delete, then Move Up and Move Down.
    const std::function<void()> commands[] = {
        [this, list, category] { OnAddItem(list, category); },
        [this, list, category] { OnEditItem(list, category); },
        [this, list, category] { OnDuplicateItem(list, category); },
        [this, list, category] { OnDeleteItem(list, category); },
        [this, list, category] { OnMoveItem(list, category, -1); },
        [this, list, category] { OnMoveItem(list, category, 1); },
    };
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (size_t i = 0; i < labels.size() && i < std::size(commands); ++i) {
        auto* button = new wxButton(box, wxID_ANY, W(_(labels[i])));
        if (i == 4) row->AddStretchSpacer(1);  // the moves stand at the right end
        row->Add(button, 0, i == 0 ? 0 : wxLEFT, i == 0 ? 0 : 5);
        // The command is copied into the handler, as the array it comes from is gone when this
        // method returns.
        button->Bind(wxEVT_BUTTON,
                     [command = commands[i]](wxCommandEvent&) { guarded("an item command", command); });
    }
    return row;
}

std::string EditRoutineDialog::get_item_display_string(const RoutineItem& item) const {
    return routines::get_item_display_string(item, _);
}

// Redraws both lists from the record after each change. The selection is lost on the way, so a
// command that wants an item selected must set it after this call.
void EditRoutineDialog::PopulateLists() {
    for (auto [list, key] : {std::pair{list_cond, "conditions"}, std::pair{list_act, "actions"}}) {
        list->Clear();
        wxArrayString lines;
        // Each item gets exactly one line, even one that is hard to describe; leaving one out
        // would shift the later lines away from their array indexes.
        for (const RoutineItem& item : list_or_none(routine, key)) lines.Add(W(get_item_display_string(item)));
        if (!lines.empty()) list->Append(lines);
        list->SetSelection(wxNOT_FOUND);
    }
}

// Gives the array itself, not a copy, so changes go straight into the record. A missing value or
// one that is no array is first replaced by an empty array, which lets callers append, index and
// erase without a check. Any category other than "condition" means the actions.
RoutineRecord& EditRoutineDialog::items_of(const std::string& item_category) {
    RoutineRecord& list = routine[item_category == "condition" ? "conditions" : "actions"];
    if (!list.is_array()) list = RoutineRecord::array();
    return list;
}

// Returns nothing both when the type has no editor and when the editor gives no result; callers
// treat the two alike and leave the list as it was. A null item asks for a new one.
std::optional<RoutineItem> EditRoutineDialog::OpenItemEditor(const std::string& type, const RoutineItem* item) {
    if (!routine_editors::has_item_editor(type)) {
        log_not_yet_available("ui", "The editor of the routine item type " + type);
        const std::string message = _("This feature is not available yet.");
        nvda::speak(message);
        wxMessageBox(W(message), W(routines::shown_type(type, _)), wxOK | wxICON_INFORMATION, this);
        return std::nullopt;
    }
    return routine_editors::get_item_editor_dialog(this, type, item);
}

// Asks for a type, lets its editor build the item and appends it at the end. Leaving the chooser
// or the editor without a result changes nothing.
void EditRoutineDialog::OnAddItem(wxListBox*, const std::string& item_category) {
    const auto& meta = item_category == "condition" ? routines::CONDITION_META() : routines::ACTION_META();
    wxArrayString choices;
    // Added in the order of the registry, so the chosen position can be used as an index into it
    // below.
    for (const auto& type : meta) choices.Add(W(type.label()));
    std::string caption_word = item_category;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    if (!caption_word.empty()) caption_word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption_word[0])));
    const wxString message = W(replace_first_braces(_("Select a {} type:"), item_category));
    // The chooser is gone before an editor opens: a Return in its list ends it twice (the list
    // and the default button both answer), and the second end must not reach it inside the
    // editor's modal loop.
    int chosen = -1;
    {
        wxSingleChoiceDialog chooser(this, message, W(replace_first_braces(_("Add {}"), caption_word)), choices);
        // The chooser makes its list box itself, so the list has to be found among the children to
        // be given a name for screen readers.
        for (wxWindow* child : chooser.GetChildren())
            if (auto* list = dynamic_cast<wxListBox*>(child)) set_accessible_name(list, message);
        if (chooser.ShowModal() != wxID_OK) return;
        chosen = chooser.GetSelection();
    }
    // Checked before the index is used, since a list without a selection answers with a negative
    // number.
    if (chosen < 0 || static_cast<size_t>(chosen) >= meta.size()) return;
    const std::string& type = meta[static_cast<size_t>(chosen)].key;
    std::optional<RoutineItem> added;
    if (type == LOCK_SCREEN)
        added = RoutineItem{{"type", LOCK_SCREEN}, {"params", RoutineItem::object()}};
    else
        added = OpenItemEditor(type, nullptr);
    if (!added) return;
    items_of(item_category).push_back(std::move(*added));
    PopulateLists();
}

// Turns the list box selection into an array index, or nothing when no line is selected or the
// index lies past the end of the array. The item commands return early on nothing, so pressing
// their buttons without a selection does no harm.
std::optional<size_t> EditRoutineDialog::selected_item(wxListBox* list_ctrl, const std::string& item_category) {
    const int selected = list_ctrl->GetSelection();
    if (selected == wxNOT_FOUND || static_cast<size_t>(selected) >= items_of(item_category).size()) return std::nullopt;
    return static_cast<size_t>(selected);
}

// The editor is given a pointer to the item inside the array, so the array must not change while
// the editor is open; the item is replaced as a whole only after the editor has returned.
void EditRoutineDialog::OnEditItem(wxListBox* list_ctrl, const std::string& item_category) {
    const std::optional<size_t> selected = selected_item(list_ctrl, item_category);
    if (!selected) return;
    RoutineRecord& items = items_of(item_category);
    const RoutineItem& item = items[*selected];
    auto type = item.find("type");
    // An item whose type is missing or is not text is passed on with an empty type, and
    // OpenItemEditor decides what to do with it.
    std::optional<RoutineItem> edited =
        OpenItemEditor(type != item.end() && type->is_string() ? type->get<std::string>() : std::string(), &item);
    if (!edited) return;
    items[*selected] = std::move(*edited);
    PopulateLists();
}

// The items behind the deleted one move up by one index. No line is selected afterwards, so a
// second press does not delete the neighbour as well.
void EditRoutineDialog::OnDeleteItem(wxListBox* list_ctrl, const std::string& item_category) {
    const std::optional<size_t> selected = selected_item(list_ctrl, item_category);
    if (!selected) return;
    items_of(item_category).erase(*selected);
    PopulateLists();
}

// Puts the copy right behind its original and selects it: duplicating index 1 of three items
// inserts at 2, and the old item 2 becomes item 3. The copy is taken first because inserting can
// move the elements of the array.
void EditRoutineDialog::OnDuplicateItem(wxListBox* list_ctrl, const std::string& item_category) {
    const std::optional<size_t> selected = selected_item(list_ctrl, item_category);
    if (!selected) return;
    RoutineRecord& items = items_of(item_category);
    RoutineItem copy = items[*selected];  // a deep copy
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(*selected + 1), std::move(copy));
    PopulateLists();
    list_ctrl->SetSelection(static_cast<int>(*selected + 1));
}

// Swaps the item with its neighbour, the one before for -1 and the one after for 1. The moved item
// is selected again, so repeated presses carry the same item along.
void EditRoutineDialog::OnMoveItem(wxListBox* list_ctrl, const std::string& item_category, int direction) {
    const std::optional<size_t> selected = selected_item(list_ctrl, item_category);
    if (!selected) return;
    RoutineRecord& items = items_of(item_category);
    // Signed, so that moving item 0 up gives -1 and is turned away instead of wrapping to a huge
    // index. At the other end, item 2 of three moved down gives 3, which is also refused.
    const long long target = static_cast<long long>(*selected) + direction;
    if (target < 0 || static_cast<size_t>(target) >= items.size()) return;
    std::swap(items[*selected], items[static_cast<size_t>(target)]);
    PopulateLists();
    list_ctrl->SetSelection(static_cast<int>(target));
}

// Checks the name, gathers the form and, for a stored routine, writes it. Each early return leaves
// the dialog open with the user's work in it; only the last line closes it.
void EditRoutineDialog::OnSave(wxCommandEvent&) {
    const std::string name = text::trim(txt_name->GetValue().utf8_string());
    if (name.empty()) {
        wxMessageBox(W(_("Routine name cannot be empty.")), W(_("Input Error")), wxOK | wxICON_ERROR, this);
        return;
    }
    // Refused here, while the editor still holds everything built in it.
    const std::string own = text_of(routine, "original_filename");
    // The routine's own file is passed along so that keeping its name is not taken for a clash; a
    // new routine has no file and passes nothing.
    if (const auto refused = routines::refused_name(name, own.empty() ? std::nullopt : std::optional(own))) {
        const std::string text =
            refused->why == routines::RefusedName::Why::too_long
                ? _("This routine name is too long to be stored. Please choose a shorter name.")
                : text::format_braces(_("The name '{name}' is taken: the routine '{other}' already uses its file. "
                                        "Please choose another name."),
                                      {{"name", name},
                                       {"other", refused->other_name.empty() ? _("Unnamed Routine")
                                                                             : refused->other_name}});
        wxMessageBox(W(text), W(_("Input Error")), wxOK | wxICON_ERROR, this);
        txt_name->SetFocus();
        return;
    }
    // A record of its own: if saving is given up, routine is still as it was and the next attempt
    // gathers the form afresh.
    const RoutineRecord edited = FormRecord(name);
    if (seen_ && !SaveStored(edited)) return;
    // For a new routine nothing is written here; the finished record is only left in the member.
    if (!seen_) routine = edited;
    end_dialog(*this, wxID_OK);
}

// Starts from the working copy, so the conditions, the actions and any keys the form does not show
// are carried over, and then sets the four values the controls hold. It changes no member, which
// is why it can also take the opening snapshot.
RoutineRecord EditRoutineDialog::FormRecord(const std::string& name) const {
    RoutineRecord record = routine;
    record["name"] = name;
    record["enabled"] = chk_enabled->GetValue();
    record["condition_logic"] = radio_logic->GetSelection() == 1 ? "or" : "and";
    return record;
}

namespace {

// A field without a label is shown by its raw key, so the question never has a gap.
std::string field_label(const config::TranslateFn& _, const std::string& field) {
    if (field == "name") return _("Name");
    if (field == "enabled") return _("Enabled");
    if (field == "condition_logic") return _("Logic");
    if (field == "conditions") return _("Conditions");
    if (field == "actions") return _("Actions");
    return field;
}

}  // namespace

// Answers true for the saved version, false for the user's own and nothing when no choice was
// made. The fields are listed by label: "name" and "actions" read "Name, Actions".
std::optional<bool> EditRoutineDialog::AskKeepSaved(const std::vector<std::string>& fields, const std::string& now) {
    std::string listed;
    for (const auto& field : fields) listed += (listed.empty() ? "" : ", ") + field_label(_, field);
    // The saved version is the default: it may hold what another program or a routine wrote,
    // which the user has not seen; what they did here they know and can do again.
    const std::string question =
        text::format_braces(_("The routine '{name}' was changed elsewhere while you edited it: {fields}. Keep the saved "
                              "version of these, or your changes?"),
                            {{"name", now.empty() ? _("Unnamed Routine") : now}, {"fields", listed}});
    return ask_keep_saved(this, W(question));
}

// Tries to save until the store has no more questions. Each pass hands over the same three
// records, together with an answer that carries the user's decisions so far. True means the dialog
// may close, with told_ holding the message about what happened; false keeps it open.
bool EditRoutineDialog::SaveStored(const RoutineRecord& edited) {
    // The questions use the name from before the edit, the one the user knows the stored routine
    // by; messages about a saved result use the new name.
    const std::string seen_name = text_of(*seen_, "name");
    const auto shown = [this](const std::string& name) { return name.empty() ? _("Unnamed Routine") : name; };
    // Starts fresh with each press of the save button, so decisions from an attempt that was given
    // up do not count again.
    routines::SaveAnswer answer;
    told_.clear();
    // Asked again when the file changed once more while a question was open.
    for (;;) {
        RoutineRecord saved;
        const store::ActResult result = routines::save_edited_routine(*seen_, opened_, edited, answer, &saved);
        switch (result.outcome) {
            case store::Outcome::done:
                routine = std::move(saved);
                // A text set by an earlier pass is kept, because it says more than a plain update:
                // that the routine was saved again or as one of its own.
                if (told_.empty()) told_ = text::format_braces(_("Routine '{name}' updated."), {{"name", result.now}});
                return true;
            case store::Outcome::changed: {
                const std::optional<bool> keep_saved = AskKeepSaved(result.conflicts, result.now);
                if (!keep_saved) return false;
                // Replaced rather than added to, so it names the fields of the latest question
                // only.
                answer.answered = result.conflicts;
                answer.mine_wins = !*keep_saved;
                // Inside the switch this continues the loop around it, so the save is tried again
                // with the answer just given.
                continue;
            }
            case store::Outcome::moved: {
                // Saving onto it never makes a second copy: Yes is the default.
                const std::string question =
                    result.now == seen_name
                        ? text::format_braces(_("The routine '{name}' was moved elsewhere to the file {file_name}. "
                                                "Save your changes onto it?"),
                                              {{"name", shown(seen_name)}, {"file_name", result.where}})
                        : text::format_braces(_("The routine '{name}' was renamed elsewhere to '{now}'. Save your "
                                                "changes onto it?"),
                                              {{"name", shown(seen_name)}, {"now", shown(result.now)}});
                wxMessageDialog box(this, W(question), W(_("Renamed Elsewhere")), wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
                if (box.ShowModal() != wxID_YES) return false;
                answer.onto = result.where;
                // A text left by an earlier pass would no longer fit once the changes go onto the
                // moved routine.
                told_.clear();
                continue;
            }
            case store::Outcome::other: {
                // One of the two is kept whole, never a mix; keeping the other writes nothing.
                const std::string other = shown(result.now);
                const std::optional<bool> keep_saved = ask_keep_saved(
                    this, W(text::format_braces(_("The file of the routine '{name}' now holds another routine, "
                                                  "'{other}'. Keep the saved version, that routine, as it is, or keep "
                                                  "your changes as a routine of its own beside it?"),
                                                {{"name", shown(seen_name)}, {"other", other}})));
                if (!keep_saved) return false;
                // The dialog closes as after a save although the user's changes are dropped, so
                // told_ has to say so.
                if (*keep_saved) {
                    routine["original_filename"] = text_of(*seen_, "original_filename");
                    told_ = text::format_braces(_("Your changes to '{name}' were not saved. The routine '{other}' is "
                                                  "kept as it is."),
                                                {{"name", shown(seen_name)}, {"other", other}});
                    return true;
                }
                // The message is set before the save has happened; it holds only if a later pass
                // ends in done.
                answer.whole = true;
                told_ = text::format_braces(_("Routine '{name}' saved as a routine of its own. The routine '{other}' is "
                                              "kept as it is."),
                                            {{"name", shown(text_of(edited, "name"))}, {"other", other}});
                continue;
            }
            case store::Outcome::gone: {
                const std::string question = text::format_braces(
                    _("The routine '{name}' was removed elsewhere while you edited it. Save it again?"),
                    {{"name", shown(seen_name)}});
                // Declining leaves the dialog open, so the user's changes are not lost together
                // with the file.
                if (!ask_save_again(this, W(question))) return false;
                answer.whole = true;
                told_ = text::format_braces(_("Routine '{name}' saved."), {{"name", shown(text_of(edited, "name"))}});
                continue;
            }
            case store::Outcome::unreadable:
                wxMessageBox(W(text::format_braces(_("The routine file {file_name} cannot be read just now. It is kept as "
                                                     "it is, and your changes are not saved yet; try saving again."),
                                                   {{"file_name", text_of(*seen_, "original_filename")}})),
                             W(_("Error")), wxOK | wxICON_ERROR, this);
                return false;
            case store::Outcome::failed:
                nvda::speak(_("Failed to update routine."));
                return false;
        }
        // Each case above returns or continues, so this is reached only by an outcome that has no
        // case, which counts as not saved.
        return false;
    }
}

}  // namespace orvane::ui
