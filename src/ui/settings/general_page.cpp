/*
 * Builds a settings page, fills it from the config variables and writes back the values the user
 * changed. Filling ends by recording what the controls hold in a snapshot, and both refreshing and
 * saving find the user's edits by comparing the controls with it. A successful save refills the
 * page, which renews the snapshot, and then tells the owner through a callback. The two choices
 * show formatted texts, while parallel key lists tie their rows to the stored keys.
 */
#include "ui/settings/general_page.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/text_format.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"

namespace orvane::ui {
namespace {

// Fills the choice with the display texts and selects the current key, else the first entry.
void fill_choice(wxChoice* choice, const std::pair<std::vector<std::string>, std::vector<std::string>>& options,
                 std::vector<std::string>& keys, const std::string& current) {
    // The first list holds the texts and the second the keys, in the same order, so a position in
    // the keys is also a row of the choice. With keys "a", "b", "c" and current "c", row 2 is
    // selected. The caller's list is replaced here because selected_key reads it later.
    keys = options.second;
    wxArrayString items;
    for (const auto& text : options.first) items.Add(W(text));
    choice->Set(items);
    auto it = std::find(keys.begin(), keys.end(), current);
    int at = it == keys.end() ? 0 : static_cast<int>(it - keys.begin());
    // Guards against fewer texts than keys, where the position found could lie past the last row.
    if (at >= static_cast<int>(choice->GetCount())) at = 0;
    choice->SetSelection(at);
}

// With no selection wxChoice returns -1, and then the fallback is used. Callers pass the
// configured key, so an empty choice does not yield an empty setting.
std::string selected_key(const wxChoice* choice, const std::vector<std::string>& keys, const std::string& fallback) {
    int at = choice->GetSelection();
    return at >= 0 && at < static_cast<int>(keys.size()) ? keys[static_cast<size_t>(at)] : fallback;
}

}  // namespace

// The order matters: the translation function is set before InitUI uses it for the labels, and the
// controls exist before PopulateChoices writes to them.
GeneralSettingsPanel::GeneralSettingsPanel(wxWindow* parent_notebook)
    : wxPanel(parent_notebook), _(config::get_translation_func()) {
    InitUI();
    PopulateChoices();
}

// Creates the controls and lays them out in one column. They are children of the panel, which
// destroys them, and SetSizer hands the sizer over to it as well, so nothing is deleted here.
void GeneralSettingsPanel::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    auto label = [this](const std::string& text) { return new wxStaticText(this, wxID_ANY, W(_(text))); };
    // A field or choice is named by the label above it; wxGTK gives it no name of its own.
    auto named = [this](wxWindow* control, const std::string& text) {
        set_accessible_name(control, W(_(text)));
        return control;
    };

