/*
 * Formats a publication time and runs a reader in which two lists drive one message box. The
 * constructor builds the controls, fills the titles and shows the first one; from there control
 * runs down a chain: a title fills the languages, a language fills the message. Each step calls
 * the next handler itself, because selecting a row from code raises no event. List rows stand for
 * indexes into the JSON data, and the selected pointers aim into news_data, so that list must stay
 * unchanged while the dialog lives.
 */
#include "ui/news/news_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/date.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "feedback/sounds.h"
#include "feeds/feed_support.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

// One function-local object, returned by reference, serves both the setter and play(), so a
// replaced player counts for dialogs already open too.
std::function<void(const std::string&)>& sound_player() {
    static std::function<void(const std::string&)> play;
    return play;
}

void play(const std::string& sound) {
    if (sound_player()) sound_player()(sound);
    else sounds::play(sound);
}

// The text of a value that should be text; any other kind in its JSON form.
std::string text_of(const nlohmann::ordered_json& record, const char* key, const std::string& fallback) {
    return json::member_text(record, key, fallback);
}

// Turns an offset from UTC into the zone text at the precision it needs: 25200 seconds give
// "UTC+07:00", while a zero offset gives the bare "UTC".
std::string zone_name(std::chrono::microseconds offset) {
    using namespace std::chrono;
    if (offset == microseconds{0}) return "UTC";
    // The sign is kept apart from the hours, which may be zero: minus thirty minutes has to print
    // as "UTC-00:30".
    const char sign = offset < microseconds{0} ? '-' : '+';
    const microseconds a = offset < microseconds{0} ? -offset : offset;
    const hh_mm_ss<microseconds> t{a};
    char buf[48];
    if (t.subseconds().count())
        std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d:%02d.%06lld", sign, static_cast<int>(t.hours().count()),
                      static_cast<int>(t.minutes().count()), static_cast<int>(t.seconds().count()),
                      static_cast<long long>(t.subseconds().count()));
    else if (t.seconds().count())
        std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d:%02d", sign, static_cast<int>(t.hours().count()),
                      static_cast<int>(t.minutes().count()), static_cast<int>(t.seconds().count()));
    else
        std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", sign, static_cast<int>(t.hours().count()),
                      static_cast<int>(t.minutes().count()));
    return buf;
}

}  // namespace

std::string news_date_text(const std::string& created_at) {
    using namespace std::chrono;
    std::string text = created_at;
    // The search resumes six characters on, past the "+00:00" just put in: "2024-03-01T08:05:00Z"
    // goes to the parser as "2024-03-01T08:05:00+00:00".
    for (auto at = text.find('Z'); at != std::string::npos; at = text.find('Z', at + 6)) text.replace(at, 1, "+00:00");
    const auto parsed = feeds::parse_iso_datetime(text);
    if (!parsed) return created_at;
    // floor rounds down for times before 1970 as well, so what is left for the time of day is
    // never negative.
    const auto day = floor<days>(parsed->clock);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> t{parsed->clock - day};
    std::tm tm = dates::to_tm(ymd);
    tm.tm_hour = static_cast<int>(t.hours().count());
    tm.tm_min = static_cast<int>(t.minutes().count());
    const std::string shown = config::format_time_of_day("%B %d, %Y at %H:%M", tm);
    if (shown.empty()) return created_at;
    return shown + " " + (parsed->offset ? zone_name(*parsed->offset) : "");
}

void NewsDialog::set_sound_player_for_tests(std::function<void(const std::string&)> p) { sound_player() = std::move(p); }

// Two-step creation: the base class is built before the member _, so the translated title can be
// passed only afterwards, through Create.
NewsDialog::NewsDialog(wxWindow* parent, news::NewsList news_data_list)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Latest News from the Dev Team")), wxDefaultPosition, wxSize(750, 550),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    // A null list is replaced here, because PopulateTitles and OnTitleSelect dereference news_data
    // without a check.
    news_data = news_data_list ? std::move(news_data_list) : news::EMPTY_NEWS_CONTENT();
    panel = new wxPanel(this);
    InitUI();
    PopulateTitles();
    CentreOnParent();
    Bind(wxEVT_CHAR_HOOK, &NewsDialog::OnCharHook, this);
    play("button.wav");
}

