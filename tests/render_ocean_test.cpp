// The sea on the GPU: the wave cascades against the CPU's long waves and wave height, the
// whitecaps at rest and in calm air, the wave-noise texture, and the sea in a flight's picture.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <complex>
#include <numbers>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gui/image.h"
#include "process.h"
#include "test_env.h"
#include "render/ocean.h"
#include "render/render.h"
#include "world/ocean.h"

namespace {

using namespace vz;
using namespace std::chrono_literals;

// --- The wave-noise texture (CPU) ---

TEST(WaveNoise, WholeCyclesTileAndChannelsSpanTheirRange) {
    auto sets = render::wave_sets();
    ASSERT_EQ(sets[0].size(), 64u);
    ASSERT_EQ(sets[1].size(), 48u);
    // The first draw of the shared xorshift sequence sets the first wave's radius.
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    float r = std::pow(static_cast<float>(static_cast<double>(x >> 11) * 0x1p-53), 1.6f);
    float f = 3.0f + r * 23.0f;
    const render::Wave& w0 = sets[0][0];
    EXPECT_NEAR(std::hypot(w0.kx, w0.ky), f, 0.75);
    for (std::size_t s = 0; s < 2; ++s)
        for (const render::Wave& w : sets[s]) {
            EXPECT_EQ(w.kx, std::round(w.kx));
            EXPECT_EQ(w.ky, std::round(w.ky));
            double k = std::hypot(w.kx, w.ky);
            EXPECT_LE(k, (s == 0 ? 26.0 : 18.0) + 0.75);
            EXPECT_NEAR(w.amplitude, std::pow(std::max(k, 1.0), s == 0 ? -1.55 : -1.2), 1e-5);
        }
    auto img = render::wave_noise_image();
    ASSERT_EQ(img.size(), 256u * 256u * 4u);
    // Each height reaches an end of its range (its largest magnitude maps to 0 or 255), and so
    // does one of the two slopes, which share one scale.
    std::array<int, 4> lo{255, 255, 255, 255}, hi{0, 0, 0, 0};
    for (std::size_t i = 0; i < img.size(); ++i) {
        lo[i % 4] = std::min<int>(lo[i % 4], img[i]);
        hi[i % 4] = std::max<int>(hi[i % 4], img[i]);
    }
    auto at_end = [&](int c) { return lo[static_cast<std::size_t>(c)] == 0 || hi[static_cast<std::size_t>(c)] >= 254; };
    EXPECT_TRUE(at_end(0) || at_end(1));
    EXPECT_TRUE(at_end(2));
    EXPECT_TRUE(at_end(3));
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_LT(lo[c], 40) << c;
        EXPECT_GT(hi[c], 215) << c;
    }
    // Seamless: the step across the wrap is no larger than the steps inside the tile.
    auto at = [&](int x, int y, int c) { return static_cast<int>(img[((y & 255) * 256 + (x & 255)) * 4 + c]); };
    for (int c = 0; c < 4; ++c) {
        int inside = 0, across = 0;
        for (int y = 0; y < 256; ++y) {
            for (int xx = 0; xx < 255; ++xx) inside = std::max(inside, std::abs(at(xx + 1, y, c) - at(xx, y, c)));
            across = std::max(across, std::abs(at(0, y, c) - at(255, y, c)));
            across = std::max(across, std::abs(at(y, 0, c) - at(y, 255, c)));
        }
        EXPECT_LE(across, inside + 1) << c;
    }
}

// --- The wave cascades (GPU) ---

class OceanGl : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline std::unique_ptr<render::Renderer> renderer;
    static inline std::string skip;

    static void SetUpTestSuite() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            skip = SDL_GetError();
            return;
        }
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("ocean test", 0, 0, 64, 36, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window == nullptr) {
            skip = SDL_GetError();
            return;
        }
        auto r = render::setup(window, 4, false, false);
        if (!r) {
            skip = r.error();
            return;
        }
        renderer = std::move(*r);
    }
    static void TearDownTestSuite() {
        renderer.reset();
        if (window != nullptr) SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override {
        if (!renderer) GTEST_SKIP() << "no offscreen GL 4.5: " << skip;
    }

    static std::vector<float> layer(const render::OceanGpu& o, int l, int level = 0) {
        int s = 256 >> level;
        std::vector<float> out(static_cast<std::size_t>(s) * s * 4);
        glGetTextureSubImage(o.texture.id(), level, 0, 0, l, s, s, 1, GL_RGBA, GL_FLOAT,
                             static_cast<GLsizei>(out.size() * sizeof(float)), out.data());
        return out;
    }
    static std::vector<float> ctl(const render::OceanGpu& o) {
        std::vector<float> out(132);
        glGetNamedBufferSubData(o.ctl.id(), 0, 528, out.data());
        return out;
    }
    static render::OceanUniform uniform_for(const ocean::SeaState& s, double wind, double t, double dt) {
        render::OceanUniform u = render::ocean_uniform_base();
        u.sea = {static_cast<float>(wind), static_cast<float>(s.sea_peak), static_cast<float>(s.sea_alpha),
                 static_cast<float>(s.sea_gamma)};
        u.swell = {static_cast<float>(s.swell_peak), static_cast<float>(s.swell_alpha), static_cast<float>(s.swell_gamma),
                   static_cast<float>(s.swell_spread)};
        u.dir = {static_cast<float>(s.wind_dir_x), static_cast<float>(s.wind_dir_y), static_cast<float>(s.swell_dir_x),
                 static_cast<float>(s.swell_dir_y)};
        u.t = {static_cast<float>(t), u.t[1], static_cast<float>(s.tail), static_cast<float>(dt)};
        return u;
    }
};

