/*
 * Gives the settings pages one shared outlet for speech and sounds. The free functions all forward
 * to a single handle, whose target set_feedback installs, and voice() wraps speak and play so that
 * the saving helpers report through the same outlet.
 */
#include "ui/settings/settings_feedback.h"

#include <wx/msgdlg.h>

#include "ui/core/wx_text.h"

namespace orvane::ui::settings_ui {
namespace {

// Created on first use and never deleted, so it stays valid even for calls made while other
// statics are being destroyed.
feedback::Handle& handle() {
    static auto* h = new feedback::Handle("settings");
    return *h;
}

}  // namespace

void set_feedback(std::shared_ptr<feedback::Feedback> feedback) { handle().set(std::move(feedback)); }
void speak(const std::string& text) { handle().speak(text); }
void speak_notice(const std::string& text) { handle().speak_notice(text); }
void play(const std::string& sound) { handle().play(sound); }

// Only the first "{}" is replaced, and the inserted value is not searched again: "Theme '{}'
// created." with "Rain" gives "Theme 'Rain' created." A template without "{}" comes back
// unchanged.
std::string fill(const std::string& tmpl, const std::string& value) {
    std::string out = tmpl;
    if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, value);
    return out;
}

void show_error(wxWindow* parent, const std::string& message, const std::string& caption) {
    wxMessageBox(W(message), W(caption), wxOK | wxICON_ERROR, parent);
}

// The lambdas capture nothing and look the handle up at each call, so a voice may be kept and
// still follows a later set_feedback.
SettingsVoice voice() {
    return {[](const std::string& text) { speak(text); }, [](const std::string& sound) { play(sound); }};
}

void report_settings_not_saved(const config::TranslateFn& _) { say_settings_not_saved(_, voice()); }

bool save(const std::function<void()>& change, const config::TranslateFn& _) {
    return save_settings(change, _, voice());
}

}  // namespace orvane::ui::settings_ui
