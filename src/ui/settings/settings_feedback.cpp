#include "ui/settings/settings_feedback.h"

#include <wx/msgdlg.h>

#include "ui/core/wx_text.h"

namespace orvane::ui::settings_ui {
namespace {

feedback::Handle& handle() {
    static auto* h = new feedback::Handle("settings");
    return *h;
}

}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { handle().set(std::move(feedback)); }
void speak(const std::string& text) { handle().speak(text); }
void play(const std::string& sound) { handle().play(sound); }

void show_error(wxWindow* parent, const std::string& message, const std::string& caption) {
    wxMessageBox(W(message), W(caption), wxOK | wxICON_ERROR, parent);
}

void report_settings_not_saved(wxWindow* parent, const config::TranslateFn& _) {
    show_error(parent, _("Failed to save settings."), _("Error"));
    play("error.wav");
}

}  // namespace orvane::ui::settings_ui
