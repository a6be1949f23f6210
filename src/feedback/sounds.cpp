#include "feedback/sounds.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/crypto.h"
#include "common/fileio.h"
#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
#include "feedback/audio_library.h"
#include "feedback/nvda.h"
#include "feedback/sound_theme_manager.h"

namespace fs = std::filesystem;
namespace stm = orvane::sound_theme_manager;

namespace orvane::sounds {
namespace {

constexpr int kChannels = 32;

struct ThemeState {
    fs::path default_path;
    stm::ThemeArchiveIndex default_index;
    fs::path active_path;
    stm::ThemeArchiveIndex active_index;
};

// A sound read for play() and not decoded yet: a theme sound's bytes, or an outside file.
struct Sound {
    std::string name;  // what play() was given
    bool outside = false;
    std::string bytes;
};

// A sound for the worker: decoded by the caller, or, while the device is still to be opened
// for the first time, by the worker itself.
struct Job {
    Mix_Chunk* chunk = nullptr;
    std::optional<Sound> sound;
};

// The playback worker's state. Never destroyed: a worker that outlives shutdown's bound, or
// the mixer's callback at process end, never touches freed state.
struct Player {
    std::mutex mutex;  // never held while calling the mixer (its callback takes it)
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool finished = false;  // a channel has finished: its chunk can be freed
    bool busy = false;
    bool running = false;  // a worker serves the queue
    bool stopping = false;
    bool reopened = false;  // the device was opened: the silence before closing it starts again
    // Chunks handed to the mixer, with their channel; only the worker (or shutdown, once the
    // worker has ended) touches this list.
    std::vector<std::pair<int, Mix_Chunk*>> playing;
    bool channels_full = false;  // worker only: the last sound found every channel busy
    threads::ServiceThread worker{"sounds"};
};

Player& player() {
    static Player* p = new Player;
    return *p;
}

// The device is open only while sounds play and for a short silence after: SDL's audio thread
// wakes for every buffer while it is open, even when all is quiet.
std::mutex g_mixer_mutex;  // taken before Player::mutex when both are held
bool g_mixer_tried = false;
bool g_reopen_failed = false;
int g_holds = 0;  // sounds being decoded on an open device and not yet queued or started
std::atomic<std::chrono::milliseconds::rep> g_close_after_ms{2000};  // read by the worker
std::atomic<bool> g_audio{false};  // a device could be opened at all
std::atomic<bool> g_open{false};
// Between prepare() and the first open_audio_device(): play() leaves the decoding to the worker.
std::atomic<bool> g_device_pending{false};

std::atomic<std::size_t> g_in_use{0};

std::mutex g_init_mutex;
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_failure_logged{false};

std::mutex g_theme_mutex;
std::shared_ptr<const ThemeState> g_theme = std::make_shared<ThemeState>();

std::shared_ptr<spdlog::logger> logger() { return log::get("sounds"); }

// Only called once a device was opened, so the libraries are loaded.
const audio_library::Functions& sdl() { return *audio_library::load(); }

std::shared_ptr<const ThemeState> theme() {
    std::lock_guard lock(g_theme_mutex);
    return g_theme;
}

std::string fill(const std::string& tmpl, const std::map<std::string, std::string>& values) {
    return text::format_braces(config::_(tmpl), values);
}

// Runs on the mixer's own thread: it only notes that a chunk may be freed.
void on_channel_finished(int) {
    Player& p = player();
    std::lock_guard lock(p.mutex);
    p.finished = true;
    p.wake.notify_one();
}

bool open_device(bool first) {
    std::string missing;
    if (!audio_library::load(&missing)) {
        logger()->warn("No audio output device could be opened ({}); interface sounds are off.", missing);
        return false;
    }
    if (sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        sdl().Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 1024) != 0) {
        if (first)
            logger()->warn("No audio output device could be opened ({}); interface sounds are off.", sdl().SDL_GetError());
        else if (!std::exchange(g_reopen_failed, true))
            logger()->warn("The audio output device could not be opened again ({}); sounds are skipped until it can.",
                           sdl().SDL_GetError());
        return false;
    }
    g_reopen_failed = false;
    sdl().Mix_AllocateChannels(kChannels);
    sdl().Mix_ChannelFinished(on_channel_finished);
    return true;
}

// Opens the device when it is closed (the first time, logged when there is none); with `hold`,
// keeps it open until release_device. True when it is open.
bool acquire_device(bool hold) {
    std::lock_guard lock(g_mixer_mutex);
    const bool first = !std::exchange(g_mixer_tried, true);
    if (!g_open && (first || g_audio)) {
        if (!open_device(first)) return false;
        g_audio = true;
        g_open = true;
        // The worker, waiting without a time-out while the device was closed, starts counting the silence.
        Player& p = player();
        std::lock_guard player_lock(p.mutex);
        p.reopened = true;
        p.wake.notify_one();
    }
    if (g_open && hold) ++g_holds;
    return g_open;
}

void release_device() {
    std::lock_guard lock(g_mixer_mutex);
    --g_holds;
}

// A sound being decoded (by play(), or by the worker before the first open) keeps the device
// open until it is queued or started.
class DeviceHold {
public:
    DeviceHold() : open_(acquire_device(true)) {}
    ~DeviceHold() {
        if (open_) release_device();
    }
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;
    bool open() const { return open_; }

private:
    bool open_;
};

// Runs on the worker with Player::mutex free: Mix_CloseAudio waits for the mixer's thread,
// which may be waiting for that mutex in on_channel_finished.
void close_device_if_silent() {
    std::lock_guard lock(g_mixer_mutex);
    if (!g_open || g_holds > 0) return;
    {
        Player& p = player();
        std::lock_guard player_lock(p.mutex);
        if (p.stopping || !p.jobs.empty() || !p.playing.empty()) return;
    }
    sdl().Mix_CloseAudio();
    g_open = false;
}

// Frees the chunks whose channel has finished with them.
void reap(Player& p) {
    auto done = [](const std::pair<int, Mix_Chunk*>& e) {
        return !sdl().Mix_Playing(e.first) || sdl().Mix_GetChunk(e.first) != e.second;
    };
    for (auto& e : p.playing)
        if (done(e)) {
            sdl().Mix_FreeChunk(e.second);
            e.second = nullptr;
            --g_in_use;
        }
    std::erase_if(p.playing, [](const auto& e) { return e.second == nullptr; });
}

void start_chunk(Player& p, Mix_Chunk* chunk) {
    guard::call(logger(), "Error during sound playback", [&] {
        // Read now, not when play() was called: a change made meanwhile applies.
        double volume = std::clamp(config::get_sound_volume(), 0.0, 1.0);
        sdl().Mix_VolumeChunk(chunk, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
        // Every channel busy (a burst of reminders): the sound is dropped, said in the log once
        // per burst rather than spoken once per sound. Asked before playing, as only this thread
        // starts channels: one that finishes meanwhile cannot turn a full mixer into an error.
        if (sdl().Mix_Playing(-1) >= kChannels) {
            sdl().Mix_FreeChunk(chunk);
            if (!std::exchange(p.channels_full, true))
                logger()->warn("Every sound channel is busy; sounds are dropped until one is free.");
            return;
        }
        int channel = sdl().Mix_PlayChannelTimed(-1, chunk, 0, -1);
        if (channel < 0) {
            std::string why = sdl().SDL_GetError();
            sdl().Mix_FreeChunk(chunk);
            speak(fill("Error during sound playback: {e}", {{"e", why}}));
            return;
        }
        p.channels_full = false;
        p.playing.emplace_back(channel, chunk);
        ++g_in_use;
    });
}

void run_job(Player& p, Job& job);

// Ends when shutdown asks it to. Wakes only for work: a queued sound, a finished one, the end
// of the silence after which the device is closed.
void serve_queue() {
    Player& p = player();
    std::unique_lock lock(p.mutex);
    auto work = [&] { return p.stopping || p.finished || p.reopened || !p.jobs.empty(); };
    for (;;) {
        if (!p.playing.empty()) {
            // The time-out frees a chunk whose finish went unreported.
            p.wake.wait_for(lock, std::chrono::seconds(1), work);
        } else if (g_open) {
            if (!p.wake.wait_for(lock, std::chrono::milliseconds(g_close_after_ms.load()), work)) {
                lock.unlock();
                close_device_if_silent();
                lock.lock();
                continue;
            }
        } else {
            p.wake.wait(lock, work);
        }
        if (p.stopping) break;
        std::deque<Job> jobs;
        jobs.swap(p.jobs);
        p.finished = false;
        p.reopened = false;
        p.busy = !jobs.empty();
        lock.unlock();
        for (Job& job : jobs) run_job(p, job);
        reap(p);
        lock.lock();
        p.busy = false;
        p.idle.notify_all();
    }
    p.running = false;
    p.idle.notify_all();
}

void discard(Job& job) {
    if (job.chunk) sdl().Mix_FreeChunk(job.chunk);
}

void enqueue(Job job) {
    Player& p = player();
    std::unique_lock lock(p.mutex);
    if (p.stopping) {
        lock.unlock();
        discard(job);
        return;
    }
    p.jobs.push_back(std::move(job));
    if (!p.running) {
        if (!p.worker.start("sound player", [](std::stop_token) { serve_queue(); })) {
            Job back = std::move(p.jobs.back());
            p.jobs.pop_back();
            lock.unlock();
            discard(back);
            return;
        }
        p.running = true;
    }
    p.wake.notify_one();
}

// The play trace of ORVANE_SOUND_LOG: one whole line per sound, appended and closed at once.
void trace_played(const std::string& what, std::string_view bytes) {
    const char* path = std::getenv("ORVANE_SOUND_LOG");
    if (!path || !*path) return;
    static std::mutex m;
    std::lock_guard lock(m);
    if (std::FILE* f = std::fopen(path, "a")) {
        std::string line = what + " " + text::to_hex(crypto::sha256(bytes)) + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

void trace_played_file(const std::string& path) {
    const char* log_path = std::getenv("ORVANE_SOUND_LOG");
    if (!log_path || !*log_path) return;
    auto read = fileio::read_file(path);
    trace_played(path, read.data);
}

// Loads a regular file into a mixer sound; null with the reason when it cannot be.
Mix_Chunk* load_file(const fs::path& path, std::string& why) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    // A named pipe or a device would block the caller on open or read for good: only
    // regular files (and missing ones, reported as such) are opened.
    if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
        why = "not a regular file";
        return nullptr;
    }
    // Opened here so that a missing file is reported as such, not as a null source.
    SDL_RWops* rw = sdl().SDL_RWFromFile(path.c_str(), "rb");
    Mix_Chunk* chunk = rw ? sdl().Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) why = sdl().SDL_GetError();
    return chunk;
}

// The mixer's sound of a sound read by play(); a failure is spoken. The device must be open.
Mix_Chunk* decode(const Sound& sound) {
    if (sound.outside) {
        std::string why;
        Mix_Chunk* chunk = load_file(sound.name, why);
        if (!chunk) {
            speak(fill("Error loading external sound file: {e}", {{"e", why}}));
            return nullptr;
        }
        trace_played_file(sound.name);
        return chunk;
    }
    SDL_RWops* rw = sdl().SDL_RWFromConstMem(sound.bytes.data(), static_cast<int>(sound.bytes.size()));
    Mix_Chunk* chunk = rw ? sdl().Mix_LoadWAV_RW(rw, 1) : nullptr;
    if (!chunk) {
        speak(fill("Error loading internal sound '{sound_path_or_name}': {e}",
                   {{"sound_path_or_name", sound.name}, {"e", sdl().SDL_GetError()}}));
        return nullptr;
    }
    trace_played(sound.name, sound.bytes);
    return chunk;
}

// On the worker, with Player::mutex free.
void run_job(Player& p, Job& job) {
    if (job.sound) {
        guard::call(logger(), fmt::format("Could not play '{}'", job.sound->name), [&] {
            DeviceHold device;  // waits while another thread opens it
            if (!device.open()) return;
            if (Mix_Chunk* chunk = decode(*job.sound)) start_chunk(p, chunk);
        });
        return;
    }
    start_chunk(p, job.chunk);
}

std::optional<std::string> read_entry(const fs::path& path, const stm::ThemeArchiveIndex& index,
                                      const std::string& name, bool& failed) {
    failed = false;
    auto it = index.find(name);
    if (it == index.end()) return std::nullopt;
    auto data = stm::read_raw_data(path, it->second.offset, it->second.size);
    if (!data) failed = true;
    return data;
}

}  // namespace

