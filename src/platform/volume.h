#pragma once
// Playback volume through the PulseAudio client (also served by PipeWire): the default
// output's and that of each application's stream.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

struct AudioStream {
    long index = 0;           // the server's number for it
    std::optional<long> pid;  // the process that plays it, when it says
    std::string binary;       // the program's file name, when it says
};

// The streams of a `pactl --format=json list sink-inputs` report; throws std::runtime_error
// when it is not such a report.
std::vector<AudioStream> parse_audio_streams(std::string_view report);

// Each call throws std::runtime_error when the sound server refuses or does not answer.
class VolumeControl {
public:
    virtual ~VolumeControl() = default;
    // False when the client is not installed.
    virtual bool available() = 0;
    // Percent, 0 to 100; the mute state is left alone.
    virtual void set_master(int percent) = 0;
    virtual std::vector<AudioStream> streams() = 0;
    virtual void set_stream(long index, int percent) = 0;
};

// Every call waits at most `timeout` for the client.
std::shared_ptr<VolumeControl> make_pactl_volume(std::chrono::milliseconds timeout = std::chrono::seconds(5));

}  // namespace orvane::platform
