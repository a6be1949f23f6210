/*
 * Turns the stored summaries into list rows and keeps the heading, the text and the speech in step
 * with the chosen row. The constructor loads the list once, then a timer compares the file's stamp
 * and, if that moved, its contents with what is shown. List rows index summaries_data directly, so
 * the two must be replaced together. A choice made by the user goes through OnMonthSelect, which
 * speaks; an update from the timer writes the controls itself and stays silent.
 */
#include "ui/mood/mood_summary_dialog.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/font.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/date.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "data/mood_analyzer.h"
#include "feedback/feedback.h"
#include "feedback/speech_and_sound.h"
#include "ui/core/accessibility.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// A whole decimal number within [low, high].
std::optional<int> number_in(const std::string& part, int low, int high) {
    // std::stoi throws on an empty text and on a number too large for int, so both are refused
    // first: six digits reach 999999 at most. Signs and spaces fail the digit test, while leading
    // zeros pass, so "05" gives 5.
    if (part.empty() || part.size() > 6 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(part);
    if (n < low || n > high) return std::nullopt;
    return n;
}

// "%B %Y" of a key "<year>-<month>"; nothing when the key names no month.
std::optional<std::string> label_of(const std::string& key) {
    const auto dash = key.find('-');
    // Exactly one dash is accepted: "2024-05" splits into 2024 and 5, while "2024-05-01" and
    // "202405" give nothing.
    if (dash == std::string::npos || key.find('-', dash + 1) != std::string::npos) return std::nullopt;
    const auto year = number_in(key.substr(0, dash), dates::MIN_YEAR, dates::MAX_YEAR);
    const auto month = number_in(key.substr(dash + 1), 1, 12);
    if (!year || !month) return std::nullopt;
    // Day 1 exists in each month, so the date is valid whatever the month; the format does not
    // show it.
    return config::format_time("%B %Y", dates::to_tm(dates::make_date(*year, static_cast<unsigned>(*month), 1)));
}

// Has to agree with the switch in OnListKeyDown: a key added only here would get the move sound,
// but with Ctrl it would move nowhere.
bool is_move_key(int code) {
    switch (code) {
        case WXK_UP:
        case WXK_DOWN:
        case WXK_PAGEUP:
        case WXK_PAGEDOWN:
        case WXK_HOME:
        case WXK_END:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<MoodSummaryDialog::Entry> listed_months(const nlohmann::ordered_json& summaries) {
    std::vector<MoodSummaryDialog::Entry> out;
    for (const std::string& key : mood_analyzer::keys_newest_first(summaries)) {
        // The map is const, so this operator must not be given a key that is absent. It relies on
        // the keys having been taken from this same map.
        const auto& value = summaries[key];
        // The type is tested first because get<std::string>() throws on anything but a string.
        if (!value.is_string() || value.get<std::string>() == mood_analyzer::NO_DATA) continue;
        // A summary kept by an older version may still hold the service's markup.
        if (auto label = label_of(key)) out.push_back({key, text::plain_outside(value.get<std::string>()), *label});
    }
    return out;
}

MoodSummaryDialog::MoodSummaryDialog(wxWindow* parent, std::shared_ptr<notes::NoteManager> manager,
                                     std::shared_ptr<feedback::Feedback> feedback)
    : _(config::get_translation_func()), feedback_(feedback ? std::move(feedback) : feedback::speech_and_sound()) {
    // The base class was default-constructed, so no window exists yet when this throws; Create
    // makes it only after the test.
    if (!manager) throw std::invalid_argument("MoodSummaryDialog requires a valid NoteManager instance.");
    Create(parent, wxID_ANY, W(_("Your Mood Journey")), wxDefaultPosition, wxSize(750, 550),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    note_manager = std::move(manager);
    panel = new wxPanel(this);
    InitUI();
    // Needs the controls that InitUI makes, and comes before the timer starts so that the first
    // look already has a stamp to compare with.
    LoadAndDisplaySummaries();
    CentreOnParent(wxBOTH);
    look_timer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // The timer starts in the constructor, before ShowModal, so a tick may find the dialog
        // hidden; it is then ignored.
        if (IsShown()) LookAtSummaries();
    }, look_timer_.GetId());
    look_timer_.Start(1000);
}

void MoodSummaryDialog::InitUI() {
    auto* main_sizer = new wxBoxSizer(wxHORIZONTAL);

    auto* left_panel = new wxPanel(panel);
    auto* left_vbox = new wxBoxSizer(wxVERTICAL);
    const wxString months_label = W(_("Available Summaries:"));
    auto* lbl_months = new wxStaticText(left_panel, wxID_ANY, months_label);
    list_months = new wxListBox(left_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    set_accessible_name(list_months, months_label);
    left_vbox->Add(lbl_months, 0, wxALL, 5);
    left_vbox->Add(list_months, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    left_panel->SetSizer(left_vbox);

    auto* right_panel = new wxPanel(panel);
    auto* right_vbox = new wxBoxSizer(wxVERTICAL);
    lbl_summary_title = new wxStaticText(right_panel, wxID_ANY, "");
    lbl_summary_title->SetFont(wxFont(14, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD));
    txt_summary_content = new wxTextCtrl(right_panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                         wxTE_MULTILINE | wxTE_READONLY | wxTE_WORDWRAP);
    right_vbox->Add(lbl_summary_title, 0, wxALL | wxCENTER, 10);
    right_vbox->Add(txt_summary_content, 1, wxEXPAND | wxALL, 10);
    right_panel->SetSizer(right_vbox);

    // Proportions 1 and 3: of the width shared out, the months get a quarter and the summary three
    // quarters.
    main_sizer->Add(left_panel, 1, wxEXPAND | wxALL, 5);
    main_sizer->Add(right_panel, 3, wxEXPAND | wxALL, 5);
    auto* root_vbox = new wxBoxSizer(wxVERTICAL);
    root_vbox->Add(main_sizer, 1, wxEXPAND);

    // With wxID_CANCEL the toolkit closes the dialog for this button and for Escape, so no handler
    // is bound.
    close_button = new wxButton(panel, wxID_CANCEL, W(_("Close")));
    auto* btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    btn_sizer->AddStretchSpacer(1);
    btn_sizer->Add(close_button, 0, wxALL, 10);
    root_vbox->Add(btn_sizer, 0, wxEXPAND);
    panel->SetSizer(root_vbox);

    // Passing the event's address marks the choice as the user's own, which adds the page-turn
    // sound.
    list_months->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) { OnMonthSelect(&event); });
    list_months->Bind(wxEVT_KEY_DOWN, &MoodSummaryDialog::OnListKeyDown, this);
}

void MoodSummaryDialog::show_heading(const std::string& heading) {
    lbl_summary_title->SetLabel(shown_as_is(heading));
    // The heading is the summary's label for a screen reader, which finds no label before it.
    set_accessible_name(txt_summary_content, W(heading));
}

void MoodSummaryDialog::LoadAndDisplaySummaries() {
    // The stamp is taken before the reading. If the file is written in between, the old stamp is
    // kept with the new contents and the next look merely reads once more; the other way round,
    // the change could be missed.
    looked_at_ = fileio::stamp_of(mood_analyzer::SUMMARY_FILE());
    const auto record = mood_analyzer::_load_summaries_data();
    summaries_data = listed_months(record["summaries"]);
    list_months->Clear();
    if (!summaries_data.empty()) {
        wxArrayString labels;
        for (const Entry& entry : summaries_data) labels.Add(W(entry.label));
        list_months->Set(labels);
        list_months->SetSelection(0);
        // SetSelection sends no event, so the first month has to be shown and spoken by this call.
        OnMonthSelect(nullptr);
        list_months->SetFocus();
        return;
    }
    show_none();
    // Spoken here and not in show_none, because the timer uses that function too and must stay
    // silent.
    feedback_->speak(txt_summary_content->GetValue().utf8_string());
}

void MoodSummaryDialog::show_none() {
    show_heading(_("No Summaries Available Yet"));
    txt_summary_content->SetValue(W(_("As you use Orvane to log your moods, automated summaries will appear here at "
                                      "the start of each new month.")));
}

void MoodSummaryDialog::LookAtSummaries() {
    // A file that stands as it did at the last look is not read again.
    const auto stamp = fileio::stamp_of(mood_analyzer::SUMMARY_FILE());
    const bool unchanged = fileio::unchanged_since(mood_analyzer::SUMMARY_FILE(), stamp, looked_at_);
    looked_at_ = stamp;
    if (unchanged) return;
    const mood_analyzer::SummariesSeen looked = mood_analyzer::look_at_summaries();
    // Caught while being written: it tells nothing, and the list stays as the user heard it.
    if (looked.unreadable) return;
    std::vector<Entry> now = listed_months(looked.record["summaries"]);
    // Compares key, summary and label of each entry, so a file rewritten with the same months
    // leaves the controls and the reader's place untouched.
    if (now == summaries_data) return;
    // The row, its key and the focus are noted before the vector and the list are replaced;
    // afterwards the old row number may stand for another month.
    const int row = list_months->GetSelection();
    std::string chosen;
    if (row >= 0 && static_cast<std::size_t>(row) < summaries_data.size())
        chosen = summaries_data[static_cast<std::size_t>(row)].key;
    const bool focused = wxWindow::FindFocus() == list_months;
    summaries_data = std::move(now);
    if (summaries_data.empty()) {
        list_months->Clear();
        show_none();
        return;
    }
    wxArrayString labels;
    for (const Entry& entry : summaries_data) labels.Add(W(entry.label));
    list_months->Set(labels);
    // The fallback for a month that is gone: row 3 of a list now two long becomes 1, and no
    // selection (-1) becomes 0. The loop then overrides it where the key still exists: with a
    // newer month added on top, the one chosen at row 0 is found at row 1. The list is not empty
    // here, as std::clamp needs.
    int at = std::clamp(row, 0, static_cast<int>(summaries_data.size()) - 1);
    for (std::size_t i = 0; i < summaries_data.size(); ++i)
        if (summaries_data[i].key == chosen) at = static_cast<int>(i);
    select_row(list_months, at);
    const Entry& entry = summaries_data[static_cast<std::size_t>(at)];
    // Written directly and not through OnMonthSelect, which would read the whole summary aloud
    // unasked.
    show_heading(text::format_braces(_("AI Insight for {month}"), {{"month", entry.label}}));
    txt_summary_content->SetValue(W(entry.summary));
    panel->Layout();
    // Only if the list had the focus before, so someone reading the summary text is not pulled
    // away from it.
    if (focused) list_months->SetFocus();
}

void MoodSummaryDialog::OnMonthSelect(wxCommandEvent* event) {
    const int row = list_months->GetSelection();
    // Row and vector are matched by number, so a row that has no entry is dropped before it is
    // used as an index.
    if (row == wxNOT_FOUND || row < 0 || row >= static_cast<int>(summaries_data.size())) return;
    const Entry& entry = summaries_data[static_cast<std::size_t>(row)];
    show_heading(text::format_braces(_("AI Insight for {month}"), {{"month", entry.label}}));
    txt_summary_content->SetValue(W(entry.summary));
    feedback_->speak(entry.label + ": " + entry.summary);
    if (event) feedback_->play("turn.wav");
    panel->Layout();
}

void MoodSummaryDialog::OnListKeyDown(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if (!is_move_key(code)) {
        event.Skip();
        return;
    }
    // Played before the target is known, so it is also heard at either end of the list, where no
    // other month gets chosen.
    feedback_->play("move.wav");
    // With Ctrl the toolkit moves only the keyboard cursor, choosing nothing: here the month
    // it moves to is chosen and shown, as without Ctrl.
    if (event.GetModifiers() != wxMOD_CONTROL || summaries_data.empty()) {
        event.Skip();
        return;
    }
    const int last = static_cast<int>(summaries_data.size()) - 1;
    // With no selection (-1) the move starts from row 0.
    const int row = std::max(list_months->GetSelection(), 0);
    constexpr int page = 10;
    int target = row;
    switch (code) {
        case WXK_UP: target = row - 1; break;
        case WXK_DOWN: target = row + 1; break;
        case WXK_PAGEUP: target = row - page; break;
        case WXK_PAGEDOWN: target = row + page; break;
        case WXK_HOME: target = 0; break;
        case WXK_END: target = last; break;
        default: break;
    }
    // With 12 months and row 5, Page Up gives -5 and becomes 0, Page Down gives 15 and becomes 11.
    target = std::clamp(target, 0, last);
    // Compared with the real selection and not with `row`: with nothing selected, Ctrl+Up has
    // target 0, which equals `row` but still has to be chosen. Returning without Skip keeps the
    // key from the toolkit.
    if (target == list_months->GetSelection()) return;
    select_row(list_months, target);
    // Never sent; it only gives OnMonthSelect a non-null event, so that the move counts as the
    // user's choice.
    wxCommandEvent chosen(wxEVT_LISTBOX, list_months->GetId());
    OnMonthSelect(&chosen);
}

}  // namespace orvane::ui
