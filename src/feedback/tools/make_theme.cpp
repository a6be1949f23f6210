// Synthesises the built-in sound theme: one short sound for every named interface sound,
// written as WAV files into a folder and packed into a theme archive.
//
// Usage: orvane_make_theme WAV_FOLDER ARCHIVE
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "feedback/sound_theme_manager.h"

namespace fs = std::filesystem;

namespace {

// Synthesises a set of short sounds from code alone and writes them out twice: as WAV files in a
// folder and as one archive made from that folder. Each sound is a buffer of samples into which
// notes and filtered noise are added on top of each other, so overlapping notes mix by plain
// summing. make_sounds builds every buffer and pairs it with a peak level, and main turns each
// pair into WAV bytes, where the scaling to that level happens. The archive is packed last, once
// every WAV has been written. Nothing here depends on the clock or on outside data, so a run
// repeats the same samples.
constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Note frequencies (Hz).
constexpr double C4 = 261.63, E4 = 329.63, G4 = 392.00;
constexpr double C5 = 523.25, E5 = 659.25, F5 = 698.46, G5 = 783.99, A5 = 880.00;
constexpr double C6 = 1046.50, E6 = 1318.51;

// Voices are written below as positional braces in the order partials, attack, decay, vibrato, so
// moving a field silently changes every voice. Values left out keep the defaults here.
struct Voice {
    // tone does not check that a partial stays under half the sample rate, 11025 Hz, above which
    // it would fold back as a false pitch. The highest at present is the fifth partial of kWarm on
    // E6, about 6593 Hz.
    std::vector<double> partials{1.0};  // amplitudes of harmonics 1, 2, 3...
    double attack = 0.004;              // seconds
    double decay = 0.2;                 // seconds for the level to fall to 1/e
    double vibrato = 0.0;               // depth, as a fraction of the frequency
};

const Voice kBell{{1.0, 0.35, 0.0, 0.12}, 0.003, 0.22};
const Voice kMarimba{{1.0, 0.0, 0.0, 0.18}, 0.002, 0.09};
const Voice kSoft{{1.0, 0.15}, 0.008, 0.12};
const Voice kWarm{{1.0, 0.0, 0.11, 0.0, 0.04}, 0.006, 0.16};
// The only voice with vibrato: on G5 a depth of 0.004 sways the pitch about 3 Hz to either side.
const Voice kBrass{{1.0, 0.55, 0.38, 0.25, 0.15, 0.08}, 0.025, 0.9, 0.004};

class Sound {
public:
    // The length is fixed here and rounded down to whole samples: 0.025 s gives 551. Later notes
    // never make the buffer grow.
    explicit Sound(double seconds) : buf_(static_cast<size_t>(seconds * kRate), 0.0) {}

    // A note at `start` lasting `dur`, gliding from f0 to f1.
    void tone(double start, double dur, double f0, double f1, double amp, const Voice& v) {
        size_t first = static_cast<size_t>(start * kRate);
        size_t count = static_cast<size_t>(dur * kRate);
        double phase = 0.0;
        // A note that runs past the buffer is cut off there. The closing fade is timed from dur,
        // not from the buffer, so start + dur must fit within the sound's length or the cut can be
        // heard as a click.
        for (size_t i = 0; i < count && first + i < buf_.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            // A straight-line glide in Hz: from 900 to 250, the pitch halfway through is 575.
            double f = f0 + (f1 - f0) * (t / dur);
            if (v.vibrato > 0) f *= 1.0 + v.vibrato * std::sin(2 * kPi * 5.5 * t);
            // The phase is summed sample by sample because f changes during a glide or vibrato.
            // Computing sin(2 * pi * f * t) from the current f would bend the pitch away from the
            // one intended.
            phase += 2 * kPi * f / kRate;
            double s = 0.0;
            for (size_t h = 0; h < v.partials.size(); ++h) {
                if (v.partials[h] == 0.0) continue;
                // Higher partials fade sooner, as in struck and blown instruments.
                double fade = std::exp(-t * static_cast<double>(h) * 6.0);
                s += v.partials[h] * fade * std::sin(phase * static_cast<double>(h + 1));
            }
            buf_[first + i] += amp * envelope(t, dur, v.attack, v.decay) * s;
        }
    }

    void note(double start, double dur, double f, double amp, const Voice& v) { tone(start, dur, f, f, amp, v); }