TEST_F(OceanGl, LongCascadeMatchesTheCpuWavesAndHeightsAddUpToTheSea) {
    auto made = render::make_ocean();
    ASSERT_TRUE(made) << made.error();
    render::OceanGpu& o = *made;
    const double wind = 12;
    auto sp = ocean::spectrum_for(wind, 0.6, 0.8, 0.9, -0.43, 0.3);
    render::simulate_ocean(o, uniform_for(sp.sea, wind, 41.5, 1.0 / 30));
    // The CPU's 64 x 64 long waves are the largest cascade's own modes: every fourth texel.
    std::vector<ocean::WaveSample> cpu;
    ocean::wave_field(sp.sea, ocean::spectrum_noise(), 41.5, cpu);
    auto l0 = layer(o, 0);
    double worst = 0, rms = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const float* g = &l0[(static_cast<std::size_t>(y) * 4 * 256 + static_cast<std::size_t>(x) * 4) * 4];
            const auto& c = cpu[static_cast<std::size_t>(y * 64 + x)];
            for (int q = 0; q < 3; ++q) worst = std::max(worst, static_cast<double>(std::abs(g[q] - c[q])));
            rms += c[2] * c[2];
        }
    rms = std::sqrt(rms / 4096);
    ASSERT_GT(rms, 0.2);
    EXPECT_LT(worst, 0.01 * rms + 0.005);  // half floats and float FFTs
    // Every cascade holds its band's modes and no others: the mean square of each height layer
    // is the sum of its modes' squared amplitudes (Parseval), computed here from the spectrum.
    auto noise = ocean::spectrum_noise();
    double total = 0;
    for (int c = 0; c < 3; ++c) {
        const double L = ocean::cascade_side[c], dk = 2 * std::numbers::pi / L, q = 2 * std::numbers::pi / 256;
        double want = 0;
        for (int y = 1; y < 256; ++y)
            for (int x = 1; x < 256; ++x) {
                double kx = (x - 128) * dk, ky = (y - 128) * dk, k = std::hypot(kx, ky);
                if (!(k > 0) || k < ocean::cascade_k_from[c] || k >= ocean::cascade_k_up_to[c]) continue;
                std::size_t base = static_cast<std::size_t>(c) * 65536;
                std::complex<double> np(noise[base + static_cast<std::size_t>(y * 256 + x)]);
                std::complex<double> nm(noise[base + static_cast<std::size_t>(((256 - y) & 255) * 256 + ((256 - x) & 255))]);
                double a = dk * std::sqrt(0.5);
                double w = std::floor(std::sqrt(9.81 * k * (1 + k * k / 136900)) / q) * q;
                std::complex<double> e = std::polar(1.0, w * 41.5);
                std::complex<double> h = np * std::sqrt(ocean::jonswap(sp.sea, kx, ky, k)) * a * e +
                                         std::conj(nm * std::sqrt(ocean::jonswap(sp.sea, -kx, -ky, k)) * a) * std::conj(e);
                want += std::norm(h);
            }
        auto l = layer(o, c);
        double got = 0;
        for (std::size_t i = 0; i < l.size(); i += 4) got += static_cast<double>(l[i + 2]) * l[i + 2];
        got /= 256.0 * 256.0;
        EXPECT_NEAR(got, want, 0.03 * want + 1e-8) << "cascade " << c;
        total += got;
    }
    // Together they stand about as high as the sea's significant height says (one realisation
    // of a few long modes, so only roughly).
    double hs = ocean::significant_height(sp.sea);
    EXPECT_NEAR(4 * std::sqrt(total), hs, 0.5 * hs);
    // The mips are means: the last level is the mean of the whole tile (zero-mean waves).
    auto top = layer(o, 0, 8);
    EXPECT_LT(std::abs(top[2]), 0.05 * rms);
}

