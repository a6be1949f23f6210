#pragma once
// Sound files for tests: WAV files and sound-theme archives made on the spot.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "common/fileio.h"
#include "feedback/sound_theme_manager.h"
#include "test_env.h"

namespace orvane::testing {

// A valid 16-bit mono PCM WAV of `seconds` of a sine at `hz`; different arguments give
// different bytes, so a test can tell which archive a sound came from.
inline std::string make_wav(double seconds, double hz, int rate = 22050) {
    std::string pcm;
    auto count = static_cast<size_t>(seconds * rate);
    for (size_t i = 0; i < count; ++i) {
        auto v = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * 3.14159265358979 * hz * static_cast<double>(i) / rate)));
        pcm += static_cast<char>(v & 0xFF);
        pcm += static_cast<char>((v >> 8) & 0xFF);
    }
    std::string out = "RIFF";
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](std::uint16_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>(v >> 8);
    };
    u32(static_cast<std::uint32_t>(36 + pcm.size()));
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    out += "data";
    u32(static_cast<std::uint32_t>(pcm.size()));
    return out + pcm;
}

// The bytes of a theme archive holding `members` (sound name to its bytes), packed by the
// program's own writer in a scratch folder under `scratch`.
inline std::string make_theme_archive(const std::filesystem::path& scratch,
                                      const std::map<std::string, std::string>& members) {
    std::filesystem::path dir = scratch / "archive-source";
    std::filesystem::remove_all(dir);
    for (const auto& [name, data] : members) write_text(dir / name, data);
    std::filesystem::path out = scratch / "archive.orv";
    sound_theme_manager::_create_archive(dir, out);
    std::string bytes = read_text(out);
    std::filesystem::remove_all(dir);
    std::filesystem::remove(out);
    return bytes;
}

}  // namespace orvane::testing
