/*
 * Lets the user change the sounds of one theme without touching its archive until OK. Assign and
 * Reset only write to sound_updates, then refill the list, which lays these pending changes over
 * what the archive holds. OnSave hands the whole map to the theme manager in one call and closes
 * the dialog only if that succeeds; Cancel closes it and the map goes with it. Rows carry an index
 * into sound_slots_ordered, which is sorted once at construction and must not be reordered while
 * the list is filled.
 */
#include "ui/settings/theme_editor.h"

#include <algorithm>
#include <filesystem>

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "common/log.h"
#include "common/text_format.h"
#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"
#include "ui/settings/sounds_page.h"

namespace fs = std::filesystem;
namespace stm = orvane::sound_theme_manager;

namespace orvane::ui {
namespace {

// Cancelling gives nullopt, which callers take as "change nothing". The dialog itself insists on
// an existing file, but the file may still vanish before the theme is rebuilt, as only its path is
// kept.
std::optional<std::string> ask_for_wav_file(wxWindow* parent, const config::TranslateFn& _) {
    wxFileDialog dlg(parent, W(_("Select a WAV file")), wxEmptyString, wxEmptyString, "WAV files (*.wav)|*.wav",
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() == wxID_CANCEL) return std::nullopt;
    return dlg.GetPath().utf8_string();
}

}  // namespace

// The window is made with Create in the body, not in the base initialiser, because the title needs
// the translator and members are initialised after the base class. The slots are sorted and the
// controls built before the list is filled, and the first row is selected so that the buttons have
// a slot to act on.
EditSoundThemeDialog::EditSoundThemeDialog(wxWindow* parent, const std::string& theme_name_)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(settings_ui::fill(_("Edit Sound Theme: {}"), theme_name_)), wxDefaultPosition,
           wxSize(600, 500));
    theme_name = theme_name_;
    // Held as a replaceable function so that OnAssignSound can run without a real file dialog.
    choose_wav_file = [this](wxWindow* p) { return ask_for_wav_file(p, _); };
    sound_slots_ordered = stm::SOUND_SLOTS();
    // Sorts by the English label, so the order is the same in every language and a translated list
    // need not look alphabetical. Slots with equal labels keep their order from the slot table.
    std::stable_sort(sound_slots_ordered.begin(), sound_slots_ordered.end(),
                     [](const auto& a, const auto& b) { return a.second.label_en < b.second.label_en; });
    panel = new wxPanel(this);
    InitUI();
    PopulateSoundList();
    if (sound_list_ctrl->GetItemCount() > 0) sound_list_ctrl->SelectRow(0);
    UpdateButtonsState();
}

void EditSoundThemeDialog::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    // The native list: a screen reader reads its rows.
    sound_list_ctrl = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_SINGLE);
    sound_list_ctrl->AppendTextColumn(W(_("Sound Event")), wxDATAVIEW_CELL_INERT, 200);
    sound_list_ctrl->AppendTextColumn(W(_("Assigned File")), wxDATAVIEW_CELL_INERT, 350);
    set_accessible_name(sound_list_ctrl, W(_("Sound Event")));
    vbox->Add(sound_list_ctrl, 1, wxEXPAND | wxALL, 10);

    auto* edit_row = new wxBoxSizer(wxHORIZONTAL);
    btn_assign = new wxButton(panel, wxID_ANY, W(_("Assign New Sound...")));
    btn_preview = new wxButton(panel, wxID_ANY, W(_("Preview")));
    btn_reset = new wxButton(panel, wxID_ANY, W(_("Reset to Default")));
    edit_row->Add(btn_assign);
    edit_row->Add(btn_preview, 0, wxLEFT, 5);
    edit_row->Add(btn_reset, 0, wxLEFT, 5);
    vbox->Add(edit_row, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* std_buttons = new wxStdDialogButtonSizer();
    auto* ok = new wxButton(panel, wxID_OK, W(_("OK")));
    ok->SetDefault();
    auto* cancel = new wxButton(panel, wxID_CANCEL, W(_("Cancel")));
    std_buttons->AddButton(ok);
    std_buttons->AddButton(cancel);
    std_buttons->Realize();
    vbox->Add(std_buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    panel->SetSizer(vbox);
    CentreOnParent();

    sound_list_ctrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { UpdateButtonsState(); });
    btn_assign->Bind(wxEVT_BUTTON, &EditSoundThemeDialog::OnAssignSound, this);
    btn_preview->Bind(wxEVT_BUTTON, &EditSoundThemeDialog::OnPreview, this);
    btn_reset->Bind(wxEVT_BUTTON, &EditSoundThemeDialog::OnReset, this);
    // Neither handler skips its event, so the dialog's own treatment of the OK and Cancel buttons
    // does not run as well. That lets OnSave keep the dialog open after a failure.
    ok->Bind(wxEVT_BUTTON, &EditSoundThemeDialog::OnSave, this);
    cancel->Bind(wxEVT_BUTTON, &EditSoundThemeDialog::OnCancel, this);
}

