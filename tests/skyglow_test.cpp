// The town light in the air: the glow map made from the night-light raster (half floats, cell
// sampling, blurs), the frame's job that keeps a map near the camera and its level, the glow
// map's frame in the globals, and a night sky over lit towns against one over dark land.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numeric>
#include <vector>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "gl_fixture.h"
#include "main/frame/skyglow_frame.h"
#include "render/render.h"
#include "render/skyglow.h"
#include "render/view.h"

namespace {

using namespace vz;

TEST(SkyglowMap, HalfFloatsRoundToNearestEven) {
    struct Case {
        float v;
        std::uint16_t h;
    };
    const Case cases[] = {
        {0.0f, 0x0000},     {-0.0f, 0x8000},      {1.0f, 0x3c00},           {-2.0f, 0xc000},
        {65504.0f, 0x7bff}, {1e6f, 0x7c00},       {6.1035156e-05f, 0x0400}, {5.9604645e-08f, 0x0001},
        {1e-9f, 0x0000},    {1.00048828125f, 0x3c00},  // halfway between 1 and the next half: to even
        {1.00146484375f, 0x3c02},                        // halfway above an odd one: up
        {0.1f, 0x2e66},     {3.0e-5f, 0x01f7},           // a subnormal half
    };
    for (const Case& c : cases) {
        EXPECT_EQ(skyglow::to_half(c.v), c.h) << c.v;
        if (std::abs(c.v) <= 65504.0f) {
            EXPECT_NEAR(skyglow::from_half(c.h), c.v, std::abs(c.v) * 1e-3 + 6e-8) << c.v;
        }
    }
}

TEST(SkyglowMap, BlurKeepsTheLightInsideAndLosesWhatFallsOffTheEdge) {
    const int n = skyglow::side;
    for (double sigma : skyglow::sigmas) {
        std::vector<float> g(static_cast<std::size_t>(n) * n, 0.0f);
        g[128 * n + 128] = 1.0f;
        g[0] = 1.0f;  // a corner light: three quarters of its spread falls outside
        auto b = skyglow::blur(g, sigma);
        double middle = 0, corner = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) (x + y < 128 ? corner : middle) += b[static_cast<std::size_t>(y) * n + x];
        EXPECT_NEAR(middle, 1.0, 1e-4) << sigma;
        // Of the corner light only the taps inside are kept, on both axes.
        const int r = static_cast<int>(std::ceil(3 * sigma));
        double all = 0, inside = 0;
        for (int i = -r; i <= r; ++i) {
            double w = std::exp(-i * i / (2 * sigma * sigma));
            all += w;
            if (i >= 0) inside += w;
        }
        EXPECT_NEAR(corner, (inside / all) * (inside / all), 1e-4) << sigma;
        // Symmetric about the light.
        EXPECT_FLOAT_EQ(b[128 * n + 131], b[128 * n + 125]) << sigma;
        EXPECT_FLOAT_EQ(b[131 * n + 128], b[125 * n + 128]) << sigma;
        EXPECT_GT(b[128 * n + 128], b[128 * n + 129]) << sigma;
    }
}

TEST(SkyglowMap, CellsRunNorthUpAndWestToEastAroundTheCentre) {
    const double s = 240, lat = 53.5, lon = 13.2;
    const auto r0 = static_cast<std::int64_t>(std::floor((90 - lat) * s));
    const auto c0 = static_cast<std::int64_t>(std::floor((lon + 180) * s));
    std::size_t calls = 0;
    // Light only well north of the centre, and only well east of it.
    auto north = skyglow::cell_means(lat, lon, s, [&](std::int64_t, std::int64_t y) {
        ++calls;
        return y < r0 - 5 ? 1.0f : 0.0f;
    });
    EXPECT_EQ(calls, 65536u * 16) << "4 x 4 samples a cell at 240 samples a degree";
    auto east = skyglow::cell_means(lat, lon, s, [&](std::int64_t x, std::int64_t) { return x > c0 + 10 ? 1.0f : 0.0f; });
    auto at = [](const std::vector<float>& g, int r, int c) { return g[static_cast<std::size_t>(r) * 256 + c]; };
    for (int c : {0, 128, 255}) {
        EXPECT_EQ(at(north, 0, c), 1.0f);
        EXPECT_EQ(at(north, 120, c), 1.0f);
        EXPECT_EQ(at(north, 128, c), 0.0f);
        EXPECT_EQ(at(north, 255, c), 0.0f);
    }
    for (int r : {0, 128, 255}) {
        EXPECT_EQ(at(east, r, 0), 0.0f);
        EXPECT_EQ(at(east, r, 127), 0.0f);
        EXPECT_EQ(at(east, r, 136), 1.0f);
    }
    // By the pole the longitude spacing is held at that of the cosine 0.05: the map spans some
    // 55 degrees of longitude there, not thousands.
    std::int64_t lo = INT64_MAX, hi = INT64_MIN;
    skyglow::cell_means(89.95, 0, s, [&](std::int64_t x, std::int64_t) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        return 0.0f;
    });
    EXPECT_NEAR(static_cast<double>(hi - lo) / s, 256 * 1200 * 8.993203637245379e-6 / 0.05, 0.5);
}

