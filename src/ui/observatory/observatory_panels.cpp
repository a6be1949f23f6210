// The six tabs of the observatory. Every fetch runs on a worker of the observatory's group;
// its result reaches a tab only while the tab lives (its liveness token).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <wx/button.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/dataview.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "common/guard.h"
#include "common/log.h"
#include "common/outside_text.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"
#include "feeds/nasa_requests.h"
#include "ui/core/accessibility.h"
#include "ui/core/settings_save.h"
#include "ui/core/wx_text.h"
#include "ui/observatory/observatory_dialog.h"

namespace orvane::ui {
namespace {

using space_monitor::as_text;

std::shared_ptr<spdlog::logger> logger() { return log::get("ui"); }

// The observatory's workers outlive any one dialog: a closed dialog never waits for a request.
threads::WorkerGroup& workers() {
    static threads::WorkerGroup group("ui", "observatory", std::chrono::milliseconds(2000));
    return group;
}

// "{}" in a translated template replaced by the number.
std::string with_count(const std::string& tmpl, std::size_t count) {
    // Replaces the first "{}" alone: "{} Objects detected." with 3 reads "3 Objects detected.",
    // and a translation without the mark comes back unchanged.
    std::string out = tmpl;
    if (auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, std::to_string(count));
    return out;
}

// Missing, null and a record that is no object all count as absent. It must pass before
// record[key] is read: on a const record, operator[] with a missing key is undefined.
bool has(const Record& record, const char* key) {
    return record.is_object() && record.contains(key) && !record[key].is_null();
}

std::string text_or(const Record& record, const char* key, const std::string& fallback) {
    return json::member_text(record, key, fallback);
}

void bold(wxStaticText* label, int points) {
    wxFont font = label->GetFont();
    font.SetPointSize(points);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    label->SetFont(font);
}

// One 16-bit mono PCM tone sequence as a WAV file's bytes.
std::string tones_wav(const std::vector<std::pair<int, int>>& tones) {
    constexpr int rate = 22050;
    std::string samples;
    for (auto [hz, ms] : tones) {
        // Integer arithmetic: a 100 ms tone has 22050 * 100 / 1000 = 2205 samples, and the fade
        // covers 22050 / 200 = 110 of them, about 5 ms.
        const int n = rate * ms / 1000, fade = rate / 200;
        for (int i = 0; i < n; ++i) {
            // Rises from 0 at the first sample to 1 at sample 110 and falls back to 0 at the last
            // one, so neighbouring tones join at silence and do not click.
            double envelope = std::min({1.0, double(i) / fade, double(n - 1 - i) / fade});
            auto v = static_cast<int16_t>(9000 * envelope * std::sin(2 * M_PI * hz * i / rate));
            samples += static_cast<char>(v & 0xFF);
            samples += static_cast<char>((v >> 8) & 0xFF);
        }
    }
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    // The RIFF size counts what follows it: 36 bytes of header plus the samples. The three scan
    // tones make 2205 + 2205 + 4410 = 8820 samples, so 17640 bytes of data and a RIFF size of
    // 17676. After the block length 16 come PCM, one channel, the rate, bytes per second (two per
    // sample), bytes per frame and bits per sample.
    return "RIFF" + u32(36 + static_cast<uint32_t>(samples.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
           u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(samples.size())) + samples;
}

// The scan's three tones (1200, 1500 and 1000 Hz), over before the fetch starts. Any failure
// skips them silently.
void play_scan_tones() {
    guard::error_of([] {
        static const std::string wav = tones_wav({{1200, 100}, {1500, 100}, {1000, 200}});
        std::string path = (std::filesystem::temp_directory_path() / "orvane-tones-XXXXXX").string();
        // mkstemp writes the final name over the X's in path itself, so the same string later
        // serves play and unlink.
        int fd = mkstemp(path.data());
        if (fd < 0) return;
        // A short write counts as failure: the file is then neither played nor waited for, but
        // still removed below.
        const bool written = write(fd, wav.data(), wav.size()) == static_cast<ssize_t>(wav.size());
        close(fd);
        // The sound is read whole before play returns.
        if (written) sounds::play(path);
        unlink(path.c_str());
        // The wait equals the tones' length, 100 + 100 + 200 ms; without it the fetch would begin
        // while they sound.
        if (written) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
}

wxVector<wxVariant> cells_of(const std::vector<std::string>& cells) {
    wxVector<wxVariant> row;
    for (const auto& cell : cells) row.push_back(wxVariant(W(cell)));
    return row;
}

wxButton* button(wxWindow* parent, const std::string& label) { return new wxButton(parent, wxID_ANY, W(label)); }

}  // namespace

// ---- row texts -------------------------------------------------------------------------------------

std::array<std::string, 3> donki_row(const Record& notice) {
    // Cut to 100 characters first, then line breaks become spaces one for one, so the summary
    // stays on a single row and keeps its length.
    std::string body = space_monitor::first_chars(text_or(notice, "messageBody", ""), 100);
    for (char& c : body)
        if (c == '\n') c = ' ';
    return {text_or(notice, "messageType", "Unknown"),
            space_monitor::first_chars(text_or(notice, "messageIssueTime", ""), 10), body + "..."};
}

std::array<std::string, 5> exoplanet_row(const Record& planet) {
    // A value that is missing, null, no number or exactly zero reads "?", so a zero stands for
    // unknown and not for a measurement. The check has to precede the conversion, since
    // get<double>() throws on text.
    auto measure = [&](const char* key, int decimals) -> std::string {
        if (!has(planet, key) || !planet[key].is_number()) return "?";
        const double value = planet[key].get<double>();
        return value == 0.0 ? "?" : space_monitor::fixed_point(value, decimals);
    };
    return {text_or(planet, "pl_name", "Unknown"), text_or(planet, "disc_year", ""),
            measure("sy_dist", 1), measure("pl_rade", 2), measure("pl_bmasse", 2)};
}

// Missing or null coords are replaced by an empty object, in which each coordinate then falls back
// to "0"; a coords value that is no object ends the same way through has().
std::string epic_description(const Record& image) {
    const Record coords = has(image, "coords") ? image["coords"] : Record::object();
    auto coordinate = [&](const char* key) -> std::string {
        if (!has(coords, key)) return "0";
        const Record& v = coords[key];
        if (v.is_number_float()) return text::format_double(v.get<double>());
        return as_text(v);
    };
    return text_or(image, "caption", "") + "\n\nCentroid Coordinates:\nLat: " + coordinate("lat") +
           "\nLon: " + coordinate("lon");
}

std::string failure_clause(const config::TranslateFn& _, const std::string& service, const Failure& failure) {
    using space_monitor::Problem;
    std::string tmpl;
    // A failure with no problem set takes the unreachable sentence, so the template is not left
    // empty. The status is passed with each template, though just the refused one names it: 503
    // gives "The asteroid service answered with error 503". The missing full stop lets callers go
    // on with "; meteor showers only." or add their own.
    switch (failure.problem) {
        case Problem::none:
        case Problem::unreachable: tmpl = _("The {service} could not be reached"); break;
        case Problem::no_answer: tmpl = _("The {service} did not answer in time"); break;
        case Problem::refused: tmpl = _("The {service} answered with error {status}"); break;
        case Problem::unreadable: tmpl = _("The {service} sent an answer that could not be read"); break;
    }
    return text::format_braces(tmpl, {{"service", service}, {"status", std::to_string(failure.status)}});
}

// ---- Earth Watch -----------------------------------------------------------------------------------

EarthWatchPanel::EarthWatchPanel(wxWindow* parent, config::TranslateFn translate_func)
    : wxPanel(parent), _(std::move(translate_func)) {
    InitUI();
}

// Ends the token before the panel's window goes, so a result that comes in later is dropped
// instead of calling a lambda whose this is gone.
EarthWatchPanel::~EarthWatchPanel() { life_.end(); }

void EarthWatchPanel::InitUI() {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    const std::string intro = _("Real-Time Tracking: Near-Earth Asteroids & Active Meteor Showers.");
    vbox->Add(new wxStaticText(this, wxID_ANY, shown_as_is(intro)), 0, wxALL, 10);
    event_list = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        wxDV_SINGLE | wxBORDER_SUNKEN);
    event_list->AppendTextColumn(W(_("Object Name")), wxDATAVIEW_CELL_INERT, 200);
    event_list->AppendTextColumn(W(_("Type")), wxDATAVIEW_CELL_INERT, 150);
    event_list->AppendTextColumn(W(_("Details (Miss Dist / Diameter)")), wxDATAVIEW_CELL_INERT, 350);
    set_accessible_name(event_list, W(intro));
    vbox->Add(event_list, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
    event_list->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, &EarthWatchPanel::OnItemActivated, this);
    auto* hbox = new wxBoxSizer(wxHORIZONTAL);
    btn_refresh = button(this, _("Scan Sector"));
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRefreshData(true); });
    hbox->Add(btn_refresh, 0, wxRIGHT, 10);
    chk_enable = new wxCheckBox(this, wxID_ANY, W(_("Auto-Monitor Background")));
    chk_enable->SetValue(config::SPACE_MONITOR_ENABLED);
    chk_enable->Bind(wxEVT_CHECKBOX, &EarthWatchPanel::OnToggleEnable, this);
    hbox->Add(chk_enable, 0, wxALIGN_CENTER_VERTICAL);
    vbox->Add(hbox, 0, wxALIGN_CENTER | wxALL, 10);
    SetSizer(vbox);
}

// Prepares the scan on the GUI thread, hands the slow part to a worker and leaves the rest to
// _populate_list, which has to run at the end of each scan: it alone clears scanning_ and restores
// the button's label.
void EarthWatchPanel::OnRefreshData(bool by_button) {
    if (by_button) sounds::play("button.wav");
    // The button keeps the focus through the scan; a press meanwhile starts nothing.
    if (scanning_) return;
    scanning_ = true;
    // Where the user is now; before the dialog has the focus, where it puts them: the tabs.
    wxWindow* focus = wxWindow::FindFocus();
    // Kept as a weak reference, which turns null if that window is destroyed during the scan. With
    // no focus in this dialog the notebook, this panel's parent, stands in.
    asked_from_ = focus && wxGetTopLevelParent(focus) == wxGetTopLevelParent(this) ? focus : GetParent();
    event_list->DeleteAllItems();
    btn_refresh->SetLabel(W(_("Scanning...")));
    struct Scan {
        std::vector<SpaceEvent> events;
        Failure asteroids;
    };
    // The worker gets a copy of scan_tones and returns its Scan by value, so it does not touch the
    // panel, which may be closed meanwhile.
    threads::run_then_on_window(
        workers(), life_.token(),
        [tones = scan_tones] {
            if (tones) tones();
            else play_scan_tones();
            // A failure here still ends the scan: the list is filled with what there is.
            Scan scan;
            if (guard::call(logger(), "The Earth Watch scan failed",
                            [&] { scan.events = space_monitor::get_all_space_events(&scan.asteroids); }))
                return scan;
            // Events gathered before the error are dropped, and the failure is set by hand, so the
            // list names a failed service rather than reporting no threats.
            scan.events.clear();
            scan.asteroids = {space_monitor::Problem::unreadable, 0, "the scan failed"};
            return scan;
        },
        [this](const Scan& scan) { _populate_list(scan.events, scan.asteroids); });
}

// True when this tab is the page shown and the focus has not moved since the scan was asked for,
// and lies on the tab bar or inside this panel. Focus in the key field fails the last test. With a
// parent that is no book the page test is left out.
bool EarthWatchPanel::user_still_here() const {
    auto* book = dynamic_cast<wxBookCtrlBase*>(GetParent());
    if (book && book->GetCurrentPage() != this) return false;
    wxWindow* focus = wxWindow::FindFocus();
    if (!focus || focus != asked_from_.get()) return false;
    return focus == GetParent() || IsDescendant(focus);
}

// Shows a finished scan in one of four ways: events or none, with or without an asteroid failure.
// Rows and events_map are rebuilt together, since speak_row looks a row up by number.
void EarthWatchPanel::_populate_list(const std::vector<SpaceEvent>& events, const Failure& asteroid_failure) {
    event_list->DeleteAllItems();
    events_map.clear();
    // The showers are all there is when the asteroids failed.
    std::string failed;
    // With error 503 and no shower the text is "The asteroid service answered with error 503; no
    // meteor shower is active today."; with showers it ends in "meteor showers only."
    if (asteroid_failure)
        failed = text::format_braces(
            events.empty() ? _("{reason}; no meteor shower is active today.") : _("{reason}; meteor showers only."),
            {{"reason", failure_clause(_, _("asteroid service"), asteroid_failure)}});
    if (events.empty()) {
        event_list->AppendItem(cells_of({failed.empty() ? _("No active threats detected.") : failed, "", ""}));
    }
    // The list was just emptied, so event i lands in row i, the key it gets in the map.
    for (std::size_t i = 0; i < events.size(); ++i) {
        const SpaceEvent& e = events[i];
        event_list->AppendItem(cells_of({e.title, e.category, e.details}));
        events_map[static_cast<int>(i)] = e;
    }
    // Added after the events, so that it does not shift them: with four events it is row 4, which
    // the map does not know, and activating it says nothing.
    if (!events.empty() && !failed.empty()) event_list->AppendItem(cells_of({failed, "", ""}));
    scanning_ = false;
    btn_refresh->SetLabel(W(_("Scan Sector")));
    // A user who went on elsewhere hears the result and stays where they are.
    const bool here = user_still_here();
    const nvda::Kind kind = here ? nvda::Kind::answer : nvda::Kind::notice;
    if (events.empty()) {
        nvda::speak(failed.empty() ? _("No active threats detected.") : failed, kind);
        return;
    }
    std::string said = with_count(_("{} Objects detected."), events.size());
    if (!failed.empty()) said += " " + failed;
    nvda::speak(said, kind);
    event_list->SelectRow(0);
    event_list->SetCurrentItem(event_list->RowToItem(0));
    if (here) event_list->SetFocus();
}

void EarthWatchPanel::speak_row(int row) {
    auto it = events_map.find(row);
    if (it == events_map.end()) return;
    nvda::speak(it->second.title + ". " + it->second.details);
}

void EarthWatchPanel::OnItemActivated(wxDataViewEvent& event) { speak_row(event_list->ItemToRow(event.GetItem())); }

void EarthWatchPanel::OnToggleEnable(wxCommandEvent&) {
    sounds::play("button.wav");
    const bool enabled = chk_enable->GetValue();
    // A failed save puts the box back to its state before the click. SetValue raises no event, so
    // this does not call the handler again.
    if (!save_settings([enabled] { config::SPACE_MONITOR_ENABLED = enabled; }, _)) chk_enable->SetValue(!enabled);
}

// ---- the picture tabs ------------------------------------------------------------------------------

PicturePanel::PicturePanel(wxWindow* parent, config::TranslateFn translate_func)
    : wxPanel(parent), _(std::move(translate_func)) {}

// Stands in the base class and so covers the three picture tabs, whose callbacks capture this.
PicturePanel::~PicturePanel() { life_.end(); }

// Called from each derived constructor before it binds btn_refresh: the controls are null until
// then. buttons_in_row chooses more than the buttons' place; it also widens the margins, 15 and 20
// against 10.
void PicturePanel::build(const std::string& initial_title, int title_points, long desc_style,
                         const std::string& view_label, const std::string& refresh_label, bool buttons_in_row) {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    lbl_title = new wxStaticText(this, wxID_ANY, shown_as_is(initial_title));
    bold(lbl_title, title_points);
    vbox->Add(lbl_title, 0, wxALL | wxCENTER, buttons_in_row ? 15 : 10);
    txt_desc = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                              wxTE_MULTILINE | wxTE_READONLY | desc_style);
    set_accessible_name(txt_desc, W(initial_title));
    vbox->Add(txt_desc, 1, wxEXPAND | wxLEFT | wxRIGHT, buttons_in_row ? 20 : 10);
    btn_view = button(this, view_label);
    btn_view->Bind(wxEVT_BUTTON, &PicturePanel::OnViewImage, this);
    btn_view->Disable();
    btn_refresh = button(this, refresh_label);
    if (buttons_in_row) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(btn_view, 0, wxRIGHT, 10);
        row->Add(btn_refresh);
        vbox->Add(row, 0, wxALIGN_CENTER | wxALL, 15);
    } else {
        vbox->Add(btn_view, 0, wxALIGN_CENTER | wxALL, 10);
        vbox->Add(btn_refresh, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    }
    SetSizer(vbox);
}

