/*
 * Shows the available sound themes in a choice and keeps that choice in step with the sounds
 * folder and the stored active theme. PopulateThemeChoices is the centre: it refills the file
 * names and the shown names together, selects the active theme and sets the buttons, and it runs
 * at construction and again after the create, edit, delete and online dialogs have done their
 * work. The handlers turn the selected row back into a file name through full_theme_names, so the
 * row order of the control and that vector must stay the same.
 */
#include "ui/settings/sounds_page.h"

#include <algorithm>
#include <filesystem>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "common/log.h"
#include "common/text_format.h"
#include "feedback/sound_theme_manager.h"
#include "feedback/sounds.h"
#include "settings/sound_packs.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"
#include "ui/settings/theme_editor.h"
#include "ui/sounds/sound_manager_dialog.h"

namespace stm = orvane::sound_theme_manager;

namespace orvane::ui {

std::string theme_display_name(const std::string& theme_filename) {
    return std::filesystem::path(theme_filename).stem().string();
}

// The order matters: filling the choice needs the controls that InitUI creates.
SoundSettingsPanel::SoundSettingsPanel(wxWindow* parent_notebook)
    : wxPanel(parent_notebook), _(config::get_translation_func()) {
    InitUI();
    PopulateThemeChoices();
}

void SoundSettingsPanel::InitUI() {
    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    // The group box only frames the controls; they are children of the panel itself, as is the
    // box.
    auto* box = new wxStaticBoxSizer(new_group_box(this, W(_("Sound Themes"))), wxVERTICAL);
    auto* theme_row = new wxBoxSizer(wxHORIZONTAL);
    const wxString label = W(_("Active Theme:"));
    theme_row->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    choice_theme = new wxChoice(this, wxID_ANY);
    set_accessible_name(choice_theme, label);
    theme_row->Add(choice_theme, 1, wxEXPAND);
    box->Add(theme_row, 0, wxEXPAND | wxALL, 10);

    auto* button_row = new wxBoxSizer(wxHORIZONTAL);
    btn_manage_cloud = new wxButton(this, wxID_ANY, W(_("Get More Online...")));
    btn_create = new wxButton(this, wxID_ANY, W(_("Create New...")));
    btn_edit = new wxButton(this, wxID_ANY, W(_("Edit Selected...")));
    btn_delete = new wxButton(this, wxID_ANY, W(_("Delete Selected")));
    button_row->Add(btn_manage_cloud, 0, wxRIGHT, 5);
    button_row->Add(btn_create, 0);
    button_row->Add(btn_edit, 0, wxLEFT, 5);
    button_row->Add(btn_delete, 0, wxLEFT, 5);
    box->Add(button_row, 0, wxTOP | wxLEFT, 10);
    main_sizer->Add(box, 1, wxEXPAND | wxALL, 10);
    SetSizer(main_sizer);

    choice_theme->Bind(wxEVT_CHOICE, &SoundSettingsPanel::OnThemeSelected, this);
    tell_choice_made_again(choice_theme);
    btn_manage_cloud->Bind(wxEVT_BUTTON, &SoundSettingsPanel::OnManageCloud, this);
    btn_create->Bind(wxEVT_BUTTON, &SoundSettingsPanel::OnCreateTheme, this);
    btn_edit->Bind(wxEVT_BUTTON, &SoundSettingsPanel::OnEditTheme, this);
    btn_delete->Bind(wxEVT_BUTTON, &SoundSettingsPanel::OnDeleteTheme, this);
}

// Rebuilds the list from the folder, then looks for the stored theme in it. With three names and
// the active one third, std::find stops at offset 2 and row 2 is selected. With no names at all
// nothing is selected or stored, and UpdateButtonsState turns Edit and Delete off.
void SoundSettingsPanel::PopulateThemeChoices() {
    std::string error;
    full_theme_names = stm::get_available_themes(&error);
    // A listing error does not end the refill: the names that did come back are still shown.
    if (!error.empty()) log::get("settings")->error("The sounds folder cannot be listed: {}", text::for_log(error));
    wxArrayString shown;
    // One shown name is added for each file name, in the same order, so a row number indexes both
    // lists. Two files that differ only in extension look alike here but remain distinct in
    // full_theme_names.
    for (const auto& name : full_theme_names) shown.Add(W(theme_display_name(name)));
    choice_theme->Set(shown);
    const std::string active = config::SOUND_THEME.get();
    auto it = std::find(full_theme_names.begin(), full_theme_names.end(), active);
    if (it != full_theme_names.end()) {
        choice_theme->SetSelection(static_cast<int>(it - full_theme_names.begin()));
    } else if (!full_theme_names.empty()) {
        // The active theme's file is gone (deleted here or elsewhere): its sounds are the default
        // theme's already, and the default is stored as the active one. A folder that could not be
        // listed tells nothing of it.
        choice_theme->SetSelection(0);
        // The buttons are set before this early return because row 0 has just been selected. The
        // stored setting stays untouched, so a folder that is unreadable for a moment does not
        // cost the user their chosen theme.
        if (!error.empty()) {
            UpdateButtonsState();
            return;
        }
        // The first name of the list serves as the default, the same entry that row 0 selected
        // above, so the control and the stored setting agree.
        const std::string fallback = full_theme_names.front();
        ui::save_settings([&fallback] { config::SOUND_THEME = fallback; }, _, settings_ui::voice(),
                          settings_ui::fill(_("They still name the theme '{}', which is no longer in the sounds "
                                              "folder; the default theme's sounds play in its place."),
                                            theme_display_name(active)));
        // The loaded sounds must follow the setting that was just changed, since selecting a row
        // from code sends no choice event and OnThemeSelected does not run.
        sounds::reload_active_theme();
    }
    UpdateButtonsState();
}

// Must be called after each change of selection made from code, as SetSelection raises no event.
// The selected test comes first in the Delete condition because wxNOT_FOUND is -1, which would be
// out of range as an index. The default theme can be edited but not deleted.
void SoundSettingsPanel::UpdateButtonsState() {
    const int at = choice_theme->GetSelection();
    const bool selected = at != wxNOT_FOUND;
    btn_edit->Enable(selected);
    btn_delete->Enable(selected && full_theme_names.at(static_cast<size_t>(at)) != stm::DEFAULT_THEME_FILENAME);
}

// Checks the chosen theme, stores it, reloads the sounds and only then announces it. If the check
// or the save fails, the stored theme is still the old one, and the control is put back to it.
void SoundSettingsPanel::OnThemeSelected(wxCommandEvent&) {
    const int at = choice_theme->GetSelection();
    if (at == wxNOT_FOUND) return;
    const std::string chosen = full_theme_names.at(static_cast<size_t>(at));
    // Reads the setting again rather than remembering a row, so it shows what is really stored. If
    // that theme is not in the list, the selection stays where the user put it.
    auto back_to_active = [this] {
        const auto active = std::find(full_theme_names.begin(), full_theme_names.end(), config::SOUND_THEME.get());
        if (active != full_theme_names.end()) choice_theme->SetSelection(static_cast<int>(active - full_theme_names.begin()));
        UpdateButtonsState();
    };
    // Its file may have gone since the list was filled; the built-in theme is always there.
    if (chosen != stm::DEFAULT_THEME_FILENAME) {
        if (const std::string why = sound_manager::why_theme_unusable(chosen, _); !why.empty()) {
            back_to_active();
            settings_ui::play("error.wav");
            settings_ui::speak(why);
            settings_ui::show_error(nullptr, why, _("Error"));
            return;
        }
    }
    // Stored first: a theme said to be set is one config.ini holds.
    if (!settings_ui::save([&chosen] { config::SOUND_THEME = chosen; }, _)) {
        back_to_active();
        return;
    }
    // The reload is given no name, so the new theme has to be stored before it. The confirming
    // sound comes after it and so follows the reload.
    sounds::reload_active_theme();
    settings_ui::speak(settings_ui::fill(_("Sound theme set to {}"),
                                         choice_theme->GetString(static_cast<unsigned>(at)).utf8_string()));
    settings_ui::play("confirm.wav");
    UpdateButtonsState();
}

void SoundSettingsPanel::OnManageCloud(wxCommandEvent&) {
    settings_ui::play("button.wav");
    {
        // The inner block destroys the dialog before the list is refilled. The refill does not
        // depend on how the dialog was closed, since themes may have changed in either case.
        SoundManagerDialog dlg(this);
        dlg.ShowModal();
    }
    PopulateThemeChoices();
}

// The new theme is added to the list but not made active: the refill selects the stored theme
// again.
void SoundSettingsPanel::OnCreateTheme(wxCommandEvent&) {
    std::string name;
    {
        const wxString question = W(_("Enter a name for the new theme:"));
        wxTextEntryDialog dlg(this, question, W(_("Create New Sound Theme")));
        name_entry_field(&dlg, question);
        if (dlg.ShowModal() != wxID_OK) return;
        name = text::trim(dlg.GetValue().utf8_string());
    }
    // The name was trimmed above, so one made only of spaces, such as "   ", also ends here,
    // without a message.
    if (name.empty()) return;
    auto [success, msg] = stm::create_new_theme(name, _);
    if (!success) {
        settings_ui::show_error(nullptr, msg, _("Error"));
        return;
    }
    settings_ui::speak(settings_ui::fill(_("Theme '{}' created."), name));
    PopulateThemeChoices();
}

// The refill runs after OK and Cancel alike and moves the selection back to the active theme,
// whichever theme was edited.
void SoundSettingsPanel::OnEditTheme(wxCommandEvent&) {
    const int at = choice_theme->GetSelection();
    if (at == wxNOT_FOUND) return;
    {
        EditSoundThemeDialog dlg(this, full_theme_names.at(static_cast<size_t>(at)));
        dlg.ShowModal();
    }
    PopulateThemeChoices();
}

// The file name identifies the theme to delete, while the shown name is only for the question.
// Both are taken before the dialog opens and the list is refilled.
void SoundSettingsPanel::OnDeleteTheme(wxCommandEvent&) {
    const int selected_idx = choice_theme->GetSelection();
    if (selected_idx == wxNOT_FOUND) return;
    const std::string selected_full_name = full_theme_names.at(static_cast<size_t>(selected_idx));
    // Repeats the rule of the disabled Delete button, so the default theme is kept even when this
    // handler is called directly.
    if (selected_full_name == stm::DEFAULT_THEME_FILENAME) return;
    const std::string display_name = choice_theme->GetString(static_cast<unsigned>(selected_idx)).utf8_string();
    wxMessageDialog dlg(this,
                        W(settings_ui::fill(_("Are you sure you want to permanently delete the theme '{}'?"), display_name)),
                        W(_("Confirm Deletion")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    // No is the default button, and any answer other than Yes leaves the theme alone.
    if (dlg.ShowModal() != wxID_YES) return;
    auto [success, msg] = stm::delete_theme(selected_full_name, _);
    if (!success) {
        settings_ui::show_error(nullptr, msg, _("Error"));
        return;
    }
    settings_ui::speak(msg);
    settings_ui::play("delete.wav");
    // The refill finds the active theme gone and stores the default in its place.
    PopulateThemeChoices();
}

}  // namespace orvane::ui
