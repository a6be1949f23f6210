/*
 * Passes the address, read as UTF-8, to the toolkit's own launcher.
 */
#include "platform/browser.h"

#include <wx/utils.h>

namespace orvane::platform {

bool open_in_browser(const std::string& url) { return wxLaunchDefaultBrowser(wxString::FromUTF8(url)); }

}  // namespace orvane::platform
