// The main window's diary: its store and password at start, writing notes (N) and opening
// the diary behind its password (Shift+N).
#include <algorithm>
#include <filesystem>

#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "data/notes.h"
#include "settings/auth.h"
#include "settings/diary_protection.h"
#include "settings/settings.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "ui/diary/diary_feedback.h"
#include "ui/diary/diary_tree.h"
#include "ui/diary/diary_view_dialog.h"
#include "ui/diary/note_entry_dialog.h"
#include "ui/settings/password_dialog.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// A part of the diary that could not be set up: logged, and told in a box the user closes.
void report_setup_failure(wxWindow* parent, const std::string& log_line, const std::string& message,
                          const std::string& caption, const std::string& error) {
    logger()->critical(log_line);
    wxMessageDialog box(parent, W(text::format_braces(message, {{"error_msg", error}})), W(caption),
                        wxOK | wxICON_ERROR | wxCENTRE);
    box.ShowModal();
}

// A diary file that could not be read is kept as it is, and the user told each time the diary
// is asked for: its view would look empty, and no note written now could be kept.
bool tell_if_unreadable(const notes::NoteManager& diary, const config::TranslateFn& _) {
    if (!diary.file_unreadable()) return false;
    diary::speak(diary::unreadable_text(_));
    diary::play("error.wav");
    return true;
}

// The password typed at the prompt, or nothing when the prompt was not confirmed.
std::optional<std::string> ask_password(wxWindow* parent, const config::TranslateFn& _) {
    const wxString prompt = W(_("Enter diary password:"));
    wxPasswordEntryDialog dlg(parent, prompt, W(_("Diary Locked")), wxEmptyString);
    name_entry_field(&dlg, prompt);
    const int answer = dlg.ShowModal();
    std::string typed = dlg.GetValue().utf8_string();
    if (answer != wxID_OK) return std::nullopt;
    return typed;
}

void show_box(wxWindow* parent, const std::string& message, const std::string& caption) {
    wxMessageBox(W(message), W(caption), wxOK | wxICON_ERROR, parent);
    diary::play("error.wav");
}

std::string password_set_elsewhere(const config::TranslateFn& _) {
    return _("A diary password was set elsewhere meanwhile, perhaps by another copy of Orvane. Your diary is "
             "protected by that password.");
}

// A new password in place of the one that could not be read; false when none was set.
bool set_new_password(wxWindow* parent, const config::TranslateFn& _) {
    const auto typed = ask_new_diary_password(parent, _);
    if (!typed) {
        diary::play("button.wav");
        return false;
    }
    const auto& [password, confirm_password] = *typed;
    if (password.empty()) {
        show_box(parent, _("Password cannot be empty."), _("Input Error"));
        return false;
    }
    if (auth::password_too_long(password)) {
        show_box(parent,
                 text::format_braces(_("The password is too long: at most {limit} bytes are allowed (a letter outside "
                                       "plain English takes two to four). Your diary stays protected."),
                                     {{"limit", std::to_string(auth::MAX_PASSWORD_BYTES)}}),
                 _("Input Error"));
        return false;
    }
    if (password != confirm_password) {
        show_box(parent, _("Passwords do not match."), _("Input Error"));
        return false;
    }
    switch (settings::replace_diary_password(password)) {
    case settings::ProtectionChange::done: break;
    case settings::ProtectionChange::set_elsewhere:
        show_box(parent, password_set_elsewhere(_), _("Changed Elsewhere"));
        return false;
    case settings::ProtectionChange::no_credentials:
    case settings::ProtectionChange::settings_not_saved:
        show_box(parent, _("Failed to set up password. Your diary stays protected."), _("Error"));
        return false;
    }
    diary::speak(_("Your new diary password is set."));
    diary::play("confirm.wav");
    return true;
}

// Protection off, chosen knowingly; false when the user did not confirm.
bool turn_protection_off(wxWindow* parent, const config::TranslateFn& _) {
    if (!confirm_diary_protection_off(parent, _)) {
        diary::play("button.wav");
        return false;
    }
    // No password could be read to check: only a file that still holds none is removed.
    switch (settings::turn_diary_protection_off(std::nullopt)) {
    case settings::ProtectionChange::done:
        diary::speak(_("Diary encryption disabled."));
        diary::play("delete.wav");
        return true;
    case settings::ProtectionChange::set_elsewhere:
        show_box(parent, password_set_elsewhere(_), _("Changed Elsewhere"));
        return false;
    case settings::ProtectionChange::no_credentials:
    case settings::ProtectionChange::settings_not_saved:
        show_box(parent, _("The settings could not be saved. Your diary stays protected."), _("Error"));
        return false;
    }
    return false;
}

