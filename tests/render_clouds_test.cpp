// The clouds: the shadow map's frame-to-frame rules, the weather's hand-off to the frame
// globals, and offscreen frames: the noise volume tiles, and the accumulated clouds start
// afresh whenever the camera jumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <epoxy/gl.h>
#include <unistd.h>

#include "gl_fixture.h"
#include "gpu/gpu.h"
#include "test_env.h"
#include "main/frame/cloud_handoff.h"
#include "render/clouds.h"
#include "render/render.h"
#include "render/view.h"
#include "weather/weather.h"

using namespace vz;

namespace {

// Globals of a camera at `lat`, `lon` (degrees) 500 m up, a cumulus layer at 1500 m.
render::Globals cloudy_globals(double lat, double lon, std::array<double, 3> sun = {0.6, 0.0, 0.8}) {
    render::Globals g = render::initial_globals();
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = render::camera_at(lat, lon, 500, 0, 0);
    vi.render_w = 320;
    vi.render_h = 180;
    render::fill_view(g, vi, prev);
    g.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
    g.cloud = {0.5f, 1500, 4500, 6000};
    return g;
}

// The cloud shadow maps kept in a folder.
std::size_t kept_maps(const std::filesystem::path& dir) {
    std::size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().starts_with("cloud shadow ") ? 1 : 0;
    return n;
}

}  // namespace

TEST(CloudShadowMaths, TheMapFollowsTheCameraInWholeOuterTexelsAndRestartsOnlyWhenItMustMove) {
    render::CloudShadowState s;
    const std::uint32_t side = 256;
    std::vector<std::uint32_t> rows_drawn(side, 0);
    int restarts = 0;
    // Eastward along the equator, 200 m a frame: 80 frames are 16 km.
    for (int i = 0; i < 80; ++i) {
        auto g = cloudy_globals(0.0, i * 0.2 / 111.2);
        auto f = render::update_cloud_shadow(s, g, side, 16);
        for (int k : {0, 6}) {
            EXPECT_EQ(f.cs[4 + k][3], 1.0f);  // valid
            for (int c : {2, 3}) {
                double t = f.cs[3 + k][c] / render::cs_outer_texel;
                EXPECT_NEAR(t, std::round(t), 1e-3) << "frame " << i;
            }
        }
        EXPECT_EQ(f.cs[11][3], static_cast<float>(side));
        if (f.full) {
            ++restarts;
            EXPECT_EQ(f.rows, side);
        } else {
            for (std::uint32_t r = f.first_row; r < f.first_row + f.rows; ++r) ++rows_drawn[r];
        }
    }
    // The first frame draws the whole map; each map finished after it is centred where the
    // camera was when it was begun, so at this speed none is ever 12 km off.
    EXPECT_EQ(restarts, 1);
    // Every row is drawn in turn, none skipped.
    for (std::uint32_t r = 0; r < side; ++r) EXPECT_GE(rows_drawn[r], 2u) << "row " << r;
    // 1 km a frame leaves the newest complete map 12 km behind before the next is done.
    render::CloudShadowState fast;
    restarts = 0;
    for (int i = 0; i < 40; ++i) restarts += render::update_cloud_shadow(fast, cloudy_globals(0.0, i / 111.2), side, 16).full;
    EXPECT_GE(restarts, 2);
}

