// The developer-news dialog and the window's news command, under the test display.
#include <optional>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "../menu/menu_support.h"
#include "ui/core/accessibility.h"
#include "ui/horoscope/feed_commands.h"
#include "ui/news/news_dialog.h"

using namespace orvane;
using orvane::testing::MenuFrameTest;
using orvane::testing::ModalResponder;
using orvane::testing::SpeechTranscript;
using nlohmann::ordered_json;
using Texts = std::vector<std::string>;

namespace {

// Wraps the items in the shared, read-only list the dialog takes; the dialog's pointer to its
// selected item refers into this vector.
news::NewsList list_of(std::vector<ordered_json> items) {
    return std::make_shared<const std::vector<news::NewsItem>>(std::move(items));
}

// A complete item with two languages, so a change of language has somewhere to go. Its seconds,
// 09, do not appear in the displayed date.
const ordered_json kRelease = {
    {"id", 3},
    {"title", "Version 2 is out"},
    {"messages", {{{"language_name", "English"}, {"message", "Hello."}},
                  {{"language_name", "Bahasa Indonesia"}, {"message", "Halo."}}}},
    {"created_at", "2024-03-01T08:05:09Z"},
    {"created_by", "Dev Team"}};
// Null members are missing ones.
const ordered_json kSparse = {{"title", "Sparse"},
                              {"messages", {{{"message", "No language"}, {"language_name", nullptr}}, {{"language_name", "Solo"}}}},
                              {"created_by", nullptr},
                              {"created_at", nullptr}};

class NewsDialogTest : public MenuFrameTest {
protected:
    // The sound player is static and its callback holds this fixture, so it must be taken out
    // again in TearDown before the fixture is gone.
    void SetUp() override {
        MenuFrameTest::SetUp();
        ui::NewsDialog::set_sound_player_for_tests([this](const std::string& s) { sounds.push_back(s); });
    }
    void TearDown() override {
        ui::NewsDialog::set_sound_player_for_tests({});
        MenuFrameTest::TearDown();
    }
    // SetSelection() raises no event, so the handler is called directly after it. The handler is
    // passed in because titles and languages have one each, and it reads the row from the list,
    // not from the event.
    static void select(wxListBox* list, int row, void (ui::NewsDialog::*handler)(wxCommandEvent&), ui::NewsDialog& dlg) {
        list->SetSelection(row);
        wxCommandEvent e(wxEVT_LISTBOX);
        (dlg.*handler)(e);
    }
    Texts sounds;
};

}  // namespace