TEST_F(OceanGl, WhitecapsHoldWhilePausedAndFadeInCalmAir) {
    auto made = render::make_ocean();
    ASSERT_TRUE(made) << made.error();
    render::OceanGpu& o = *made;
    const double wind = 20;
    auto sp = ocean::spectrum_for(wind, 1, 0, 0.8, 0.6, 0.3);
    double t = 10;
    // A second of gale breaks enough crests for the checks; the controller need not settle.
    for (int i = 0; i < 10; ++i, t += 0.1) render::simulate_ocean(o, uniform_for(sp.sea, wind, t, 0.1));
    auto foam_cover = [&] {
        auto f = layer(o, 6);
        double s = 0;
        for (std::size_t i = 0; i < f.size(); i += 4) s += f[i];
        return s / (256.0 * 256.0);
    };
    double built = foam_cover();
    EXPECT_GT(built, 1e-4);  // a gale breaks crests
    // Paused: the waves hold their phase, the foam and its controller stay as they are.
    render::simulate_ocean(o, uniform_for(sp.sea, wind, t, 0));
    auto waves = layer(o, 0);
    auto foam = layer(o, 6);
    auto c0 = ctl(o);
    render::simulate_ocean(o, uniform_for(sp.sea, wind, t, 0));
    render::simulate_ocean(o, uniform_for(sp.sea, wind, t, 0));
    auto held = layer(o, 6);
    for (std::size_t i = 0; i < held.size(); i += 4) {
        ASSERT_EQ(held[i], foam[i]) << i;          // cover
        ASSERT_EQ(held[i + 1], foam[i + 1]) << i;  // fresh foam
    }
    auto c1 = ctl(o);
    EXPECT_EQ(c1[129], c0[129]);  // fold threshold
    EXPECT_EQ(c1[130], c0[130]);  // log share
    auto w1 = layer(o, 0);
    double diff = 0;
    for (std::size_t i = 0; i < w1.size(); ++i) diff = std::max(diff, static_cast<double>(std::abs(w1[i] - waves[i])));
    EXPECT_LT(diff, 0.01);
    // No wind and no swell: flat water, and the foam fades toward nothing.
    ocean::SeaState calm = sp.sea;
    calm.sea_alpha = calm.swell_alpha = 0;
    // Four seconds: cover without wind fades by exp(-t / 3.5 s), to about a third.
    for (int i = 0; i < 40; ++i, t += 0.1) render::simulate_ocean(o, uniform_for(calm, 0, t, 0.1));
    for (int l = 0; l < 6; ++l) {
        auto v = layer(o, l);
        EXPECT_EQ(*std::max_element(v.begin(), v.end(), [](float a, float b) { return std::abs(a) < std::abs(b); }), 0.0f)
            << l;
    }
    EXPECT_LT(foam_cover(), 0.5 * built);
}

// The waves' amplitudes are kept while the sea state holds: the sea made from the kept ones is
// the sea made afresh, a new sea state works them out again, and a paused frame repeated on
// the last one simulated does no work.
TEST_F(OceanGl, KeptAmplitudesGiveTheFreshSeaAndARepeatedPausedFrameIsNotSimulatedAgain) {
    auto made = render::make_ocean();
    ASSERT_TRUE(made) << made.error();
    render::OceanGpu& o = *made;
    auto a = ocean::spectrum_for(9, 0.6, 0.8, 0.9, -0.43, 0.3), b = ocean::spectrum_for(17, 1, 0, 0.8, 0.6, 0.3);
    auto fresh = [&](const ocean::SeaState& s, double wind, double t) {
        auto f = render::make_ocean();
        EXPECT_TRUE(f);
        EXPECT_TRUE(render::simulate_ocean(*f, uniform_for(s, wind, t, 1.0 / 30)));
        return std::array{layer(*f, 0), layer(*f, 4)};
    };
    auto same = [](const std::array<std::vector<float>, 2>& x, const std::array<std::vector<float>, 2>& y) {
        for (int l = 0; l < 2; ++l)
            for (std::size_t i = 0; i < x[l].size(); ++i)
                if (std::abs(x[l][i] - y[l][i]) > 1e-6f * (1.0f + std::abs(y[l][i]))) return false;
        return true;
    };
    EXPECT_TRUE(render::simulate_ocean(o, uniform_for(a.sea, 9, 10, 1.0 / 30)));
    EXPECT_TRUE(render::simulate_ocean(o, uniform_for(a.sea, 9, 31.25, 1.0 / 30)));
    EXPECT_EQ(o.mode_builds, 1u);
    EXPECT_TRUE(same({layer(o, 0), layer(o, 4)}, fresh(a.sea, 9, 31.25)));
    EXPECT_TRUE(render::simulate_ocean(o, uniform_for(b.sea, 17, 31.25, 1.0 / 30)));
    EXPECT_EQ(o.mode_builds, 2u);
    EXPECT_TRUE(same({layer(o, 0), layer(o, 4)}, fresh(b.sea, 17, 31.25)));
    // Paused: the first paused frame is simulated (the foam's threshold moved on the last step),
    // its repeats are not; a paused frame at another time, or a step, is.
    EXPECT_TRUE(render::simulate_ocean(o, uniform_for(b.sea, 17, 31.25, 0)));
    EXPECT_FALSE(render::simulate_ocean(o, uniform_for(b.sea, 17, 31.25, 0)));
    EXPECT_TRUE(render::simulate_ocean(o, uniform_for(b.sea, 17, 40, 0)));
    EXPECT_TRUE(render::simulate_ocean(o, uniform_for(b.sea, 17, 40, 1.0 / 30)));
    EXPECT_EQ(o.mode_builds, 2u);
}

