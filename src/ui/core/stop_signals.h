#pragma once
// SIGTERM and SIGINT (a logout, a service manager's stop, Ctrl+C) end the program through its
// normal close instead of killing it mid-way.
#include <functional>

class wxApp;

namespace orvane::ui {

// From now on each of the two signals ends every open modal dialog (the toolkit's and the
// desktop's own, as if cancelled) and then runs `close` on the GUI thread. The toolkit calls
// the handler from its event loop, never inside the signal handler itself.
void close_on_stop_signals(wxApp& app, std::function<void()> close);

}  // namespace orvane::ui