    // Filtered noise: `smooth` near 0 is dull, near 1 bright.
    void noise(double start, double dur, double amp, double smooth, double attack, double decay, bool swell = false) {
        // The noise is added at the same offsets and with the same cut at the buffer's end as in
        // tone.
        size_t first = static_cast<size_t>(start * kRate);
        size_t count = static_cast<size_t>(dur * kRate);
        double y = 0.0;
        for (size_t i = 0; i < count && first + i < buf_.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on. The seed
            // carries on from one noise call to the next within a Sound.
            seed_ = seed_ * 1664525u + 1013904223u;
            // The low 8 bits are dropped, as they are the least random in a generator of this
            // kind. The other 24 map to the range from -1 up to, but not including, 1.
            double x = static_cast<double>(seed_ >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
            // A one-pole low-pass filter: y moves by the fraction `smooth` towards each new value.
            // At 1 the noise passes unchanged, at 0 the result is silence, and low values make it
            // quieter as well as duller.
            y += smooth * (x - y);
            // A swell rises from zero to full level at the middle and falls back, ignoring attack
            // and decay.
            double env = swell ? std::sin(kPi * t / dur) : envelope(t, dur, attack, decay);
            buf_[first + i] += amp * env * y;
        }
    }

    // 16-bit mono PCM WAV, scaled so that its loudest sample reaches `peak`.
    std::string wav(double peak) const {
        // The tiny starting value keeps the division below from being by zero when the buffer is
        // silent.
        double top = 1e-9;
        for (double s : buf_) top = std::max(top, std::fabs(s));
        std::string pcm;
        pcm.reserve(buf_.size() * 2);
        for (double s : buf_) {
            // Because of the division by top, the amplitudes given to notes only set their balance
            // within one sound; loudness comes from `peak`. At 0.7 the loudest sample becomes
            // 22937. The clamp matters only for a peak above 1, which would overflow 16 bits.
            auto v = static_cast<std::int16_t>(std::lround(std::clamp(s / top * peak, -1.0, 1.0) * 32767.0));
            // WAV samples are little-endian, so the low byte goes first; -2 is stored as FE FF.
            pcm += static_cast<char>(v & 0xFF);
            pcm += static_cast<char>((v >> 8) & 0xFF);
        }
        std::string out;
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        auto u16 = [&](std::uint16_t v) {
            out += static_cast<char>(v & 0xFF);
            out += static_cast<char>(v >> 8);
        };
        out += "RIFF";
        // The RIFF size counts everything after this field: 4 bytes of "WAVE", 24 of the format
        // chunk, 8 of the data header, then the samples. For 992 samples that is 36 + 1984 = 2020.
        u32(static_cast<std::uint32_t>(36 + pcm.size()));
        out += "WAVEfmt ";
        u32(16);
        u16(1);  // PCM
        u16(1);  // mono
        u32(kRate);
        // Bytes per second, then bytes per sample frame and bits per sample. The three must agree
        // with each other and with the 16-bit mono data, or players misread the speed or the
        // format.
        u32(kRate * 2);
        u16(2);
        u16(16);
        out += "data";
        u32(static_cast<std::uint32_t>(pcm.size()));
        out += pcm;
        return out;
    }

private:
    // The level at time t within a note: a linear rise over `attack`, an exponential fall from
    // then on, and the closing fade. With an attack of 0.008, t = 0.004 gives 0.5. decay must not
    // be zero, since it is a divisor.
    static double envelope(double t, double dur, double attack, double decay) {
        double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        double d = std::exp(-std::max(0.0, t - attack) / decay);
        // A short fade at the end so that no note ends in a click.
        double tail = std::min(1.0, (dur - t) / 0.006);
        return a * d * std::max(0.0, tail);
    }

    std::vector<double> buf_;
    // A fixed seed gives each new Sound the same noise sequence.
    std::uint32_t seed_ = 0x2545F491u;
};

// One typing sound: a short key click over a low thock; each variant differs in pitch and colour.
Sound typing(double thock, double click_brightness, double delay) {
    Sound s(0.09);
    // All variants start from the same noise values, so the difference between them comes from the
    // arguments alone.
    s.noise(0.0, 0.012, 0.9, click_brightness, 0.0005, 0.003);
    s.note(delay, 0.06, thock, 0.6, Voice{{1.0, 0.3}, 0.001, 0.012});
    s.noise(delay + 0.002, 0.02, 0.3, click_brightness * 0.5, 0.0005, 0.005);
    return s;
}

std::map<std::string, std::pair<Sound, double>> make_sounds() {
    std::map<std::string, std::pair<Sound, double>> out;
    // emplace keeps the first entry, so a second sound added under a name already in use would be
    // dropped without notice.
    auto add = [&](const std::string& name, Sound s, double peak) { out.emplace(name, std::make_pair(std::move(s), peak)); };

    {  // rising arpeggio
        Sound s(0.85);
        const double notes[] = {C5, E5, G5, C6};
        // Notes start 0.09 s apart and ring over one another; the last runs from 0.27 to 0.82 s,
        // inside the 0.85 s buffer.
        for (int i = 0; i < 4; ++i) s.note(0.09 * i, 0.55, notes[i], i == 3 ? 1.0 : 0.8, kBell);
        add("start.wav", std::move(s), 0.7);
    }
    {  // two gentle notes
        Sound s(0.6);
        s.note(0.0, 0.4, G5, 0.8, kMarimba);
        s.note(0.15, 0.45, C6, 1.0, kWarm);
        add("thankyou.wav", std::move(s), 0.6);
    }
    {
        Sound s(0.35);
        s.note(0.0, 0.12, E5, 0.8, kSoft);
        s.note(0.09, 0.25, A5, 1.0, kSoft);
        add("confirm.wav", std::move(s), 0.6);
    }
    {
        Sound s(0.06);
        s.note(0.0, 0.06, 1400, 1.0, Voice{{1.0, 0.2}, 0.001, 0.014});
        add("button.wav", std::move(s), 0.5);
    }
    {
        Sound s(0.45);
        s.note(0.0, 0.45, A5, 1.0, kBell);
        add("info.wav", std::move(s), 0.55);
    }
    {  // two low falling notes, rounded rather than harsh
        Sound s(0.42);
        // The partials of kWarm with a shorter decay, 0.12 instead of 0.16.
        Voice v{{1.0, 0.0, 0.11, 0.0, 0.04}, 0.006, 0.12};
        s.note(0.0, 0.15, E4, 1.0, v);
        s.note(0.16, 0.26, C4, 1.0, v);
        add("error.wav", std::move(s), 0.65);
    }
    {  // a falling sweep
        Sound s(0.25);
        s.tone(0.0, 0.24, 900, 250, 1.0, Voice{{1.0, 0.25}, 0.004, 0.1});
        s.noise(0.0, 0.2, 0.12, 0.3, 0.002, 0.06);
        add("delete.wav", std::move(s), 0.55);
    }
    {  // falling arpeggio
        Sound s(0.7);
        const double notes[] = {G5, E5, C5};
        for (int i = 0; i < 3; ++i) s.note(0.1 * i, 0.5, notes[i], 0.9, kBell);
        add("exit.wav", std::move(s), 0.65);
    }
    {
        Sound s(0.16);
        s.tone(0.0, 0.16, 700, 450, 1.0, Voice{{1.0, 0.1}, 0.01, 0.08});
        add("hide.wav", std::move(s), 0.45);
    }
    {
        Sound s(0.16);
        // The glide of hide.wav reversed, with the same voice, length and peak, so the two sound
        // like a pair.
        s.tone(0.0, 0.16, 450, 700, 1.0, Voice{{1.0, 0.1}, 0.01, 0.08});
        add("show.wav", std::move(s), 0.45);
    }
    {  // a soft woodblock tap
        Sound s(0.045);
        s.note(0.0, 0.045, 1100, 1.0, Voice{{1.0, 0.0, 0.2}, 0.001, 0.01});
        add("move.wav", std::move(s), 0.45);
    }
    {
        Sound s(0.1);
        s.note(0.0, 0.045, 1200, 1.0, Voice{{1.0, 0.15}, 0.001, 0.012});
        s.note(0.05, 0.05, 1600, 1.0, Voice{{1.0, 0.15}, 0.001, 0.012});
        add("select.wav", std::move(s), 0.45);
    }
    {  // a clock tick
        Sound s(0.025);
        s.note(0.0, 0.02, 2600, 1.0, Voice{{1.0}, 0.0005, 0.004});
        s.noise(0.0, 0.01, 0.5, 0.8, 0.0002, 0.002);
        add("tik.wav", std::move(s), 0.4);
    }
    {  // a page turning
        Sound s(0.22);
        // The zeros stand for attack and decay, which a swell does not read. Without the final
        // `true`, the zero decay would reach the division in envelope.
        s.noise(0.0, 0.22, 1.0, 0.25, 0.0, 0.0, true);
        s.tone(0.05, 0.12, 500, 650, 0.1, kSoft);
        add("turn.wav", std::move(s), 0.45);
    }
    {
        Sound s(0.08);
        s.note(0.0, 0.08, 760, 1.0, kMarimba);
        add("ui.wav", std::move(s), 0.45);
    }
    {
        Sound s(0.25);
        s.note(0.0, 0.1, C5, 0.8, kMarimba);
        s.note(0.07, 0.18, G5, 1.0, kMarimba);
        add("view.wav", std::move(s), 0.5);
    }
    {  // a book opening, then a small chime
        Sound s(0.5);
        s.noise(0.0, 0.25, 1.0, 0.12, 0.0, 0.0, true);
        s.note(0.12, 0.38, E6, 0.5, kBell);
        add("openDiary.wav", std::move(s), 0.5);
    }
    {
        Sound s(0.03);
        s.note(0.0, 0.008, 3200, 1.0, Voice{{1.0}, 0.0003, 0.002});
        s.note(0.012, 0.012, 1800, 0.8, Voice{{1.0}, 0.0003, 0.003});
        add("penClick.wav", std::move(s), 0.4);
    }
    {
        Sound s(0.45);
        const double notes[] = {C6, A5, F5};
        for (int i = 0; i < 3; ++i) s.note(0.08 * i, 0.25, notes[i], 0.9, kMarimba);
        add("history.wav", std::move(s), 0.5);
    }
    add("Writing1.wav", typing(180, 0.55, 0.004), 0.4);
    add("Writing2.wav", typing(210, 0.7, 0.006), 0.4);
    add("Writing3.wav", typing(240, 0.45, 0.003), 0.4);
    add("Writing4.wav", typing(160, 0.8, 0.005), 0.4);
    add("Writing5.wav", typing(270, 0.6, 0.007), 0.4);
    {  // a bright rising chord
        Sound s(0.8);
        s.note(0.0, 0.2, C5, 0.7, kSoft);
        s.note(0.07, 0.2, E5, 0.7, kSoft);
        s.note(0.14, 0.2, G5, 0.7, kSoft);
        s.note(0.21, 0.58, C6, 1.0, kBell);
        add("success.wav", std::move(s), 0.65);
    }
    {  // ding-dong
        Sound s(0.95);
        s.note(0.0, 0.5, E6, 1.0, kBell);
        s.note(0.22, 0.72, C6, 1.0, kBell);
        add("notification.wav", std::move(s), 0.6);
    }
    {
        Sound s(1.15);
        // With a decay of 0.9 s, these short notes still hold about 90% of their level near the
        // end, so it is the closing fade that separates them.
        s.note(0.0, 0.12, G4, 0.9, kBrass);
        s.note(0.13, 0.12, C5, 0.9, kBrass);
        s.note(0.26, 0.12, E5, 0.9, kBrass);
        s.note(0.39, 0.75, G5, 1.0, kBrass);
        // Sounds together with the G5 above, at half its level. Their sum may pass 1 in the
        // buffer, since wav scales the result.
        s.note(0.39, 0.75, C5, 0.5, kBrass);
        add("fanfare.wav", std::move(s), 0.65);
    }
    {  // the reminder: three gentle chimes
        Sound s(0.9);
        s.note(0.0, 0.35, C6, 1.0, kWarm);
        s.note(0.2, 0.35, E6, 1.0, kWarm);
        s.note(0.4, 0.5, C6, 1.0, kWarm);
        add("default.wav", std::move(s), 0.6);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WAV_FOLDER ARCHIVE\n", argv[0]);
        return 2;
    }
    fs::path wav_dir = argv[1];
    fs::path archive = argv[2];
    std::error_code ec;
    // Empties the folder with whatever it holds, so that files from an earlier run cannot end up
    // in the archive. The argument must therefore name a folder kept for this output.
    fs::remove_all(wav_dir, ec);
    fs::create_directories(wav_dir, ec);
    fs::create_directories(archive.parent_path(), ec);
    for (const auto& [name, sound] : make_sounds()) {
        // The first failed write ends the run with code 1 before any archive is made; the WAV
        // files already written stay in the folder.
        auto written = orvane::fileio::write_atomic(wav_dir / name, sound.first.wav(sound.second));
        if (!written.ok()) {
            std::fprintf(stderr, "cannot write %s: %s\n", (wav_dir / name).c_str(), written.error.c_str());
            return 1;
        }
    }
    std::string error;
    if (!orvane::sound_theme_manager::_create_archive(wav_dir, archive, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", archive.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