void PicturePanel::set_title(const std::string& text) {
    lbl_title->SetLabel(shown_as_is(text));
    // The description is read under the title it belongs to.
    set_accessible_name(txt_desc, W(text));
    Layout();
}

void PicturePanel::OnViewImage(wxCommandEvent&) {
    sounds::play("button.wav");
    if (link.empty()) return;
    // The link comes from a service's answer and link is a public member, so it is tested again at
    // the click, although the tabs enable the button just for web links. Anything else is logged
    // without its text and does not reach the opener.
    if (!nasa_requests::is_web_link(link)) {
        logger()->warn("Observatory: a picture link that is not a web address was not opened.");
        return;
    }
    if (open_link) open_link(link);
    else wxLaunchDefaultBrowser(W(link));
}

void PicturePanel::fetch_then(std::function<std::optional<Record>()> fetch,
                              std::function<void(std::optional<Record>)> show) {
    // fetch runs on the worker and must leave the controls alone; show may use them, as it runs on
    // the GUI thread and is dropped once the token has ended.
    threads::run_then_on_window(workers(), life_.token(), std::move(fetch), std::move(show));
}

DeepSpacePanel::DeepSpacePanel(wxWindow* parent, config::TranslateFn translate_func)
    : PicturePanel(parent, std::move(translate_func)) {
    build(_("Loading Picture of the Day..."), 14, wxTE_RICH, _("View Full Image in Browser"), _("Reload Data"), true);
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FetchAPOD(); });
}

