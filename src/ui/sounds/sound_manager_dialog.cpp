/*
 * Shows the sound packs a web service offers and lets the user search, sort, download, apply and
 * delete them. Work on the network runs on a shared worker group and comes back to the GUI thread:
 * list answers through the window's life token, a download's end through g_open_manager, since a
 * download may outlast its window. Row numbers index soundpack_list, so the list control and that
 * vector are filled together. After an applied, deleted or downloaded pack the list is fetched
 * again, and the remembered pack, not its row number, decides which row is chosen.
 */
#include "ui/sounds/sound_manager_dialog.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dataview.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/srchctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/guard.h"
#include "common/installation.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/transfer.h"
#include "common/worker.h"
#include "feedback/sound_theme_manager.h"
#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/native_tree.h"
#include "ui/core/wx_text.h"
#include "ui/settings/settings_feedback.h"

namespace stm = orvane::sound_theme_manager;
namespace sm = orvane::sound_manager;

namespace orvane::ui {
namespace {

// List requests and downloads; a closed manager does not wait for them, the program's end does.
threads::WorkerGroup& workers() {
    // Built on first use and shared by every opening of the dialog, so that work is not tied to
    // the window that started it.
    static threads::WorkerGroup group("sound_manager", "sound-pack worker", std::chrono::milliseconds(2000));
    return group;
}

std::shared_ptr<spdlog::logger> logger() { return log::get("sound_manager"); }

// The manager open now (GUI thread): the one that tells a download's end.
SoundManagerDialog* g_open_manager = nullptr;

// A pack by what it is: its file name, else its name.
std::string identity_of(const sm::SoundPackEntry& pack) {
    // The prefixes keep the two kinds apart: a file name "x" gives "file:x", a bare name "x" gives
    // "name:x". A pack with neither gives "name:".
    return pack.filename ? "file:" + *pack.filename : "name:" + pack.name.value_or("");
}

// "5 bytes of 12 KB received" (of an unknown length: "5 bytes received").
std::string amount_received(std::uint64_t received, std::uint64_t total, const config::TranslateFn& _) {
    const std::string got = transfer::amount_text(received, _);
    if (total == 0) return text::format_braces(_("{received} received"), {{"received", got}});
    return text::format_braces(_("{received} of {total} received"),
                               {{"received", got}, {"total", transfer::amount_text(total, _)}});
}

std::string progress_text(const std::string& name, std::uint64_t received, std::uint64_t total,
                          const config::TranslateFn& _) {
    return text::format_braces(_("Downloading {name}: {progress}."),
                               {{"name", name}, {"progress", amount_received(received, total, _)}});
}

// A download's end, on the GUI thread: told by the manager open now when it watches that
// download, otherwise said on its own.
void tell_download_end(const std::shared_ptr<sm::PackDownload>& download, const sm::DownloadResult& result) {
    // Compares the download object itself, not its name: the late end of a withdrawn download is
    // not taken for that of a newer one for the same pack.
    if (g_open_manager && g_open_manager->download() == download) {
        g_open_manager->download_ended(result);
        return;
    }
    if (result.withdrawn) return;  // said when it was withdrawn
    // No dialog is at hand to lend its translation, so it is fetched here.
    const config::TranslateFn _ = config::get_translation_func();
    if (result.ok) {
        settings_ui::play("success.wav");
        settings_ui::speak_notice(text::format_braces(_("Soundpack '{name}' is downloaded and installed. You can now "
                                                        "apply it in the Soundpack Manager."),
                                                      {{"name", download->name}}));
    } else {
        settings_ui::play("error.wav");
        settings_ui::speak_notice(text::format_braces(_("The download of the soundpack '{name}' failed: {message}"),
                                                      {{"name", download->name}, {"message", result.error}}));
    }
}

// A heading, not the label of the search field after it: a screen reader would read it as the
// field's name.
class Heading : public wxStaticText {
public:
    // A single ampersand would be taken as the mark of a keyboard shortcut; escaping turns "Browse
    // & Download" into "Browse && Download", which is shown with one.
    Heading(wxWindow* parent, const wxString& text)
        : wxStaticText(parent, wxID_ANY, wxControl::EscapeMnemonics(text)) {}

protected:
    bool GTKWidgetNeedsMnemonic() const override { return false; }
};

}  // namespace

SoundManagerDialog::SoundManagerDialog(wxWindow* parent) : _(config::get_translation_func()) {
    // The window is created in the body rather than by the base constructor, because the title
    // needs the member _, which is initialised after the base.
    Create(parent, wxID_ANY, W(_("Soundpack Manager")), wxDefaultPosition, wxSize(800, 600));
    InitUI();
    CentreOnParent();
    Bind(wxEVT_CHAR_HOOK, &SoundManagerDialog::on_char_hook, this);
    g_open_manager = this;
    // A download of an earlier opening goes on: told and offered to stop, never started twice.
    download_ = sm::download_under_way();
    if (download_) {
        show_download_button();
        settings_ui::speak(text::format_braces(
            _("The soundpack '{name}' is still downloading: {progress}. Press Escape or Cancel Download to stop it."),
            {{"name", download_->name}, {"progress", amount_received(download_->received, download_->total, _)}}));
    }
    // Comes after InitUI, because the request reads the search field and the sort choice.
    fetch_soundpacks();
}

// After close_now this is the second call of leave(), which then finds another g_open_manager, or
// none, and says nothing.
SoundManagerDialog::~SoundManagerDialog() { leave(); }

// A closed manager takes no late answer, even while its window waits to be deleted; a
// download it told goes on, and its end is said on its own.
void SoundManagerDialog::leave() {
    // Ended first, and on every call, so that list answers still on their way find the token dead.
    life_.end();
    // Lets the notice below be said once, and keeps a manager that a newer one has replaced from
    // clearing the newer one's entry.
    if (g_open_manager != this) return;
    g_open_manager = nullptr;
    if (download_)
        settings_ui::speak_notice(text::format_braces(
            _("The soundpack '{name}' goes on downloading; its end will be said."), {{"name", download_->name}}));
}

void SoundManagerDialog::InitUI() {
    auto* panel = new wxPanel(this);
    auto* vbox = new wxBoxSizer(wxVERTICAL);

    auto* header = new Heading(panel, W(_("Browse & Download Soundpacks")));
    wxFont font = header->GetFont();
    font.SetWeight(wxFONTWEIGHT_BOLD);
    font.SetPointSize(12);
    header->SetFont(font);
    vbox->Add(header, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 15);

    auto* search_row = new wxBoxSizer(wxHORIZONTAL);
    // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER that starts a
    // search below.
    search_ctrl = new wxSearchCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(200, -1),
                                   wxTE_PROCESS_ENTER);
    search_ctrl->ShowCancelButton(true);
    search_ctrl->SetDescriptiveText(W(_("Search...")));
    set_accessible_name(search_ctrl, W(_("Search...")));
    wxArrayString sorts;
    // Only the index of the choice is handed to sm::sort_value, so a change of this order must be
    // matched there.
    for (const char* s : {"Newest", "Most Popular", "Name (A-Z)", "Name (Z-A)"}) sorts.Add(W(_(s)));
    // A choice, not a read-only combo box, whose text and button were two Tab stops.
    sort_combo = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, sorts);
    sort_combo->SetSelection(0);
    set_accessible_name(sort_combo, W(_("Sort by")));
    search_row->Add(search_ctrl, 1, wxRIGHT, 10);
    search_row->Add(sort_combo, 0);
    vbox->Add(search_row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    // The native list: a screen reader reads its rows.
    list_ctrl = new wxDataViewListCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                       wxDV_SINGLE | wxDV_HORIZ_RULES);
    // populate_list fills its cells in this order, and on_item_selected reads the status back from
    // column 3, the fourth one here. Moving a column means changing all three places.
    const std::pair<const char*, int> columns[] = {{"Name", 200}, {"Author", 120}, {"Downloads", 80}, {"Status", 100}};
    for (const auto& [title, width] : columns) list_ctrl->AppendTextColumn(W(_(title)), wxDATAVIEW_CELL_INERT, width);
    set_accessible_name(list_ctrl, W(_("Soundpacks")));
    vbox->Add(list_ctrl, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);

    desc_text = new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 60),
                               wxTE_MULTILINE | wxTE_READONLY | wxTE_NO_VSCROLL | wxBORDER_NONE);
    desc_text->SetBackgroundColour(panel->GetBackgroundColour());
    set_accessible_name(desc_text, W(_("Description")));
    vbox->Add(desc_text, 0, wxEXPAND | wxALL, 15);

    btn_refresh = new wxButton(panel, wxID_ANY, W(_("Refresh List")));
    btn_download = new wxButton(panel, wxID_ANY, W(_("Download")));
    btn_close = new wxButton(panel, wxID_CLOSE, W(_("Close")));
    btn_apply = new wxButton(panel, wxID_ANY, W(_("Apply Soundpack")));
    btn_delete = new wxButton(panel, wxID_ANY, W(_("Delete")));
    btn_close->MoveAfterInTabOrder(btn_delete);  // Tab follows the row as laid out
    // Nothing is selected yet, so the buttons that act on a pack start disabled; selecting a row
    // enables those that fit it.
    btn_download->Disable();
    btn_apply->Disable();
    btn_delete->Disable();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    for (wxButton* b : {btn_refresh, btn_download, btn_apply, btn_delete}) buttons->Add(b, 0, wxRIGHT, 10);
    buttons->Add(btn_close, 0);
    vbox->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 15);
    panel->SetSizer(vbox);

    // Takes the base class wxEvent, so that one handler serves the button, the search field and
    // the sort choice, whose event types differ.
    auto refetch = [this](wxEvent&) { fetch_soundpacks(); };
    btn_refresh->Bind(wxEVT_BUTTON, refetch);
    btn_download->Bind(wxEVT_BUTTON, &SoundManagerDialog::on_download_click, this);
    btn_apply->Bind(wxEVT_BUTTON, &SoundManagerDialog::on_apply_click, this);
    btn_delete->Bind(wxEVT_BUTTON, &SoundManagerDialog::on_delete_click, this);
    btn_close->Bind(wxEVT_BUTTON, &SoundManagerDialog::on_close, this);
    // The native list reports one change for a selection and for its end.
    list_ctrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
        // The row is asked of the list itself: -1 means the selection has ended.
        if (selected_row() >= 0)
            on_item_selected(event);
        else
            on_item_deselected(event);
    });
    first_down_on_first_row(list_ctrl);
    search_ctrl->Bind(wxEVT_SEARCHCTRL_SEARCH_BTN, refetch);
    search_ctrl->Bind(wxEVT_TEXT_ENTER, refetch);
    sort_combo->Bind(wxEVT_CHOICE, refetch);
}

