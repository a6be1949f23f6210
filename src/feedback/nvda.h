#pragma once
// Speech: every text the program says goes through speak(), which hands it to the screen
// reader's controller library. The library is loaded once, by absolute path, from the
// program folder; without it speech is off and texts go to the standard output.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane::nvda {

inline const std::string DLL_FILE = "nvdaControllerClient32.dll";
// Path of the download address; its host is the installation setting "NVDA_DLL_HOST".
inline const std::string URL_PATH = "/updator/nvdaControllerClient32.dll";

// True once the library is loaded with both of its functions; only setup() writes it.
extern std::atomic<bool> NVDA_LOADED;

// Loads the library from the program folder, downloading it first when it is missing.
// Runs once at start; running it again (tests) stops the previous worker and starts over.
void setup();
// The same, with the library looked for at `dll_path` (tests).
void setup(const std::filesystem::path& dll_path);

// Where the library is looked for, written to and loaded from (absolute).
std::filesystem::path DLL_PATH();
// The download address, or an empty text when no host is configured.
std::string URL();

// Downloads the library to DLL_PATH when its SHA-256 digest matches the installation setting
// "NVDA_DLL_SHA256". True only when a verified file was put there.
bool download_dll();

// Why a text is said. An answer is said because of the user's key (a date after an arrow, a
// dialog's confirmation): the next key drops it. A notice is said on the program's own (a
// reminder, a routine's text, a warning): a key never drops one that has not begun; it is
// said after the key's own words. An announcement is a notice of the start (the welcome, the
// year): never held back by a burst.
enum class Kind { answer, notice, announcement };

// Queues the text for the screen reader and returns at once. Texts are handed over by one
// worker in the order of the calls, one at a time, each said in full after the one before: a
// text never cuts another, only the user does (user_acted). More than ten texts arriving
// together (within a second of the first) are said up to that bound, and the rest summed up by
// their number once they are over. With speech off the text is written to the standard output.
void speak(const std::string& text, Kind kind);
// An answer.
void speak(const std::string& text);
// A notice.
void speak_notice(const std::string& text);
// A notice from a run that waits for each ten to be heard (wait_until_heard): it counts in its
// burst but is never held back by it, so texts arriving beside it cannot count it away.
void speak_paced_notice(const std::string& text);
// A notice that `count` of the program's own texts were held back ("And 590 more messages."):
// a burst that holds it back too sums up all of them.
void speak_held_count(int count);

// The start says its welcome first: until the next announcement is handed over (or at most
// ten seconds), no other text is.
void expect_welcome();

// The user has acted: a key in any of the program's windows, a system-wide hotkey. With
// interruption on (the setting read now), what is being said is cut at once and the answers
// still queued are dropped, so that the texts of the act start afresh; queued notices wait for
// the act's own words. With it off, nothing is cut.
void user_acted();
// The same for one key press, known by its X event time and key code: a press seen again (by
// the window after a hotkey listener) is the same act and cuts nothing more.
void user_acted(std::uint32_t event_time, std::uint32_t key_code);

// A dialog has just been shown, or has just become the active window: the screen reader reads
// its title and focused control now. Until that is over (a short while after the later call)
// or the user's next key, no text is handed over; one that comes meanwhile is said afterwards,
// in full, and that key does not drop it.
void dialog_opening();

// Waits, at most `bound`, until every queued text has been handed over and said (tests, and a
// last word before exit). True when the queue is empty.
bool wait_until_idle(std::chrono::milliseconds bound);

// The same, and the burst of the texts said is over, so the next texts are not held back by it
// (a long run of the program's own texts given a burst at a time). True when so.
bool wait_until_heard(std::chrono::milliseconds bound);

// Stops the worker at exit: the texts already queued are still handed over within `bound`;
// texts spoken afterwards are dropped. Safe to call more than once.
void shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

// Tests that drive windows without the toolkit's key path (no act of the user is noticed) lift
// the bound of a burst with 0; setup() restores it.
void set_burst_bound_for_tests(int texts);

// Tests point the download at a local server; an empty text restores the configured address.
void set_download_url_for_tests(const std::string& url);

}  // namespace orvane::nvda
