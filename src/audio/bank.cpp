#include "audio/bank.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

extern "C" const unsigned char vz_sound_clip0[];
extern "C" const unsigned long long vz_sound_clip0_size;
extern "C" const unsigned char vz_sound_clip1[];
extern "C" const unsigned long long vz_sound_clip1_size;
extern "C" const unsigned char vz_sound_clip2[];
extern "C" const unsigned long long vz_sound_clip2_size;
extern "C" const unsigned char vz_sound_clip3[];
extern "C" const unsigned long long vz_sound_clip3_size;
extern "C" const unsigned char vz_sound_clip4[];
extern "C" const unsigned long long vz_sound_clip4_size;
extern "C" const unsigned char vz_sound_clip5[];
extern "C" const unsigned long long vz_sound_clip5_size;

namespace vz::audio {

namespace {

std::uint32_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8;
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return u16_at(b, at) | u16_at(b, at + 2) << 16;
}

void prepare_loop(SoundClip& c, std::uint32_t rate) {
    const std::size_t n = c.frames();
    // Crossfade the tail into the head and drop the tail: frame m-1 then frame 0 continues
    // exactly where the tail went.
    const std::size_t x = std::min<std::size_t>(n / 4, rate / 10);
    if (x > 0) {
        for (std::size_t i = 0; i < x; ++i) {
            double th = static_cast<double>(i) / static_cast<double>(x) * (M_PI / 2);
            float co = static_cast<float>(std::cos(th)), si = static_cast<float>(std::sin(th));
            c.left[i] = co * c.left[n - x + i] + si * c.left[i];
            c.right[i] = co * c.right[n - x + i] + si * c.right[i];
        }
        c.left.resize(n - x);
        c.right.resize(n - x);
    }
    const std::size_t m = c.frames();

    // Level the loudness over a circular window (prefix sums keep it O(1) per frame).
    std::vector<double> prefix(m + 1, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
        double e = (static_cast<double>(c.left[i]) * c.left[i] + static_cast<double>(c.right[i]) * c.right[i]) / 2;
        prefix[i + 1] = prefix[i] + e;
    }
    double mean = std::max(prefix[m] / static_cast<double>(std::max<std::size_t>(m, 1)), 1e-12);
    std::size_t w = rate / 4 == 0 ? 1 : std::min<std::size_t>(rate / 4, std::max<std::size_t>(m, 2) / 2);
    if (m > 0) {
        // Sum of e over `count` frames starting at `from`, wrapping.
        auto window_sum = [&](std::size_t from, std::size_t count) {
            double sum = 0;
            while (count > 0) {
                std::size_t take = std::min(count, m - from);
                sum += prefix[from + take] - prefix[from];
                count -= take;
                from = 0;
            }
            return sum;
        };
        std::vector<float> gain(m);
        for (std::size_t i = 0; i < m; ++i) {
            std::size_t from = (i + m - (w % m)) % m;
            double local = std::max(window_sum(from, 2 * w) / static_cast<double>(2 * w), 1e-12);
            gain[i] = static_cast<float>(std::clamp(std::sqrt(mean / local), 0.25, 4.0));
        }
        for (std::size_t i = 0; i < m; ++i) {
            c.left[i] *= gain[i];
            c.right[i] *= gain[i];
        }
    }

    // Unit RMS over both channels.
    float sum = 0;
    for (std::size_t i = 0; i < m; ++i) sum += c.left[i] * c.left[i] + c.right[i] * c.right[i];
    float r = m > 0 ? std::sqrt(sum / static_cast<float>(2 * m)) : 0.0f;
    r = std::max(r, 1e-6f);
    for (std::size_t i = 0; i < m; ++i) {
        c.left[i] /= r;
        c.right[i] /= r;
    }
}

void prepare_single_shot(SoundClip& c, std::uint32_t rate) {
    const std::size_t n = c.frames();
    float peak = 1e-6f;
    for (std::size_t i = 0; i < n; ++i) peak = std::max({peak, std::fabs(c.left[i]), std::fabs(c.right[i])});
    const double a = std::max<std::uint32_t>(rate / 400, 1);
    const double b = std::max<std::uint64_t>(static_cast<std::uint64_t>(rate) * 2 / 5, 1);
    for (std::size_t i = 0; i < n; ++i) {
        double fade = std::min({static_cast<double>(i) / a, static_cast<double>(n - i) / b, 1.0});
        float g = static_cast<float>(fade) / peak;
        c.left[i] *= g;
        c.right[i] *= g;
    }
}

}  // namespace

