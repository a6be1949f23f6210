/*
 * Shows the language packs a server offers and lets the user download, remove or switch to them.
 * Fetching and installing run on pack workers; their results return through hand_back to the GUI
 * thread, where a token tells whether the dialog still lives. populate_list turns a fetched list
 * into rows and keeps row_records_, the link from a row to its record, which the selected-language
 * actions go through. chosen_code_ remembers the user's language across reloads, since rows may
 * move. Switching runs on the GUI thread and closes the dialog only when it succeeds with the main
 * window as parent.
 */
#include "ui/language/language_manager_dialog.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "platform/browser.h"
#include "ui/core/accessibility.h"
#include "ui/core/calendar_frame.h"
#include "ui/core/keyboard_choice.h"
#include "ui/core/native_tree.h"
#include "ui/core/settings_save.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace lm = language_manager;
namespace {

// Has to match the place of "Status" among the columns made in InitUI; on_item_selected reads that
// cell.
constexpr unsigned kStatusColumn = 4;

// Puts values in by name: "Downloading {name}..." with name "Deutsch" gives "Downloading
// Deutsch...".
std::string fill(const std::string& tmpl, const std::map<std::string, std::string>& values) {
    return text::format_braces(tmpl, values);
}

// A worker's result reaches the dialog while it lives; once it is gone, `gone` runs instead
// (both on the GUI thread).
template <class Alive, class Gone>
void hand_back(std::weak_ptr<char> dialog, Alive alive, Gone gone) {
    // The token is tested inside the queued call, not on the worker. The dialog is destroyed on
    // the GUI thread, so it cannot go between this test and the call to alive.
    gui::call_after([dialog = std::move(dialog), alive = std::move(alive), gone = std::move(gone)]() mutable {
        if (dialog.expired()) gone();
        else alive();
    });
}

// A failure the user waited for, told after its dialog has closed: said, with no box over the
// main window.
void say_failure_later(const config::TranslateFn& _, const std::string& message) {
    lm::play("error.wav");
    lm::speak(fill(_("Error: {message}"), {{"message", message}}));
}

}  // namespace

LanguageManagerDialog::LanguageManagerDialog(wxWindow* parent) : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Language Manager")), wxDefaultPosition, wxSize(800, 600));
    InitUI();
    CentreOnParent(wxBOTH);
    Bind(wxEVT_CHAR_HOOK, &LanguageManagerDialog::on_char_hook, this);
    // Comes last because it uses the list and buttons that InitUI makes.
    fetch_languages();
}

// Ends the token before the members go, so a worker's result that arrives later takes its `gone`
// path and does not touch this dialog.
LanguageManagerDialog::~LanguageManagerDialog() { liveness_.end(); }

void LanguageManagerDialog::check_for_updates_silently() { lm::check_for_updates_silently(); }