void setup(std::chrono::milliseconds close_after_silence) {
    prepare(close_after_silence);
    open_audio_device();
}

void open_audio_device() {
    acquire_device(false);
    g_device_pending = false;
}

void prepare(std::chrono::milliseconds close_after_silence) {
    g_close_after_ms = close_after_silence.count();
    g_device_pending = !g_open;
    {
        std::lock_guard lock(player().mutex);
        player().stopping = false;
    }
    std::lock_guard lock(g_init_mutex);
    g_initialized = false;
    g_failure_logged = false;
    std::lock_guard theme_lock(g_theme_mutex);
    g_theme = std::make_shared<ThemeState>();
}

bool audio_available() { return g_audio; }

bool device_open() { return g_open; }

bool initialize_sounds() {
    if (g_initialized) return true;
    std::lock_guard lock(g_init_mutex);
    if (g_initialized) return true;
    return guard::call(logger(), "The sound system could not be initialised", false, [&] {
        std::string error;
        if (!stm::initialize_sound_themes(&error)) {
            // Every sound tries again; the reason is logged once.
            if (!g_failure_logged.exchange(true)) logger()->error("The sound system could not be initialised: {}", error);
            return false;
        }
        g_failure_logged = false;
        _load_sound_indexes(config::SOUND_THEME.get());
        g_initialized = true;
        log::print_line("Sound system initialized successfully.");
        return true;
    });
}

