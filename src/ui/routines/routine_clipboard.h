#pragma once
// The clipboard as the routine engine reads it: wxClipboard may only be used on the GUI
// thread, so the engine's threads ask the window and wait a short bound for the answer.
#include <memory>

namespace orvane::ui {

// Installs the reader into the routine environment for as long as the window behind `window`
// lives; afterwards the reader answers "cannot be read" at once.
void install_routine_clipboard(std::weak_ptr<char> window);

}  // namespace orvane::ui
