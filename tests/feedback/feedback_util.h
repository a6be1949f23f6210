#pragma once
// Small fixtures shared by the speech and sound tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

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

}  // namespace orvane::testing