// Clears and refills every row, which also loses the selection; callers that need it back note the
// row first and call reselect. The archive index is read anew each time, while pending changes
// come from memory.
void EditSoundThemeDialog::PopulateSoundList() {
    sound_list_ctrl->DeleteAllItems();
    const auto index = stm::get_archive_index(stm::get_sounds_dir() / theme_name);
    for (size_t i = 0; i < sound_slots_ordered.size(); ++i) {
        const auto& [slot_name, slot] = sound_slots_ordered[i];
        std::string assigned;
        auto pending = sound_updates.find(slot_name);
        // The order of the tests decides what is shown. A fixed slot comes first, then a pending
        // change, then the archive: a slot with a custom sound and a pending reset reads "Pending
        // Reset to Default", not "Custom Sound". The reset test must precede the plain pending
        // test, because the latter dereferences the optional.
        if (!slot.changeable)
            assigned = _("Unchangeable (uses default)");
        else if (pending != sound_updates.end() && !pending->second)
            assigned = _("Pending Reset to Default");
        else if (pending != sound_updates.end())
            assigned = fs::path(*pending->second).filename().string();
        else if (index.count(slot_name))
            assigned = _("Custom Sound");
        else
            assigned = _("Using Default");
        wxVector<wxVariant> cells;
        cells.push_back(wxVariant(W(_(slot.label_en))));
        cells.push_back(wxVariant(W(assigned)));
        // The row keeps its slot's index as item data, so selected_slot can find the slot without
        // comparing translated labels.
        sound_list_ctrl->AppendItem(cells, static_cast<wxUIntPtr>(i));
    }
}

// Goes from row to item to stored index to slot name. The row is returned too, because refilling
// the list drops the selection and reselect needs it.
std::optional<std::pair<long, std::string>> EditSoundThemeDialog::selected_slot() const {
    const long row = sound_list_ctrl->GetSelectedRow();
    if (row == wxNOT_FOUND) return std::nullopt;
    const auto at = static_cast<size_t>(sound_list_ctrl->GetItemData(sound_list_ctrl->RowToItem(static_cast<int>(row))));
    return std::make_pair(row, sound_slots_ordered.at(at).first);
}

// The old row number still means the same slot, since a refill adds the same slots in the same
// order. The buttons are updated here directly, so they do not depend on a selection event.
void EditSoundThemeDialog::reselect(long row) {
    sound_list_ctrl->SelectRow(static_cast<unsigned>(row));
    UpdateButtonsState();
}

// A fixed slot can be previewed but neither assigned nor reset; with no row selected all three
// buttons are off.
void EditSoundThemeDialog::UpdateButtonsState() {
    const auto selected = selected_slot();
    bool changeable = false;
    // The lookup result is dereferenced unchecked, which relies on the name having come from the
    // slot table itself.
    if (selected) changeable = stm::find_slot(selected->second)->changeable;
    btn_assign->Enable(changeable);
    btn_reset->Enable(changeable);
    btn_preview->Enable(selected.has_value());
}

