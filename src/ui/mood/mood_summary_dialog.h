#pragma once
// "Your Mood Journey": the stored monthly mood summaries, newest month first, and the chosen
// month's summary, shown and spoken. It only reads the summaries file, and looks at it about
// once a second: months added, removed or changed elsewhere are shown, the chosen month kept.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <wx/dialog.h>
#include <wx/timer.h>

#include "common/fileio.h"
#include "config/config.h"

class wxButton;
class wxCommandEvent;
class wxKeyEvent;
class wxListBox;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

namespace orvane::feedback {
class Feedback;
}
namespace orvane::notes {
class NoteManager;
}

namespace orvane::ui {

class CalendarFrame;

class MoodSummaryDialog : public wxDialog {
public:
    // Throws std::invalid_argument without a notes store. `feedback` empty: the program's
    // speech and sounds.
    MoodSummaryDialog(wxWindow* parent, std::shared_ptr<notes::NoteManager> note_manager,
                      std::shared_ptr<feedback::Feedback> feedback = nullptr);

    // One listed month.
    struct Entry {
        std::string key;      // as stored
        std::string summary;
        std::string label;    // "%B %Y" of the month
        bool operator==(const Entry&) const = default;
    };

    config::TranslateFn _;
    std::shared_ptr<notes::NoteManager> note_manager;
    wxPanel* panel = nullptr;
    std::vector<Entry> summaries_data;  // index for index with list_months
    wxListBox* list_months = nullptr;
    wxStaticText* lbl_summary_title = nullptr;
    wxTextCtrl* txt_summary_content = nullptr;
    wxButton* close_button = nullptr;

    void InitUI();
    void LoadAndDisplaySummaries();
    // `event` null: the program's own selection, which plays no sound.
    void OnMonthSelect(wxCommandEvent* event);
    void OnListKeyDown(wxKeyEvent& event);
    // Shows, without a word, what the file holds now when it differs from the list, the same
    // month chosen (or, where it is gone, the one at its place).
    void LookAtSummaries();

private:
    void show_heading(const std::string& heading);
    void show_none();

    std::shared_ptr<feedback::Feedback> feedback_;
    wxTimer look_timer_;
    std::optional<fileio::FileStamp> looked_at_;  // the file's stamp at the last look
};

// The months of a "summaries" map that the list shows, newest key first; markers and keys that
// name no month are left out.
std::vector<MoodSummaryDialog::Entry> listed_months(const nlohmann::ordered_json& summaries);

// Opens the dialog over the main window and gives the window's panel the focus back; without
// a notes store it says that the diary is not available.
void show_mood_summary_dialog_entry(CalendarFrame& parent_frame, std::shared_ptr<notes::NoteManager> note_manager);

// The monthly check, once, on a worker; its notification reaches the desktop only while the
// window lives. Nothing happens without a notes store.
void start_automatic_mood_check(CalendarFrame& frame);

}  // namespace orvane::ui