TEST(CloudShadowMaths, ASunJumpOrANewLayerHeightRedrawsTheWholeMapAndTheStartScreenHasNone) {
    struct Case {
        const char* what;
        std::array<double, 3> sun;
        float base, top, cover;
        bool full, drawn;
    };
    // Nothing changed: the next map would be the front one, so none is begun.
    const Case cases[] = {
        {"nothing changed", {0.6, 0.0, 0.8}, 1500, 6000, 0.5f, false, false},
        {"the sun moved a little", {0.6, 0.01, 0.8}, 1500, 6000, 0.5f, false, true},
        {"the sun jumped", {0.6, 0.05, 0.8}, 1500, 6000, 0.5f, true, true},
        {"the base moved 40 m", {0.6, 0.0, 0.8}, 1540, 6000, 0.5f, false, true},
        {"the base moved 60 m", {0.6, 0.0, 0.8}, 1560, 6000, 0.5f, true, true},
        {"the top moved 250 m", {0.6, 0.0, 0.8}, 1500, 6250, 0.5f, true, true},
        {"the cover grew", {0.6, 0.0, 0.8}, 1500, 6000, 0.6f, false, true},
    };
    for (const Case& c : cases) {
        render::CloudShadowState s;
        auto g = cloudy_globals(40, 10);
        ASSERT_TRUE(render::update_cloud_shadow(s, g, 256, 16).full);
        auto g2 = cloudy_globals(40, 10, c.sun);
        g2.cloud[0] = c.cover;
        g2.cloud[1] = c.base;
        g2.cloud[3] = c.top;
        auto f = render::update_cloud_shadow(s, g2, 256, 16);
        EXPECT_EQ(f.full, c.full) << c.what;
        EXPECT_EQ(f.rows > 0, c.drawn) << c.what;
    }
    render::CloudShadowState s;
    auto g = cloudy_globals(40, 10);
    g.start[0] = 1;
    auto f = render::update_cloud_shadow(s, g, 256, 16);
    EXPECT_EQ(f.rows, 0u);
    EXPECT_EQ(f.cs[4][3], 0.0f);  // lookups see open sky
}

// The ring: a whole map first, then the next drawn a slice a frame out of the lookups' sight;
// once complete it becomes the front map and the lookups fade over to it in whole texels.
TEST(CloudShadowMaths, TheRingTurnsWhenAMapIsCompleteAndTheLookupsFadeOverToIt) {
    render::CloudShadowState s;
    const std::uint32_t side = 1024, slices = 64;
    auto f = render::update_cloud_shadow(s, cloudy_globals(0, 0), side, slices);
    ASSERT_TRUE(f.full);
    EXPECT_EQ(f.layer, 2u) << "map 1 of the ring";
    EXPECT_EQ(f.mixing.lay, (std::array<std::int32_t, 4>{2, 2, 0, 0}));
    EXPECT_TRUE(f.mix);
    // One outer texel (390.625 m) east: the next map is centred there.
    const double step = 390.625 / 111194.93;  // degrees of longitude at the equator
    for (std::uint32_t k = 0; k < slices; ++k) {
        f = render::update_cloud_shadow(s, cloudy_globals(0, step), side, slices);
        ASSERT_FALSE(f.full) << k;
        EXPECT_EQ(f.layer, 4u) << "drawn into map 2, which nothing reads";
        EXPECT_EQ(f.first_row, k * 16);
        EXPECT_FALSE(f.mix) << "the lookups read map 1 alone, as they did";
        EXPECT_EQ(f.mixing.lay[1], 2) << "the lookups read map 1";
        EXPECT_EQ(f.cs[3][2], 0.0f) << "at its centre";
        EXPECT_EQ(f.cs[9][2], 390.625f) << "the drawing map's centre";
    }
    // Map 2 is the front now, map 1 the previous; the fade runs over 16 frames and stays at 1,
    // made every other frame with 64 slices and once at its end. Nothing changed since map 2
    // was begun, so map 0 is not begun.
    for (std::uint32_t k = 0; k < 20; ++k) {
        f = render::update_cloud_shadow(s, cloudy_globals(0, step), side, slices);
        EXPECT_EQ(f.layer, 0u) << "map 0 is the one drawn next";
        EXPECT_EQ(f.rows, 0u);
        EXPECT_EQ(f.mix, k < 16 && (k % 2 == 0 || k == 15)) << k;
        EXPECT_EQ(f.mixing.lay[0], 2);
        EXPECT_EQ(f.mixing.lay[1], 4);
        EXPECT_EQ(f.mixing.sh, (std::array<std::int32_t, 4>{5, 0, 1, 0})) << "one outer texel, five inner ones";
        EXPECT_FLOAT_EQ(f.mixing.a[0], std::min((k + 1) / 16.0f, 1.0f));
        EXPECT_EQ(f.mixing.lay[2], k + 1 < 16 ? 1 : 0);
        EXPECT_EQ(f.cs[3][2], 390.625f) << "the front map's geometry";
    }
    // The sun moves on: map 0 is begun, its first slice drawn, and the lookups keep map 2.
    f = render::update_cloud_shadow(s, cloudy_globals(0, step, {0.6, 0.01, 0.8}), side, slices);
    EXPECT_FALSE(f.full);
    EXPECT_EQ(f.layer, 0u);
    EXPECT_EQ(f.first_row, 0u);
    EXPECT_EQ(f.rows, 16u);
    EXPECT_EQ(f.mixing.lay[1], 4);
}

