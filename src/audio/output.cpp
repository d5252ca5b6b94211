#include "audio/output.h"

#include <algorithm>
#include <cmath>

#include <SDL.h>

#include "audio/synth.h"
#include "core/files.h"
#include "core/log.h"
#include "core/num.h"

namespace vz::audio {

namespace {

void pull(void* user, Uint8* stream, int len) {
    QuietDenormals quiet;
    auto* synth = static_cast<Synth*>(user);
    auto* out = reinterpret_cast<float*>(stream);
    const int n = len / static_cast<int>(sizeof(float));
    for (int i = 0; i < n; ++i) out[i] = synth_next(*synth);
}

// Little-endian fields written in place.
void put(std::uint8_t* at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_tag(std::uint8_t* at, const char* t) { std::copy(t, t + 4, at); }

}  // namespace

OfflineSynth::OfflineSynth() = default;
OfflineSynth::~OfflineSynth() = default;

LiveOutput::LiveOutput(std::uint32_t device, std::unique_ptr<Synth> synth) : device_(device), synth_(std::move(synth)) {}

LiveOutput::~LiveOutput() {
    // Closing waits for the callback to return, so the synthesiser is freed only after it.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

AudioOutput start_output(bool recording, bool mute) {
    AudioOutput out;
    if (recording) {
        out.shared = std::make_shared<SynthShared>();
        out.offline = std::make_unique<OfflineSynth>();
        out.offline->synth = new_synth(out.shared);
        out.kind = AudioOutput::Kind::Offline;
        return out;
    }
    if (mute) return out;
    auto log = log::get("verozeraz::audio");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log->warn("no sound: {}", SDL_GetError());
        return out;
    }
    auto shared = std::make_shared<SynthShared>();
    auto synth = new_synth(shared);
    SDL_AudioSpec want{}, have{};
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = pull;
    want.userdata = synth.get();
    // No changes allowed: SDL converts our 44100 Hz stereo floats to whatever the device takes.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        log->warn("no sound: {}", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return out;
    }
    out.live = std::make_unique<LiveOutput>(dev, std::move(synth));
    out.live->device_rate = have.freq;
    out.live->device_channels = have.channels;
    out.shared = std::move(shared);
    out.kind = AudioOutput::Kind::Live;
    SDL_PauseAudioDevice(dev, 0);
    log->info("sound on {} ({} Hz, {} channels)", SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "?",
              have.freq, have.channels);
    return out;
}

void render_offline(OfflineSynth& offline, std::vector<StereoFrame>& out) {
    std::lock_guard lock(offline.lock);
    QuietDenormals quiet;
    Synth& s = *offline.synth;
    out.reserve(out.size() + frames_per_video_frame);
    for (std::size_t i = 0; i < frames_per_video_frame; ++i) {
        float l = synth_next(s);
        float r = synth_next(s);
        out.push_back({l, r});
    }
}

std::vector<std::uint8_t> encode_wav(const std::vector<StereoFrame>& frames) {
    const auto data_size = static_cast<std::uint32_t>(frames.size() * 4);
    std::vector<std::uint8_t> b(44 + static_cast<std::size_t>(data_size));
    std::uint8_t* h = b.data();
    put_tag(h, "RIFF");
    put(h + 4, 36 + data_size, 4);
    put_tag(h + 8, "WAVE");
    put_tag(h + 12, "fmt ");
    put(h + 16, 16, 4);
    put(h + 20, 1, 2);
    put(h + 22, 2, 2);
    put(h + 24, 44100, 4);
    put(h + 28, 176400, 4);
    put(h + 32, 4, 2);
    put(h + 34, 16, 2);
    put_tag(h + 36, "data");
    put(h + 40, data_size, 4);
    std::uint8_t* at = h + 44;
    for (const StereoFrame& f : frames)
        for (float x : f) {
            // Full scale is ±32767; truncation toward zero, and a sample that is not a number
            // is silence.
            const auto v = num::sat_cast<std::int16_t>(std::clamp(static_cast<double>(x), -1.0, 1.0) * 32767.0);
            put(at, static_cast<std::uint16_t>(v), 2);
            at += 2;
        }
    return b;
}

std::expected<void, std::string> write_wav(const std::filesystem::path& path, const std::vector<StereoFrame>& frames) {
    std::vector<std::uint8_t> bytes = encode_wav(frames);
    std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return files::write_replace_ext(path, "wav.tmp", data);
}

}  // namespace vz::audio
