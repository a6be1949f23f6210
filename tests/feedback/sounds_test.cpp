// Sound playback: theme lookup with its fallbacks, the messages of a sound that cannot play,
// the one-time initialisation, and playback through SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/crypto.h"
#include "common/installation.h"
#include "common/text_format.h"
#include "config/config.h"
#include "feedback/nvda.h"
#include "feedback/sound_theme_manager.h"
#include "feedback/sounds.h"
#include "sound_files.h"
#include "log_capture.h"
#include "test_env.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace orvane;
namespace stm = orvane::sound_theme_manager;
using orvane::testing::EnvVar;
using orvane::testing::InstallationSettings;
using orvane::testing::LogCapture;
using orvane::testing::make_wav;
using orvane::testing::read_text;
using orvane::testing::TempHome;
using orvane::testing::write_text;

namespace {

class SoundsTest : public ::testing::Test {
protected:
    TempHome home;
    EnvVar audio{"SDL_AUDIODRIVER", "dummy"};
    LogCapture log;
    InstallationSettings settings{home.root() / "installation.json", "{}"};
    fs::path sounds;

    void SetUp() override {
        config::setup();
        config::save_config();
        paths::override_program_dir(home.root() / "program");
        nvda::setup(home.root() / "no-speech" / nvda::DLL_FILE);  // speech off: spoken texts go to stdout
        sounds::setup();
        sounds = stm::get_sounds_dir();
    }
    void TearDown() override {
        sounds::shutdown();
        nvda::shutdown();
        paths::override_program_dir({});
    }
    void make_theme(const std::string& file, const std::map<std::string, std::string>& members) {
        fs::path dir = home.root() / ("src-" + file);
        fs::remove_all(dir);
        for (const auto& [name, data] : members) write_text(dir / name, data);
        fs::create_directories(sounds);
        ASSERT_TRUE(stm::_create_archive(dir, sounds / file));
    }
    // What play() writes to the standard output.
    std::string play_output(const std::string& name) {
        ::testing::internal::CaptureStdout();
        sounds::play(name);
        sounds::wait_until_idle(2s);
        return ::testing::internal::GetCapturedStdout();
    }
};

TEST_F(SoundsTest, LookupUsesTheActiveThemeWithTheDefaultAsFallback) {
    make_theme("default.orv", {{"start.wav", "D-start"}, {"confirm.wav", "D-confirm"}, {"button.wav", "D-button"}, {"success.wav", "D-success"}});
    make_theme("mine.orv", {{"start.wav", "M-start"}, {"confirm.wav", "M-confirm"}, {"fanfare.wav", "M-fanfare"}});
    config::SOUND_THEME = "mine.orv";
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(sounds::initialize_sounds());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Sound system initialized successfully.\n");

    struct Case {
        const char* name;
        std::optional<std::string> data;
    };
    const std::vector<Case> with_mine = {
        {"start.wav", "D-start"},  // never taken from another theme
        {"confirm.wav", "M-confirm"},
        {"button.wav", "D-button"},  // the active theme lacks it
        {"success.wav", "D-success"},  // not a slot: looked up the same way
        {"fanfare.wav", "M-fanfare"},
        {"nothing.wav", std::nullopt},
    };
    for (const auto& c : with_mine) EXPECT_EQ(sounds::get_theme_sound_data(c.name), c.data) << c.name;

    // An archive that does not exist is stored and saved; the default theme plays meanwhile.
    sounds::set_active_theme("missing.orv");
    EXPECT_EQ(config::SOUND_THEME.get(), "missing.orv");
    EXPECT_NE(read_text(config::CONFIG_FILE.get()).find("theme = missing.orv"), std::string::npos);
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), "D-confirm");

    // A name that would lead out of the sounds folder is refused and not stored.
    make_theme("../escape.orv", {{"confirm.wav", "E-confirm"}});
    sounds::set_active_theme("../escape.orv");
    EXPECT_EQ(config::SOUND_THEME.get(), "missing.orv");
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), "D-confirm");

    sounds::set_active_theme("mine.orv");
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), "M-confirm");
    sounds::set_active_theme("");
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), "D-confirm");
}