TEST(CloudShadowMaths, MapsOnDifferentTangentFramesAreNotFaded) {
    // Eastward 2 km a frame for 150 km, maps of four slices, the sun overhead: the maps' shared
    // frame is laid anew once the camera is 100 km from its origin.
    render::CloudShadowState s;
    int faded = 0, unfaded = 0, reanchors = 0;
    std::array<double, 3> frame{};
    for (int i = 0; i < 75; ++i) {
        const double lon = i * 2.0 / 111.19493;
        const double rad = lon * 0.017453292519943295;
        auto f = render::update_cloud_shadow(s, cloudy_globals(0, lon, {std::cos(rad), std::sin(rad), 0}), 256, 4);
        if (s.anchor != frame) ++reanchors, frame = s.anchor;
        // The first slice of a map after the ring turned: faded from the start, unless the two
        // complete maps lie on different frames.
        if (!f.full && f.first_row == 0 && i > 0) {
            if (f.mixing.lay[2] == 1 && f.mixing.a[0] == 1.0f / 16) ++faded;
            if (f.mixing.lay[2] == 0 && f.mixing.a[0] == 1.0f) ++unfaded;
        }
    }
    EXPECT_GE(reanchors, 2) << "the first frame and one laid anew";
    EXPECT_GT(faded, 0);
    EXPECT_GT(unfaded, 0) << "maps of two frames were not faded";
}

TEST(CloudHandoff, TheWeatherReachesTheGlobalsAndStormCellsOnlyWhileFlying) {
    const V3 cam = geo::ecef_deg(45.0, 0.0, 1000.0);
    weather::Weather w;
    w.cloud_cover = 0.4f;
    w.cloud_base = 1200;
    w.cloud_depth = 3000;
    w.wind_from = 270;  // from the west: the clouds go east
    w.drift = {120, -40, 9};
    w.haze = 2.5f;
    for (int i = 0; i < 20; ++i) weather::place_storm_cells(w, cam, 10 + 20 * i, 18.0 * i, 6, weather::Severe);
    w.storm_cells = w.cells;
    w.storm_cells[3].top = 14500;

    render::Globals g = render::initial_globals();
    main::cloud_globals(g, w, cam, true);
    EXPECT_FLOAT_EQ(g.cloud[0], 0.4f);
    EXPECT_FLOAT_EQ(g.cloud[1], 1200.0f);
    EXPECT_FLOAT_EQ(g.cloud[2], 3000.0f);
    EXPECT_GE(g.cloud[3], 14500.0f + w.storm_cells[3].overshoot);  // the tallest tower fits under the ceiling
    EXPECT_EQ((std::array<float, 4>{g.weather[0], g.weather[1], g.weather[2], g.weather[3]}),
              (std::array<float, 4>{120, -40, 9, 2.5f}));
    const V3 up = normalize(cam);
    const V3 east = normalize(cross(V3{0, 0, 1}, up));
    EXPECT_NEAR(g.storm[0] * east.x + g.storm[1] * east.y + g.storm[2] * east.z, 1.0, 1e-6);
    EXPECT_EQ(g.storm[3], 16.0f);  // the list is cut at 16
    for (int i = 0; i < 16; ++i) {
        const weather::StormCell& c = w.storm_cells[static_cast<std::size_t>(i)];
        EXPECT_EQ(g.storm_cells[2 * i], (render::Vec4{c.centre[0], c.centre[1], c.centre[2], c.radius}));
        EXPECT_EQ(g.storm_cells[2 * i + 1], (render::Vec4{c.maturity, c.top, c.overshoot, c.seed}));
    }
    // The nearest cells (10 and 30 km) darken the ground around the camera; the farthest do not.
    auto mask = static_cast<std::uint32_t>(g.stormfx[0]);
    EXPECT_TRUE(mask & 1u);
    EXPECT_FALSE(mask & (1u << 15));

    render::Globals off = render::initial_globals();
    main::cloud_globals(off, w, cam, false);
    EXPECT_EQ(off.storm[3], 0.0f);
    EXPECT_EQ(off.stormfx[0], 0.0f);
    EXPECT_FLOAT_EQ(off.cloud[3], 1200.0f + 3000.0f);
}