void DeepSpacePanel::FetchAPOD() {
    set_title(_("Contacting NASA Deep Space Network..."));
    // The view button is off during the load and after a failed one, since _update_ui turns it on
    // just for an answer with a web link.
    btn_view->Disable();
    fetch_then(space_monitor::fetch_apod, [this](std::optional<Record> data) { _update_ui(data); });
}

void DeepSpacePanel::_update_ui(const std::optional<Record>& data) {
    // No answer, a record that is no object and an empty object count alike as failure; what
    // follows can then read members with fallbacks alone.
    if (!data || !data->is_object() || data->empty()) {
        set_title(_("Connection Failed."));
        txt_desc->SetValue(W(_("Could not retrieve data from NASA.")));
        nvda::speak(_("Connection Failed.") + " " + _("Could not retrieve data from NASA."));
        return;
    }
    const Record& record = *data;
    const std::string title = text_or(record, "title", "Untitled");
    const std::string hd = text_or(record, "hdurl", "");
    // The high-resolution link wins and the plain one fills in. apod_url is another name for link,
    // so the view button opens what is stored here.
    apod_url = !hd.empty() ? hd : text_or(record, "url", "");
    set_title(title);
    // Wrap breaks the label's present text at 600 pixels, so it has to follow set_title, which
    // sets the label anew.
    lbl_title->Wrap(600);
    txt_desc->SetValue(W(text_or(record, "explanation", "")));
    btn_view->Enable(nasa_requests::is_web_link(apod_url));
    nvda::speak(_("Picture of the Day: ") + title);
}