TEST_F(SoundsTest, SoundsThatCannotBeFound) {
    make_theme("default.orv", {{"confirm.wav", "D-confirm"}});
    make_theme("mine.orv", {{"start.wav", "M-start"}, {"button.wav", "M-button"}});
    config::SOUND_THEME = "mine.orv";
    ASSERT_TRUE(sounds::initialize_sounds());

    EXPECT_EQ(play_output(""), "");
    EXPECT_EQ(play_output("nothing.wav"), "Sound 'nothing.wav' not found in any theme.\n");
    // The default theme lacks it, and the active theme is not asked for it.
    EXPECT_EQ(play_output("start.wav"), "Sound 'start.wav' not found in any theme.\n");

    // The active archive removed after its index was loaded: its sounds come back empty.
    fs::remove(sounds / "mine.orv");
    EXPECT_EQ(play_output("button.wav"), "Sound 'button.wav' not found in any theme.\n");
}

TEST_F(SoundsTest, MissingDefaultThemeIsReportedAndRecoveredAtTheNextStart) {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(sounds::initialize_sounds());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("FATAL: Source default theme not found at "), std::string::npos);
    EXPECT_NE(out.find("CRITICAL: Failed to load default sound archive from '" + (sounds / "default.orv").string() + "'."),
              std::string::npos);

    // A sounds folder that cannot be created: not initialised, and tried again later.
    sounds::setup();
    fs::remove_all(sounds);
    write_text(sounds, "a file where the folder goes");
    {
        orvane::testing::LogCapture log;
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(sounds::initialize_sounds());
        EXPECT_EQ(log.count("The sound system could not be initialised: "), 1u) << "tried each time, logged once";
    }
    fs::remove(sounds);
    make_theme("default.orv", {{"confirm.wav", "D-confirm"}});

    // Callers arriving together: one run, one line.
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { sounds::initialize_sounds(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Sound system initialized successfully.\n");
    EXPECT_EQ(sounds::get_theme_sound_data("confirm.wav"), "D-confirm");
}

// Volumes of the chunks now playing, in channel order.
std::vector<int> playing_volumes() {
    std::vector<int> out;
    for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch)) out.push_back(Mix_GetChunk(ch)->volume);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(SoundsTest, PlaysThroughTheMixerAtTheVolumeOfTheMomentWithoutCuttingOtherSounds) {
    ASSERT_TRUE(sounds::audio_available());
    make_theme("default.orv", {{"confirm.wav", make_wav(1.5, 440)}, {"button.wav", make_wav(1.5, 660)}});
    ASSERT_TRUE(sounds::initialize_sounds());
    Mix_HaltChannel(-1);

    config::default_sound_volume = 0.25;
    EXPECT_EQ(play_output("confirm.wav"), "");
    EXPECT_EQ(playing_volumes(), std::vector<int>{32});

    config::default_sound_volume = 1.0;
    EXPECT_EQ(play_output("button.wav"), "");
    EXPECT_EQ(playing_volumes(), (std::vector<int>{32, 128}));

    // Many at once: enough channels that none is refused.
    for (int i = 0; i < 20; ++i) sounds::play("button.wav");
    ASSERT_TRUE(sounds::wait_until_idle(5s));
    EXPECT_EQ(playing_volumes().size(), 22u);
    Mix_HaltChannel(-1);
}