// Clears the view, reads the query on the GUI thread, and leaves the request to a worker whose
// answer is handled back on the window. The Refresh button stays disabled until then.
void SoundManagerDialog::fetch_soundpacks() {
    btn_refresh->Disable();
    // soundpack_list keeps the old packs until the answer comes. They cannot be picked meanwhile,
    // as selected_pack starts from the selected row and the emptied list has none.
    list_ctrl->DeleteAllItems();
    desc_text->ChangeValue(wxEmptyString);
    settings_ui::speak(_("Fetching soundpacks from server..."));
    const std::string query = search_ctrl->GetValue().utf8_string();
    const std::string sort_mode = sm::sort_value(sort_combo->GetSelection());
    const std::string api_url = sm::SOUNDS_API_URL();
    // Captures copies only: this part runs on a worker thread, which must not touch the controls.
    auto work = [api_url, query, sort_mode] {
        // An empty address is only logged here; the request is still made, and its outcome decides
        // what the user is told.
        if (api_url.empty())
            logger()->error("The product's web service is not configured (installation setting {}); no sound packs "
                            "can be listed.",
                            installation::WEB_SERVICE_URL.name);
        return sm::fetch_soundpacks(api_url, query, sort_mode);
    };
    // May use this because the answer is delivered under the window's token, which leave() ends.
    auto then = [this](sm::ListResult result) {
        switch (result.outcome) {
            case sm::ListResult::Outcome::ok: populate_list(std::move(result.packs)); break;
            case sm::ListResult::Outcome::endpoint_missing: show_error("Server endpoint 'sounds.php' not found."); break;
            case sm::ListResult::Outcome::not_configured: show_error(_("The sound-pack service is not configured.")); break;
            case sm::ListResult::Outcome::failed: show_error(result.error); break;
        }
        // Reached after every outcome; after a failure, once the user has closed the message box.
        btn_refresh->Enable();
    };
    // If the worker did not start, the handler above never runs, so the button is given back here.
    if (!threads::run_then_on_window(workers(), life_.token(), std::move(work), std::move(then))) btn_refresh->Enable();
}