// --- Offscreen GL ---

class RenderCloudsGl : public test::RendererSuite {
protected:
    // A still noon frame seen from 300 m over the origin at `pitch`, the first after a jump.
    static render::FrameInputs noon_frame(render::PreviousView& prev, double pitch) {
        render::ViewInputs vi;
        vi.camera = render::camera_at(40, 10, 300, 0, pitch);
        vi.render_w = renderer->render_width;
        vi.render_h = renderer->render_height;
        vi.jumped = true;
        render::FrameInputs in;
        in.globals = render::initial_globals();
        render::fill_view(in.globals, vi, prev);
        in.globals.sun_dir = {0.6f, 0.0f, 0.8f, 10};
        in.globals.time[2] = 1;
        return in;
    }
};

// While the next map is drawn slice by slice, the lookups read complete maps only: a deck that
// closes changes nothing they read until its map is whole, then fades in.
TEST_F(RenderCloudsGl, TheShadowLookupsNeverChangeWhileAMapIsRedrawn) {
    const std::uint32_t slices = render::cloud_pass(*renderer).shadow_slices;
    auto g = cloudy_globals(40, 10);
    g.cloud[0] = 0.35f;
    render::step_cloud_shadow(*renderer, g);
    const std::vector<float> first = render::read_cloud_shadow(*renderer);
    auto depth = [](const std::vector<float>& t) {
        double sum = 0;
        for (std::size_t i = 2; i < t.size(); i += 4) sum += t[i];
        return sum / static_cast<double>(t.size() / 4);
    };
    ASSERT_GT(depth(first), 0.0) << "the clouds cast a shadow";
    g.cloud[0] = 0.9f;  // the deck closes
    double most = 0;
    for (std::uint32_t k = 0; k < slices; ++k) {
        render::step_cloud_shadow(*renderer, g);
        const std::vector<float> now = render::read_cloud_shadow(*renderer);
        for (std::size_t i = 0; i < now.size(); ++i) most = std::max(most, static_cast<double>(std::abs(now[i] - first[i])));
    }
    EXPECT_LT(most, 1e-3) << "no slice of the new map reached the lookups";
    for (int k = 0; k < 16; ++k) render::step_cloud_shadow(*renderer, g);
    EXPECT_GT(depth(render::read_cloud_shadow(*renderer)), depth(first) * 1.2) << "the closed deck, once its map is whole";
}