TEST_F(SoundsTest, ABurstBeyondTheChannelsIsDroppedWithOneLogLinePerBurstAndNoSpeech) {
    sounds::setup(1h);  // the device stays open under the channels this test holds
    ASSERT_TRUE(sounds::audio_available());
    make_theme("default.orv", {{"button.wav", make_wav(0.2, 660)}});
    ASSERT_TRUE(sounds::initialize_sounds());
    // Every channel held by a sound looping until halted: the burst lasts however slow the machine.
    const std::string wav = make_wav(0.2, 440);
    Mix_Chunk* held = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    ASSERT_NE(held, nullptr);
    auto fill_channels = [&] {
        Mix_HaltChannel(-1);
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch) ASSERT_EQ(Mix_PlayChannel(ch, held, -1), ch);
    };
    auto burst = [] {
        for (int i = 0; i < 10; ++i) sounds::play("button.wav");
        ASSERT_TRUE(sounds::wait_until_idle(10s));
    };

    ::testing::internal::CaptureStdout();
    fill_channels();
    burst();
    EXPECT_EQ(log.count("Every sound channel is busy"), 1u);

    // A freed channel takes the next sound; the burst after it is a new one.
    Mix_HaltChannel(0);
    sounds::play("button.wav");
    ASSERT_TRUE(sounds::wait_until_idle(10s));
    EXPECT_NE(Mix_GetChunk(0), held);
    fill_channels();
    burst();
    EXPECT_EQ(log.count("Every sound channel is busy"), 2u);

    const std::string said = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(said.find("Error during sound playback"), std::string::npos) << said;
    Mix_HaltChannel(-1);
    Mix_FreeChunk(held);
}

TEST_F(SoundsTest, FinishedSoundsAreFreed) {
    ASSERT_TRUE(sounds::audio_available());
    make_theme("default.orv", {{"tik.wav", make_wav(0.05, 2000)}});
    ASSERT_TRUE(sounds::initialize_sounds());
    for (int i = 0; i < 10; ++i) sounds::play("tik.wav");
    ASSERT_TRUE(sounds::wait_until_idle(2s));
    EXPECT_GT(sounds::chunks_in_use(), 0u);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (sounds::chunks_in_use() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sounds::chunks_in_use(), 0u);
}

TEST_F(SoundsTest, LoadAndPlaybackErrorsAreSpoken) {
    ASSERT_TRUE(sounds::audio_available());
    make_theme("default.orv", {{"garbage.wav", "this is not a sound"}});
    ASSERT_TRUE(sounds::initialize_sounds());

    std::string out = play_output((home.root() / "absent.wav").string());
    EXPECT_EQ(out.rfind("Simulated Speak (NVDA not loaded): Error loading external sound file: ", 0), 0u) << out;
    out = play_output("garbage.wav");
    EXPECT_EQ(out.rfind("Simulated Speak (NVDA not loaded): Error loading internal sound 'garbage.wav': ", 0), 0u) << out;

    // An outside file plays by its path.
    fs::path outside = home.root() / "mine.wav";
    write_text(outside, make_wav(0.2, 500));
    EXPECT_EQ(play_output(outside.string()), "");
}

// A preview is loaded while the user waits: a file that cannot be played is told, not spoken.
TEST_F(SoundsTest, APreviewFileIsLoadedAtOnceAndItsFailureReturned) {
    ASSERT_TRUE(sounds::audio_available());
    fs::path good = home.root() / "bell.wav";
    write_text(good, make_wav(0.05, 700));
    write_text(home.root() / "bad.wav", "not a sound");
    ::mkfifo((home.root() / "pipe.wav").c_str(), 0600);
    const struct {
        fs::path file;
        bool played;
    } cases[] = {{good, true}, {home.root() / "absent.wav", false}, {home.root() / "bad.wav", false},
                 {home.root() / "pipe.wav", false}};
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        std::string why = "unset";
        EXPECT_EQ(sounds::play_file(c.file.string(), &why), c.played) << c.file;
        EXPECT_EQ(why.empty(), c.played) << c.file << ": " << why;
        sounds::wait_until_idle(2s);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.file;
    }
}

