#pragma once
// A notice the user must get: shown as a desktop notification, or, where none can be shown,
// said in its place. Callers record that a notice was given only when it was received.
#include <string>

#include "feedback/feedback.h"

namespace orvane::feedback {

struct Notice {
    std::string title;
    std::string message;  // as the notification service reads it
    int timeout_seconds = 10;
    std::string spoken;   // what is said in its place; empty: spoken_form(title, message)
};

// Title and message as one text to be said: joined by ". ", or by a space where the title
// ends a sentence already.
std::string spoken_form(const std::string& title, const std::string& message);

struct NoticeResult {
    bool shown = false;
    bool spoken = false;
    std::string failure;  // why it was not shown
    bool received() const { return shown || spoken; }
};

// Any thread; waits (bounded) for the GUI thread to show it. What cannot be shown is said
// through `voice` as a notice, which fails too while no facade has been handed to it.
NoticeResult deliver_notice(const Notice& notice, const Handle& voice);

// The same, and how it went logged under the voice's own component.
NoticeResult give_notice(const Notice& notice, const Handle& voice);

}  // namespace orvane::feedback
