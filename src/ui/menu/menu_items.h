#pragma once
// What a menu item runs when its operation is one of the window's named actions.
#include <functional>
#include <string>

namespace orvane::ui {

class CalendarFrame;

// Runs the window's action of that name when chosen (so an operation registered later is the
// one run); an action the window does not have says that it is not available yet.
std::function<void()> menu_action_handler(CalendarFrame& frame, const std::string& action,
                                          const std::string& title);

}  // namespace orvane::ui
