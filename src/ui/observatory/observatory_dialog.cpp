#include "ui/observatory/observatory_dialog.h"

#include <wx/button.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/text_format.h"
#include "ui/core/accessibility.h"
#include "ui/core/settings_save.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {

ObservatoryDialog::ObservatoryDialog(wxWindow* parent, ObservatorySurroundings surroundings)
    : _(config::get_translation_func()) {
    Create(parent, wxID_ANY, W(_("Orvane Observatory")), wxDefaultPosition, wxSize(800, 600),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    InitUI();
    for (PicturePanel* tab : std::initializer_list<PicturePanel*>{tab_space, tab_epic, tab_mars})
        tab->open_link = surroundings.open_link;
    tab_earth->scan_tones = surroundings.scan_tones;
    Centre();
    // Both first loads start once the dialog is on screen.
    gui::call_after(life_.token(), [this] { tab_earth->OnRefreshData(false); });
    gui::call_after(life_.token(), [this] { tab_space->FetchAPOD(); });
}

void ObservatoryDialog::InitUI() {
    auto* panel = new wxPanel(this);
    auto* vbox = new wxBoxSizer(wxVERTICAL);
    notebook = new wxNotebook(panel, wxID_ANY);
    tab_earth = new EarthWatchPanel(notebook, _);
    notebook->AddPage(tab_earth, W(_("Earth Watch")));
    tab_space = new DeepSpacePanel(notebook, _);
    notebook->AddPage(tab_space, W(_("Deep Space")));
    tab_epic = new EpicPanel(notebook, _);
    notebook->AddPage(tab_epic, W(_("Blue Marble")));
    tab_mars = new MarsPanel(notebook, _);
    notebook->AddPage(tab_mars, W(_("Red Planet")));
    tab_donki = new DonkiPanel(notebook, _);
    notebook->AddPage(tab_donki, W(_("Solar Monitor")));
    tab_exo = new ExoplanetPanel(notebook, _);
    notebook->AddPage(tab_exo, W(_("Exoplanet Hunter")));
    // Named once its pages are there: a named tab list reports each new page to a screen
    // reader, which then takes the selected tab as the focus before the dialog is shown.
    set_accessible_name(notebook, GetTitle());
    turn_pages_from_anywhere(this, notebook);
    vbox->Add(notebook, 1, wxEXPAND | wxALL, 5);

    auto* common_sizer = new wxBoxSizer(wxVERTICAL);
    auto* api_sizer = new wxBoxSizer(wxHORIZONTAL);
    const std::string key_label = _("NASA API Key (Optional):");
    api_sizer->Add(new wxStaticText(panel, wxID_ANY, W(key_label)), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
    // The key is the user's secret: the field does not show it.
    txt_api_key = new wxTextCtrl(panel, wxID_ANY, W(config::SPACE_API_KEY.get()), wxDefaultPosition, wxDefaultSize,
                                 wxTE_PASSWORD);
    set_accessible_name(txt_api_key, W(key_label));
    // Stored once it is typed whole, not a part of it at every key.
    txt_api_key->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        if (!IsBeingDeleted()) save_api_key();
    });
    api_sizer->Add(txt_api_key, 1, wxEXPAND);
    common_sizer->Add(api_sizer, 0, wxEXPAND | wxALL, 10);
    common_sizer->Add(new wxButton(panel, wxID_CANCEL, W(_("Close Observatory"))), 0, wxALIGN_CENTER | wxBOTTOM, 10);
    vbox->Add(common_sizer, 0, wxEXPAND);
    panel->SetSizer(vbox);
}

void ObservatoryDialog::save_api_key() {
    const std::string key = text::trim(txt_api_key->GetValue().utf8_string());
    if (key == config::SPACE_API_KEY.get() || key == refused_key_) return;
    if (save_settings([&key] { config::SPACE_API_KEY = key; }, _)) {
        refused_key_.reset();
        return;
    }
    refused_key_ = key;
}

void ObservatoryDialog::EndModal(int code) {
    save_api_key();
    wxDialog::EndModal(code);
}

}  // namespace orvane::ui