skyglow::Map map_at(double lat, double lon) {
    auto [tx, rx] = skyglow::MapChannel::make(1);
    skyglow::glow_thread(lat, lon, std::move(tx));
    skyglow::Map m;
    EXPECT_EQ(rx.try_recv(m), skyglow::MapChannel::Status::Ok);
    return m;
}

TEST(SkyglowMap, TheCarriedRasterLightsTownsAndLeavesTheOpenSeaDark) {
    auto town = map_at(53.557, 13.261);  // Neubrandenburg
    auto sea = map_at(30.0, -40.0);      // the middle of the North Atlantic
    ASSERT_EQ(town.size(), skyglow::map_halves);
    ASSERT_EQ(sea.size(), skyglow::map_halves);
    double lit = 0, dark = 0;
    for (int r = 118; r < 138; ++r)
        for (int c = 118; c < 138; ++c) lit += skyglow::from_half(town[(static_cast<std::size_t>(r) * 256 + c) * 4 + 1]);
    for (std::uint16_t h : sea) dark += skyglow::from_half(h);
    EXPECT_GT(lit, 0.0) << "no light around a town";
    EXPECT_EQ(dark, 0.0);
    // The wider blurs spread the same light: the 10-cell one is smoother than the 0.7-cell one.
    double peak_fine = 0, peak_wide = 0;
    for (std::size_t i = 0; i < town.size(); i += 4) {
        peak_fine = std::max(peak_fine, double{skyglow::from_half(town[i])});
        peak_wide = std::max(peak_wide, double{skyglow::from_half(town[i + 3])});
    }
    EXPECT_GT(peak_fine, peak_wide);
}

// --- The frame's job and level ---

struct Starts {
    std::vector<V3> grounds;
    std::vector<skyglow::MapChannel::Sender> senders;
    skyglow::Start fn() {
        return [this](V3 g) {
            grounds.push_back(g);
            auto [tx, rx] = skyglow::MapChannel::make(1);
            senders.push_back(std::move(tx));
            return std::move(rx);
        };
    }
};

TEST(SkyglowJob, OneJobAtATimeAndANewMapOnlyBeyond25Km) {
    skyglow::State s;
    Starts starts;
    const V3 cam = geo::ecef_deg(53.5, 13.2, 900);
    skyglow::job(s, cam, false, starts.fn());
    EXPECT_TRUE(starts.grounds.empty()) << "nothing before a flight runs";
    skyglow::job(s, cam, true, starts.fn());
    ASSERT_EQ(starts.grounds.size(), 1u) << "the first flight frame starts a job";
    EXPECT_NEAR(length(starts.grounds[0]), skyglow::ground_radius, 1e-6);
    skyglow::job(s, cam, true, starts.fn());
    EXPECT_EQ(starts.grounds.size(), 1u) << "no second job before the first has answered";
    EXPECT_FALSE(s.valid);
    EXPECT_TRUE(main::glow_map_coming(s));
    starts.senders[0].send(skyglow::Map(skyglow::map_halves, 0));
    skyglow::job(s, cam, true, starts.fn());
    EXPECT_TRUE(s.valid);
    EXPECT_TRUE(s.arrived.has_value());
    EXPECT_EQ(starts.grounds.size(), 1u);
    // Handed to the renderer with this frame's picture, the map is no longer to come.
    EXPECT_FALSE(main::glow_map_coming(s));
    const V3 centre = s.centre;
    const geo::LocalFrame f = geo::local_frame(centre);
    struct Case {
        double km;
        bool starts;
    };
    for (const Case& c : {Case{24, false}, Case{26, true}}) {
        skyglow::State t;
        t.valid = true;
        t.centre = centre;
        Starts n;
        skyglow::job(t, centre + f.east * (c.km * 1000), true, n.fn());
        EXPECT_EQ(n.grounds.size(), c.starts ? 1u : 0u) << c.km;
        EXPECT_EQ(main::glow_map_coming(t), c.starts) << c.km;
    }
    // A builder that ends without a map lets the next frame try again.
    skyglow::State t;
    Starts again;
    skyglow::job(t, cam, true, again.fn());
    again.senders.clear();
    skyglow::job(t, cam, true, again.fn());
    EXPECT_EQ(again.grounds.size(), 2u);
}

TEST(SkyglowJob, LevelFollowsTheTilesInStepsOfHalfTheFrameTime) {
    struct Case {
        float level;
        std::size_t tiles;
        bool flying;
        double dt;
        float want;
    };
    const Case cases[] = {
        {0.0f, 90, true, 0.1, 0.05f},   // target 1, share 0.05
        {0.0f, 9, true, 0.1, 0.01f},    // target 0.2
        {0.5f, 0, false, 0.1, 0.475f},  // no flight: toward 0
        {0.3f, 45, true, 4.0, 1.0f},    // the share is at most 1
    };
    for (const Case& c : cases) EXPECT_NEAR(skyglow::ease_level(c.level, c.tiles, c.flying, c.dt), c.want, 1e-6) << c.tiles;
}

