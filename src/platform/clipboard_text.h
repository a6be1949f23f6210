#pragma once
// Putting a text on the desktop's clipboard.
#include <string>

namespace orvane::platform {

// GUI thread. False when the clipboard could not be opened or refused the text.
bool copy_text_to_clipboard(const std::string& text);

}  // namespace orvane::platform
