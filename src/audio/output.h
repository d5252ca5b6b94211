#pragma once
// How sound leaves the program: not at all, live on the system's audio output (pulled on its
// own thread), or offline for a recording (pulled by the frame step), and the WAV file a
// recording writes.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/shared.h"

namespace vz::audio {

struct Synth;

// The synthesiser of a recording, pulled on the main thread under its lock.
struct OfflineSynth {
    std::mutex lock;
    std::unique_ptr<Synth> synth;
    OfflineSynth();
    ~OfflineSynth();
};

// The open output device; closing it stops the sound.
class LiveOutput {
public:
    LiveOutput(std::uint32_t device, std::unique_ptr<Synth> synth);
    ~LiveOutput();
    LiveOutput(const LiveOutput&) = delete;
    LiveOutput& operator=(const LiveOutput&) = delete;
    // The device's format after SDL's conversion from 44100 Hz stereo.
    int device_rate = 0, device_channels = 0;

private:
    std::uint32_t device_;
    std::unique_ptr<Synth> synth_;
};

struct AudioOutput {
    enum class Kind : std::uint8_t { None, Live, Offline };
    Kind kind = Kind::None;
    std::shared_ptr<SynthShared> shared;  // present in the live and offline cases
    std::unique_ptr<LiveOutput> live;
    std::unique_ptr<OfflineSynth> offline;
};

// The start's choice: a recording renders offline (even with mute), mute opens nothing, and
// otherwise the default output is opened; a failure logs "no sound: {}" and leaves none.
AudioOutput start_output(bool recording, bool mute);

using StereoFrame = std::array<float, 2>;
inline constexpr std::size_t frames_per_video_frame = 1470;  // 44100 / 30

// Pulls one video frame's worth of stereo frames from the offline synthesiser.
void render_offline(OfflineSynth& offline, std::vector<StereoFrame>& out);

// The 44-byte-header PCM file of the frames: 16-bit stereo at 44100 Hz.
std::vector<std::uint8_t> encode_wav(const std::vector<StereoFrame>& frames);
// Writes the file whole; the error text on failure.
std::expected<void, std::string> write_wav(const std::filesystem::path& path, const std::vector<StereoFrame>& frames);

}  // namespace vz::audio
