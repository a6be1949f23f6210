#include "feedback/sounds.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "common/guard.h"
#include "common/log.h"
#include "common/text_format.h"
#include "common/worker.h"
#include "config/config.h"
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

// The playback worker's state. Never destroyed: a worker that outlives shutdown's bound, or
// the mixer's callback at process end, never touches freed state.
struct Player {
    std::mutex mutex;  // never held while calling the mixer (its callback takes it)
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Mix_Chunk*> jobs;
    bool finished = false;  // a channel has finished: its chunk can be freed
    bool busy = false;
    bool running = false;  // a worker serves the queue
    bool stopping = false;
    // Chunks handed to the mixer, with their channel; only the worker (or shutdown, once the
    // worker has ended) touches this list.
    std::vector<std::pair<int, Mix_Chunk*>> playing;
    threads::ServiceThread worker{"sounds"};
};

Player& player() {
    static Player* p = new Player;
    return *p;
}

std::mutex g_mixer_mutex;
bool g_mixer_tried = false;
std::atomic<bool> g_audio{false};

std::atomic<std::size_t> g_in_use{0};

std::mutex g_init_mutex;
std::atomic<bool> g_initialized{false};
std::atomic<bool> g_failure_logged{false};

std::mutex g_theme_mutex;
std::shared_ptr<const ThemeState> g_theme = std::make_shared<ThemeState>();

std::shared_ptr<spdlog::logger> logger() { return log::get("sounds"); }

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

void open_mixer_once() {
    std::lock_guard lock(g_mixer_mutex);
    if (g_mixer_tried) return;
    g_mixer_tried = true;
    // SDL would take SIGINT and SIGTERM for a quit event nobody reads; the program ends on
    // them through its own close.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
        Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, MIX_DEFAULT_CHANNELS, 1024) != 0) {
        logger()->warn("No audio output device could be opened ({}); interface sounds are off.", SDL_GetError());
        return;
    }
    Mix_AllocateChannels(kChannels);
    Mix_ChannelFinished(on_channel_finished);
    g_audio = true;
}

// Frees the chunks whose channel has finished with them.
void reap(Player& p) {
    auto done = [](const std::pair<int, Mix_Chunk*>& e) {
        return !Mix_Playing(e.first) || Mix_GetChunk(e.first) != e.second;
    };
    for (auto& e : p.playing)
        if (done(e)) {
            Mix_FreeChunk(e.second);
            e.second = nullptr;
            --g_in_use;
        }
    std::erase_if(p.playing, [](const auto& e) { return e.second == nullptr; });
}

void start_chunk(Player& p, Mix_Chunk* chunk) {
    guard::call(logger(), "Error during sound playback", [&] {
        // Read now, not when play() was called: a change made meanwhile applies.
        double volume = std::clamp(config::get_sound_volume(), 0.0, 1.0);
        Mix_VolumeChunk(chunk, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
        int channel = Mix_PlayChannel(-1, chunk, 0);
        if (channel < 0) {
            std::string why = Mix_GetError();
            Mix_FreeChunk(chunk);
            speak(fill("Error during sound playback: {e}", {{"e", why}}));
            return;
        }
        p.playing.emplace_back(channel, chunk);
        ++g_in_use;
    });
}

// Ends when shutdown asks it to.
void serve_queue() {
    Player& p = player();
    std::unique_lock lock(p.mutex);
    for (;;) {
        // The time-out also frees chunks whose finish was reported before we waited.
        p.wake.wait_for(lock, std::chrono::seconds(1), [&] { return p.stopping || p.finished || !p.jobs.empty(); });
        if (p.stopping) break;
        std::deque<Mix_Chunk*> jobs;
        jobs.swap(p.jobs);
        p.finished = false;
        p.busy = !jobs.empty();
        lock.unlock();
        for (Mix_Chunk* chunk : jobs) start_chunk(p, chunk);
        reap(p);
        lock.lock();
        p.busy = false;
        p.idle.notify_all();
    }
    p.running = false;
    p.idle.notify_all();
}

void enqueue(Mix_Chunk* chunk) {
    Player& p = player();
    std::unique_lock lock(p.mutex);
    if (p.stopping) {
        lock.unlock();
        Mix_FreeChunk(chunk);
        return;
    }
    p.jobs.push_back(chunk);
    if (!p.running) {
        if (!p.worker.start("sound player", [](std::stop_token) { serve_queue(); })) {
            p.jobs.pop_back();
            lock.unlock();
            Mix_FreeChunk(chunk);
            return;
        }
        p.running = true;
    }
    p.wake.notify_one();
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

void setup() {
    open_mixer_once();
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

void set_active_theme(const std::string& theme_filename) {
    guard::call(logger(), "Could not switch the sound theme", [&] {
        initialize_sounds();
        if (!theme_filename.empty() && !stm::is_safe_theme_name(theme_filename)) {
            logger()->warn("Refused the sound theme name '{}': it is not a plain file name.", theme_filename);
            return;
        }
        config::SOUND_THEME = theme_filename;
        config::save_config();
        _load_sound_indexes(theme_filename);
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
        open_mixer_once();
        initialize_sounds();
        if (sound_path_or_name.empty()) return;
        fs::path path(sound_path_or_name);
        std::error_code ec;
        bool outside = path.is_absolute() || fs::exists(path, ec);
        Mix_Chunk* chunk = nullptr;
        if (outside) {
            if (!g_audio) return;
            // A named pipe or a device would block the caller on open or read for good: only
            // regular files (and missing ones, reported as such) are opened.
            auto st = fs::status(path, ec);
            if (!ec && fs::exists(st) && !fs::is_regular_file(st)) {
                speak(fill("Error loading external sound file: {e}", {{"e", "not a regular file"}}));
                return;
            }
            // Opened here so that a missing file is reported as such, not as a null source.
            SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
            chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
            if (!chunk) {
                speak(fill("Error loading external sound file: {e}", {{"e", Mix_GetError()}}));
                return;
            }
        } else {
            auto data = get_theme_sound_data(sound_path_or_name);
            if (!data || data->empty()) {
                log::print_line("Sound '" + sound_path_or_name + "' not found in any theme.");
                return;
            }
            if (!g_audio) return;
            SDL_RWops* rw = SDL_RWFromConstMem(data->data(), static_cast<int>(data->size()));
            chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
            if (!chunk) {
                speak(fill("Error loading internal sound '{sound_path_or_name}': {e}",
                           {{"sound_path_or_name", sound_path_or_name}, {"e", Mix_GetError()}}));
                return;
            }
        }
        enqueue(chunk);
    });
}

void speak(const std::string& text) { nvda::speak(text); }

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
    std::deque<Mix_Chunk*> jobs;
    jobs.swap(p.jobs);
    auto playing = std::move(p.playing);
    p.playing.clear();
    lock.unlock();
    if (!g_audio) return;
    // Stop first: a chunk is only freed once no channel plays it.
    Mix_HaltChannel(-1);
    for (auto& [channel, chunk] : playing) Mix_FreeChunk(chunk);
    g_in_use -= playing.size();
    for (Mix_Chunk* chunk : jobs) Mix_FreeChunk(chunk);
}

}  // namespace orvane::sounds
