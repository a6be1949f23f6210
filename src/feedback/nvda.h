#pragma once
// Speech: every text the program says goes through speak(), which hands it to the screen
// reader's controller library. The library is loaded once, by absolute path, from the
// program folder; without it speech is off and texts go to the standard output.
#include <atomic>
#include <chrono>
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

// Queues the text for the screen reader and returns at once. Texts are handed over by one
// worker in the order of the calls, each said in full after the one before: a text never
// cuts another, only the user does (user_acted). A burst of more texts than a listener can
// take is said up to a bound and then summed up by its number. With speech off the text is
// written to the standard output.
void speak(const std::string& text);

// The user has acted: a key in any of the program's windows, a system-wide hotkey. With
// interruption on (the setting read now), what is being said and what is still queued is cut
// at once, so the texts of the act start afresh; with it off, nothing is cut.
void user_acted();

// Waits, at most `bound`, until every queued text has been handed over (tests, and a last
// word before exit). True when the queue is empty.
bool wait_until_idle(std::chrono::milliseconds bound);

// Stops the worker at exit: the texts already queued are still handed over within `bound`;
// texts spoken afterwards are dropped. Safe to call more than once.
void shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

// Tests that drive windows without the toolkit's key path (no act of the user is noticed) lift
// the bound of a burst with 0; setup() restores it.
void set_burst_bound_for_tests(int texts);

// Tests point the download at a local server; an empty text restores the configured address.
void set_download_url_for_tests(const std::string& url);

}  // namespace orvane::nvda
