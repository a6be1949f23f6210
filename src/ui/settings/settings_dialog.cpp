/*
 * Holds the settings pages in one notebook and runs the switch for diary password protection. A
 * save on the General or User page calls back into ShowStored, which refreshes both pages and the
 * diary checkbox from what is stored. Toggling that checkbox starts turn_protection_on or
 * turn_protection_off. The box has already changed by then, so each path that leaves protection as
 * it was must put the tick back itself.
 */
#include "ui/settings/settings_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textdlg.h>

#include "common/text_format.h"
#include "settings/auth.h"
#include "settings/diary_protection.h"
#include "settings/settings.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/core/calendar_frame.h"
#include "ui/settings/general_page.h"
#include "ui/settings/hotkeys_page.h"
#include "ui/settings/password_dialog.h"
#include "ui/settings/settings_feedback.h"
#include "ui/settings/sounds_page.h"
#include "ui/settings/user_page.h"

namespace orvane::ui {
// Creates the pages first, then sizes the dialog around them, and connects the save callbacks
// last, once the pages they refresh exist.
SettingsDialog::SettingsDialog(wxWindow* parent) : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Settings")), wxDefaultPosition, wxSize(600, 500));
    main_app_frame = parent;
    panel = new wxPanel(this);
    notebook = new wxNotebook(panel, wxID_ANY);

    general_settings_panel = new GeneralSettingsPanel(notebook);
    notebook->AddPage(general_settings_panel, W(_("General")));
    notes_settings_panel = new wxPanel(notebook);
    InitNotesSettingsUI(notes_settings_panel);
    notebook->AddPage(notes_settings_panel, W(_("Notes")));
    std::function<void()> apply_hotkey_changes;
    // With a parent of another type the function stays empty, and the hotkeys page then tells the
    // user to restart after a save. The captured frame is this dialog's parent, so it outlives the
    // page that calls it.
    if (auto* frame = dynamic_cast<CalendarFrame*>(main_app_frame))
        apply_hotkey_changes = [frame] { frame->ApplyHotkeyChanges(); };
    hotkeys_panel = new HotkeysSettingsPanel(notebook, apply_hotkey_changes);
    notebook->AddPage(hotkeys_panel, W(_("Hotkeys")));
    sound_settings_panel = new SoundSettingsPanel(notebook);
    notebook->AddPage(sound_settings_panel, W(_("Sounds")));
    user_settings_panel = new UserSettingsPanel(notebook);
    notebook->AddPage(user_settings_panel, W(_("User")));
    set_accessible_name(notebook, GetTitle());
    turn_pages_from_anywhere(this, notebook);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(notebook, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    auto* close = new wxButton(panel, wxID_CLOSE, W(_("&Close")));
    buttons->AddButton(close);
    buttons->Realize();
    sizer->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
    close->Bind(wxEVT_BUTTON, &SettingsDialog::OnCloseDialog, this);
    panel->SetSizer(sizer);
    // 600 x 500 cuts the General page off under GTK's larger fonts: the dialog grows to show
    // every control.
    wxSize size = GetSize();
    // IncTo only ever enlarges, each dimension by itself: if the content needs 640 x 450, a 600 x
    // 500 dialog becomes 640 x 500.
    size.IncTo(sizer->ComputeFittingWindowSize(this));
    SetSize(size);
    Layout();
    CentreOnParent();
    Bind(wxEVT_CHAR_HOOK, &SettingsDialog::OnCharHook, this);

    settings::get_settings_cipher();
    user_settings_panel->UpdateFields();
    // Either page may save something the other shows, so both callbacks refresh everything. The
    // pages are children of this dialog, so the captured pointer holds for as long as they can
    // call it.
    general_settings_panel->on_saved = [this] { ShowStored(); };
    user_settings_panel->on_saved = [this] { ShowStored(); };
    // At once, not after the dialog shows: a Tab pressed as it opens is not undone.
    SetInitialFocus();
}

void SettingsDialog::InitNotesSettingsUI(wxPanel* page) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    chk_encrypt_diary = new wxCheckBox(page, wxID_ANY, W(_("Encrypt diary with a password")));
    // SetValue sends no checkbox event, so setting the tick from code, here and in the handlers
    // below, does not start another toggle.
    chk_encrypt_diary->SetValue(config::DIARY_PASSWORD_ENABLED);
    chk_encrypt_diary->Bind(wxEVT_CHECKBOX, &SettingsDialog::OnToggleEncryptDiary, this);
    sizer->Add(chk_encrypt_diary, 0, wxALL | wxEXPAND, 10);
    auto* hint = new wxStaticText(page, wxID_ANY,
                                  W(_("Press Space on the checkbox to toggle. If enabling, you will be prompted for a "
                                      "password. If disabling, you may be asked for the current password.")));
    // Runs before the dialog is enlarged, so the width comes from the size given to Create: 600 -
    // 60 wraps the text at 540.
    hint->Wrap(GetSize().GetWidth() - 60);
    sizer->Add(hint, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    page->SetSizer(sizer);
}

// Brings the controls back in line with the stored values after a save on either page.
void SettingsDialog::ShowStored() {
    general_settings_panel->ShowStored();
    user_settings_panel->ShowStored();
    chk_encrypt_diary->SetValue(config::DIARY_PASSWORD_ENABLED);
}

void SettingsDialog::SetInitialFocus() {
    if (wxWindow* page = notebook->GetCurrentPage()) page->SetFocus();
}

void SettingsDialog::OnCloseDialog(wxCommandEvent&) { end_dialog(*this, wxID_CLOSE); }

// The hook sees a key before the focused control does, so Escape closes the dialog from any field.
// Other keys are skipped on, or the controls would not receive them.
void SettingsDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        end_dialog(*this, wxID_CANCEL);
        return;
    }
    event.Skip();
}

