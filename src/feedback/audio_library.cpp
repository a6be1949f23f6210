#include "feedback/audio_library.h"

#include <dlfcn.h>
#include <mutex>

namespace orvane::audio_library {
namespace {

struct Loaded {
    Functions functions{};
    bool ok = false;
    std::string error;
};

template <class Fn>
bool bind(void* lib, const char* name, Fn& out, std::string& error) {
    out = reinterpret_cast<Fn>(dlsym(lib, name));
    if (!out && error.empty()) error = std::string("the function ") + name + " is missing";
    return out != nullptr;
}

Loaded load_once() {
    Loaded l;
    // Never unloaded: the mixer's thread and callbacks may run until the process ends.
    void* mixer = dlopen("libSDL2_mixer-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    void* sdl = mixer ? dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL) : nullptr;
    if (!mixer || !sdl) {
        const char* why = dlerror();
        l.error = why ? why : "the SDL2 libraries could not be loaded";
        return l;
    }
    Functions& f = l.functions;
    std::string& e = l.error;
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
    static const Loaded loaded = load_once();
    if (!loaded.ok && error) *error = loaded.error;
    return loaded.ok ? &loaded.functions : nullptr;
}

}  // namespace orvane::audio_library