void _load_sound_indexes(const std::string& active_theme_filename) {
    auto next = std::make_shared<ThemeState>();
    fs::path dir = stm::get_sounds_dir();
    next->default_path = dir / stm::DEFAULT_THEME_FILENAME;
    next->default_index = stm::get_archive_index(next->default_path);
    if (next->default_index.empty())
        log::print_line("CRITICAL: Failed to load default sound archive from '" + next->default_path.string() + "'.");
    next->active_path = next->default_path;
    next->active_index = next->default_index;
    if (!active_theme_filename.empty() && active_theme_filename != stm::DEFAULT_THEME_FILENAME) {
        // The name comes from config.ini: it must stay a file of the sounds folder.
        if (!stm::is_safe_theme_name(active_theme_filename)) {
            logger()->warn("The sound theme name '{}' is not a plain file name; the default theme is used.",
                           active_theme_filename);
        } else {
            fs::path path = dir / active_theme_filename;
            auto index = stm::get_archive_index(path);
            if (!index.empty()) {
                next->active_path = path;
                next->active_index = std::move(index);
            }
        }
    }
    std::lock_guard lock(g_theme_mutex);
    g_theme = std::move(next);
}

bool set_active_theme(const std::string& theme_filename) {
    return guard::call(logger(), "Could not switch the sound theme", false, [&] {
        initialize_sounds();
        if (!theme_filename.empty() && !stm::is_safe_theme_name(theme_filename)) {
            logger()->warn("Refused the sound theme name '{}': it is not a plain file name.", theme_filename);
            return false;
        }
        // One write of config.ini; one that fails leaves the theme in effect as it was.
        const store::ActResult stored = config::change_settings([&] { config::SOUND_THEME = theme_filename; });
        if (!stored.done()) {
            logger()->warn("The sound theme {} was not stored: {}", text::for_log(theme_filename), stored.error);
            return false;
        }
        _load_sound_indexes(theme_filename);
        return true;
    });
}