void LanguageManagerDialog::InitUI() {
    auto* panel = new wxPanel(this);
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    const wxString header_text = W(_("Browse & Download Languages from the Cloud"));
    auto* header = new wxStaticText(panel, wxID_ANY, header_text);
    wxFont font = header->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    font.SetPointSize(12);
    header->SetFont(font);
    vbox->Add(header, 0, wxALL | wxCENTER, 15);

    list_ctrl = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxDV_SINGLE | wxDV_HORIZ_RULES);
    // The order is shared with the cells that populate_list appends and with kStatusColumn; change
    // all three together.
    const std::pair<const char*, int> columns[] = {
        {"Language", 200}, {"Code", 80}, {"Progress", 100}, {"Contributors", 250}, {"Status", 120}};
    for (const auto& [title, width] : columns) list_ctrl->AppendTextColumn(W(_(title)), wxDATAVIEW_CELL_INERT, width);
    set_accessible_name(list_ctrl, header_text);
    vbox->Add(list_ctrl, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);

    auto* btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    btn_refresh = new wxButton(panel, wxID_ANY, W(_("Refresh List")));
    btn_help_translate = new wxButton(panel, wxID_ANY, W(_("Help Translate!")));
    btn_download = new wxButton(panel, wxID_ANY, W(_("Download / Update")));
    btn_close = new wxButton(panel, wxID_CLOSE, W(_("Close")));
    btn_reset = new wxButton(panel, wxID_ANY, W(_("Reset to Default (English)")));
    btn_switch = new wxButton(panel, wxID_ANY, W(_("Switch to Selected")));
    btn_delete = new wxButton(panel, wxID_ANY, W(_("Uninstall")));
    // These three act on a chosen row, so they wait for a selection.
    btn_download->Disable();
    btn_switch->Disable();
    btn_delete->Disable();
    for (wxButton* button : {btn_reset, btn_help_translate, btn_refresh, btn_download, btn_switch, btn_delete})
        btn_sizer->Add(button, 0, wxRIGHT, 10);
    btn_sizer->Add(btn_close, 0);
    vbox->Add(btn_sizer, 0, wxALIGN_RIGHT | wxALL, 15);
    panel->SetSizer(vbox);
    // The row of seven buttons is wider than 800 pixels in most fonts: the dialog grows
    // rather than cut off Close and Uninstall.
    const wxSize fits = vbox->GetMinSize(), now = GetClientSize();
    // Each side grows on its own: a need of 930 by 300 in a client area of 800 by 600 gives 930 by
    // 600.
    if (fits.x > now.x || fits.y > now.y) SetClientSize(wxSize(std::max(fits.x, now.x), std::max(fits.y, now.y)));

    btn_help_translate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        const std::string url = lm::TRANSLATION_URL();
        if (url.empty()) lm::speak(_("The language pack service is not configured."));
        else platform::open_in_browser(url);
    });
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { fetch_languages(); });
    btn_download->Bind(wxEVT_BUTTON, &LanguageManagerDialog::on_download_click, this);
    btn_switch->Bind(wxEVT_BUTTON, &LanguageManagerDialog::on_switch_click, this);
    btn_delete->Bind(wxEVT_BUTTON, &LanguageManagerDialog::on_delete_click, this);
    btn_reset->Bind(wxEVT_BUTTON, &LanguageManagerDialog::on_reset_click, this);
    btn_close->Bind(wxEVT_BUTTON, &LanguageManagerDialog::on_close, this);
    // The native list reports one change for a selection and for its end.
    list_ctrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        if (selected_row() >= 0) on_item_selected(event);
        else on_item_deselected(event);
    });
    first_down_on_first_row(list_ctrl);
    list_ctrl->SetFocus();
}

long LanguageManagerDialog::selected_row() const {
    return list_ctrl->GetSelectedRow();
}

// Returns null after telling the user, so callers just return. The pointer leads into
// language_list and holds only until populate_list replaces that list.
const lm::ordered_json* LanguageManagerDialog::chosen_or_say() {
    const lm::ordered_json* record = selected_record();
    if (!record) {
        lm::play("error.wav");
        lm::speak(_("Choose a language in the list first."));
    }
    return record;
}

const lm::ordered_json* LanguageManagerDialog::selected_record() const {
    const long row = selected_row();
    // The table is emptied as soon as a fetch starts, while row_records_ stays until the new list
    // arrives, so the row is checked against both. Left-out records make the two counts differ: if
    // record 1 of three has no row, row_records_ is {0, 2} and row 1 leads to record 2.
    if (row < 0 || static_cast<size_t>(row) >= row_records_.size()) return nullptr;
    const size_t at = row_records_[static_cast<size_t>(row)];
    return at < language_list.size() ? &language_list[at] : nullptr;
}

// ---- the list ----------------------------------------------------------------------------------

void LanguageManagerDialog::fetch_languages() {
    // Keeps the button from starting a second fetch while one runs. Each way out for a living
    // dialog has to enable it again: no address, no worker started, or a result handed back.
    btn_refresh->Disable();
    list_ctrl->DeleteAllItems();
    if (lm::LANGUAGES_API_URL().empty()) {
        lm::play("error.wav");
        lm::speak(_("The language pack service is not configured."));
        btn_refresh->Enable();
        return;
    }
    lm::speak(_("Fetching languages from server..."));
    // The worker itself must not touch the dialog; `this` is used only in the callback that runs
    // while the dialog lives. The translation function is copied as tr so the other callback can
    // speak without the dialog.
    const bool started = lm::pack_workers().start("language list", [this, token = liveness_.token(), tr = _] {
        lm::ListFetch fetched = lm::fetch_language_list();
        hand_back(
            token,
            [this, fetched] {
                if (fetched.languages) populate_list(*fetched.languages);
                else show_error(fetched.error);
                btn_refresh->Enable();
            },
            [tr, fetched] {
                // With the dialog gone a fetched list has no use and is dropped; only a failure is
                // told.
                if (!fetched.languages) say_failure_later(tr, fetched.error);
            });
    });
    // No worker means no callback, so the button is enabled here.
    if (!started) btn_refresh->Enable();
}