EpicPanel::EpicPanel(wxWindow* parent, config::TranslateFn translate_func)
    : PicturePanel(parent, std::move(translate_func)) {
    build(_("Loading Earth Image..."), 12, 0, _("View High-Res Earth"), _("Find Satellite"), false);
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FetchData(); });
}

void EpicPanel::FetchData() {
    set_title(_("Scanning DSCOVR Satellite..."));
    fetch_then(space_monitor::fetch_epic, [this](std::optional<Record> data) { _update_ui(data); });
}

void EpicPanel::_update_ui(const std::optional<Record>& data) {
    // A failure changes the title alone: description, link and view button keep what an earlier
    // answer left, or their empty start.
    if (!data || !data->is_object() || data->empty()) {
        set_title(_("Satellite Connection Failed"));
        nvda::speak(_("Satellite Connection Failed"));
        return;
    }
    const std::string title = text_or(*data, "title", "");
    set_title(title);
    txt_desc->SetValue(W(epic_description(*data)));
    epic_url = text_or(*data, "url", "");
    btn_view->Enable(nasa_requests::is_web_link(epic_url));
    nvda::speak(_("Earth Image Found. ") + title);
}

MarsPanel::MarsPanel(wxWindow* parent, config::TranslateFn translate_func)
    : PicturePanel(parent, std::move(translate_func)) {
    build(_("Contacting Mars Rovers..."), 12, 0, _("View Raw Image"), _("Ping Rovers"), false);
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FetchData(); });
}