// The storm cells a map's rays pass near cast their shadows wherever they stand in the list: two
// cells, moved from the list's head to places further on among empty slots or swapped, shade
// the map exactly as before, and a cell past the list's count casts none.
TEST_F(RenderCloudsGl, StormCellsShadeTheMapWhereverTheyStandInTheList) {
    const V3 cam = geo::ecef_deg(40.0, 10.0, 500.0);
    weather::Weather w;
    w.cloud_cover = 0.4f;
    w.cloud_base = 1500;
    w.cloud_depth = 3000;
    weather::place_storm_cells(w, cam, 15, 90, 6, weather::Severe);
    weather::place_storm_cells(w, cam, 25, 0, 6, weather::Severe);
    w.storm_cells = w.cells;
    auto head = cloudy_globals(40, 10, {0.6, 0.0, 0.5});
    main::cloud_globals(head, w, cam, true);
    ASSERT_EQ(head.storm[3], 2.0f);
    auto map = [&](const render::Globals& g) {
        render::cloud_pass(*renderer).shadow_state = {};
        render::step_cloud_shadow(*renderer, g);
        return render::read_cloud_shadow(*renderer);
    };
    auto bare = head;
    bare.storm[3] = 0;
    const std::vector<float> stormy = map(head), clear = map(bare);
    std::size_t shaded = 0;
    for (std::size_t i = 0; i < stormy.size(); ++i) shaded += stormy[i] != clear[i];
    EXPECT_GT(shaded, stormy.size() / 50) << "the cells shade the map";
    struct Case {
        const char* what;
        int first, second;  // the two cells' places in the list
        float count;
        bool shaded;
    };
    const Case cases[] = {
        {"further on", 3, 12, 16, true},
        {"at the list's end", 9, 15, 16, true},
        {"in the other order", 12, 3, 16, true},
        {"the second past the count", 0, 15, 15, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = head;
        g.storm_cells = {};
        g.storm_cells[2 * c.first] = head.storm_cells[0];
        g.storm_cells[2 * c.first + 1] = head.storm_cells[1];
        g.storm_cells[2 * c.second] = head.storm_cells[2];
        g.storm_cells[2 * c.second + 1] = head.storm_cells[3];
        g.storm[3] = c.count;
        const std::vector<float> got = map(g);
        if (c.shaded) {
            EXPECT_EQ(got, stormy);
        } else {
            // The first cell alone.
            auto one = head;
            one.storm[3] = 1;
            EXPECT_EQ(got, map(one));
            EXPECT_NE(got, stormy);
        }
    }
}

// Once the lookups have faded over to a map of the clouds as they are, the ring stands still
// while nothing changes, and what the lookups read is what a map made afresh gives.
TEST_F(RenderCloudsGl, ARingStandingStillReadsWhatAFreshMapGives) {
    render::CloudShadowState& st = render::cloud_pass(*renderer).shadow_state;
    const std::uint32_t slices = render::cloud_pass(*renderer).shadow_slices;
    st = {};
    auto g = cloudy_globals(40, 10);
    g.cloud[0] = 0.35f;
    render::step_cloud_shadow(*renderer, g);
    g.cloud[0] = 0.7f;
    for (std::uint32_t k = 0; k < slices + 16; ++k) render::step_cloud_shadow(*renderer, g);
    const std::uint64_t version = st.version;
    for (int k = 0; k < 40; ++k) render::step_cloud_shadow(*renderer, g);
    EXPECT_EQ(st.version, version) << "no map was begun";
    const std::vector<float> kept = render::read_cloud_shadow(*renderer);
    st = {};
    render::step_cloud_shadow(*renderer, g);
    EXPECT_EQ(kept, render::read_cloud_shadow(*renderer));
}

// A map drawn whole is kept, and the next start that draws the same one (the same clouds, sun
// and place, or nearly) takes it from the cache: the lookups read what the drawn map gave.
// Other clouds and another hour draw their own, and the oldest kept maps beyond the share go.
TEST_F(RenderCloudsGl, AWholeMapIsKeptAndTheSameStartTakesItFromTheCache) {
    vz::test::TempHome home;
    const std::filesystem::path dir = home.root() / "generated";
    std::filesystem::create_directories(dir);
    // Maps kept by earlier runs, older than any made now, that fill the share of the folder
    // (sparse files).
    constexpr int old_maps = 4;
    for (int i = 0; i < old_maps; ++i) {
        const auto f = home.write(dir / ("cloud shadow old" + std::to_string(i) + ".bin"), "x");
        std::filesystem::resize_file(f, render::kept_shadow_bytes / old_maps);
        std::filesystem::last_write_time(f, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1 + i));
    }
    const render::generated::Cache cache{dir, "test adapter"};
    render::CloudPass& c = render::cloud_pass(*renderer);
    const std::uint64_t reused = c.maps_reused;
    auto g = cloudy_globals(40, 10);
    g.cloud[0] = 0.35f;
    c.shadow_state = {};
    render::step_cloud_shadow(*renderer, g, &cache);  // drawn whole
    const std::vector<float> drawn = render::read_cloud_shadow(*renderer);
    render::step_cloud_shadow(*renderer, g, &cache);  // and kept
    EXPECT_EQ(c.maps_reused, reused);
    // The new map passed the share: the oldest kept map made room, the others stay.
    EXPECT_EQ(kept_maps(dir), static_cast<std::size_t>(old_maps));
    EXPECT_FALSE(std::filesystem::exists(dir / ("cloud shadow old" + std::to_string(old_maps - 1) + ".bin")));
    EXPECT_TRUE(std::filesystem::exists(dir / "cloud shadow old0.bin"));

    // A new start: the ring's layers blanked, the same clouds.
    const float zero[4] = {0, 0, 0, 0};
    glClearTexImage(c.shadow.id(), 0, GL_RGBA, GL_FLOAT, zero);
    c.shadow_state = {};
    render::step_cloud_shadow(*renderer, g, &cache);
    EXPECT_EQ(c.maps_reused, reused + 1);
    EXPECT_EQ(render::read_cloud_shadow(*renderer), drawn);

    // The same start half a minute later (the sun 2e-3 further on, the clouds drifted 20 m) and
    // a kilometre off takes the kept map with its own frame; an hour on, the sun is too far.
    auto later = cloudy_globals(40.009, 10, {0.6 + 0.0016, 0.0, 0.8 - 0.0012});
    later.cloud = g.cloud;
    later.weather[0] = 20;
    glClearTexImage(c.shadow.id(), 0, GL_RGBA, GL_FLOAT, zero);
    c.shadow_state = {};
    render::step_cloud_shadow(*renderer, later, &cache);
    EXPECT_EQ(c.maps_reused, reused + 2);
    EXPECT_EQ(render::read_cloud_shadow(*renderer), drawn);
    auto hour = cloudy_globals(40, 10, {0.75, 0.0, 0.66});
    hour.cloud = g.cloud;
    c.shadow_state = {};
    render::step_cloud_shadow(*renderer, hour, &cache);
    EXPECT_EQ(c.maps_reused, reused + 2);
    EXPECT_NE(render::read_cloud_shadow(*renderer), drawn);

    // Other clouds are drawn, not taken.
    g.cloud[0] = 0.7f;
    c.shadow_state = {};
    render::step_cloud_shadow(*renderer, g, &cache);
    EXPECT_EQ(c.maps_reused, reused + 2);
    EXPECT_NE(render::read_cloud_shadow(*renderer), drawn);
}