void LanguageManagerDialog::populate_list(const lm::ordered_json& languages) {
    // Replaces the records that pointers from selected_record lead to. The rows and row_records_
    // are rebuilt from it together, so that they stay in step.
    language_list = languages;
    list_ctrl->DeleteAllItems();
    row_records_.clear();
    std::string unlisted;
    // When the installed packs cannot be listed, the offered languages are still shown, matched
    // against no folders, and the reason in unlisted is told at the end.
    const auto installed = lm::get_installed_languages_metadata(&unlisted);
    const std::vector<std::string> folders = installed.value_or(std::vector<std::string>{});
    for (size_t at = 0; at < language_list.size(); ++at) {
        const auto row = lm::list_row(language_list[at], folders);
        if (!row) {
            lm::logger()->error("Language list: the record at position {} lacks what a row shows; it is left out.", at);
            continue;
        }
        wxVector<wxVariant> cells;
        for (const std::string& cell : {row->name, row->code, row->progress, row->contributors,
                                        row->installed ? _("Installed") : _("Not Installed")})
            cells.push_back(wxVariant(W(cell)));
        list_ctrl->AppendItem(cells);
        // Appended only along with a row, so the n-th entry always belongs to the n-th row, even
        // after records were left out.
        row_records_.push_back(at);
    }
    lm::speak(fill(_("Language list refreshed. {count} languages available."),
                   {{"count", std::to_string(row_records_.size())}}));
    lm::play("info.wav");
    // Back on the user's language by its code, chosen; another row is said.
    if (!chosen_code_.empty() && !row_records_.empty()) {
        // Row 0 stands when the remembered code is no longer in the list; theirs then stays false
        // and the new row is announced.
        size_t row = 0;
        bool theirs = false;
        for (size_t r = 0; r < row_records_.size() && !theirs; ++r)
            if (json::string_or(language_list[row_records_[r]], "code") == chosen_code_) {
                row = r;
                theirs = true;
            }
        put_tree_cursor(list_ctrl, static_cast<int>(row));
        list_ctrl->EnsureVisible(list_ctrl->RowToItem(static_cast<int>(row)));
        // Called directly, so the buttons and chosen_code_ fit the row without relying on an event
        // from the cursor move. The handler ignores its event, so an empty one will do. If the
        // language was missing, chosen_code_ now becomes that of row 0.
        wxDataViewEvent chosen;
        on_item_selected(chosen);
        if (!theirs)
            lm::speak(fill(_("Now on {name}."), {{"name", list_ctrl->GetTextValue(static_cast<unsigned>(row), 0).utf8_string()}}));
    }
    // Comes last because the error box waits for the user; by then the rows and the cursor are in
    // place.
    if (!installed)
        show_error(fill(_("The installed language packs could not be read: {e}"), {{"e", unlisted}}));
}

// ---- selection and removal -----------------------------------------------------------------------

void LanguageManagerDialog::on_item_selected(wxDataViewEvent&) {
    // Enabled whether or not the pack is installed, since the same button also updates it.
    btn_download->Enable();
    const long row = selected_row();
    if (row < 0) return;
    // Remembered by code, not by row, so populate_list can find the language again in a list of
    // another order or length.
    if (const lm::ordered_json* record = selected_record()) chosen_code_ = json::string_or(*record, "code");
    // Compares the cell with the translated word, so this works only while populate_list writes
    // the cell with the same translation.
    const bool installed =
        list_ctrl->GetTextValue(static_cast<unsigned>(row), kStatusColumn).utf8_string() == _("Installed");
    btn_switch->Enable(installed);
    btn_delete->Enable(installed);
}

void LanguageManagerDialog::on_item_deselected(wxDataViewEvent&) {
    // chosen_code_ is kept: a reload empties the table, and the user's place must survive that.
    btn_download->Disable();
    btn_switch->Disable();
    btn_delete->Disable();
}

