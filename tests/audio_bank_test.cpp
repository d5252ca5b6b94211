// The WAV reader and its loop and single-shot preparation, the built-in sounds, and the WAV
// file a recording writes.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "audio/bank.h"
#include "audio/output.h"

namespace {

using namespace vz::audio;

struct Wav {
    std::uint16_t format = 1, channels = 2, bits = 16;
    std::uint32_t rate = 44100;
    std::vector<std::int16_t> samples;
    std::uint32_t declared_data = 0xFFFFFFFF;  // the data chunk's size field; all by default
    bool with_fmt = true;
};

void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

std::vector<std::uint8_t> bytes_of(const Wav& w) {
    std::vector<std::uint8_t> b;
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(t[i]));
    };
    tag("RIFF");
    put32(b, 0);
    tag("WAVE");
    // A chunk the reader skips, with an odd size and its pad byte.
    tag("LIST");
    put32(b, 3);
    b.insert(b.end(), {1, 2, 3, 0});
    if (w.with_fmt) {
        tag("fmt ");
        put32(b, 16);
        put16(b, w.format);
        put16(b, w.channels);
        put32(b, w.rate);
        put32(b, w.rate * w.channels * 2);
        put16(b, w.channels * 2);
        put16(b, w.bits);
    }
    tag("data");
    auto size = static_cast<std::uint32_t>(w.samples.size() * 2);
    put32(b, w.declared_data == 0xFFFFFFFF ? size : w.declared_data);
    for (std::int16_t s : w.samples) put16(b, static_cast<std::uint16_t>(s));
    return b;
}

TEST(WavReader, RefusesWhatIsNotSixteenBitPcm) {
    std::vector<std::uint8_t> junk(64, 'x');
    EXPECT_EQ(decode_wav(junk, true).error(), "not a WAV file");
    Wav fl;
    fl.format = 3;
    EXPECT_EQ(decode_wav(bytes_of(fl), true).error(), "WAV must be 16-bit PCM");
    Wav eight;
    eight.bits = 8;
    EXPECT_EQ(decode_wav(bytes_of(eight), false).error(), "WAV must be 16-bit PCM");
    // A file that ends inside the format fields is malformed the same way.
    auto cut = bytes_of(Wav{});
    cut.resize(12 + 12 + 8 + 10);
    EXPECT_EQ(decode_wav(cut, true).error(), "WAV must be 16-bit PCM");
}

TEST(WavReader, ReadsChannelsRatesAndShortData) {
    Wav mono;
    mono.channels = 1;
    mono.rate = 22050;
    mono.samples = {16384, -16384, 8192, 0};
    auto c = decode_wav(bytes_of(mono), false);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->frames(), 4u);
    EXPECT_EQ(c->left, c->right);
    EXPECT_DOUBLE_EQ(c->rate_ratio, 0.5);

    Wav tiny;
    tiny.channels = 2;
    tiny.samples = {100};  // fewer samples than channels
    auto e = decode_wav(bytes_of(tiny), true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->frames(), 0u);
    auto [l, r] = loop_sample_at(*e, 3.7);
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);

    // A data chunk that claims more than the file holds is cut at the end of the file.
    Wav claims;
    claims.samples = {1000, 2000, 3000, 4000};
    claims.declared_data = 1000000;
    auto k = decode_wav(bytes_of(claims), false);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->frames(), 2u);
}

TEST(WavReader, SingleShotsAreNormalisedAndFadedAndSilenceStaysSilent) {
    Wav w;
    for (int i = 0; i < 44100; ++i) {
        w.samples.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.05)));
        w.samples.push_back(static_cast<std::int16_t>(4000 * std::sin(i * 0.05)));
    }
    auto c = decode_wav(bytes_of(w), false);
    ASSERT_TRUE(c);
    float peak = 0;
    for (float v : c->left) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 1.0f, 0.01f);
    EXPECT_EQ(c->left[0], 0.0f);                // faded in
    EXPECT_LT(std::fabs(c->left.back()), 1e-3f);  // faded out

    Wav quiet;
    quiet.samples.assign(2000, 0);
    auto q = decode_wav(bytes_of(quiet), false);
    ASSERT_TRUE(q);
    for (float v : q->left) EXPECT_EQ(v, 0.0f);
}

