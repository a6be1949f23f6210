#pragma once
// The observatory: a modal dialog with six tabs of NASA data (Earth Watch, Deep Space, Blue
// Marble, Red Planet, Solar Monitor, Exoplanet Hunter) and the field for the user's own key.
// Each tab fetches on a worker and shows and speaks the result on the GUI thread, only while
// the tab still exists.
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include "common/gui_call.h"
#include "config/config.h"
#include "feeds/space_monitor.h"

class wxButton;
class wxCheckBox;
class wxCommandEvent;
class wxDataViewEvent;
class wxDataViewListCtrl;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

namespace orvane::ui {

using space_monitor::Failure;
using space_monitor::Record;
using space_monitor::SpaceEvent;

// Opens an address in the default browser; false when it could not.
using LinkOpener = std::function<bool(const std::string& url)>;

// What the tabs reach outside the dialog; an empty member takes the program's own.
struct ObservatorySurroundings {
    LinkOpener open_link;              // the default browser
    std::function<void()> scan_tones;  // the Earth Watch scan's three tones, over when it returns
};

// The texts of the rows and descriptions the tabs show.
std::array<std::string, 3> donki_row(const Record& notice);
std::array<std::string, 5> exoplanet_row(const Record& planet);
std::string epic_description(const Record& image);

// Why a service gave nothing, as one sentence without its full stop: "The asteroid service
// could not be reached". `service` is the translated name ("asteroid service").
std::string failure_clause(const config::TranslateFn& _, const std::string& service, const Failure& failure);

class EarthWatchPanel : public wxPanel {
public:
    EarthWatchPanel(wxWindow* parent, config::TranslateFn translate_func);
    ~EarthWatchPanel() override;

    // Starts a scan; `by_button` plays the button sound.
    void OnRefreshData(bool by_button);
    // `asteroid_failure`: why the asteroids are missing from `events`.
    void _populate_list(const std::vector<SpaceEvent>& events, const Failure& asteroid_failure = {});
    void OnItemActivated(wxDataViewEvent& event);
    void OnToggleEnable(wxCommandEvent& event);
    // Speaks the record shown in `row`, if any.
    void speak_row(int row);

    config::TranslateFn _;
    // Plays the scan's tones on the worker (empty: the program's own).
    std::function<void()> scan_tones;
    wxDataViewListCtrl* event_list = nullptr;
    wxButton* btn_refresh = nullptr;
    wxCheckBox* chk_enable = nullptr;
    std::map<int, SpaceEvent> events_map;

private:
    void InitUI();
    // The user is on this tab, where the focus was when the scan was asked for.
    bool user_still_here() const;
    bool scanning_ = false;
    wxWeakRef<wxWindow> asked_from_;
    gui::Liveness life_;
};

// The three picture tabs share their shape: a title line, a read-only description, a view
// button that opens the picture's link and a load button.
class PicturePanel : public wxPanel {
public:
    PicturePanel(wxWindow* parent, config::TranslateFn translate_func);
    ~PicturePanel() override;

    void OnViewImage(wxCommandEvent& event);
    // The link the view button opens (empty: none).
    std::string link;
    // How it is opened (empty: the default browser).
    LinkOpener open_link;

    config::TranslateFn _;
    wxStaticText* lbl_title = nullptr;
    wxTextCtrl* txt_desc = nullptr;
    wxButton* btn_view = nullptr;
    wxButton* btn_refresh = nullptr;

protected:
    // Builds the title (point size), the description (extra style), the two buttons and
    // their layout, as each tab lays them out.
    void build(const std::string& initial_title, int title_points, long desc_style, const std::string& view_label,
               const std::string& refresh_label, bool buttons_in_row);
    void set_title(const std::string& text);
    // Runs `fetch` on a worker, then `show` with its result while the panel lives.
    void fetch_then(std::function<std::optional<Record>()> fetch, std::function<void(std::optional<Record>)> show);

private:
    gui::Liveness life_;
};

class DeepSpacePanel : public PicturePanel {
public:
    DeepSpacePanel(wxWindow* parent, config::TranslateFn translate_func);
    void FetchAPOD();
    void _update_ui(const std::optional<Record>& data);
    std::string& apod_url = link;
};

class EpicPanel : public PicturePanel {
public:
    EpicPanel(wxWindow* parent, config::TranslateFn translate_func);
    void FetchData();
    void _update_ui(const std::optional<Record>& data);
    std::string& epic_url = link;
};

class MarsPanel : public PicturePanel {
public:
    MarsPanel(wxWindow* parent, config::TranslateFn translate_func);
    void FetchData();
    void _update_ui(const std::optional<Record>& data);
    std::string& mars_url = link;
    wxTextCtrl*& txt_info = txt_desc;
};

// The two list tabs: a bold title, a list and one button.
class ListPanel : public wxPanel {
public:
    ListPanel(wxWindow* parent, config::TranslateFn translate_func);
    ~ListPanel() override;

    config::TranslateFn _;
    wxStaticText* lbl_title = nullptr;
    wxDataViewListCtrl* list = nullptr;
    wxButton* btn_refresh = nullptr;

    // The texts of every row (tests and the row's spoken form).
    std::vector<std::vector<std::string>> rows() const;

    // A list's answer and, when its service failed, why.
    struct Fetched {
        Record data;
        Failure failure;
    };

protected:
    void build(const std::string& title, const std::vector<std::pair<std::string, int>>& columns,
               const std::string& button_label);
    // Puts a row in at `position` (rows already there move down).
    void insert_row(std::size_t position, const std::vector<std::string>& cells);
    void fetch_then(std::function<Fetched()> fetch, std::function<void(Fetched)> show);

private:
    gui::Liveness life_;
};

class DonkiPanel : public ListPanel {
public:
    DonkiPanel(wxWindow* parent, config::TranslateFn translate_func);
    void FetchData();
    void _update_ui(const Record& data, const Failure& failure = {});
    wxDataViewListCtrl*& list_weather = list;
};

class ExoplanetPanel : public ListPanel {
public:
    ExoplanetPanel(wxWindow* parent, config::TranslateFn translate_func);
    void FetchData();
    void _update_ui(const Record& data);
    wxDataViewListCtrl*& list_exo = list;
};

class ObservatoryDialog : public wxDialog {
public:
    explicit ObservatoryDialog(wxWindow* parent, ObservatorySurroundings surroundings = {});

    // Stores the key field's text (trimmed) when it differs from the key in effect: called as
    // the field is left and as the dialog closes. A failure is said once for the same text.
    void save_api_key();
    void EndModal(int code) override;

    config::TranslateFn _;
    wxNotebook* notebook = nullptr;
    EarthWatchPanel* tab_earth = nullptr;
    DeepSpacePanel* tab_space = nullptr;
    EpicPanel* tab_epic = nullptr;
    MarsPanel* tab_mars = nullptr;
    DonkiPanel* tab_donki = nullptr;
    ExoplanetPanel* tab_exo = nullptr;
    wxTextCtrl* txt_api_key = nullptr;

private:
    void InitUI();
    std::optional<std::string> refused_key_;
    gui::Liveness life_;
};

}  // namespace orvane::ui