void EditSoundThemeDialog::OnCancel(wxCommandEvent&) { end_dialog(*this, wxID_CANCEL); }

void EditSoundThemeDialog::OnAssignSound(wxCommandEvent&) {
    const auto selected = selected_slot();
    if (!selected) return;
    const auto path = choose_wav_file(this);
    if (!path) return;
    // Replaces an earlier pending choice or reset for the same slot, so the last action before OK
    // counts.
    sound_updates[selected->second] = *path;
    PopulateSoundList();
    reselect(selected->first);
}

void EditSoundThemeDialog::OnReset(wxCommandEvent&) {
    const auto selected = selected_slot();
    if (!selected) return;
    // An entry holding nullopt is a request to reset, unlike a missing entry, which means no
    // change. Erasing the entry instead would leave a custom sound in the archive as it is.
    sound_updates[selected->second] = std::nullopt;
    PopulateSoundList();
    reselect(selected->first);
}

void EditSoundThemeDialog::OnPreview(wxCommandEvent&) {
    const auto selected = selected_slot();
    if (!selected) return;
    auto pending = sound_updates.find(selected->second);
    // A newly chosen file is not in the archive yet, so it is played straight from its path. The
    // tests run in this order because the entry must exist before its optional is read, and the
    // optional must hold a path before that is checked for being empty.
    if (pending != sound_updates.end() && pending->second && !pending->second->empty()) {
        std::string error;
        if (!sounds::play_file(*pending->second, &error))
            wxMessageBox(W(_("Could not preview file:") + "\n" + error), W(_("Preview Error")), wxICON_ERROR);
        return;
    }
    settings_ui::play(selected->second);
}

// With nothing pending the archive is not rebuilt, and the dialog ends as accepted. Otherwise the
// outcome is turned into a refusal text, and an empty text means success. On refusal sound_updates
// is left as it was, so the user can press OK again or correct a choice.
void EditSoundThemeDialog::OnSave(wxCommandEvent&) {
    if (sound_updates.empty()) {
        end_dialog(*this, wxID_OK);
        return;
    }
    const store::ActResult rebuilt = stm::update_theme_from_map(theme_name, sound_updates);
    const std::string shown_name = theme_display_name(theme_name);
    std::string refusal;
    switch (rebuilt.outcome) {
        case store::Outcome::done: break;
        case store::Outcome::gone:
            refusal = settings_ui::fill(
                _("The theme '{}' was deleted elsewhere while you edited it. Your changes were not stored."), shown_name);
            break;
        case store::Outcome::unreadable:
            refusal = settings_ui::fill(_("The theme '{}' cannot be read whole: another program may be writing it, or "
                                          "it is damaged. It was kept as it is, and your changes were not stored."),
                                        shown_name);
            break;
        // A theme is known by its file: it is never moved, changed or another theme.
        case store::Outcome::moved:
        // These outcomes share the general message of a failed update; the precise error goes to
        // the log below.
        case store::Outcome::changed:
        case store::Outcome::other:
        case store::Outcome::failed:
            refusal = _("Failed to update the theme. Check logs for details.");
            break;
    }
    if (!refusal.empty()) {
        // Whatever stopped the rebuild (the theme gone or cut, a chosen file gone since, a full
        // disk) is told, never dropped; the editor stays open with the changes.
        log::get("settings")->error("Failed to update the theme {}: {}", text::for_log(theme_name),
                                    text::for_log(rebuilt.error));
        settings_ui::play("error.wav");
        settings_ui::speak(refusal);
        wxMessageBox(W(refusal), W(_("Error")), wxICON_ERROR);
        return;
    }
    settings_ui::speak(_("Theme updated successfully."));
    // Its sounds now lie elsewhere in the rebuilt file; the setting itself is unchanged.
    if (theme_name == config::SOUND_THEME.get()) sounds::reload_active_theme();
    end_dialog(*this, wxID_OK);
}

}  // namespace orvane::ui