TEST_F(NewsDialogTest, OpensOnTheFirstItemAndBrowsesTitlesAndLanguages) {
    // The third item repeats the first, so returning to a two-language item can be checked after
    // the sparse one has been browsed.
    ui::NewsDialog dlg(frame, list_of({kRelease, kSparse, kRelease}));
    EXPECT_EQ(dlg.GetTitle().utf8_string(), "Latest News from the Dev Team");
    EXPECT_EQ(dlg.GetSize(), wxSize(750, 550));
    // The two select sounds belong to the first title and its first language; button.wav comes
    // with opening itself, as it is also the only sound when there is no news.
    EXPECT_EQ(sounds, (Texts{"select.wav", "select.wav", "button.wav"}));
    ASSERT_EQ(dlg.list_titles->GetCount(), 3u);
    EXPECT_EQ(dlg.list_titles->GetSelection(), 0);
    EXPECT_EQ(dlg.list_languages->GetCount(), 2u);
    EXPECT_EQ(dlg.list_languages->GetSelection(), 0);
    EXPECT_EQ(dlg.text_message->GetValue(), "Hello.");
    EXPECT_EQ(dlg.text_created_info->GetValue(), "Published by: Dev Team on March 01, 2024 at 08:05 UTC");
    EXPECT_EQ(dlg.selected_news_item, &dlg.news_data->at(0));

    sounds.clear();
    select(dlg.list_languages, 1, &ui::NewsDialog::OnLanguageSelect, dlg);
    EXPECT_EQ(dlg.text_message->GetValue(), "Halo.");
    EXPECT_EQ(sounds, Texts{"select.wav"});

    sounds.clear();
    select(dlg.list_titles, 1, &ui::NewsDialog::OnTitleSelect, dlg);
    // One choice of title sounds twice, because it also selects the first language of the new
    // item.
    EXPECT_EQ(sounds, (Texts{"select.wav", "select.wav"}));
    EXPECT_EQ(dlg.list_languages->GetString(0), "Unknown Language");
    EXPECT_EQ(dlg.list_languages->GetString(1), "Solo");
    EXPECT_EQ(dlg.text_message->GetValue(), "No language");
    EXPECT_EQ(dlg.text_created_info->GetValue(), "Published by: N/A on N/A");
    select(dlg.list_languages, 1, &ui::NewsDialog::OnLanguageSelect, dlg);
    EXPECT_EQ(dlg.text_message->GetValue(), "Message not available.");

    // The language list was on row 1 just before, so finding row 0 afterwards proves that a new
    // title resets it.
    select(dlg.list_titles, 2, &ui::NewsDialog::OnTitleSelect, dlg);
    EXPECT_EQ(dlg.list_languages->GetSelection(), 0);  // back to the first language
    EXPECT_EQ(dlg.text_message->GetValue(), "Hello.");

    // The date line is named by its own text, whereas the lists and the message take the name of
    // their label. The button is checked by its label instead.
    for (auto [control, name] : {std::pair<wxWindow*, const char*>{dlg.list_titles, "News Titles:"},
                                 {dlg.list_languages, "Available Languages:"},
                                 {dlg.text_message, "Message:"},
                                 {dlg.text_created_info, "Published by: Dev Team on March 01, 2024 at 08:05 UTC"},
                                 {dlg.button_close, "Close"}})
        EXPECT_EQ(control == dlg.button_close ? dlg.button_close->GetLabel() : ui::get_accessible_name(control), name);
}

TEST_F(NewsDialogTest, EveryTitleRowReadsAsSomething) {
    std::vector<ordered_json> items;
    // Null, empty, and blanks around a zero-width space all count as no title, since such a row
    // would be silent to a screen reader. A number is turned into text, and "&" stays single.
    for (const ordered_json& title : {ordered_json(nullptr), ordered_json(""), ordered_json(" \u200b "), ordered_json(42),
                                      ordered_json("Tom & Jerry")}) {
        ordered_json item = kRelease;
        item["title"] = title;
        items.push_back(item);
    }
    ui::NewsDialog dlg(frame, list_of(items));
    Texts rows;
    for (unsigned row = 0; row < dlg.list_titles->GetCount(); ++row) rows.push_back(dlg.list_titles->GetString(row).utf8_string());
    EXPECT_EQ(rows, (Texts{"New Announcement", "New Announcement", "New Announcement", "42", "Tom & Jerry"}));
}

TEST_F(NewsDialogTest, EscapeAndCloseEndItWithCancel) {
    // An empty list is a valid one: nothing is selected, so no select sound is played and the date
    // line stays empty.
    ui::NewsDialog dlg(frame, news::EMPTY_NEWS_CONTENT());
    EXPECT_EQ(sounds, Texts{"button.wav"});
    EXPECT_EQ(dlg.list_titles->GetCount(), 0u);
    EXPECT_TRUE(dlg.text_created_info->GetValue().empty());
    for (int modifiers : {wxMOD_NONE, wxMOD_SHIFT}) {
        sounds.clear();
        // Reset in each round, so that the code left by the previous Escape cannot pass for this
        // one.
        dlg.SetReturnCode(0);
        wxKeyEvent escape(wxEVT_CHAR_HOOK);
        escape.m_keyCode = WXK_ESCAPE;
        escape.m_shiftDown = modifiers == wxMOD_SHIFT;
        dlg.OnCharHook(escape);
        EXPECT_EQ(dlg.GetReturnCode(), wxID_CANCEL);
        EXPECT_EQ(sounds, Texts{"button.wav"});
    }
    wxKeyEvent letter(wxEVT_CHAR_HOOK);
    letter.m_keyCode = 'A';
    dlg.SetReturnCode(0);
    // Any other key must leave the dialog open, which the untouched return code shows.
    dlg.OnCharHook(letter);
    EXPECT_EQ(dlg.GetReturnCode(), 0);
}

