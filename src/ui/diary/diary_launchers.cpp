// The main window's diary: its store and password at start, writing notes (N) and opening
// the diary behind its password (Shift+N).
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "data/notes.h"
#include "feedback/nvda.h"
#include "settings/auth.h"
#include "settings/settings.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "ui/diary/diary_feedback.h"
#include "ui/diary/diary_tree.h"
#include "ui/diary/diary_view_dialog.h"
#include "ui/diary/note_entry_dialog.h"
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

// A diary file that could not be read is kept as it is; the note dialog says so once per run,
// the diary's view each time it opens (it would look empty otherwise).
void tell_if_unreadable(notes::NoteManager& diary, const config::TranslateFn& _, bool every_time) {
    if (every_time ? !diary.file_unreadable() : !diary.take_unreadable_notice()) return;
    diary::speak(diary::unreadable_text(_));
    diary::play("error.wav");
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
            logger()->error("Failed to load/decrypt diary credentials. Disabling diary password protection as a fallback.");
            nvda::speak(_("Error loading diary password. Protection has been disabled. Please check settings or the "
                          "encryption key."));
            config::DIARY_PASSWORD_ENABLED = false;
            config::diary_hashed_password = std::nullopt;
            config::save_config();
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
    tell_if_unreadable(*note_manager, _, false);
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
    if (config::DIARY_PASSWORD_ENABLED && hash) {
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
    tell_if_unreadable(*note_manager, _, true);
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