void MarsPanel::FetchData() {
    set_title(_("Pinging Perseverance Rover..."));
    fetch_then(space_monitor::fetch_mars, [this](std::optional<Record> data) { _update_ui(data); });
}

void MarsPanel::_update_ui(const std::optional<Record>& data) {
    if (!data || !data->is_object() || data->empty()) {
        set_title(_("Rover Silence (Check API Key/Quota)"));
        nvda::speak(_("Rover Silence (Check API Key/Quota)"));
        return;
    }
    const std::string rover = text_or(*data, "rover", "");
    const std::string date = text_or(*data, "date", "");
    set_title("Rover: " + rover + " (" + date + ")");
    txt_info->SetValue(W("Camera: " + text_or(*data, "camera", "") + "\n\nImage captured on Earth Date: " + date));
    mars_url = text_or(*data, "url", "");
    btn_view->Enable(nasa_requests::is_web_link(mars_url));
    nvda::speak(_("New Message from Mars Rover ") + rover);
}

// ---- the list tabs ---------------------------------------------------------------------------------

ListPanel::ListPanel(wxWindow* parent, config::TranslateFn translate_func)
    : wxPanel(parent), _(std::move(translate_func)) {}

ListPanel::~ListPanel() { life_.end(); }

void ListPanel::build(const std::string& title, const std::vector<std::pair<std::string, int>>& columns,
                      const std::string& button_label) {
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    lbl_title = new wxStaticText(this, wxID_ANY, shown_as_is(title));
    bold(lbl_title, 12);
    vbox->Add(lbl_title, 0, wxALL | wxCENTER, 10);
    list = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxDV_MULTIPLE | wxBORDER_SUNKEN);
    // The number of columns fixes the number of cells insert_row must be given: three for
    // DonkiPanel, five for ExoplanetPanel.
    for (const auto& [header, width] : columns) list->AppendTextColumn(W(header), wxDATAVIEW_CELL_INERT, width);
    set_accessible_name(list, W(title));
    vbox->Add(list, 1, wxEXPAND | wxALL, 10);
    btn_refresh = button(this, button_label);
    vbox->Add(btn_refresh, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    SetSizer(vbox);
}