TEST(WavReader, LoopsAreCrossfadedLevelledAndWrap) {
    // A loud first half and a quiet second half: levelling evens them, and the loop has unit RMS.
    Wav w;
    for (int i = 0; i < 88200; ++i) {
        float a = i < 44100 ? 12000.0f : 1500.0f;
        auto v = static_cast<std::int16_t>(a * std::sin(i * 0.07));
        w.samples.push_back(v);
        w.samples.push_back(v);
    }
    auto c = decode_wav(bytes_of(w), true);
    ASSERT_TRUE(c);
    const std::size_t m = c->frames();
    EXPECT_EQ(m, 88200u - 4410u);
    double sum = 0, first = 0, second = 0;
    for (std::size_t i = 0; i < m; ++i) sum += 2.0 * c->left[i] * c->left[i];
    EXPECT_NEAR(std::sqrt(sum / (2.0 * m)), 1.0, 1e-3);
    for (std::size_t i = 15000; i < 25000; ++i) first += c->left[i] * c->left[i];
    for (std::size_t i = 55000; i < 65000; ++i) second += c->left[i] * c->left[i];
    EXPECT_LT(first / second, 4.0);  // 64 times apart before levelling

    auto [l_end, r_end] = loop_sample_at(*c, static_cast<double>(m - 1) + 0.5);
    EXPECT_NEAR(l_end, 0.5f * (c->left[m - 1] + c->left[0]), 1e-6);
    auto [a, b] = loop_sample_at(*c, 3.5 * static_cast<double>(m));
    auto [x, y] = loop_sample_at(*c, 0.5 * static_cast<double>(m));
    EXPECT_EQ(a, x);
    EXPECT_EQ(b, y);
    (void)r_end;
}

TEST(SoundBankTest, TheBuiltInSoundsDecodeToTheirLengths) {
    for (std::size_t i = 0; i < clip_count; ++i) {
        auto file = embedded_clip(i);
        ASSERT_GE(file.size(), 44u);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(file.size(), clip_loops[i] ? 2116844u : 352844u) << i;
    }
    const SoundBank& bank = sound_bank();
    EXPECT_EQ(&bank, &sound_bank());
    for (std::size_t i = 0; i < clip_count; ++i) {
        const SoundClip& c = bank.clips[i];
        EXPECT_EQ(c.frames(), clip_loops[i] ? 524790u : 88200u) << i;
        EXPECT_DOUBLE_EQ(c.rate_ratio, 1.0);
        double sum = 0;
        for (std::size_t k = 0; k < c.frames(); ++k) sum += c.left[k] * c.left[k] + c.right[k] * c.right[k];
        if (clip_loops[i]) {
            EXPECT_NEAR(std::sqrt(sum / (2.0 * c.frames())), 1.0, 1e-2) << i;
        }
    }
}

TEST(RecordingWav, HeaderAndSamplesAreWrittenAsPcm) {
    std::vector<StereoFrame> frames = {{0.5f, -0.5f}, {1.5f, -1.0f}, {-2.0f, 0.0f}};
    std::vector<std::uint8_t> b = encode_wav(frames);
    ASSERT_EQ(b.size(), 44u + 12u);
    auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24; };
    auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(b[at] | b[at + 1] << 8); };
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(u32(4), 36u + 12u);
    EXPECT_EQ(std::memcmp(b.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 176400u);
    EXPECT_EQ(std::memcmp(b.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(40), 12u);
    EXPECT_EQ(i16(44), 16383);   // truncated toward zero
    EXPECT_EQ(i16(46), -16383);
    EXPECT_EQ(i16(48), 32767);   // clamped
    EXPECT_EQ(i16(50), -32767);  // never -32768
    EXPECT_EQ(i16(52), -32767);
    // The written file reads back through our own reader.
    auto back = decode_wav(b, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->frames(), 3u);
}

// A sample that is not a number (a broken parameter reaching the mix) is written as silence,
// an infinite one at full scale.
TEST(RecordingWav, SamplesThatAreNotNumbersAreSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<std::uint8_t> b = encode_wav({{nan, -nan}, {inf, -inf}});
    ASSERT_EQ(b.size(), 44u + 8u);
    auto i16 = [&](std::size_t at) { return static_cast<std::int16_t>(b[at] | b[at + 1] << 8); };
    EXPECT_EQ(i16(44), 0);
    EXPECT_EQ(i16(46), 0);
    EXPECT_EQ(i16(48), 32767);
    EXPECT_EQ(i16(50), -32767);
}

}  // namespace
