#include "ui/about/legal_info_dialog.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "common/fileio.h"
#include "common/installation.h"
#include "common/text_format.h"
#include "data/task_text.h"
#include "feedback/sounds.h"
#include "ui/core/accessibility.h"
#include "ui/core/wx_text.h"

namespace orvane::ui {
namespace {

namespace fs = std::filesystem;

bool is_navigation_key(int key) {
    switch (key) {
        case WXK_UP: case WXK_DOWN: case WXK_PAGEUP: case WXK_PAGEDOWN: case WXK_HOME: case WXK_END:
            return true;
        default:
            return false;
    }
}

}  // namespace

fs::path legal_documents_dir() { return paths::program_dir() / "documents"; }

std::vector<std::string> legal_document_rows(const fs::path& folder, const std::string& filename,
                                             const config::TranslateFn& tr) {
    const fileio::ReadResult r = fileio::read_file(folder / filename);
    if (r.status == fileio::ReadStatus::missing)
        return {text::format_braces(tr("Error: Could not find the file '{filename}'."), {{"filename", filename}})};
    std::string error = r.error;
    if (r.ok() && !text::is_valid_utf8(r.data)) error = "the file is not valid UTF-8 text";
    if (!error.empty())
        return {text::format_braces(tr("Error: Could not read the file. Reason: {error}"), {{"error", error}})};
    std::vector<std::string> rows;
    const std::string_view data = r.data;
    size_t at = 0;
    while (at < data.size()) {
        const size_t end = data.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            rows.push_back(reminders::trim_spaces(data.substr(at)));
            break;
        }
        rows.push_back(reminders::trim_spaces(data.substr(at, end - at)));
        at = end + (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n' ? 2 : 1);
    }
    return rows;
}

LegalInfoDialog::LegalInfoDialog(wxWindow* parent, const fs::path& documents)
    : _(config::get_translation_func()),
      play_sound([](const std::string& name) { sounds::play(name); }),
      documents_(documents.empty() ? legal_documents_dir() : documents) {
    Create(parent, wxID_ANY, W(_("Legal Information")), wxDefaultPosition, wxSize(800, 600),
           wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    panel = new wxPanel(this);
    notebook = new wxNotebook(panel, wxID_ANY);
    wxPanel* license_tab = CreateTextDisplayTab(notebook, "license.txt");
    notebook->AddPage(license_tab, W(_("License Agreement")));
    wxPanel* disclaimer_tab = CreateTextDisplayTab(notebook, "disclaimer.txt");
    notebook->AddPage(disclaimer_tab, W(_("Disclaimer")));
    set_accessible_name(notebook, GetTitle());
    // Each list is heard by its page's name.
    for (size_t i = 0; i < notebook->GetPageCount(); ++i)
        for (wxWindow* child : notebook->GetPage(i)->GetChildren()) set_accessible_name(child, notebook->GetPageText(i));

    auto* main_sizer = new wxBoxSizer(wxVERTICAL);
    main_sizer->Add(notebook, 1, wxEXPAND | wxALL, 10);
    auto* close_button = new wxButton(panel, wxID_CLOSE, W(_("Close")));
    auto* btn_sizer = new wxBoxSizer(wxHORIZONTAL);
    btn_sizer->AddStretchSpacer();
    btn_sizer->Add(close_button);
    main_sizer->Add(btn_sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    panel->SetSizer(main_sizer);
    close_button->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { end_dialog(*this, wxID_OK); });
    Bind(wxEVT_CHAR_HOOK, &LegalInfoDialog::OnCharHook, this);
    CentreOnParent();
    // The keys start in the licence's lines; a screen reader then announces the dialog by
    // its title before it reads where the focus is.
    if (!license_tab->GetChildren().empty()) license_tab->GetChildren().front()->SetFocus();
}

wxPanel* LegalInfoDialog::CreateTextDisplayTab(wxNotebook* parent_notebook, const std::string& filename) {
    auto* tab_panel = new wxPanel(parent_notebook);
    auto* list_box = new wxListBox(tab_panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    wxArrayString rows;
    for (const std::string& row : legal_document_rows(documents_, filename, _)) rows.Add(W(row));
    list_box->Set(rows);
    // The first line is where reading starts: without a selected row the list gives a screen
    // reader nothing to say, and the first arrow key moves nowhere it can hear.
    if (!rows.empty()) list_box->SetSelection(0);
    list_box->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (is_navigation_key(event.GetKeyCode())) play_sound("turn.wav");
        event.Skip();
    });
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list_box, 1, wxEXPAND | wxALL, 5);
    tab_panel->SetSizer(sizer);
    return tab_panel;
}

void LegalInfoDialog::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        end_dialog(*this, wxID_OK);
        return;
    }
    // Tab and Shift+Tab take the toolkit's course through the page tabs, the list and Close:
    // putting the focus on the page tabs before each Tab would leave the tabs themselves,
    // and so the second page, out of the keyboard's reach.
    event.Skip();
}

}  // namespace orvane::ui
