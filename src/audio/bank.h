#pragma once
// The six recorded sounds built into the program, decoded once into float samples and
// prepared for playing at any rate without clicks: five loops (crossfaded ends, levelled
// loudness) and one single shot (peak-normalised, faded in and out).
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vz::audio {

struct SoundClip {
    std::vector<float> left;
    std::vector<float> right;  // same length as left
    double rate_ratio = 1.0;   // the file's sample rate / 44100
    std::size_t frames() const { return left.size(); }
};

// Clips 0..3: jet loops (idle whine, power roar, two afterburner roars); 4: the afterburner's
// light-off; 5: the jet cabin.
struct SoundBank {
    std::array<SoundClip, 6> clips;
};

inline constexpr std::size_t clip_count = 6;
// Which clips are loops (the others are single shots).
inline constexpr std::array<bool, clip_count> clip_loops{true, true, true, true, false, true};

// The bank, decoded on the first call (on the calling thread); concurrent first calls wait for it.
const SoundBank& sound_bank();
// The embedded WAV file of a clip.
std::span<const std::uint8_t> embedded_clip(std::size_t index);

// Reads a WAV file held in memory and prepares it as a loop or a single shot. The errors are
// "not a WAV file" and "WAV must be 16-bit PCM".
std::expected<SoundClip, std::string> decode_wav(std::span<const std::uint8_t> bytes, bool looping);

// The stereo sample at a fractional frame position, wrapping past the clip's end.
std::pair<float, float> loop_sample_at(const SoundClip& clip, double position);

}  // namespace vz::audio
