#pragma once
// Interface sounds: a caller names a sound of the active theme ("confirm.wav") or gives a file
// path; play() looks it up, decodes it on the calling thread and returns, and one playback
// worker sets the volume and starts it on the SDL2 mixer. Until the device is first opened
// (the program's start), the worker decodes the sound too, so that no caller waits for the
// audio libraries to load.
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace orvane::sounds {

// Opens the mixer (a missing audio device is logged once per process and sound is then off)
// and sets the component to "not initialised". Runs at start, before initialize_sounds. The
// device is closed after `close_after_silence` without a sound and opened again by the next.
void setup(std::chrono::milliseconds close_after_silence = std::chrono::seconds(2));

// setup() in two steps, for the program's start: the component's state at once, before any
// other call; the device (and the libraries) later, from any thread. Sounds played between the
// two are heard once the device is open.
void prepare(std::chrono::milliseconds close_after_silence = std::chrono::seconds(2));
void open_audio_device();

// Installs the built-in theme when missing and loads the indexes of the default and the
// active theme (config::SOUND_THEME). Completes at most once; concurrent first callers wait
// for the one run. False when it failed (logged); the next call tries again.
bool initialize_sounds();

// Plays a theme sound by name, or a file when the text is an absolute path or names an
// existing file. Returns at once; problems are spoken or written, never thrown. When the
// environment variable ORVANE_SOUND_LOG names a file, each sound handed to the mixer adds a
// line to it: its name or path and the SHA-256 of its bytes, so tests can tell what played.
void play(const std::string& sound_path_or_name);

// Loads a sound file now and plays it on the program's mixer at the configured volume (a
// preview the user waits for). False, with the reason, when it cannot be loaded or played.
bool play_file(const std::string& path, std::string* error);

// Makes a theme of the sounds folder the active one: the choice stored in config.ini (one
// write), then its sounds loaded. False, the theme in effect as it was, when the name is not a
// plain file name or config.ini could not be written (logged).
bool set_active_theme(const std::string& theme_filename);

// Loads the sounds of the active theme (config::SOUND_THEME) again, after a caller stored the
// choice itself or its archive was rebuilt or replaced. Writes nothing.
void reload_active_theme();

// The bytes of a named sound: from the default theme for a slot that a theme may not
// replace, otherwise from the active theme with the default theme as fallback.
std::optional<std::string> get_theme_sound_data(const std::string& sound_name);

// The component's own spoken messages.
void speak(const std::string& text);

void _load_sound_indexes(const std::string& active_theme_filename);

// Whether an audio device was opened.
bool audio_available();

// Whether the device is open now (it is closed during a silence).
bool device_open();

// Sounds handed to the mixer and not yet freed (each is freed once its channel is done).
std::size_t chunks_in_use();

// Waits, at most `bound`, until every queued sound has been started (tests).
bool wait_until_idle(std::chrono::milliseconds bound);

// At exit: stops the playback worker (bounded), stops the sounds and frees them.
void shutdown(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));

}  // namespace orvane::sounds
