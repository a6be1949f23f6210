// How long a sound requested after a silence (the audio device closed) takes to reach the
// device: from play() to the first mixed block that holds its samples. Runs on SDL's dummy
// driver unless SDL_AUDIODRIVER says otherwise, in a private data folder. Prints; fails nothing.
//
//     bench_sound_after_silence [rounds, default 10]
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "feedback/nvda.h"
#include "feedback/sounds.h"

using namespace std::chrono;
using namespace orvane;

namespace {

std::atomic<long long> g_first_heard{0};  // steady_clock nanoseconds; 0 until heard

// Called by the mixer on its audio thread, hence the atomic. A block of zero bytes is passed over
// as silence; after the first other block the time stays fixed until main() resets it.
void post_mix(void*, Uint8* stream, int len) {
    if (g_first_heard.load()) return;
    if (std::any_of(stream, stream + len, [](Uint8 b) { return b != 0; }))
        g_first_heard = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// The condition is tested before the deadline, so one that already holds succeeds whatever the
// bound. The 1 ms polling does not blur the result, because post_mix() takes the time itself.
bool wait_until(bool (*done)(), milliseconds bound) {
    auto deadline = steady_clock::now() + bound;
    while (!done()) {
        if (steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    setenv("SDL_AUDIODRIVER", std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", 1);
    std::string home = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
    if (!mkdtemp(home.data())) return 0;
    setenv("APPDATA", home.c_str(), 1);
    config::setup();
    nvda::setup(std::filesystem::path(home) / "no-speech" / nvda::DLL_FILE);
    const milliseconds close_after{200};
    sounds::setup(close_after);
    if (!sounds::audio_available() || !sounds::initialize_sounds()) {
        std::printf("no audio device: nothing measured\n");
        return 0;
    }
    config::default_sound_volume = 1.0;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        sounds::play("move.wav");
        sounds::wait_until_idle(2s);
        // Each round must start from a closed device. If it is still open after 5 s the loop ends,
        // and the rounds measured so far still count.
        if (!wait_until([] { return !sounds::device_open(); }, 5s)) break;
        std::this_thread::sleep_for(close_after * 2);
        Mix_SetPostMix(post_mix, nullptr);
        // Reset only after the warm-up sound is over: a round that timed out leaves its hook
        // registered, and that hook may have recorded the warm-up.
        g_first_heard = 0;
        auto asked = steady_clock::now();
        sounds::play("move.wav");
        if (!wait_until([] { return g_first_heard.load() != 0; }, 2s)) continue;
        // Both times are steady_clock nanoseconds; a difference of 12500000 becomes 12.5 ms.
        ms.push_back((g_first_heard.load() - duration_cast<nanoseconds>(asked.time_since_epoch()).count()) / 1e6);
        Mix_SetPostMix(nullptr, nullptr);
    }
    sounds::shutdown();
    std::filesystem::remove_all(home);
    if (ms.empty()) {
        std::printf("no sound was heard\n");
        return 0;
    }
    std::sort(ms.begin(), ms.end());
    // With ten samples the median shown is the sixth smallest, ms[5]. The count covers only rounds
    // that were heard, so it can be below the number asked for.
    std::printf("first sound after a silence, request to its first mixed samples: median %.1f ms, max %.1f ms "
                "(%zu rounds, driver %s)\n",
                ms[ms.size() / 2], ms.back(), ms.size(), std::getenv("SDL_AUDIODRIVER"));
    return 0;
}