void ListPanel::insert_row(std::size_t position, const std::vector<std::string>& cells) {
    const wxVector<wxVariant> row = cells_of(cells);
    const auto count = static_cast<std::size_t>(list->GetItemCount());
    // A position at or past the end appends, so the first row of an empty list takes this way, and
    // so does a list filled in order from 0.
    if (position >= count) list->AppendItem(row);
    else list->InsertItem(static_cast<unsigned>(position), row);
}

std::vector<std::vector<std::string>> ListPanel::rows() const {
    std::vector<std::vector<std::string>> out;
    for (int r = 0; r < list->GetItemCount(); ++r) {
        std::vector<std::string> cells;
        for (unsigned c = 0; c < list->GetColumnCount(); ++c)
            cells.push_back(list->GetTextValue(static_cast<unsigned>(r), c).utf8_string());
        out.push_back(std::move(cells));
    }
    return out;
}

void ListPanel::fetch_then(std::function<Fetched()> fetch, std::function<void(Fetched)> show) {
    threads::run_then_on_window(workers(), life_.token(), std::move(fetch), std::move(show));
}

DonkiPanel::DonkiPanel(wxWindow* parent, config::TranslateFn translate_func)
    : ListPanel(parent, std::move(translate_func)) {
    build(_("Space Weather (Solar/Geomagnetic)"), {{_("Type"), 150}, {_("Date"), 100}, {_("Summary"), 400}},
          _("Check Solar Activity"));
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FetchData(); });
}

