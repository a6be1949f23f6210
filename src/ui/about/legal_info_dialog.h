#pragma once
// "Legal Information": the licence and the disclaimer, each on a page of its own, one line of
// the document per row of a list, so that a screen reader reads them line by line.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <wx/dialog.h>

#include "config/config.h"

class wxKeyEvent;
class wxNotebook;
class wxPanel;

namespace orvane::ui {

// The documents lie in "documents" in the program's folder.
std::filesystem::path legal_documents_dir();

// The rows of a document: one per line (LF, CR LF or a lone CR ends a line), each without
// the white space around it; or the one row that says why it cannot be shown.
std::vector<std::string> legal_document_rows(const std::filesystem::path& folder, const std::string& filename,
                                             const config::TranslateFn& tr);

class LegalInfoDialog : public wxDialog {
public:
    // `documents` empty: legal_documents_dir().
    explicit LegalInfoDialog(wxWindow* parent, const std::filesystem::path& documents = {});

    wxPanel* CreateTextDisplayTab(wxNotebook* parent_notebook, const std::string& filename);
    void OnCharHook(wxKeyEvent& event);

    config::TranslateFn _;
    wxPanel* panel = nullptr;
    wxNotebook* notebook = nullptr;
    // Plays a sound of the theme by name (tests listen here).
    std::function<void(const std::string&)> play_sound;

private:
    std::filesystem::path documents_;
};

}  // namespace orvane::ui
