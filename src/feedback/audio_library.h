#pragma once
// SDL2 and SDL2_mixer, loaded on first use rather than linked: they bring some sixty libraries
// (codecs, sound servers) whose loading would otherwise delay every start.
#include <SDL.h>
#include <SDL_mixer.h>
#include <string>

namespace orvane::audio_library {

struct Functions {
    decltype(&::SDL_InitSubSystem) SDL_InitSubSystem;
    decltype(&::SDL_GetError) SDL_GetError;
    decltype(&::SDL_RWFromFile) SDL_RWFromFile;
    decltype(&::SDL_RWFromConstMem) SDL_RWFromConstMem;
    decltype(&::Mix_OpenAudio) Mix_OpenAudio;
    decltype(&::Mix_CloseAudio) Mix_CloseAudio;
    decltype(&::Mix_AllocateChannels) Mix_AllocateChannels;
    decltype(&::Mix_ChannelFinished) Mix_ChannelFinished;
    decltype(&::Mix_LoadWAV_RW) Mix_LoadWAV_RW;
    decltype(&::Mix_FreeChunk) Mix_FreeChunk;
    decltype(&::Mix_VolumeChunk) Mix_VolumeChunk;
    decltype(&::Mix_PlayChannelTimed) Mix_PlayChannelTimed;
    decltype(&::Mix_Playing) Mix_Playing;
    decltype(&::Mix_GetChunk) Mix_GetChunk;
    decltype(&::Mix_HaltChannel) Mix_HaltChannel;
};

// The functions, loaded once per process; null when a library or a function is missing, with
// the reason in `error`. Safe to call from any thread.
const Functions* load(std::string* error = nullptr);

}  // namespace orvane::audio_library