    chk_confirm_exit = new wxCheckBox(this, wxID_ANY, W(_("Confirm before exiting the application")));
    vbox->Add(chk_confirm_exit, 0, wxALL | wxEXPAND, 10);
    chk_play_startup_sound = new wxCheckBox(this, wxID_ANY, W(_("Play sound on application startup")));
    vbox->Add(chk_play_startup_sound, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 10);
    vbox->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);
    chk_speech_interrupt = new wxCheckBox(this, wxID_ANY, W(_("Interrupt speech")));
    vbox->Add(chk_speech_interrupt, 0, wxALL, 10);
    vbox->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 5);

    chk_period_notifications = new wxCheckBox(this, wxID_ANY, W(_("Enable proactive period tracker notifications")));
    auto* period_info = label("Receive notifications for upcoming periods and reminders to log the end date.");
    // The wrap width is the notebook's width at this moment less 40 pixels. It is worked out once
    // and does not follow a later resize.
    period_info->Wrap(GetParent()->GetSize().GetWidth() - 40);
    vbox->Add(chk_period_notifications, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    vbox->Add(period_info, 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);

    // Kept in a variable because the visible label and the accessible name both use it, so the two
    // cannot drift apart. The choices and the welcome field below do the same.
    const char* city = "City for Weather Forecast:";
    vbox->Add(label(city), 0, wxLEFT | wxRIGHT, 10);
    txt_weather_city = new wxTextCtrl(this, wxID_ANY);
    vbox->Add(named(txt_weather_city, city), 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(label("Example: Batam, Jakarta, Surabaya. Will be combined with your selected country."), 0,
              wxLEFT | wxRIGHT | wxBOTTOM, 10);

    const char* date = "Date Format:";
    vbox->Add(label(date), 0, wxLEFT | wxRIGHT, 10);
    choice_date_format = new wxChoice(this, wxID_ANY);
    vbox->Add(named(choice_date_format, date), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    const char* time = "Time Format:";
    vbox->Add(label(time), 0, wxLEFT | wxRIGHT, 10);
    choice_time_format = new wxChoice(this, wxID_ANY);
    vbox->Add(named(choice_time_format, time), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    vbox->Add(new wxStaticLine(this), 0, wxEXPAND | wxALL, 10);

    const char* welcome = "Welcome message format:";
    vbox->Add(label(welcome), 0, wxLEFT | wxRIGHT, 10);
    txt_welcome_message = new wxTextCtrl(this, wxID_ANY);
    vbox->Add(named(txt_welcome_message, welcome), 0, wxLEFT | wxRIGHT | wxBOTTOM | wxEXPAND, 10);
    vbox->Add(label("Use {username} as a placeholder for the user's name."), 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);

    auto* btn_save_general = new wxButton(this, wxID_ANY, W(_("Save Settings")));
    btn_save_general->Bind(wxEVT_BUTTON, &GeneralSettingsPanel::OnSaveGeneralSettings, this);
    vbox->Add(btn_save_general, 0, wxALIGN_LEFT | wxLEFT | wxRIGHT | wxBOTTOM, 10);

    SetSizer(vbox);
    Layout();
}

// Overwrites all the controls with the config values, unsaved edits included. A caller that wants
// to keep edits has to read them first, as ShowStored does.
void GeneralSettingsPanel::PopulateChoices() {
    chk_speech_interrupt->SetValue(config::SPEECH_INTERRUPT_ENABLED);
    chk_period_notifications->SetValue(config::PERIOD_NOTIFICATIONS_ENABLED);
    txt_weather_city->ChangeValue(W(config::WEATHER_CITY));
    chk_confirm_exit->SetValue(config::CONFIRM_ON_EXIT);
    chk_play_startup_sound->SetValue(config::PLAY_STARTUP_SOUND);
    txt_welcome_message->ChangeValue(W(config::WELCOME_MESSAGE_FORMAT));
    fill_choice(choice_date_format, config::get_formatted_date_options(), date_format_keys, config::date_format_key);
    fill_choice(choice_time_format, config::get_formatted_time_options(), time_format_keys, config::time_format_key);
    // Taken from the controls and not from the config, so that both sides of a later comparison
    // went through the same conversions. A stored city with a trailing blank, or a stored date key
    // missing from the options, would otherwise look like an edit by the user.
    shown = held();
}

// Reads the controls into plain values without changing anything. The city is trimmed, while the
// welcome message keeps its blanks.
GeneralSettingsPanel::Values GeneralSettingsPanel::held() const {
    Values v;
    v.speech_interrupt = chk_speech_interrupt->IsChecked();
    v.period_notifications = chk_period_notifications->IsChecked();
    v.weather_city = text::trim(txt_weather_city->GetValue().utf8_string());
    v.confirm_exit = chk_confirm_exit->IsChecked();
    v.startup_sound = chk_play_startup_sound->IsChecked();
    v.welcome_message = txt_welcome_message->GetValue().utf8_string();
    v.date_format = selected_key(choice_date_format, date_format_keys, config::date_format_key);
    v.time_format = selected_key(choice_time_format, time_format_keys, config::time_format_key);
    return v;
}

void GeneralSettingsPanel::ShowStored() {
    // Both copies have to be made before PopulateChoices, which replaces the controls' contents
    // and the snapshot. Afterwards the snapshot holds the stored values, so an edit put back below
    // still counts as unsaved: with "Batam" stored and "Jakarta" typed, the next save writes
    // "Jakarta".
    const Values edited = held();
    const Values before = shown;
    PopulateChoices();
    // The user's own changes not yet saved stay in their controls.
    if (edited.speech_interrupt != before.speech_interrupt) chk_speech_interrupt->SetValue(edited.speech_interrupt);
    if (edited.period_notifications != before.period_notifications)
        chk_period_notifications->SetValue(edited.period_notifications);
    if (edited.weather_city != before.weather_city) txt_weather_city->ChangeValue(W(edited.weather_city));
    if (edited.confirm_exit != before.confirm_exit) chk_confirm_exit->SetValue(edited.confirm_exit);
    if (edited.startup_sound != before.startup_sound) chk_play_startup_sound->SetValue(edited.startup_sound);
    if (edited.welcome_message != before.welcome_message) txt_welcome_message->ChangeValue(W(edited.welcome_message));
    // Looks the key up anew because PopulateChoices has just refilled the list. If the edited key
    // is no longer offered, the stored selection stays.
    auto reselect = [](wxChoice* choice, const std::vector<std::string>& keys, const std::string& key) {
        auto it = std::find(keys.begin(), keys.end(), key);
        if (it != keys.end()) choice->SetSelection(static_cast<int>(it - keys.begin()));
    };
    if (edited.date_format != before.date_format) reselect(choice_date_format, date_format_keys, edited.date_format);
    if (edited.time_format != before.time_format) reselect(choice_time_format, time_format_keys, edited.time_format);
}

void GeneralSettingsPanel::OnSaveGeneralSettings(wxCommandEvent&) {
    // Only what the user changed here is written: the other settings keep what config.ini
    // holds now, changes made elsewhere included.
    const Values edited = held();
    const Values before = shown;
    // The assignments are passed as a function for save to run, and its result decides whether the
    // page counts as saved. If just the time format was changed, a single variable is assigned.
    const bool stored = settings_ui::save(
        [&] {
            if (edited.speech_interrupt != before.speech_interrupt)
                config::SPEECH_INTERRUPT_ENABLED = edited.speech_interrupt;
            if (edited.period_notifications != before.period_notifications)
                config::PERIOD_NOTIFICATIONS_ENABLED = edited.period_notifications;
            if (edited.weather_city != before.weather_city) config::WEATHER_CITY = edited.weather_city;
            if (edited.confirm_exit != before.confirm_exit) config::CONFIRM_ON_EXIT = edited.confirm_exit;
            if (edited.startup_sound != before.startup_sound) config::PLAY_STARTUP_SOUND = edited.startup_sound;
            if (edited.welcome_message != before.welcome_message)
                config::WELCOME_MESSAGE_FORMAT = edited.welcome_message;
            if (edited.date_format != before.date_format) config::date_format_key = edited.date_format;
            if (edited.time_format != before.time_format) config::time_format_key = edited.time_format;
        },
        _);
    // On failure the controls and the snapshot stay as they are, so the edits still differ from it
    // and can be saved again.
    if (!stored) return;
    // Refilled before the callback so that the snapshot already matches the new values. With the
    // old one, a ShowStored call from the callback would take the values just saved for unsaved
    // edits.
    PopulateChoices();
    // The callback is optional, and calling an empty std::function would throw.
    if (on_saved) on_saved();
    settings_ui::speak(_("settings saved."));
    settings_ui::play("confirm.wav");
}

}  // namespace orvane::ui