// With ORVANE_SOUND_LOG set, each sound handed to the mixer is written down with its digest,
// so that an end-to-end test can tell which theme a sound came from.
TEST_F(SoundsTest, ThePlayTraceNamesEachSoundWithTheDigestOfItsBytes) {
    ASSERT_TRUE(sounds::audio_available());
    const std::string confirm = make_wav(0.05, 600), own = make_wav(0.05, 900);
    make_theme("default.orv", {{"confirm.wav", confirm}});
    ASSERT_TRUE(sounds::initialize_sounds());
    fs::path trace = home.root() / "played.log";
    EnvVar log_to("ORVANE_SOUND_LOG", trace.string());
    fs::path file = home.root() / "own.wav";
    write_text(file, own);
    sounds::play("confirm.wav");
    sounds::play("absent.wav");
    sounds::play_file(file.string(), nullptr);
    sounds::wait_until_idle(2s);
    EXPECT_EQ(read_text(trace), "confirm.wav " + text::to_hex(crypto::sha256(confirm)) + "\n" + file.string() + " " +
                                    text::to_hex(crypto::sha256(own)) + "\n");
}

// A path that names a pipe must not block the caller waiting for a writer.
TEST_F(SoundsTest, AnOutsidePathThatIsNoRegularFileIsRefusedAtOnce) {
    ASSERT_TRUE(sounds::audio_available());
    fs::path fifo = home.root() / "pipe.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    make_theme("default.orv", {{"tik.wav", make_wav(0.05, 2000)}});
    ASSERT_TRUE(sounds::initialize_sounds());
    ::testing::internal::CaptureStdout();
    auto played = std::async(std::launch::async, [&] { sounds::play(fifo.string()); });
    bool returned = played.wait_for(3s) == std::future_status::ready;
    if (!returned) {
        // Let the blocked open finish so that the test can end.
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    }
    played.wait();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(returned);
    EXPECT_EQ(out.rfind("Simulated Speak (NVDA not loaded): Error loading external sound file: ", 0), 0u) << out;
}

// The spoken messages are catalogue keys written as the translators have them.
TEST_F(SoundsTest, LoadErrorMessagesAreTranslatedByTheirCatalogueKeys) {
    ASSERT_TRUE(sounds::audio_available());
    fs::path program = home.root() / "program";
    fs::path dir = program / "locales" / "de" / "LC_MESSAGES";
    fs::create_directories(dir);
    write_text(dir / "messages.po",
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"Error loading internal sound '{sound_path_or_name}': {e}\"\n"
               "msgstr \"Interner Klang '{sound_path_or_name}' fehlerhaft: {e}\"\n");
    std::string cmd = "msgfmt -o '" + (dir / "messages.mo").string() + "' '" + (dir / "messages.po").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    config::setup();  // finds the pack in the program folder
    config::set_language("de");

    make_theme("default.orv", {{"garbage.wav", "this is not a sound"}});
    ASSERT_TRUE(sounds::initialize_sounds());
    std::string out = play_output("garbage.wav");
    EXPECT_EQ(out.rfind("Simulated Speak (NVDA not loaded): Interner Klang 'garbage.wav' fehlerhaft: ", 0), 0u) << out;
    config::set_language("en");
}

TEST_F(SoundsTest, EveryBuiltInSoundDecodes) {
    ASSERT_TRUE(sounds::audio_available());
    paths::override_program_dir({});
    fs::path builtin = paths::program_dir() / "sounds" / "default.orv";
    auto index = stm::get_archive_index(builtin);
    ASSERT_GE(index.size(), 28u);
    for (const auto& [name, entry] : index) {
        auto data = stm::read_raw_data(builtin, entry.offset, entry.size);
        ASSERT_TRUE(data);
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data->data(), static_cast<int>(data->size())), 1);
        EXPECT_NE(chunk, nullptr) << name << ": " << Mix_GetError();
        if (chunk) {
            EXPECT_GT(chunk->alen, 0u) << name;
            Mix_FreeChunk(chunk);
        }
    }
}

}  // namespace

