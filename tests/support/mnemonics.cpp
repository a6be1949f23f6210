/*
 * Walks the tree of showing windows, groups control labels by their mnemonic letter and reports
 * each letter with two or more owners. Lower-casing makes "&Up" and "D&uplicate" meet under the
 * same key.
 */
#include "mnemonics.h"

#include <cwctype>
#include <functional>
#include <map>

#include <wx/control.h>
#include <wx/window.h>

namespace orvane::testing {
namespace {

// The letter after a single ampersand, lower case, or 0.
wchar_t mnemonic_of(const wxString& label) {
    for (size_t i = 0; i + 1 < label.length(); ++i) {
        if (label[i] != '&') continue;
        if (label[i + 1] == '&') {
            ++i;
            // Skips both halves of a doubled ampersand, which shows as a literal one: "A && &B"
            // gives 'b'.
            continue;
        }
        return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(wxUniChar(label[i + 1]).GetValue())));
    }
    return 0;
}

}  // namespace

std::vector<std::string> mnemonic_clashes(wxWindow* top) {
    std::map<wchar_t, std::vector<wxString>> owners;
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            // Skipping a child skips its whole subtree, so hidden pages and separate dialogs don't
            // count.
            if (!child->IsShownOnScreen() || child->IsTopLevel()) continue;
            if (dynamic_cast<wxControl*>(child))
                if (const wchar_t letter = mnemonic_of(child->GetLabel())) owners[letter].push_back(child->GetLabel());
            // Panels and other plain windows have no label read, but the controls inside them
            // still count.
            walk(child);
        }
    };
    walk(top);
    std::vector<std::string> out;
    for (const auto& [letter, labels] : owners) {
        if (labels.size() < 2) continue;
        wxString line = wxString(letter) + ":";
        for (size_t i = 0; i < labels.size(); ++i) line += (i ? " | " : " ") + labels[i];
        out.push_back(line.utf8_string());
    }
    return out;
}

}  // namespace orvane::testing