// Protection is on but its password could not be read at start (the file damaged, replaced or
// gone): the user hears so and sets a new password or turns protection off. True once settled,
// so the diary may open.
bool settle_unreadable_password(wxWindow* parent, const config::TranslateFn& _) {
    const auto path = config::get_credentials_filepath();
    std::error_code ec;
    const bool kept = path && !path->empty() && std::filesystem::exists(*path, ec);
    diary::speak(kept ? _("Your diary password file could not be read. It has been kept as it is, and your diary "
                          "stays protected.")
                      : _("Your diary password file is missing, so your diary stays protected."));
    diary::play("error.wav");
    wxMessageDialog ask(parent, W(_("Set a new diary password, or turn diary password protection off?")),
                        W(_("Diary Password")), wxYES_NO | wxCANCEL | wxICON_WARNING);
    ask.SetYesNoCancelLabels(W(_("Set New Password")), W(_("Turn Protection Off")), W(_("Cancel")));
    switch (ask.ShowModal()) {
        case wxID_YES: return set_new_password(parent, _);
        case wxID_NO: return turn_protection_off(parent, _);
        default:
            diary::play("button.wav");
            return false;
    }
}

}  // namespace

void CalendarFrame::setup_diary() {
    if (std::string error = guard::error_of([this] { note_manager = std::make_shared<notes::NoteManager>(); });
        !error.empty()) {
        report_setup_failure(this,
                             "CRITICAL ERROR initializing NoteManager: " + error + ". Diary functionality may be broken.",
                             _("A critical error occurred initializing the diary. Notes may not work. Please check "
                               "the log file for details. Error: {error_msg}"),
                             _("Diary Initialization Error"), error);
        note_manager.reset();
    }
    if (std::string error = guard::error_of([] { settings::get_settings_cipher(); }); !error.empty())
        report_setup_failure(this, "CRITICAL ERROR during settings cipher pre-initialization step: " + error + ".",
                             _("A critical error occurred initializing the diary password system. This feature may "
                               "not work. Please check the log file. Error: {error_msg}"),
                             _("Diary Password System Error"), error);
    config::diary_hashed_password = std::nullopt;
    if (config::DIARY_PASSWORD_ENABLED) {
        logger()->info("Diary password protection is enabled in config.ini. Attempting to load credentials.");
        auto hashed = settings::load_diary_credentials();
        if (hashed && !hashed->empty()) {
            config::diary_hashed_password = hashed;
            logger()->info("Successfully loaded and decrypted diary credentials.");
        } else {
            // Never off without the user: the next opening of the diary asks what to do.
            logger()->error("Failed to load/decrypt diary credentials. Diary password protection stays on; the user "
                            "is asked at the next opening of the diary.");
        }
    } else if (const auto incomplete = config::incomplete_at_load()) {
        // config.ini cut short says nothing of protection: credential.enc does, and is kept.
        const auto& missing = incomplete->missing_sections;
        auto hashed = std::find(missing.begin(), missing.end(), "Diary") != missing.end()
                          ? settings::load_diary_credentials()
                          : std::nullopt;
        if (hashed && !hashed->empty()) {
            config::DIARY_PASSWORD_ENABLED = true;
            config::diary_hashed_password = hashed;
            logger()->warn("config.ini is incomplete and holds no diary setting; credential.enc holds a password, so "
                           "the diary stays protected.");
        } else {
            logger()->info("config.ini is incomplete: credential.enc is kept as it is.");
        }
    } else {
        logger()->info("Diary password protection is disabled in config.ini or was disabled due to loading errors.");
        settings::delete_diary_credentials();
    }
}

void CalendarFrame::show_note_entry_dialog() {
    diary::play("openDiary.wav");
    _ = config::get_translation_func();
    if (!note_manager) {
        diary::speak(_("Diary system is not available due to an internal error."));
        diary::play("error.wav");
        return;
    }
    note_manager->read_if_changed();
    if (tell_if_unreadable(*note_manager, _)) return;
    auto* dlg = new NoteEntryDialog(this, _("Write New Note"), *note_manager);
    dlg->ShowModal();
    delete dlg;
    panel->SetFocus();
}

void CalendarFrame::show_diary_view_dialog() {
    _ = config::get_translation_func();
    if (!note_manager) {
        diary::speak(_("Diary system is not available due to an Internal error."));
        diary::play("error.wav");
        return;
    }
    const std::optional<std::string> hash = config::diary_hashed_password.get();
    if (config::DIARY_PASSWORD_ENABLED && !(hash && !hash->empty())) {
        if (!settle_unreadable_password(this, _)) {
            panel->SetFocus();
            return;
        }
    } else if (config::DIARY_PASSWORD_ENABLED) {
        diary::play("confirm.wav");
        const std::optional<std::string> typed = ask_password(this, _);
        if (!typed) {
            diary::play("button.wav");
            panel->SetFocus();
            return;
        }
        if (!auth::check_password(*typed, hash)) {
            diary::speak(_("Incorrect password."));
            diary::play("error.wav");
            panel->SetFocus();
            return;
        }
    }
    diary::play("openDiary.wav");
    note_manager->read_if_changed();
    tell_if_unreadable(*note_manager, _);
    std::string name = config::get_user_name();
    if (name.empty()) name = _("User");
    const std::string title = text::format_braces(_("{name} Diary"), {{"name", diary::make_possessive(name, _)}});
    auto* dlg = new DiaryViewDialog(this, title, *note_manager);
    dlg->ShowModal();
    diary::play("openDiary.wav");
    delete dlg;
    panel->SetFocus();
}

}  // namespace orvane::ui
