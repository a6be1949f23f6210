/*
 * Opens SDL2_mixer and SDL2 at run time and looks up the functions the program uses in them. The
 * first load() call does the work and keeps the table, or the reason for failure, in one static
 * that later calls read.
 */
#include "feedback/audio_library.h"

#include "common/runtime_library.h"

namespace orvane::audio_library {
namespace {

using runtime_library::bind;

struct Loaded {
    Functions functions{};
    bool ok = false;
    std::string error;
};

Loaded load_once() {
    Loaded l;
    // Never unloaded: the mixer's thread and callbacks may run until the process ends.
    void* mixer = runtime_library::open("libSDL2_mixer-2.0.so.0", l.error);
    // SDL2 is tried only once the mixer is open, so the error stays the mixer's when that one
    // fails.
    void* sdl = mixer ? runtime_library::open("libSDL2-2.0.so.0", l.error) : nullptr;
    if (!mixer || !sdl) return l;
    Functions& f = l.functions;
    std::string& e = l.error;
    // The single & runs each bind even after one has failed; && would stop at the first failure.
    l.ok = bind(sdl, "SDL_InitSubSystem", f.SDL_InitSubSystem, e) & bind(sdl, "SDL_GetError", f.SDL_GetError, e) &
           bind(sdl, "SDL_RWFromFile", f.SDL_RWFromFile, e) & bind(sdl, "SDL_RWFromConstMem", f.SDL_RWFromConstMem, e) &
           bind(mixer, "Mix_OpenAudio", f.Mix_OpenAudio, e) & bind(mixer, "Mix_CloseAudio", f.Mix_CloseAudio, e) &
           bind(mixer, "Mix_AllocateChannels", f.Mix_AllocateChannels, e) &
           bind(mixer, "Mix_ChannelFinished", f.Mix_ChannelFinished, e) &
           bind(mixer, "Mix_LoadWAV_RW", f.Mix_LoadWAV_RW, e) & bind(mixer, "Mix_FreeChunk", f.Mix_FreeChunk, e) &
           bind(mixer, "Mix_VolumeChunk", f.Mix_VolumeChunk, e) &
           bind(mixer, "Mix_PlayChannelTimed", f.Mix_PlayChannelTimed, e) &
           bind(mixer, "Mix_Playing", f.Mix_Playing, e) & bind(mixer, "Mix_GetChunk", f.Mix_GetChunk, e) &
           bind(mixer, "Mix_HaltChannel", f.Mix_HaltChannel, e);
    return l;
}

}  // namespace

const Functions* load(std::string* error) {
    // Initialised once even when threads race here; a failure is kept too, so a later call does
    // not try again.
    static const Loaded loaded = load_once();
    if (!loaded.ok && error) *error = loaded.error;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace orvane::audio_library