void NewsDialog::InitUI() {
    auto* vbox_main = new wxBoxSizer(wxVERTICAL);
    auto* hbox_lists = new wxBoxSizer(wxHORIZONTAL);
    // A labelled list of its own column; the columns share the row's width.
    auto add_list_column = [&](const std::string& label, int side) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(new wxStaticText(panel, wxID_ANY, W(label)), 0, wxALL, 5);
        auto* list = new wxListBox(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 150), 0, nullptr, wxLB_SINGLE);
        column->Add(list, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
        set_accessible_name(list, W(label));
        hbox_lists->Add(column, 1, wxEXPAND | side, 5);
        return list;
    };
    list_titles = add_list_column(_("News Titles:"), wxRIGHT);
    list_languages = add_list_column(_("Available Languages:"), wxLEFT);
    vbox_main->Add(hbox_lists, 0, wxEXPAND | wxALL, 5);

    const wxString message_label = W(_("Message:"));
    auto* lbl_message = new wxStaticText(panel, wxID_ANY, message_label);
    text_message = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxTE_READONLY | wxTE_AUTO_URL | wxBORDER_SUNKEN);
    set_accessible_name(text_message, message_label);
    text_created_info = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                       wxTE_READONLY | wxBORDER_NONE | wxTE_MULTILINE);
    vbox_main->Add(lbl_message, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    vbox_main->Add(text_message, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    // The publication line sits under the message it describes.
    vbox_main->Add(text_created_info, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

    button_close = new wxButton(panel, wxID_ANY, W(_("Close")));
    auto* close_btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    close_btn_sizer->AddStretchSpacer(1);
    close_btn_sizer->Add(button_close, 0, wxALL, 5);
    close_btn_sizer->AddStretchSpacer(1);
    vbox_main->Add(close_btn_sizer, 0, wxEXPAND | wxBOTTOM, 5);
    panel->SetSizer(vbox_main);

    list_titles->Bind(wxEVT_LISTBOX, &NewsDialog::OnTitleSelect, this);
    list_titles->Bind(wxEVT_LISTBOX_DCLICK, &NewsDialog::OnTitleSelect, this);
    list_languages->Bind(wxEVT_LISTBOX, &NewsDialog::OnLanguageSelect, this);
    list_languages->Bind(wxEVT_LISTBOX_DCLICK, &NewsDialog::OnLanguageSelect, this);
    button_close->Bind(wxEVT_BUTTON, &NewsDialog::OnClose, this);
    button_close->SetDefault();
}

// Adds one row per news item in the list's order and skips none, since OnTitleSelect uses the row
// number as the index into news_data.
void NewsDialog::PopulateTitles() {
    list_titles->Clear();
    // Every row reads as something: a title without text is the announcement's own fallback.
    for (const auto& item : *news_data) {
        const std::string title = text_of(item, "title", "");
        list_titles->Append(W(text::has_visible(title) ? title : _("New Announcement")));
    }
    if (list_titles->GetCount() > 0) {
        // SetSelection sends no wxEVT_LISTBOX, so the handler is called with a blank event, whose
        // content it ignores. With no titles nothing is selected and the fields stay empty.
        list_titles->SetSelection(0);
        wxCommandEvent none;
        OnTitleSelect(none);
    }
}

void NewsDialog::OnTitleSelect(wxCommandEvent&) {
    play("select.wav");
    const int row = list_titles->GetSelection();
    if (row == wxNOT_FOUND || row < 0 || row >= static_cast<int>(news_data->size())) return;
    // Points into news_data, not at a copy; it is set before the language step, which reads it.
    selected_news_item = &(*news_data)[static_cast<size_t>(row)];
    list_languages->Clear();
    text_message->Clear();
    const auto messages = selected_news_item->find("messages");
    // An entry that is no object still gets a row, keeping rows and array indexes equal: of two
    // entries with a bad first one, row 1 still opens the second.
    if (messages != selected_news_item->end() && messages->is_array())
        for (const auto& entry : *messages)
            list_languages->Append(W(entry.is_object() ? text_of(entry, "language_name", _("Unknown Language"))
                                                       : _("Unknown Language")));
    if (list_languages->GetCount() > 0) {
        list_languages->SetSelection(0);
        wxCommandEvent none;
        OnLanguageSelect(none);
    }
    // A missing date becomes "N/A", which news_date_text hands back as it is, because it does not
    // parse as a date-time.
    const std::string at = text_of(*selected_news_item, "created_at", _("N/A"));
    const std::string by = text_of(*selected_news_item, "created_by", _("N/A"));
    const std::string line = text::format_braces(_("Published by: {by} on {at}"), {{"by", by}, {"at", news_date_text(at)}});
    text_created_info->SetValue(W(line));
    // No label of its own: named by what it says, so no screen reader calls it a bare text.
    set_accessible_name(text_created_info, W(line));
    panel->Layout();
}

void NewsDialog::OnLanguageSelect(wxCommandEvent&) {
    play("select.wav");
    const int row = list_languages->GetSelection();
    if (row == wxNOT_FOUND || !selected_news_item || selected_news_item->empty()) return;
    const auto messages = selected_news_item->find("messages");
    const bool listed = messages != selected_news_item->end() && messages->is_array();
    // The array is checked again before indexing; a row without an entry ends in the "not found"
    // text instead of a read past the end.
    if (listed && row >= 0 && row < static_cast<int>(messages->size())) {
        selected_message_obj = &(*messages)[static_cast<size_t>(row)];
        const std::string text = selected_message_obj->is_object()
                                     ? text_of(*selected_message_obj, "message", _("Message not available."))
                                     : _("Message not available.");
        text_message->SetValue(W(text));
    } else {
        text_message->SetValue(W(_("Selected language message not found.")));
    }
}

void NewsDialog::OnClose(wxCommandEvent&) {
    play("button.wav");
    end_dialog(*this, wxID_CANCEL);
}

// The hook sees a key before the focused control does. Escape is consumed here, so it closes the
// dialog once; Skip hands the other keys on, without which the lists and fields would get no
// keyboard input.
void NewsDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        wxCommandEvent none;
        OnClose(none);
        return;
    }
    event.Skip();
}

}  // namespace orvane::ui