void DonkiPanel::FetchData() {
    list_weather->DeleteAllItems();
    fetch_then(
        [] {
            Fetched fetched;
            // Data and failure reason come back in one value, since the worker can hand over just
            // one result.
            fetched.data = space_monitor::fetch_donki(&fetched.failure);
            return fetched;
        },
        [this](const Fetched& fetched) { _update_ui(fetched.data, fetched.failure); });
}

void DonkiPanel::_update_ui(const Record& data, const Failure& failure) {
    // The failure is looked at first: its data could otherwise pass for an empty list and read as
    // no events. The full stop that failure_clause leaves off is added here.
    if (failure) {
        const std::string said = failure_clause(_, _("space weather service"), failure) + ".";
        insert_row(0, {said, "", ""});
        nvda::speak(said);
        return;
    }
    if (!data.is_array() || data.empty()) {
        insert_row(0, {_("No major space weather events."), "", ""});
        nvda::speak(_("No major space weather events."));
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto cells = donki_row(data[i]);
        insert_row(i, {cells.begin(), cells.end()});
    }
    nvda::speak(with_count(_("{} Space Weather alerts found."), data.size()));
}

ExoplanetPanel::ExoplanetPanel(wxWindow* parent, config::TranslateFn translate_func)
    : ListPanel(parent, std::move(translate_func)) {
    build(_("Latest Exoplanet Discoveries"),
          {{_("Planet Name"), 150},
           {_("Year"), 60},
           {_("Distance (pc)"), 100},
           {_("Radius (Earths)"), 100},
           {_("Mass (Earths)"), 100}},
          _("Scan Deep Space"));
    btn_refresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { FetchData(); });
}

void ExoplanetPanel::FetchData() {
    list_exo->DeleteAllItems();
    lbl_title->SetLabel(shown_as_is(_("Querying NASA Exoplanet Archive...")));
    Layout();
    // No reason for a failure is asked of fetch_exoplanets, so the failure part stays empty and
    // _update_ui has one sentence for both no data and no connection.
    fetch_then([] { return Fetched{space_monitor::fetch_exoplanets(), {}}; },
               [this](const Fetched& fetched) { _update_ui(fetched.data); });
}

void ExoplanetPanel::_update_ui(const Record& data) {
    // The title returns before the data is looked at, so the progress text does not remain after a
    // failed fetch.
    lbl_title->SetLabel(shown_as_is(_("Latest Exoplanet Discoveries")));
    Layout();
    if (!data.is_array() || data.empty()) {
        insert_row(0, {_("No data found or connection failed."), "", "", "", ""});
        nvda::speak(_("No data found or connection failed."));
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        auto cells = exoplanet_row(data[i]);
        insert_row(i, {cells.begin(), cells.end()});
    }
    nvda::speak(with_count(_("{} Exoplanets loaded."), data.size()));
}

}  // namespace orvane::ui