// The event arrives after the tick has changed, so IsChecked gives the state the user wants, not
// the one in effect.
void SettingsDialog::OnToggleEncryptDiary(wxCommandEvent&) {
    const bool is_enabled = chk_encrypt_diary->IsChecked();
    settings_ui::play("button.wav");
    if (is_enabled)
        turn_protection_on();
    else
        turn_protection_off();
}

// Asks for the password and rejects it if it is empty, too long or typed differently the second
// time, in that order. Protection is switched on only after all three tests, and on every failure
// the box goes back to the state in effect.
void SettingsDialog::turn_protection_on() {
    const auto typed = ask_new_diary_password(this, _);
    if (!typed) {
        chk_encrypt_diary->SetValue(false);
        return;
    }
    // These are references into `typed`, which therefore has to stay alive to the end of the
    // method.
    const auto& [password, confirm_password] = *typed;
    if (password.empty()) {
        settings_ui::show_error(this, _("Password cannot be empty."), _("Input Error"));
        chk_encrypt_diary->SetValue(false);
        return;
    }
    // Length is counted in UTF-8 bytes, not letters: ten times é makes 20. Tested before the
    // comparison, so an overlong password is reported as such even when the two entries differ.
    if (auth::password_too_long(password)) {
        settings_ui::show_error(this,
                                text::format_braces(_("The password is too long: at most {limit} bytes are allowed (a "
                                                      "letter outside plain English takes two to four). Encryption "
                                                      "remains off."),
                                                    {{"limit", std::to_string(auth::MAX_PASSWORD_BYTES)}}),
                                _("Input Error"));
        chk_encrypt_diary->SetValue(false);
        settings::keep_diary_protection_off();
        settings_ui::play("error.wav");
        return;
    }
    if (password != confirm_password) {
        settings_ui::show_error(this, _("Passwords do not match. Encryption remains off."), _("Input Error"));
        chk_encrypt_diary->SetValue(false);
        settings::keep_diary_protection_off();
        settings_ui::play("error.wav");
        return;
    }
    // On success the box needs no change, since the user's click has already ticked it.
    switch (settings::turn_diary_protection_on(password)) {
    case settings::ProtectionChange::done:
        settings_ui::speak(_("Diary encryption enabled."));
        settings_ui::play("confirm.wav");
        return;
    case settings::ProtectionChange::no_credentials:
        settings_ui::show_error(this, _("Failed to set up password. Encryption remains off."), _("Error"));
        chk_encrypt_diary->SetValue(false);
        settings_ui::play("error.wav");
        return;
    case settings::ProtectionChange::settings_not_saved:
        chk_encrypt_diary->SetValue(false);
        settings_ui::report_settings_not_saved(_);
        return;
    case settings::ProtectionChange::set_elsewhere:
        say_password_set_elsewhere();
        return;
    }
}