void SoundManagerDialog::populate_list(std::vector<sm::SoundPackEntry> soundpacks) {
    // From here on, row n of the list must stand for soundpack_list[n]. Sorting or filtering one
    // without the other would make the buttons act on the wrong pack.
    soundpack_list = std::move(soundpacks);
    // Emptied here as well as in fetch_soundpacks: a search or a new sort order can start a second
    // request while one runs, and two answers in a row would otherwise add their rows together.
    list_ctrl->DeleteAllItems();
    const auto installed = stm::get_available_themes();
    const std::string active = config::SOUND_THEME.get();
    for (const auto& pack : soundpack_list) {
        const std::string filename = pack.filename.value_or("");
        std::string status = _("Not Installed");
        // File names decide the status. With a.orv and b.orv installed and b.orv active, a.orv
        // reads "Installed", b.orv "Active" and c.orv "Not Installed". An active theme that is not
        // among the installed ones also reads "Not Installed".
        if (std::find(installed.begin(), installed.end(), filename) != installed.end())
            status = filename == active ? _("Active") : _("Installed");
        wxVector<wxVariant> cells;
        for (const std::string& cell : {pack.name.value_or("Unknown"), pack.author.value_or("Unknown"), pack.downloads, status})
            cells.push_back(wxVariant(W(cell)));
        list_ctrl->AppendItem(cells);
    }
    settings_ui::speak(text::format_braces(_("Soundpack list refreshed. {count} packs available."),
                                           {{"count", std::to_string(soundpack_list.size())}}));
    settings_ui::play("info.wav");
    // Needs the rows in place, since it selects one of them.
    choose_row_after_fill();
}

