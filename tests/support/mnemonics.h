#pragma once
// Keyboard mnemonics of a window's controls: under GTK a letter that two showing controls
// share only moves the focus between them, so neither button is pressed by it.
#include <string>
#include <vector>

class wxWindow;

namespace orvane::testing {

// One line per letter that two or more showing controls inside `top` share, naming them:
// "u: D&uplicate | Move &Up". Empty when every mnemonic is its own.
std::vector<std::string> mnemonic_clashes(wxWindow* top);

}  // namespace orvane::testing