std::expected<SoundClip, std::string> decode_wav(std::span<const std::uint8_t> b, bool looping) {
    auto tag = [&](std::size_t at, const char* id) { return std::equal(id, id + 4, b.begin() + static_cast<std::ptrdiff_t>(at)); };
    if (b.size() < 12 || !tag(0, "RIFF") || !tag(8, "WAVE")) return std::unexpected(std::string("not a WAV file"));
    std::uint32_t channels = 2, rate = 44100;
    std::span<const std::uint8_t> data;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        std::size_t body = at + 8;
        std::size_t size = std::min<std::size_t>(u32_at(b, at + 4), b.size() - body);
        if (tag(at, "fmt ")) {
            // A format chunk too short for its fields is as malformed as a wrong format.
            if (size < 16) return std::unexpected(std::string("WAV must be 16-bit PCM"));
            if (u16_at(b, body) != 1 || u16_at(b, body + 14) != 16)
                return std::unexpected(std::string("WAV must be 16-bit PCM"));
            channels = std::max<std::uint32_t>(u16_at(b, body + 2), 1);
            rate = u32_at(b, body + 4);
        } else if (tag(at, "data")) {
            data = b.subspan(body, size);
        }
        at = body + size + (size & 1);
    }
    SoundClip c;
    c.rate_ratio = static_cast<double>(rate) / 44100.0;
    const std::size_t n = data.size() / 2 / channels;
    c.left.resize(n);
    c.right.resize(n);
    auto sample = [&](std::size_t frame, std::size_t ch) {
        std::size_t o = (frame * channels + ch) * 2;
        auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(data[o] | data[o + 1] << 8));
        return static_cast<float>(v) * (1.0f / 32768.0f);
    };
    for (std::size_t i = 0; i < n; ++i) {
        c.left[i] = sample(i, 0);
        c.right[i] = channels >= 2 ? sample(i, 1) : c.left[i];
    }
    if (looping) prepare_loop(c, rate);
    else prepare_single_shot(c, rate);
    return c;
}

std::pair<float, float> loop_sample_at(const SoundClip& c, double position) {
    const std::size_t len = c.frames();
    if (len == 0) return {0.0f, 0.0f};
    double whole = std::trunc(position);
    std::size_t i0 = whole > 0 ? static_cast<std::size_t>(whole) % len : 0;
    std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
    float f = static_cast<float>(position - whole);
    return {c.left[i0] + (c.left[i1] - c.left[i0]) * f, c.right[i0] + (c.right[i1] - c.right[i0]) * f};
}

std::span<const std::uint8_t> embedded_clip(std::size_t index) {
    static const std::array<std::span<const std::uint8_t>, clip_count> files{{
        {vz_sound_clip0, static_cast<std::size_t>(vz_sound_clip0_size)},
        {vz_sound_clip1, static_cast<std::size_t>(vz_sound_clip1_size)},
        {vz_sound_clip2, static_cast<std::size_t>(vz_sound_clip2_size)},
        {vz_sound_clip3, static_cast<std::size_t>(vz_sound_clip3_size)},
        {vz_sound_clip4, static_cast<std::size_t>(vz_sound_clip4_size)},
        {vz_sound_clip5, static_cast<std::size_t>(vz_sound_clip5_size)},
    }};
    return files.at(index);
}

const SoundBank& sound_bank() {
    static const SoundBank bank = [] {
        SoundBank b;
        for (std::size_t i = 0; i < clip_count; ++i) {
            auto clip = decode_wav(embedded_clip(i), clip_loops[i]);
            // The embedded files are the program's own: a bad one is a broken build.
            if (!clip) throw std::logic_error(clip.error());
            b.clips[i] = std::move(*clip);
        }
        return b;
    }();
    return bank;
}

}  // namespace vz::audio