void LanguageManagerDialog::on_delete_click(wxCommandEvent&) {
    const lm::ordered_json* selected = chosen_or_say();
    if (!selected) return;
    const auto& record = *selected;
    // Copied out of the record, because the message boxes below run the event loop and a finished
    // fetch may replace language_list meanwhile.
    const std::string code = json::string_or(record, "code");
    const std::string name = json::string_or(record, "name");
    // Tested before the question, so the user is not asked to confirm something that will be
    // refused.
    if (code == config::current_language.get()) {
        lm::play("error.wav");
        wxMessageBox(W(_("You cannot uninstall the currently active language. Please switch to another language first.")),
                     W(_("Operation Denied")), wxOK | wxICON_ERROR, nullptr);
        return;
    }
    // "No" is the default button, so a stray Enter keeps the pack.
    if (wxMessageBox(W(fill(_("Are you sure you want to uninstall {name}?"), {{"name", name}})),
                     W(_("Confirm Uninstall")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING, nullptr) != wxYES)
        return;
    // Gives an error text, where empty means the pack was removed. It runs here on the GUI thread,
    // unlike an install.
    const std::string error = lm::remove_pack(code, config::LOCALE_DIR.get());
    if (!error.empty()) {
        show_error(fill(_("Failed to uninstall: {e}"), {{"e", error}}));
        return;
    }
    lm::play("delete.wav");
    lm::speak(fill(_("{name} uninstalled."), {{"name", name}}));
    // Updates the program's own table of languages; the fetch after it rebuilds the rows with
    // their new status.
    config::refresh_available_languages();
    fetch_languages();
}

// ---- download ----------------------------------------------------------------------------------

void LanguageManagerDialog::on_download_click(wxCommandEvent&) {
    const lm::ordered_json* record = chosen_or_say();
    if (!record) return;
    const auto job = lm::download_job(*record);
    if (!job) return;
    if (wxMessageBox(W(fill(_("Download language pack for {name} ({code})?"), {{"name", job->name}, {"code", job->code}})),
                     W(_("Confirm Download")), wxYES_NO | wxICON_QUESTION, nullptr) != wxYES)
        return;
    download_language(*job);
}

void LanguageManagerDialog::download_language(const lm::DownloadJob& job) {
    // Stays disabled while the worker runs. show_error enables it after a failure; after a success
    // it comes back once a row is chosen, by the user or by the reload.
    btn_download->Disable();
    lm::speak(fill(_("Downloading {name}..."), {{"name", job.name}}));
    // The job and the locales folder are copied here on the GUI thread, so the worker reads
    // neither the dialog nor the settings for them.
    const bool started = lm::pack_workers().start("language download", [this, token = liveness_.token(), tr = _, job,
                                                                        locales = config::LOCALE_DIR.get()] {
        const std::string error = lm::install_pack(job, locales, std::chrono::system_clock::now());
        hand_back(
            token,
            [this, error, name = job.name] {
                if (error.empty()) on_download_success(name);
                else show_error(error);
            },
            [tr, error, name = job.name] {
                // The install goes on even when the dialog is closed. The language table still has
                // to be refreshed then, but the result is only spoken, with no box.
                if (!error.empty()) return say_failure_later(tr, error);
                config::refresh_available_languages();
                lm::play("success.wav");
                lm::speak(fill(tr("Successfully downloaded {name}."), {{"name", name}}));
            });
    });
    // show_error also enables the download button again, which no callback would do here.
    if (!started) show_error(_("The download could not be started."));
}

void LanguageManagerDialog::on_download_success(const std::string& name) {
    lm::play("success.wav");
    lm::speak(fill(_("Successfully downloaded {name}."), {{"name", name}}));
    wxMessageBox(W(fill(_("Language '{name}' has been installed! You can now switch to it."), {{"name", name}})),
                 W(_("Success")), wxOK | wxICON_INFORMATION, nullptr);
    // The download button that had the focus stays disabled until a row is chosen again.
    list_ctrl->SetFocus();
    // Reloads the rows so the status shows the new pack. populate_list then returns to the chosen
    // language and sets the buttons for it.
    fetch_languages();
    config::refresh_available_languages();
}

// ---- switching ---------------------------------------------------------------------------------

void LanguageManagerDialog::on_switch_click(wxCommandEvent&) {
    const lm::ordered_json* record = chosen_or_say();
    if (!record) return;
    apply_language_change(json::string_or(*record, "code"));
}

// Takes the same path as any other language, with the same checks and messages.
void LanguageManagerDialog::on_reset_click(wxCommandEvent&) { apply_language_change("en"); }

void LanguageManagerDialog::apply_language_change(const std::string& new_code) {
    // Active means its texts are in effect and it is the one stored: a language another copy
    // of the program stored is switched to here as any other, also when stored since this copy
    // last read config.ini.
    config::read_outside_changes();
    if (new_code == config::active_language() && new_code == config::current_language.get()) {
        lm::speak(_("This language is already active."));
        return;
    }
    // Gives nothing when the table lacks the code, and the code itself when the entry has no name
    // function. It is a lambda because it is asked twice, before and after the switch, and must
    // read the table as it is each time.
    auto display_name = [&new_code]() -> std::optional<std::string> {
        for (const auto& [code, name] : config::SUPPORTED_LANGUAGES())
            if (code == new_code) return name ? name() : new_code;
        return std::nullopt;
    };
    // The table is taken from the locales folder as it is now, so a pack added or removed
    // since counts; a code that names no language is refused rather than switched to English
    // under its own name.
    config::refresh_available_languages();
    if (!display_name()) {
        show_error(fill(_("The language '{code}' is not installed."), {{"code", new_code}}));
        return;
    }
    // Null when the parent is not the main window. The language is then still switched and stored,
    // but no window text can be refreshed, so a restart is asked for below.
    auto* frame = dynamic_cast<CalendarFrame*>(GetParent());
    bool not_saved = false;
    // Collects an exception from the switch or the refresh as text, empty when all went well. A
    // failed settings save is caught inside, because it gets its own message rather than the
    // general one.
    const std::string failure = guard::error_of([&] {
        try {
            config::set_global_language(new_code);
        } catch (const config::SettingsNotSaved&) {
            not_saved = true;
            return;
        }
        // The setting can be unchanged even though nothing was thrown; throwing here sends that
        // case down the common failure path.
        if (config::current_language.get() != new_code) throw std::runtime_error("the language could not be loaded");
        if (!frame) return;
        frame->reset_quotes_for_language(new_code);
        frame->refresh_ui_text();
    });
    if (not_saved) {
        // The shared message is given this dialog's own ways to speak and play.
        say_settings_not_saved(_, {[](const std::string& text) { lm::speak(text); },
                                   [](const std::string& sound) { lm::play(sound); }});
        return;
    }
    if (!failure.empty()) {
        lm::logger()->error("Language switch failed: {}", failure);
        show_error(fill(_("Failed to switch the language: {e}"), {{"e", failure}}));
        return;
    }
    if (!frame) {
        wxMessageBox(W(_("Please restart the application to apply changes.")), W(_("Restart Required")),
                     wxOK | wxCENTRE, nullptr);
        return;
    }
    // Fetched after the switch, so the confirmation and the notice come in the new language.
    const config::TranslateFn fresh_ = config::get_translation_func();
    std::string msg = fresh_("Language switched to") + " " + display_name().value_or(new_code);
    // Judged from the fetched list. A notice is added to the spoken message when there is one, and
    // a box appears only when warn is set.
    const lm::Completeness notice = lm::completeness(lm::percent_for(language_list, new_code), fresh_);
    if (!notice.notice.empty()) msg += ". " + notice.notice;
    lm::speak(msg);
    lm::play("success.wav");
    if (notice.warn)
        wxMessageBox(W(notice.notice), W(fresh_("Translation Status")), wxOK | wxICON_WARNING, nullptr);
    // Reached only after a full switch; the refusals and failures above return and leave the
    // dialog open for another try.
    end_dialog(*this, wxID_OK);
}

// ---- errors and closing ------------------------------------------------------------------------

void LanguageManagerDialog::show_error(const std::string& message) {
    // Sound and speech come before the box, since wxMessageBox does not return until the user
    // dismisses it.
    lm::play("error.wav");
    lm::speak(fill(_("Error: {message}"), {{"message", message}}));
    wxMessageBox(W(message), W(_("Error")), wxOK | wxICON_ERROR, nullptr);
    // Undoes the disabling in download_language. The other callers pass here too, possibly with no
    // row chosen, and on_download_click answers that case through chosen_or_say.
    btn_download->Enable();
}

void LanguageManagerDialog::on_close(wxCommandEvent&) { end_dialog(*this, wxID_CLOSE); }

void LanguageManagerDialog::on_char_hook(wxKeyEvent& event) {
    // Escape gives the same result as the Close button; other keys are passed on, or the list and
    // buttons would not get them.
    if (event.GetKeyCode() == WXK_ESCAPE) end_dialog(*this, wxID_CLOSE);
    else event.Skip();
}

}  // namespace orvane::ui