namespace {

// Without an audio device sound is off, said in the log, and nothing fails.
[[noreturn]] void play_without_device() {
    TempHome home;
    InstallationSettings settings{home.root() / "installation.json", "{}"};
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    config::setup();
    fs::path dir = home.root() / "src";
    write_text(dir / "confirm.wav", make_wav(0.1, 440));
    fs::create_directories(stm::get_sounds_dir());
    stm::_create_archive(dir, stm::get_sounds_dir() / "default.orv");
    nvda::setup(home.root() / "none" / nvda::DLL_FILE);
    sounds::setup();
    sounds::setup();
    sounds::play("confirm.wav");
    sounds::play((dir / "confirm.wav").string());
    bool quiet = !sounds::audio_available() && sounds::wait_until_idle(1s) && sounds::chunks_in_use() == 0;
    sounds::shutdown();
    std::fflush(stdout);
    std::_Exit(quiet ? 0 : 1);
}

// In a fresh process: the mixer is opened once per process.
TEST(SoundsWithoutDeviceTest, SoundIsOffAndNothingFails) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(play_without_device(), ::testing::ExitedWithCode(0),
                "No audio output device could be opened .*; interface sounds are off\\.");
}

}  // namespace

namespace {

// What the mixer sends to the device, from the first sound on (its leading silence dropped).
struct OutputRecorder {
    std::mutex mutex;
    std::string heard;
    int callbacks = 0;

    static void post_mix(void* self, Uint8* stream, int len) {
        auto& r = *static_cast<OutputRecorder*>(self);
        std::lock_guard lock(r.mutex);
        ++r.callbacks;
        std::string_view block(reinterpret_cast<const char*>(stream), static_cast<size_t>(len));
        if (r.heard.empty()) {
            auto first = block.find_first_not_of('\0');
            if (first == std::string_view::npos) return;
            block.remove_prefix(first);
        }
        r.heard.append(block);
    }
    std::string take() {
        std::lock_guard lock(mutex);
        return heard;
    }
    int callback_count() {
        std::lock_guard lock(mutex);
        return callbacks;
    }
};

// The bytes a WAV becomes in the mixer's format, leading silence dropped.
std::string mixed_form(const std::string& wav) {
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size())), 1);
    EXPECT_NE(chunk, nullptr) << Mix_GetError();
    if (!chunk) return {};
    std::string pcm(reinterpret_cast<const char*>(chunk->abuf), chunk->alen);
    Mix_FreeChunk(chunk);
    return pcm.substr(std::min(pcm.find_first_not_of('\0'), pcm.size()));
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

class SoundsAfterSilenceTest : public SoundsTest {
protected:
    void SetUp() override {
        SoundsTest::SetUp();
        sounds::setup(200ms);
    }
};