// --- The sea in the running program ---

TEST(OceanPicture, OpenSeaShowsMovingWater) {
    // The aircraft stands on the open sea (a start at 0 m over it): it is held there while the
    // ground is awaited, which offline is for its whole 30 s, and the simulation clock runs on,
    // so the chase camera stands still while the waves move. The water fills the picture below
    // the aircraft, between it and the map credit's lines (rows 126 on); the checks read the
    // mean colours of that band and the sky's, and the water's spread and motion, steady from
    // the fourth frame.
    constexpr int W = 320, H = 180, sea_top = 112, sea_bottom = 124, sky_rows = 30;
    test::TempHome home;
    auto a = home.root() / "a.png", b = home.root() / "b.png";
    const std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"},
                                                    {"LANG", "-"}, {"LC_ALL", "-"}, {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}};
    auto child = test::spawn(home.root(),
                             {"--headless", "--no-mcp", "--offline", "--no-hud", "--width", std::to_string(W), "--height",
                              std::to_string(H), "--graphics", "low", "--lat", "0", "--lon", "-30", "--agl", "0", "--time",
                              "13", "--weather", "windy", "--shot", a.string() + "@0.2", "--shot", b.string() + "@0.4"},
                             env);
    ASSERT_EQ(child.wait(test::report_deadline), 0) << child.stderr_text();
    auto read = [](const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
        return gui::decode_png_rgba(bytes);
    };
    auto ia = read(a), ib = read(b);
    ASSERT_TRUE(ia && ib);
    ASSERT_EQ(ia->width, W);
    ASSERT_EQ(ia->height, H);
    auto mean = [](const gui::Image& img, int y0, int y1) {
        std::array<double, 3> m{};
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.width; ++x)
                for (int c = 0; c < 3; ++c) m[c] += img.rgba[static_cast<std::size_t>((y * img.width + x) * 4 + c)];
        for (double& v : m) v /= static_cast<double>((y1 - y0) * img.width);
        return m;
    };
    auto sky = mean(*ia, 0, sky_rows), sea = mean(*ia, sea_top, sea_bottom);
    // The lower picture is water: neither black nor the sky's colour, bluer than it is red.
    EXPECT_GT(sea[0] + sea[1] + sea[2], 30) << "black";
    EXPECT_GT(sea[2], sea[0]);
    double apart = std::abs(sea[0] - sky[0]) + std::abs(sea[1] - sky[1]) + std::abs(sea[2] - sky[2]);
    EXPECT_GT(apart, 15) << "the sky colour";
    EXPECT_GT(sea[1] - sea[0], sky[1] - sky[0]) << "water is greener than the sky above it";
    // Waves: along each row the water varies (a flat sea would be nearly even across a row),
    // and with the camera still it changes from one moment to the next. With the wave clock
    // stopped the band changes by about 0.45 a pixel (the haze march's jitter); running, by 2.2.
    double spread = 0, moved = 0;
    for (int y = sea_top; y < sea_bottom; ++y) {
        double row = 0;
        for (int x = 0; x < W; ++x) row += ia->rgba[static_cast<std::size_t>((y * W + x) * 4 + 2)];
        row /= W;
        for (int x = 0; x < W; ++x) {
            std::size_t i = static_cast<std::size_t>((y * W + x) * 4 + 2);
            spread += std::abs(ia->rgba[i] - row);
            moved += std::abs(static_cast<int>(ia->rgba[i]) - static_cast<int>(ib->rgba[i]));
        }
    }
    const double band = static_cast<double>((sea_bottom - sea_top) * W);
    EXPECT_GT(spread / band, 0.25);
    EXPECT_GT(moved / band, 1.0);
}

}  // namespace