void reload_active_theme() {
    guard::call(logger(), "Could not load the sound theme again", [] {
        initialize_sounds();
        _load_sound_indexes(config::SOUND_THEME.get());
    });
}

std::optional<std::string> get_theme_sound_data(const std::string& sound_name) {
    using Data = std::optional<std::string>;
    return guard::call(logger(), fmt::format("Could not read sound '{}'", sound_name), Data(), [&]() -> Data {
        if (!initialize_sounds()) return std::nullopt;
        auto st = theme();
        bool failed = false;
        const stm::SoundSlot* slot = stm::find_slot(sound_name);
        if (slot && !slot->changeable) {
            auto data = read_entry(st->default_path, st->default_index, sound_name, failed);
            return failed ? std::nullopt : data;
        }
        auto data = read_entry(st->active_path, st->active_index, sound_name, failed);
        if (data) return data;
        data = read_entry(st->default_path, st->default_index, sound_name, failed);
        return failed ? std::nullopt : data;
    });
}

void play(const std::string& sound_path_or_name) {
    guard::call(logger(), fmt::format("Could not play '{}'", sound_path_or_name), [&] {
        initialize_sounds();
        if (sound_path_or_name.empty()) return;
        Sound sound{sound_path_or_name};
        std::error_code ec;
        sound.outside = fs::path(sound_path_or_name).is_absolute() || fs::exists(sound_path_or_name, ec);
        if (!sound.outside) {
            auto data = get_theme_sound_data(sound_path_or_name);
            if (!data || data->empty()) {
                log::print_line("Sound '" + sound_path_or_name + "' not found in any theme.");
                return;
            }
            sound.bytes = std::move(*data);
        }
        // The caller never waits for the audio libraries to load.
        if (g_device_pending) {
            enqueue(Job{.sound = std::move(sound)});
            return;
        }
        DeviceHold device;
        if (!device.open()) return;
        if (Mix_Chunk* chunk = decode(sound)) enqueue(Job{.chunk = chunk});
    });
}