// A renderer whose generated files go to a folder of its own.
class RenderCloudsClosing : public test::RendererSuite {
protected:
    static inline std::filesystem::path dir;
    static void SetUpTestSuite() {
        dir = std::filesystem::temp_directory_path() / ("vz-clouds-closing-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const char* shared = std::getenv("VEROZERAZ_GENERATED_DIR");
        const std::string was = shared ? shared : "";
        setenv("VEROZERAZ_GENERATED_DIR", dir.c_str(), 1);
        RendererSuite::SetUpTestSuite();
        setenv("VEROZERAZ_GENERATED_DIR", was.c_str(), 1);
    }
    static void TearDownTestSuite() {
        RendererSuite::TearDownTestSuite();
        std::filesystem::remove_all(dir);
    }
};

// A run that ends before its map's read-back (a short flight, a start measured and closed)
// keeps the map as its renderer closes.
TEST_F(RenderCloudsClosing, ARendererClosedWithAMapStillToKeepKeepsIt) {
    const render::generated::Cache cache{dir, "test adapter"};
    auto g = cloudy_globals(40, 10);
    g.cloud[0] = 0.35f;
    render::cloud_pass(*renderer).shadow_state = {};
    render::step_cloud_shadow(*renderer, g, &cache);  // drawn whole, its read-back still to come
    ASSERT_TRUE(render::cloud_pass(*renderer).to_keep);
    EXPECT_EQ(kept_maps(dir), 0u);
    renderer.reset();
    EXPECT_EQ(kept_maps(dir), 1u);
}

TEST_F(RenderCloudsGl, TheNoiseVolumeTilesOnEveryAxis) {
    const gpu::Texture& noise = render::cloud_pass(*renderer).noise;
    const std::uint32_t n = noise.desc.width;
    ASSERT_EQ(noise.desc.height, n);
    ASSERT_EQ(noise.desc.depth, n);
    std::vector<std::uint8_t> v(std::size_t{n} * n * n * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(noise.id(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(v.size()), v.data());
    auto at = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z, int c) {
        return static_cast<double>(v[((std::size_t{z} * n + y) * n + x) * 4 + static_cast<std::size_t>(c)]);
    };
    for (int c = 0; c < 4; ++c) {
        double mean = 0, var = 0;
        for (std::uint32_t i = 0; i < n; ++i) mean += at(i, i / 2, i / 3, c) / n;
        for (std::uint32_t i = 0; i < n; ++i) var += (at(i, i / 2, i / 3, c) - mean) * (at(i, i / 2, i / 3, c) - mean) / n;
        EXPECT_GT(std::sqrt(var), 8.0) << "channel " << c << " is flat";
        // Across the wrap the step is no larger than between ordinary neighbours.
        for (int axis = 0; axis < 3; ++axis) {
            double inside = 0, wrap = 0;
            for (std::uint32_t a = 0; a < n; a += 3)
                for (std::uint32_t b = 0; b < n; b += 5) {
                    auto p = [&](std::uint32_t k) {
                        return axis == 0 ? at(k, a, b, c) : axis == 1 ? at(a, k, b, c) : at(a, b, k, c);
                    };
                    wrap += std::abs(p(n - 1) - p(0));
                    inside += std::abs(p(n / 2) - p(n / 2 + 1));
                }
            EXPECT_LT(wrap, 1.6 * inside + 1.0) << "channel " << c << " axis " << axis;
        }
    }
}

TEST_F(RenderCloudsGl, AccumulatedCloudsStartAfreshWhenTheCameraJumps) {
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = render::camera_at(40, 10, 900, 0, 25);  // under a closed deck, looking up into it
    vi.render_w = renderer->render_width;
    vi.render_h = renderer->render_height;
    render::FrameInputs in;
    auto frame = [&](std::uint64_t k, bool jumped) {
        in.globals = render::initial_globals();
        vi.frame_counter = k;
        vi.jumped = jumped;
        render::fill_view(in.globals, vi, prev);
        in.globals.sun_dir = {0.6f, 0.0f, 0.8f, 10};
        in.globals.time[2] = 1;
        in.globals.time[3] = static_cast<float>(k);
        in.globals.cloud = {0.85f, 1200, 2500, 3700};
        render::render_frame(*renderer, in);
        return render::read_cloud_images(*renderer);
    };
    auto max_diff = [](const render::CloudImages& im) {
        double d = 0;
        for (std::size_t i = 0; i < im.march.size(); ++i) d = std::max(d, static_cast<double>(std::abs(im.march[i] - im.history[i])));
        return d;
    };
    // The march sees cloud: some texels are not clear sky.
    auto first = frame(0, true);
    double opaque = 0;
    for (std::size_t i = 3; i < first.march.size(); i += 4) opaque = std::max(opaque, 1.0 - first.march[i]);
    EXPECT_GT(opaque, 0.5);
    EXPECT_EQ(max_diff(first), 0.0);  // no history yet
    auto settled = frame(1, false);
    settled = frame(2, false);
    EXPECT_GT(max_diff(settled), 0.0);  // the history blends in
    vi.camera = render::camera_at(41, 11, 900, 90, 25);
    EXPECT_EQ(max_diff(frame(3, true)), 0.0);  // a jump: the march alone again
}

// The mid-level layer and the rain deck's rain are drawn by the march too: under an otherwise
// clear sky an altostratus sheet closes the sky overhead and broken altocumulus only part of it;
// the rain under a deck veils the view along the ground.
TEST_F(RenderCloudsGl, TheMidLevelLayerAndTheDecksRainVeilTheSky) {
    struct Case {
        const char* what;
        float alto;
        bool deck;
        double pitch;
        double below, above;  // the bounds of the march's mean transmittance
    };
    const Case cases[] = {
        {"clear", 0.0f, false, 30, 0.99, 1.01},
        {"altostratus", 1.0f, false, 30, -0.01, 0.4},
        {"altocumulus", 0.45f, false, 30, 0.3, 0.995},
        {"deck rain", 0.0f, true, 0, -0.01, 0.8},
    };
    render::PreviousView prev;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        render::FrameInputs in = noon_frame(prev, c.pitch);
        in.globals.cloud = {0.0f, 1500, 1000, 2500};
        in.globals.alto = {c.alto, 4500, 0, 0};
        weather::Weather w;
        if (c.deck) {
            // A rain deck round the camera, as the frame step hands it over.
            w.cloud_cover = 0.0f;
            w.cloud_base = 1500;
            w.cloud_depth = 1000;
            w.rain = 1.0f;
            w.rain_deck = normalize(geo::ecef_deg(40, 10, 0)) * 6371.0;  // km, in cloud space
            main::cloud_globals(in.globals, w, geo::ecef_deg(40, 10, 300), true);
            in.globals.alto = {};
            ASSERT_GT(in.globals.nimbo[0][3], 0.0f);
        }
        render::render_frame(*renderer, in);
        const render::CloudImages im = render::read_cloud_images(*renderer);
        ASSERT_GT(im.march.size(), 0u);
        double t = 0;
        int n = 0;
        for (std::size_t i = 3; i < im.march.size(); i += 4, ++n) t += im.march[i];
        t /= std::max(n, 1);
        EXPECT_GT(t, c.below);
        EXPECT_LT(t, c.above);
    }
}

// The march a frame's weather takes: the whole program for storm cells, lightning or the rain
// deck, one without them for the mid-level layer, and the low layer's own otherwise.
TEST(CloudMarch, TheWeatherTakesTheLeastProgramThatDrawsAllItHolds) {
    struct Case {
        const char* what;
        float cells, flashes, deck, alto;
        render::CloudMarch want;
    };
    const Case cases[] = {
        {"the low layer alone", 0, 0, 0, 0, render::CloudMarch::Layer},
        {"the mid-level layer", 0, 0, 0, 0.3f, render::CloudMarch::Alto},
        {"a storm cell", 1, 0, 0, 0, render::CloudMarch::Full},
        {"lightning", 0, 1, 0, 0, render::CloudMarch::Full},
        {"the rain deck", 0, 0, 0.6f, 0, render::CloudMarch::Full},
        {"storms and the mid-level layer", 3, 2, 0, 0.5f, render::CloudMarch::Full},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        render::Globals g = cloudy_globals(45, 0);
        g.storm[3] = c.cells;
        g.stormfx[2] = c.flashes;
        g.nimbo[0][3] = c.deck;
        g.alto[0] = c.alto;
        EXPECT_EQ(render::cloud_march_for(g), c.want);
    }
}

// The trimmed marches draw what the whole one draws for the same sky: a frame whose weather
// asks for the whole program only through a lightning flash of no strength is drawn by it, and
// its march must match the trimmed program's.
TEST_F(RenderCloudsGl, TheTrimmedMarchesDrawWhatTheWholeOneDraws) {
    render::PreviousView prev;
    auto frame = [&](float alto, bool flash, render::CloudMarch want) {
        render::FrameInputs in = noon_frame(prev, 20);
        in.globals.cloud = {0.5f, 1500, 3000, 4500};
        in.globals.alto = {alto, 5500, 0, 0};
        if (flash) in.globals.stormfx[2] = 1;  // one flash, its strength (flash[0].w) nothing
        gpu::record_programs(true);
        render::render_frame(*renderer, in);
        const std::vector<GLuint> used = gpu::recorded_programs();
        gpu::record_programs(false);
        const render::CloudPass& c = render::cloud_pass(*renderer);
        for (std::size_t k = 0; k < render::cloud_march_count; ++k)
            EXPECT_EQ(std::ranges::count(used, c.march[k].id()), k == std::to_underlying(want) ? 1 : 0) << "march " << k;
        return render::read_cloud_images(*renderer).march;
    };
    for (float alto : {0.0f, 0.45f}) {
        SCOPED_TRACE(alto > 0 ? "with the mid-level layer" : "the low layer alone");
        const std::vector<float> trimmed = frame(alto, false, alto > 0 ? render::CloudMarch::Alto : render::CloudMarch::Layer);
        const std::vector<float> whole = frame(alto, true, render::CloudMarch::Full);
        ASSERT_EQ(trimmed.size(), whole.size());
        ASSERT_GT(trimmed.size(), 0u);
        double cloud = 0, worst = 0;
        for (std::size_t i = 0; i < trimmed.size(); ++i) {
            if (i % 4 == 3) cloud = std::max(cloud, 1.0 - trimmed[i]);
            worst = std::max(worst, std::abs(static_cast<double>(trimmed[i]) - whole[i]) / (1.0 + std::abs(whole[i])));
        }
        EXPECT_GT(cloud, 0.3);  // the sky holds cloud to compare
        EXPECT_LT(worst, 1e-4);
    }
}