void SoundManagerDialog::choose_row_after_fill() {
    // Taken and cleared in one step, so that a download steers a single fill, even one that turns
    // out empty.
    const std::string downloaded = std::exchange(select_after_fetch_, std::string());
    // chosen_ is kept here, so a fill with results after an empty search can still return to the
    // user's pack.
    if (soundpack_list.empty()) return;
    auto row_of = [this](const std::string& identity) {
        // When two packs share an identity, the first row wins.
        for (size_t row = 0; row < soundpack_list.size(); ++row)
            if (identity_of(soundpack_list[row]) == identity) return static_cast<int>(row);
        return -1;
    };
    // Copied now, because choosing a row overwrites chosen_ by way of on_item_selected.
    const std::string was = chosen_;
    // Each step is tried only if the one before found no row: the pack just downloaded, then the
    // pack the user was on, then the old place. The place is clamped: row 7 in a list that now has
    // 5 packs becomes 4, and the initial -1 becomes 0.
    int row = downloaded.empty() ? -1 : row_of("file:" + downloaded);
    if (row < 0 && !was.empty()) row = row_of(was);
    // Its pack is no longer listed: the row at its place, or the last.
    if (row < 0) row = std::clamp(chosen_row_, 0, static_cast<int>(soundpack_list.size()) - 1);
    choose_row(row);
    // Silent on the first fill, when was is empty, and when the same pack is chosen again. A jump
    // to a pack just downloaded is said if the user had meanwhile moved to another.
    if (!was.empty() && identity_of(soundpack_list[static_cast<size_t>(row)]) != was)
        settings_ui::speak(text::format_braces(
            _("{name} is chosen."), {{"name", soundpack_list[static_cast<size_t>(row)].name.value_or("Unknown")}}));
}