bool play_file(const std::string& path, std::string* error) {
    std::string why;
    bool played = guard::call(logger(), fmt::format("Could not play '{}'", path), false, [&] {
        DeviceHold device;
        if (!device.open()) {
            why = "no audio output device is open";
            return false;
        }
        Mix_Chunk* chunk = load_file(path, why);
        if (!chunk) return false;
        trace_played_file(path);
        enqueue(Job{.chunk = chunk});
        return true;
    });
    if (!played && why.empty()) why = "the sound could not be played";
    if (error) *error = why;
    return played;
}

void speak(const std::string& text) { nvda::speak_notice(text); }

std::size_t chunks_in_use() { return g_in_use; }

bool wait_until_idle(std::chrono::milliseconds bound) {
    Player& p = player();
    std::unique_lock lock(p.mutex);
    return p.idle.wait_for(lock, bound, [&] { return p.jobs.empty() && !p.busy; });
}

void shutdown(std::chrono::milliseconds bound) {
    Player& p = player();
    {
        std::lock_guard lock(p.mutex);
        p.stopping = true;
        p.wake.notify_all();
    }
    p.worker.request_stop();  // it ends on `stopping`; this lets a later start replace it at once
    if (!p.worker.join(bound, fmt::format("The sound player did not stop within {} ms.", bound.count()))) return;
    std::unique_lock lock(p.mutex);
    std::deque<Job> jobs;
    jobs.swap(p.jobs);
    auto playing = std::move(p.playing);
    p.playing.clear();
    lock.unlock();
    std::lock_guard mixer_lock(g_mixer_mutex);
    // Stop first: a chunk is only freed once no channel plays it. A device closed after a
    // silence plays nothing.
    if (g_open) sdl().Mix_HaltChannel(-1);
    for (auto& [channel, chunk] : playing) sdl().Mix_FreeChunk(chunk);
    g_in_use -= playing.size();
    for (Job& job : jobs) discard(job);
}

}  // namespace orvane::sounds
