#pragma once
// The developer-news dialog: the titles and, for the chosen one, the languages of its
// message, the message itself and who published it when. Modal; its opener destroys it.
//
//   NewsDialog dlg(frame, result.data);   // the items of a successful news::fetch_news_data
//   dlg.ShowModal();
#include <functional>
#include <string>

#include <wx/dialog.h>

#include "config/config.h"
#include "feeds/news.h"

class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxListBox;
class wxPanel;
class wxTextCtrl;

namespace orvane::ui {

// The publication time as the dialog shows it: "March 01, 2024 at 08:05 UTC" (the month in
// the language's time locale; the zone as written, "UTC+07:00", or nothing); the text as
// received when it is no ISO 8601 date-time.
std::string news_date_text(const std::string& created_at);

class NewsDialog : public wxDialog {
public:
    NewsDialog(wxWindow* parent, news::NewsList news_data_list);

    void InitUI();
    void PopulateTitles();
    void OnTitleSelect(wxCommandEvent& event);
    void OnLanguageSelect(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);
    void OnCharHook(wxKeyEvent& event);

    // Where the dialog's sounds go (empty: sounds::play); tests listen here.
    static void set_sound_player_for_tests(std::function<void(const std::string&)> play);

    config::TranslateFn _;
    news::NewsList news_data;
    const news::NewsItem* selected_news_item = nullptr;
    const nlohmann::ordered_json* selected_message_obj = nullptr;
    wxPanel* panel = nullptr;
    wxListBox* list_titles = nullptr;
    wxListBox* list_languages = nullptr;
    wxTextCtrl* text_message = nullptr;
    wxTextCtrl* text_created_info = nullptr;
    wxButton* button_close = nullptr;
};

}  // namespace orvane::ui
