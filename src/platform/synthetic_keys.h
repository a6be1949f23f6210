#pragma once
// Key events the program synthesises are no press of the user's: the sender notes each one
// before it sends it and the system-wide listener takes its notes off again, so a routine's
// keystrokes never fire a routine, whatever window they go to.
#include <chrono>

namespace orvane::platform::synthetic_keys {

// Any thread, before the event is sent.
void expect(unsigned key_code, bool press);
// True, and the note taken, when a matching event was noted within the last few seconds.
bool take(unsigned key_code, bool press);
// Notes older than this are dropped: the listener did not run, or missed them.
inline constexpr std::chrono::seconds kNoteLifetime{2};

}  // namespace orvane::platform::synthetic_keys