// Shared by both directions. The box is set from the configuration because neither the old state
// nor the requested one need be the state now in effect.
void SettingsDialog::say_password_set_elsewhere() {
    chk_encrypt_diary->SetValue(config::DIARY_PASSWORD_ENABLED);
    settings_ui::show_error(this,
                            _("A diary password was set elsewhere meanwhile, perhaps by another copy of Orvane. It "
                              "stays in effect, and nothing was changed here."),
                            _("Changed Elsewhere"));
    settings_ui::play("error.wav");
}

// Two gates stand before the change: the current password, asked for only if one is stored, and
// then a confirmation. Failing either one ticks the box again and leaves protection on.
void SettingsDialog::turn_protection_off() {
    // Checked against the password stored now: another copy may have changed it.
    std::optional<std::string> held = settings::load_diary_credentials();
    // An empty entry counts as no password, so the user goes straight to the confirmation instead
    // of facing a question without an answer.
    if (held && held->empty()) held.reset();
    if (held) {
        const wxString question = W(_("Enter current diary password to disable encryption:"));
        wxPasswordEntryDialog dlg_verify(this, question, W(_("Verify Password to Disable")));
        name_entry_field(&dlg_verify, question);
        const int user_choice_verify = dlg_verify.ShowModal();
        // Fetched while the dialog exists, but used only if it was ended with OK.
        const std::string entered_password_verify = dlg_verify.GetValue().utf8_string();
        if (user_choice_verify != wxID_OK) {
            chk_encrypt_diary->SetValue(true);
            settings_ui::speak(_("Password verification cancelled. Encryption remains enabled."));
            settings_ui::play("button.wav");
            return;
        }
        // Compares with the entry loaded at the top, the same one handed on to the switch-off
        // below.
        if (!auth::check_password(entered_password_verify, held)) {
            settings_ui::show_error(this, _("Incorrect password. Encryption remains enabled."),
                                    _("Verification Failed"));
            chk_encrypt_diary->SetValue(true);
            settings_ui::play("error.wav");
            return;
        }
    }
    if (!confirm_diary_protection_off(this, _)) {
        chk_encrypt_diary->SetValue(true);
        return;
    }
    // Passing `held` ties the request to the credentials that were checked. If others have been
    // stored since, the `set_elsewhere` outcome reports it.
    switch (settings::turn_diary_protection_off(held)) {
    case settings::ProtectionChange::done:
        settings_ui::speak(_("Diary encryption disabled."));
        settings_ui::play("delete.wav");
        return;
    case settings::ProtectionChange::set_elsewhere:
        say_password_set_elsewhere();
        return;
    // Both outcomes leave protection on, so they share the restored tick and the message about
    // unsaved settings.
    case settings::ProtectionChange::settings_not_saved:
    case settings::ProtectionChange::no_credentials:
        chk_encrypt_diary->SetValue(true);
        settings_ui::report_settings_not_saved(_);
        return;
    }
}

}  // namespace orvane::ui
