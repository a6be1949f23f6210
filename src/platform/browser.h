#pragma once
// Opening an address in the user's default web browser.
#include <string>

namespace orvane::platform {

// GUI thread. Starts the browser without waiting for it; false when none could be started.
bool open_in_browser(const std::string& url);

}  // namespace orvane::platform