// The device is closed during a silence (no thread of it wakes then) and the next sound, after
// it is opened again, is heard from its first sample to its last.
TEST_F(SoundsAfterSilenceTest, ASoundAfterALongSilencePlaysWholeFromItsStart) {
    ASSERT_TRUE(sounds::audio_available());
    // A start cut off would not match the start of the recording.
    const std::string tone = make_wav(0.3, 300);
    make_theme("default.orv", {{"tik.wav", make_wav(0.05, 2000)}, {"tone.wav", tone}});
    ASSERT_TRUE(sounds::initialize_sounds());
    config::default_sound_volume = 1.0;  // the output is then the samples themselves
    const std::string expected = mixed_form(tone);
    ASSERT_FALSE(expected.empty());

    sounds::play("tik.wav");
    ASSERT_TRUE(sounds::wait_until_idle(2s));
    EXPECT_TRUE(wait_until([] { return !sounds::device_open(); }, 3s)) << "the device stays open in the silence";

    OutputRecorder recorder;
    Mix_SetPostMix(&OutputRecorder::post_mix, &recorder);
    // A silence far longer than the one that closes the device.
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(sounds::device_open());
    EXPECT_EQ(recorder.callback_count(), 0) << "the closed device still runs its callback";

    sounds::play("tone.wav");
    EXPECT_TRUE(sounds::device_open());
    ASSERT_TRUE(wait_until([&] { return recorder.take().size() >= expected.size(); }, 3s))
        << "heard " << recorder.take().size() << " of " << expected.size() << " bytes";
    const std::string heard = recorder.take();
    EXPECT_TRUE(heard.compare(0, expected.size(), expected) == 0) << "the sound was not heard whole from its start";

    // Played out, the device is closed again and the chunk freed.
    EXPECT_TRUE(wait_until([] { return !sounds::device_open() && sounds::chunks_in_use() == 0; }, 3s));
    Mix_SetPostMix(nullptr, nullptr);
}

// At the program's start the device is opened after the first sounds are asked for: the worker
// decodes them and they are heard once it is open; one that cannot be decoded is spoken of.
TEST_F(SoundsAfterSilenceTest, SoundsAskedForBeforeTheDeviceIsOpenedPlayOnceItIs) {
    ASSERT_TRUE(sounds::audio_available());
    make_theme("default.orv",
               {{"tik.wav", make_wav(0.05, 2000)}, {"long.wav", make_wav(2.0, 440)}, {"garbage.wav", "not a sound"}});
    ASSERT_TRUE(sounds::initialize_sounds());
    sounds::play("tik.wav");
    ASSERT_TRUE(wait_until([] { return !sounds::device_open() && sounds::chunks_in_use() == 0; }, 3s));

    sounds::prepare(200ms);
    ::testing::internal::CaptureStdout();
    sounds::play("garbage.wav");
    sounds::play("long.wav");
    sounds::open_audio_device();
    ASSERT_TRUE(sounds::wait_until_idle(2s));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(sounds::device_open());
    EXPECT_EQ(sounds::chunks_in_use(), 1u);
    EXPECT_NE(out.find("Simulated Speak (NVDA not loaded): Error loading internal sound 'garbage.wav': "),
              std::string::npos) << out;
}

// Stopping while the device is closed: the worker ends at once, nothing is left in use, the
// device stays closed, and a later sound does nothing. Stopping while one plays halts it.
TEST_F(SoundsAfterSilenceTest, StoppingWithTheDeviceClosedOrPlayingIsClean) {
    ASSERT_TRUE(sounds::audio_available());
    make_theme("default.orv", {{"tik.wav", make_wav(0.05, 2000)}, {"long.wav", make_wav(2.0, 440)}});
    ASSERT_TRUE(sounds::initialize_sounds());

    sounds::play("tik.wav");
    ASSERT_TRUE(wait_until([] { return !sounds::device_open(); }, 3s));
    auto began = std::chrono::steady_clock::now();
    sounds::shutdown(2s);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 1s);
    EXPECT_FALSE(sounds::device_open());
    EXPECT_EQ(sounds::chunks_in_use(), 0u);
    sounds::play("tik.wav");
    EXPECT_EQ(sounds::chunks_in_use(), 0u);
    EXPECT_FALSE(log.contains("did not stop"));

    // Started again: a sound that is still playing is halted and freed by the stop.
    sounds::setup(200ms);
    ASSERT_TRUE(sounds::initialize_sounds());
    sounds::play("long.wav");
    ASSERT_TRUE(sounds::wait_until_idle(2s));
    EXPECT_EQ(sounds::chunks_in_use(), 1u);
    sounds::shutdown(2s);
    EXPECT_EQ(sounds::chunks_in_use(), 0u);
    EXPECT_FALSE(log.contains("did not stop"));
}

}  // namespace