void SoundManagerDialog::choose_row(int row) {
    // The list reports a selection made as its keys make it, and a screen reader says it.
    if (move_list_cursor_to(list_ctrl, row)) return;
    // The way taken when the list cursor could not be moved by the helper: the row is made current
    // and selected through the control.
    const wxDataViewItem item = list_ctrl->RowToItem(row);
    list_ctrl->SetCurrentItem(item);
    list_ctrl->Select(item);
    // on_item_selected reads the row from the list and ignores its argument, so a blank event is
    // enough to bring the buttons, the description and chosen_ in step with the row.
    wxDataViewEvent event;
    on_item_selected(event);
}

void SoundManagerDialog::fetch_after_act() {
    list_ctrl->SetFocus();
    fetch_soundpacks();
}

// The pointer leads into soundpack_list and is good only until the next fill. Callers copy what
// they need before anything that can let a new list in, such as a message box.
const sm::SoundPackEntry* SoundManagerDialog::chosen_or_said() {
    const sm::SoundPackEntry* pack = selected_pack();
    if (pack) return pack;
    settings_ui::play("error.wav");
    settings_ui::speak(_("Choose a soundpack in the list first."));
    return nullptr;
}

void SoundManagerDialog::show_download_button() {
    const bool running = download_ != nullptr;
    btn_download->SetLabel(W(running ? _("Cancel Download") : _("Download")));
    // Only enables. Without a download the state is left as it was, and a caller such as
    // cancel_download sets it from the selection.
    if (running) btn_download->Enable();
}

long SoundManagerDialog::selected_row() const { return list_ctrl->GetSelectedRow(); }

const sm::SoundPackEntry* SoundManagerDialog::selected_pack() const {
    const long row = selected_row();
    // Covers both no selection (-1) and a row past the end of soundpack_list, so callers need only
    // test for null.
    if (row < 0 || static_cast<size_t>(row) >= soundpack_list.size()) return nullptr;
    return &soundpack_list[static_cast<size_t>(row)];
}

void SoundManagerDialog::on_item_selected(wxDataViewEvent&) {
    // Right in both roles of the button: a selected pack can be downloaded, and a running download
    // can be cancelled.
    btn_download->Enable();
    const long row = selected_row();
    const sm::SoundPackEntry* pack = selected_pack();
    if (!pack) return;
    // Remembered by identity as well as by row, since a new search or sort order can move the pack
    // to another row.
    chosen_ = identity_of(*pack);
    chosen_row_ = static_cast<int>(row);
    desc_text->ChangeValue(W(pack->description.value_or(_("No description."))));
    // Compares displayed, translated text, so the status words here and in populate_list must be
    // the same translation keys.
    const std::string status = list_ctrl->GetTextValue(static_cast<unsigned>(row), 3).utf8_string();
    if (status == _("Installed") || status == _("Active")) {
        btn_apply->Enable();
        // Deleting needs an installed pack that is neither active nor the default theme: an
        // inactive default theme can be applied but not deleted.
        btn_delete->Enable(status != _("Active") && pack->filename.value_or("") != stm::DEFAULT_THEME_FILENAME);
    } else {
        btn_apply->Disable();
        btn_delete->Disable();
    }
}