TEST(NewsDate, ShownAsWrittenWithItsZone) {
    // The clock time is kept as written and not converted: 15:05 at +07:00 stays 15:05 with the
    // offset behind it. Without a zone a trailing blank remains, and a bare date reads as
    // midnight. Text in another form, fractional seconds included, comes back unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-03-01T08:05:09Z", "March 01, 2024 at 08:05 UTC"},
        {"2024-03-01T15:05:00+07:00", "March 01, 2024 at 15:05 UTC+07:00"},
        {"2024-03-01T15:05:00-05:30", "March 01, 2024 at 15:05 UTC-05:30"},
        {"2024-03-01T08:05:09", "March 01, 2024 at 08:05 "},
        {"2024-03-01", "March 01, 2024 at 00:00 "},
        {"2024-03-01T08:05:09.5Z", "2024-03-01T08:05:09.5Z"},
        {"01/03/2024", "01/03/2024"},
        {"N/A", "N/A"},
    };
    for (const auto& [at, shown] : cases) EXPECT_EQ(ui::news_date_text(at), shown) << at;
}

TEST_F(MenuFrameTest, NewsCommandShowsTheNewsOrSaysWhyNot) {
    struct Case {
        int status;
        std::optional<std::vector<ordered_json>> items;  // none: no list at all
        Texts said;  // after "Checking for news..."
        bool dialog;
    };
    // Success with an empty list and a server without news are separate cases with separate
    // sentences. The status 99 matches no named outcome and gets the general message.
    const std::vector<Case> cases = {
        {news::FETCH_SUCCESS, std::vector<ordered_json>{kRelease}, {}, true},
        {news::FETCH_SUCCESS, std::vector<ordered_json>{}, {"No news items found at the moment."}, false},
        {news::NO_NEWS_ON_SERVER, std::nullopt, {"Nothing to display at the moment."}, false},
        {news::CONNECTION_ERROR, std::nullopt,
         {"You don't have an internet connection, or the server is unavailable to retrieve the news."}, false},
        {news::JSON_PARSE_ERROR, std::nullopt, {"Could not understand the news format from the server. Please try again later."},
         false},
        {99, std::nullopt, {"An unknown error occurred while fetching news."}, false},
    };
    auto& commands = ui::feed_commands(*frame);
    // The command asks this before it fetches, so it is answered with yes and no real service
    // address is needed.
    commands.news_configured = [] { return true; };
    for (const auto& c : cases) {
        const news::FetchResult result{c.status, c.items ? list_of(*c.items) : nullptr};
        // The result is captured by value because the commands object keeps this function beyond
        // the round, when the local would be gone.
        commands.fetch_news = [result] { return result; };
        ModalResponder user;
        SpeechTranscript speech;
        frame->run_action("show_news_dialog");
        // Two waits are needed: the worker ends first, then its outcome takes effect on the GUI
        // thread. The second wait looks for a dialog title or for a line after "Checking for
        // news...".
        orvane::testing::pump_until([&] { return commands.workers.running() == 0; });
        orvane::testing::pump_until([&] { return c.dialog ? !user.titles.empty() : speech.lines().size() > 1; });
        // When the dialog opens, said is empty, so the opening sentence must be the only one
        // spoken.
        Texts expected{"Checking for news..."};
        expected.insert(expected.end(), c.said.begin(), c.said.end());
        EXPECT_EQ(speech.lines(), expected);
        EXPECT_EQ(user.titles, c.dialog ? Texts{"Latest News from the Dev Team"} : Texts{});
        // A server with nothing to show is no failure and sounds like a success; the other
        // statuses get the error sound.
        EXPECT_EQ(ui::news_outcome(c.status).sound,
                  c.status == news::FETCH_SUCCESS || c.status == news::NO_NEWS_ON_SERVER ? "info.wav"
                                                                                                      : "error.wav");
    }
}