TEST(SkyglowJob, GlobalsDescribeTheMapAndTurnTheLightsOnOnlyAtNight) {
    skyglow::State s;
    s.level = 0.4f;
    const V3 cam = geo::ecef_deg(53.5, 13.2, 900);
    render::Globals g{};
    g.glow_c = {1, 2, 3, 4};
    skyglow::apply_globals(g, s, cam, 60);
    EXPECT_EQ(g.misc[1], 0.4f);
    EXPECT_EQ(g.glow_c, (render::Vec4{}));
    EXPECT_EQ(g.glow_n, (render::Vec4{}));
    s.valid = true;
    s.centre = geo::ecef_deg(53.6, 13.0, 0);
    const V3 up = normalize(cam);
    const geo::LocalFrame f = geo::local_frame(cam);
    struct Case {
        double mu;  // sine of the sun's elevation
        float lights;
    };
    for (const Case& c : {Case{0.3, 0.0f}, Case{0.05, 0.0f}, Case{-0.075, 0.5f}, Case{-0.2, 1.0f}, Case{-0.6, 1.0f}}) {
        const V3 sun = up * c.mu + f.east * std::sqrt(1 - c.mu * c.mu);
        g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 10};
        skyglow::apply_globals(g, s, cam, 60);
        EXPECT_NEAR(g.glow_n[3], c.lights, 1e-6) << c.mu;
    }
    EXPECT_NEAR(g.glow_c[0], s.centre.x - cam.x, 0.01);
    EXPECT_NEAR(g.glow_c[2], s.centre.z - cam.z, 0.01);
    EXPECT_EQ(g.glow_c[3], 153600.0f);
    EXPECT_EQ(g.glow_e[3], 60.0f);
    const V3 e{g.glow_e[0], g.glow_e[1], g.glow_e[2]}, n{g.glow_n[0], g.glow_n[1], g.glow_n[2]};
    EXPECT_NEAR(dot(e, normalize(s.centre)), 0, 1e-6);
    EXPECT_NEAR(dot(n, normalize(s.centre)), 0, 1e-6);
    EXPECT_NEAR(dot(e, n), 0, 1e-6);
    EXPECT_GT(n.z, 0) << "north points toward the pole";
}

// --- The night sky ---

class SkyglowGl : public test::RendererSuite {};

TEST_F(SkyglowGl, ANightSkyOverLitTownsIsBrighterByTheHorizonThanOverDarkLand) {
    // 900 m up by (0, 0), looking north at the horizon, the sun far below it.
    render::CameraView cam = render::camera_at(0, 0, 900, 0, 4);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
    render::Globals g = globals_seen_from(cam);
    const V3 up = normalize(eye);
    const V3 sun = normalize(up * -0.6 + V3{0, 1, 0} * 0.8);
    g.sun_dir = {static_cast<float>(sun.x), static_cast<float>(sun.y), static_cast<float>(sun.z), 10};
    g.time[2] = render::exposure_for(-0.6);
    skyglow::State s;
    s.valid = true;
    s.centre = normalize(eye) * skyglow::ground_radius;
    skyglow::apply_globals(g, s, eye, 0);
    ASSERT_EQ(g.glow_n[3], 1.0f);

    // Towns all over the map, against no light at all.
    auto shot = [&](float light) {
        render::FrameInputs in;
        in.globals = g;
        in.glow_map.assign(skyglow::map_halves, skyglow::to_half(light));
        render::render_frame(*renderer, in);
        return render::read_final_image(*renderer);
    };
    auto lit = shot(0.3f), dark = shot(0.0f);
    auto row_luma = [&](const std::vector<std::uint8_t>& img, int y) {
        double sum = 0;
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* p = &img[(static_cast<std::size_t>(y) * kW + x) * 4];
            sum += 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
        }
        return sum / kW;
    };
    // The horizon lies a little below the middle of the picture (the camera looks 4 degrees up,
    // the horizon dips about a degree at this height).
    const V3 fwd{cam.forward[0], cam.forward[1], cam.forward[2]};
    const V3 level = normalize(fwd - up * dot(fwd, up));
    const double dip = std::sqrt(2 * 900 / geo::earth_radius);
    const V3 h = (level * std::cos(dip) - up * std::sin(dip)) * 1e5;
    auto c = render::transform(g.view_proj, {h.x, h.y, h.z, 1});
    const int horizon = static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH);
    ASSERT_GT(horizon, 10);
    ASSERT_LT(horizon, kH - 1);
    const double near_lit = row_luma(lit, horizon - 4), near_dark = row_luma(dark, horizon - 4);
    const double high_lit = row_luma(lit, 2), high_dark = row_luma(dark, 2);
    EXPECT_GT(near_lit, near_dark + 5) << "the towns' dome over the horizon";
    EXPECT_GT(near_lit - near_dark, high_lit - high_dark) << "brightest low over the towns";
}

}  // namespace