// The pack the user was on is kept: the list's next fill chooses it again.
void SoundManagerDialog::on_item_deselected(wxDataViewEvent&) {
    // While a download runs this button is the way to cancel it, so it stays enabled without a
    // selection.
    btn_download->Enable(download_ != nullptr);
    btn_apply->Disable();
    btn_delete->Disable();
    desc_text->ChangeValue(wxEmptyString);
}

void SoundManagerDialog::on_download_click(wxCommandEvent&) {
    // One button serves both acts, and download_ decides which, just as it decides the label.
    if (download_) {
        cancel_download();
        return;
    }
    const sm::SoundPackEntry* pack = chosen_or_said();
    if (!pack) return;
    // All three are optional in the service's answer and are dereferenced below.
    if (!pack->name || !pack->filename || !pack->download_url) {
        show_error(_("The service did not give this soundpack's name, file name and address: it cannot be downloaded."));
        return;
    }
    // A copy, because the message boxes below keep handling events: a list answer arriving
    // meanwhile replaces soundpack_list and would leave pack dangling.
    const sm::SoundPackEntry entry = *pack;
    switch (sm::check_pack_filename(*entry.filename)) {
        case sm::FileNameCheck::invalid:
            wxMessageBox("Invalid file format. Must be .orv", "Error", wxICON_ERROR);
            return;
        case sm::FileNameCheck::built_in:
            // The built-in theme is the fallback of every other one: no download replaces it.
            wxMessageBox(W(_("A sound pack cannot replace the default theme.")), W(_("Error")), wxICON_ERROR);
            return;
        case sm::FileNameCheck::ok: break;
    }
    // A theme of that name, the user's own or an earlier download, is only replaced once the
    // user says so; the download then replaces nothing else than what the user was asked about.
    const sm::ThemeInPlace seen = sm::theme_in_place(*entry.filename);
    // The two questions differ in their default: Enter accepts a plain download, but declines to
    // replace an existing theme.
    const int answer =
        seen.there
            ? wxMessageBox(W(text::format_braces(_("A theme named '{file}' is already in your sounds folder. Replace it "
                                                   "with the soundpack '{name}'?"),
                                                 {{"file", *entry.filename}, {"name", *entry.name}})),
                           W(_("Confirm Replace")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING)
            : wxMessageBox(W(text::format_braces(_("Download soundpack '{name}'?"), {{"name", *entry.name}})),
                           W(_("Confirm Download")), wxYES_NO | wxICON_QUESTION);
    // Hands on seen as it was before the question, not a fresh look at the folder, so that what
    // the user agreed to can be compared with what is there.
    if (answer == wxYES) download_pack(*entry.filename, *entry.name, *entry.download_url, seen);
}

void SoundManagerDialog::download_pack(const std::string& filename, const std::string& name, const std::string& url,
                                       const sm::ThemeInPlace& seen) {
    // A null result means that no new download was begun; the one already under way, if any, is
    // watched instead.
    download_ = sm::begin_download(filename, name);
    if (!download_) {
        // Begun meanwhile by another opening: that one is told, not a second started.
        download_ = sm::download_under_way();
        show_download_button();
        if (download_)
            settings_ui::speak(text::format_braces(_("The soundpack '{name}' is still downloading. Press Escape or "
                                                     "Cancel Download to stop it."),
                                                   {{"name", download_->name}}));
        return;
    }
    // The button about to change would drop the focus to the first control of the window: it
    // goes to the pack's row instead.
    list_ctrl->SetFocus();
    show_download_button();
    settings_ui::speak(text::format_braces(_("Downloading {name}..."), {{"name", name}}));
    // Everything is captured by value and this is left out: the download may outlive the dialog,
    // so the work must not reach into it.
    auto work = [download = download_, url, filename, seen, every = progress_every, _ = _] {
        // Data arrives far more often than speech can follow; pacing holds the announcements to
        // the interval, 5000 ms unless progress_every is changed.
        transfer::PacedProgress paced(every, [&](std::uint64_t received, std::uint64_t total) {
            settings_ui::speak(progress_text(download->name, received, total, _));
        });
        // The progress callback goes quiet once a withdrawal is asked for, so no progress is
        // spoken after the user has heard of the cancellation.
        auto result = sm::download_pack(url, filename, seen, download.get(),
                                        [&](std::uint64_t received, std::uint64_t total) {
                                            if (!download->way.withdrawal_asked()) paced(received, total);
                                        });
        // The active theme replaced: its sounds now lie elsewhere in the file.
        if (result.ok && filename == config::SOUND_THEME.get()) sounds::reload_active_theme();
        // Reported before the GUI is told, so that the download no longer counts as under way when
        // its end is announced. After a withdrawal, cancel_download has already made this call for
        // the same download.
        sm::download_ended(download);
        // g_open_manager and the windows belong to the GUI thread, so the telling is posted there.
        // The captured pointer keeps the download alive until then.
        gui::call_after([download, result] { tell_download_end(download, result); });
    };
    // The work will never run, so what it would do at its end is done here: the download begun
    // above is ended and the button gets its old label back.
    if (!workers().start(std::move(work))) {
        sm::download_ended(download_);
        download_.reset();
        show_download_button();
        show_error(_("The download could not be started."));
    }
}

void SoundManagerDialog::cancel_download() {
    if (!download_) return;
    // Copied because download_ is reset before the name is spoken.
    const std::string name = download_->name;
    // Refused once the installation has begun. download_ is then kept, so this manager still tells
    // the end.
    if (!download_->way.withdraw()) {
        settings_ui::speak(text::format_braces(
            _("The soundpack '{name}' has already arrived and is being installed."), {{"name", name}}));
        return;
    }
    // Withdrawn in time: it installs nothing, and the next download may begin at once.
    sm::download_ended(download_);
    // With this pointer gone, tell_download_end no longer matches the withdrawn download to this
    // manager, and its late result passes without a word.
    download_.reset();
    show_download_button();
    // Back in its Download role, the button again depends on a selected pack.
    btn_download->Enable(selected_pack() != nullptr);
    settings_ui::play("delete.wav");
    settings_ui::speak(text::format_braces(_("The download of {name} was cancelled. Nothing was installed."),
                                           {{"name", name}}));
}

void SoundManagerDialog::download_ended(const sm::DownloadResult& result) {
    // Both are copied before the reset below. tell_download_end calls only for the download
    // watched here, so the empty fallbacks serve a call made without one.
    const std::string name = download_ ? download_->name : std::string();
    const std::string filename = download_ ? download_->filename : std::string();
    // Done before a message box opens, so that the button and the Escape key no longer treat the
    // download as running.
    download_.reset();
    show_download_button();
    if (result.withdrawn) return;
    if (result.ok) {
        // Must be set before on_download_success, which ends by fetching the list. "new.orv" makes
        // the next fill look for the identity "file:new.orv".
        select_after_fetch_ = filename;
        on_download_success(name);
    } else {
        show_error(result.error);
    }
}

void SoundManagerDialog::on_download_success(const std::string& name) {
    settings_ui::play("success.wav");
    settings_ui::speak(text::format_braces(_("Successfully downloaded {name}."), {{"name", name}}));
    // Blocks until the user closes it; only then is the list fetched, so its announcements do not
    // talk over the box.
    wxMessageBox(W(text::format_braces(_("Soundpack '{name}' installed! You can now apply it."), {{"name", name}})),
                 W(_("Success")), wxOK | wxICON_INFORMATION);
    fetch_after_act();
}

void SoundManagerDialog::on_apply_click(wxCommandEvent&) {
    const sm::SoundPackEntry* pack = chosen_or_said();
    if (!pack) return;
    // The theme is known by its file name alone, so a pack listed without one cannot be applied.
    if (!pack->filename) {
        show_error(_("Theme not found."));
        return;
    }
    const std::string filename = *pack->filename;
    // The archive may have gone or changed since the list was filled.
    if (const std::string why = sm::why_theme_unusable(filename, _); !why.empty()) {
        show_error(why);
        return;
    }
    // Stored first: a pack said to be applied is one config.ini holds, and one that cannot be
    // stored leaves the theme in effect as it was.
    const SettingsVoice refused{[this](const std::string& text) { show_error(text); }, [](const std::string&) {}};
    // A refusal goes through show_error, while the second callback of refused stays silent because
    // success is spoken below. On failure the method ends before the sounds are reloaded.
    if (!save_settings([&filename] { config::SOUND_THEME = filename; }, _, refused)) return;
    sounds::reload_active_theme();
    settings_ui::speak(_("Soundpack applied successfully."));
    settings_ui::play("success.wav");
    // Fetching again rebuilds the status column: this pack becomes "Active", the former one
    // "Installed", and Delete is disabled for the row chosen again.
    fetch_after_act();
}

void SoundManagerDialog::on_delete_click(wxCommandEvent&) {
    const sm::SoundPackEntry* pack = chosen_or_said();
    if (!pack) return;
    // The file name is what gets deleted and the name is what the question shows, so both are
    // required.
    if (!pack->filename || !pack->name) {
        show_error(_("Theme not found."));
        return;
    }
    const std::string filename = *pack->filename;
    // No is the default, so a stray Enter deletes nothing.
    const int answer = wxMessageBox(
        W(text::format_braces(_("Are you sure you want to delete '{name}'?"), {{"name", *pack->name}})),
        W(_("Confirm Delete")), wxYES_NO | wxNO_DEFAULT | wxICON_WARNING);
    if (answer != wxYES) return;
    // The message is worded by delete_theme for either result: shown as an error on failure,
    // spoken as the confirmation otherwise.
    auto [success, message] = stm::delete_theme(filename, _);
    if (!success) {
        show_error(message);
        return;
    }
    settings_ui::play("delete.wav");
    settings_ui::speak(message);
    // The pack is still found by its identity if the service lists it, so the user stays on the
    // same pack, now with a new status.
    fetch_after_act();
}

// Sound and speech come before the box, because wxMessageBox does not return until it is closed.
void SoundManagerDialog::show_error(const std::string& message) {
    settings_ui::play("error.wav");
    settings_ui::speak(text::format_braces(_("Error: {message}"), {{"message", message}}));
    wxMessageBox(W(message), W(_("Error")), wxOK | wxICON_ERROR);
    // Leaves Download enabled even with no row selected; a click then ends in chosen_or_said,
    // which asks for a choice.
    btn_download->Enable();
}

void SoundManagerDialog::close_now() {
    // Detaches before the dialog ends, so that no answer arrives in between, and a running
    // download is announced as going on.
    leave();
    end_dialog(*this, wxID_CLOSE);
}

void SoundManagerDialog::on_close(wxCommandEvent&) { close_now(); }

void SoundManagerDialog::on_char_hook(wxKeyEvent& event) {
    // Returning without Skip() uses the key up, so the dialog's own Escape handling does not close
    // the window when only the download was to be cancelled.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        // A download on its way is withdrawn first; the next Escape closes.
        if (download_) cancel_download();
        else close_now();
        return;
    }
    // This hook sees keys before the focused control does; without Skip() typing, Tab and the
    // arrow keys would stop working.
    event.Skip();
}

}  // namespace orvane::ui
