#include "platform/clipboard_text.h"

#include <wx/clipbrd.h>

namespace orvane::platform {

bool copy_text_to_clipboard(const std::string& text) {
    if (!wxTheClipboard->Open()) return false;
    bool ok = wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    // The text stays on the clipboard after the program ends.
    if (ok) wxTheClipboard->Flush();
    wxTheClipboard->Close();
    return ok;
}

}  // namespace orvane::platform
