// The frame step's weather close up and the aircraft's lamps: the lamp sprites of the flown
// aircraft at their flash rates, the rain's motion past the camera, the lightning's light and
// channels, and the rain entries of the globals.
#include <cmath>

#include <gtest/gtest.h>

#include "main/scene/aircraft_lights.h"
#include "main/scene/cockpit_gauges.h"
#include "core/geo.h"
#include "main/frame/precip_frame.h"
#include "render/lights.h"

using namespace vz;
using main::LampFrame;
using main::LampSwitches;

namespace {

// A lamp of each channel 0..5, and one of channel 7 (a gear-state lamp, no sprite).
std::vector<render::AircraftLight> every_lamp() {
    std::vector<render::AircraftLight> v;
    for (std::uint32_t ch : {0u, 1u, 2u, 3u, 4u, 5u, 7u})
        v.push_back({0, {static_cast<float>(ch), 1.0f, -2.0f}, ch});
    return v;
}

// Level flight heading along +x of the world, 100 m ahead of the camera along y.
LampFrame frame() {
    LampFrame f;
    f.axes = {V3{0, 1, 0}, V3{0, 0, 1}, V3{-1, 0, 0}};  // body right = +y, up = +z, aft = -x
    f.offset = {0, 100, 0};
    return f;
}

// The sprite of the lamp of channel `ch` (its body x is the channel: world y = 100 + ch).
const airfield::Light* lamp(const std::vector<airfield::Light>& v, std::uint32_t ch) {
    for (const auto& l : v)
        if (std::abs(l.pos[1] - (100.0f + static_cast<float>(ch))) < 1e-3f) return &l;
    return nullptr;
}
const airfield::Light* beacon_in(const std::vector<airfield::Light>& v) { return lamp(v, 4); }
const airfield::Light* strobe_in(const std::vector<airfield::Light>& v) { return lamp(v, 3); }
std::array<std::uint8_t, 3> rgb(const airfield::Light& l) { return {l.colk[0], l.colk[1], l.colk[2]}; }

// How many times a lamp comes on in `seconds`, sampling the list every millisecond.
int onsets(const std::vector<render::AircraftLight>& lamps, double seconds,
           const airfield::Light* (*find)(const std::vector<airfield::Light>&)) {
    int n = 0;
    bool was = false;
    for (int k = 0; k < static_cast<int>(seconds * 1000); ++k) {
        bool lit = find(main::lamp_lights(lamps, frame(), {true, false}, k / 1000.0)) != nullptr;
        n += lit && !was;
        was = lit;
    }
    return n;
}

}  // namespace

TEST(AircraftLamps, BeaconAndStrobesFlashAtTheirRatesWhileTheOtherLampsStaySteady) {
    const auto lamps = every_lamp();
    // The list read at two moments: at 0.14 s the beacon's pulse is up and the strobe dark,
    // at 1.31 s the strobe's first flash of its second period is lit and the beacon dark.
    const auto a = main::lamp_lights(lamps, frame(), {true, false}, 0.14);
    const auto b = main::lamp_lights(lamps, frame(), {true, false}, 1.31);
    ASSERT_NE(beacon_in(a), nullptr);
    EXPECT_EQ(strobe_in(a), nullptr);
    EXPECT_EQ(beacon_in(b), nullptr);
    ASSERT_NE(strobe_in(b), nullptr);
    EXPECT_EQ(rgb(*beacon_in(a)), (std::array<std::uint8_t, 3>{255, 28, 20}));
    EXPECT_EQ(rgb(*strobe_in(b)), (std::array<std::uint8_t, 3>{230, 238, 255}));
    EXPECT_FLOAT_EQ(strobe_in(b)->inten, 1600.0f);
    EXPECT_GT(beacon_in(a)->inten, 100.0f);
    // The sprites flash with the lenses on the model, which share the gauges' clock.
    for (double t : {0.0, 0.1, 0.17, 0.5, 0.9, 1.31})
        EXPECT_EQ(strobe_in(main::lamp_lights(lamps, frame(), {true, false}, t)) != nullptr, main::strobe_flash(t) > 0) << t;
    // Over 13 s: the beacon 1.1 times a second, the strobes a double flash every 1.3 s.
    EXPECT_EQ(onsets(lamps, 13.0, beacon_in), 15);
    EXPECT_EQ(onsets(lamps, 13.0, strobe_in), 20);

    // The navigation lights are steady, red, green and white.
    const std::array<std::array<std::uint8_t, 3>, 3> nav = {{{255, 28, 20}, {30, 255, 110}, {255, 232, 190}}};
    for (double t : {0.02, 0.14, 0.7})
        for (std::uint32_t ch = 0; ch < 3; ++ch) {
            const auto v = main::lamp_lights(lamps, frame(), {true, false}, t);
            ASSERT_NE(lamp(v, ch), nullptr) << t << " " << ch;
            EXPECT_EQ(rgb(*lamp(v, ch)), nav[ch]);
            EXPECT_FLOAT_EQ(lamp(v, ch)->inten, ch == 2 ? 25.0f : 40.0f);
        }
}

TEST(AircraftLamps, SpritesAreTheAircraftsOwnCameraRelativeAndFollowTheSwitches) {
    const auto lamps = every_lamp();
    const auto off = main::lamp_lights(lamps, frame(), {true, false}, 0.14);
    const auto on = main::lamp_lights(lamps, frame(), {true, true}, 0.14);
    EXPECT_TRUE(main::lamp_lights(lamps, frame(), {false, true}, 0.14).empty()) << "no bus, no lamps";
    EXPECT_EQ(lamp(off, 5), nullptr);
    const airfield::Light* landing = lamp(on, 5);
    ASSERT_NE(landing, nullptr);
    EXPECT_FLOAT_EQ(landing->inten, 6000.0f);
    // A beam along the nose (the body's -z, world +x here), showing from 0.86.
    EXPECT_FLOAT_EQ(landing->dir[0], 1.0f);
    EXPECT_FLOAT_EQ(landing->dir[1], 0.0f);
    EXPECT_FLOAT_EQ(landing->spread, 0.86f);
    // Body (5, 1, -2) -> world 5 y + 1 z - 2 (-x), plus the aircraft's offset.
    EXPECT_FLOAT_EQ(landing->pos[0], 2.0f);
    EXPECT_FLOAT_EQ(landing->pos[1], 105.0f);
    EXPECT_FLOAT_EQ(landing->pos[2], 1.0f);
    for (const auto& l : on) {
        EXPECT_EQ(l.colk[3], render::light_kind_own);
        EXPECT_EQ(l.fx[0], 0) << "the flash is in the intensity, not left to the sprite's clock";
        EXPECT_NE(l.fx[3], 0) << "the aircraft's lamps show dimly by day";
    }
    // Channels past the landing light carry no sprite.
    EXPECT_EQ(on.size(), 5u);  // red, green, white, beacon, landing at 0.14 s
}

TEST(RainMotion, FallsPastTheCameraWrapsAndIgnoresJumps) {
    const V3 cam = geo::ecef(0.8, 0.1, 500);
    const V3 up = normalize(cam);
    // Still air, still camera: the rain falls at 7.5 m/s once eased in, the up offset going
    // down and staying in [0, 200).
    main::RainMotion m;
    main::rain_motion_step(m, cam, {}, 0.1);
    for (int i = 0; i < 300; ++i) {
        double before = m.offset.z;
        main::rain_motion_step(m, cam, {}, 0.1);
        EXPECT_GE(m.offset.z, 0.0);
        EXPECT_LT(m.offset.z, main::rain_wrap);
        if (i > 20 && before > 1.0) {
            EXPECT_NEAR(before - m.offset.z, 0.75, 1e-3) << i;
        }
    }
    EXPECT_NEAR(dot(m.velocity, up), -7.5, 1e-6);

    // A camera moving 50 m/s north sees the rain coming at it; a 10 km jump is no motion.
    main::RainMotion k;
    const V3 north = cross(up, normalize(cross(V3{0, 0, 1}, up)));
    V3 p = cam;
    main::rain_motion_step(k, p, {}, 0.05);
    for (int i = 0; i < 100; ++i) {
        p += north * 2.5;
        main::rain_motion_step(k, p, {}, 0.05);
    }
    EXPECT_NEAR(dot(k.velocity, north), -50.0, 0.5);
    main::RainMotion j = k;
    main::rain_motion_step(j, p + north * 10000.0, {}, 0.05);
    // At dt 0.05 the velocity eases fully to its target: the fall through still air seen by a
    // still camera (the local up has turned a little over 10 km), where a jump taken for motion
    // would give -200 km/s.
    EXPECT_NEAR(dot(j.velocity, north), 0.0, 0.05);
    // Nothing moves while the simulation holds.
    main::RainMotion h = k;
    main::rain_motion_step(h, p + north * 30.0, {}, 0.0);
    EXPECT_EQ(h.offset.x, k.offset.x);
    EXPECT_EQ(h.offset.z, k.offset.z);
}

TEST(RainGlobals, PackIntensityHailAndTheNearestDrop) {
    main::RainMotion m;
    m.offset = {10, 20, 30};
    m.velocity = {1, 2, -7.5};
    render::Globals g{};
    main::rain_globals(g, 1.0f, 0.5f, m, true);
    EXPECT_FLOAT_EQ(std::floor(g.rain[0][3]), 7.0f);             // floor(0.5 x 15)
    EXPECT_NEAR(g.rain[0][3] - 7.0f, 0.999f, 1e-4);            // intensity kept below 1
    EXPECT_FLOAT_EQ(g.rain[0][2], 30.0f);
    EXPECT_FLOAT_EQ(g.rain[1][2], -7.5f);
    EXPECT_FLOAT_EQ(g.rain[1][3], 2.5f);
    EXPECT_FLOAT_EQ(g.stormfx[1], 1.0f);
    main::rain_globals(g, 0.3f, 0.0f, m, false);
    EXPECT_NEAR(g.rain[0][3], 0.3f, 1e-6);
    EXPECT_FLOAT_EQ(g.rain[1][3], 0.3f);

    struct Case {
        float rain;
        bool low;
        std::uint32_t drops;
    };
    for (const Case c : {Case{0.0f, false, 0}, Case{0.0019f, false, 0}, Case{0.002f, false, render::rain_drops_full},
                         Case{1.0f, true, render::rain_drops_near}})
        EXPECT_EQ(render::rain_drop_count(c.rain, c.low), c.drops) << c.rain;
}

namespace {
storm::Flash strike(double age) {
    storm::Flash f;
    f.strokes = {{0, 1}, {0.075, 0.7}};
    f.stroke_channels = {{V3{0, 0, 3000}, V3{0, 0, 0}}, {V3{10, 0, 3000}, V3{10, 0, 0}}};
    f.segments = {{V3{0, 0, 3000}, V3{0, 0, 1500}, 1.0f, 0, 1, 0}, {V3{0, 0, 1500}, V3{5, 0, 0}, 0.5f, 0, 0.5f, 1}};
    f.decay = 0.03;
    f.duration = 0.5;
    f.energy = 1.2;
    f.ground = true;
    f.age = age;
    return f;
}
}  // namespace

TEST(Lightning, FlashesLightTheSceneAndDrawTheirChannelsOnlyWhileLit) {
    // The level: nothing before the flash starts or after its end, full at a stroke, fading.
    EXPECT_EQ(main::flash_level(strike(-0.01)), 0.0);
    EXPECT_EQ(main::flash_level(strike(0.6)), 0.0);
    EXPECT_NEAR(main::flash_level(strike(0.0)), 1.2, 1e-9);
    EXPECT_LT(main::flash_level(strike(0.06)), main::flash_level(strike(0.0)) * 0.3);
    EXPECT_GT(main::flash_level(strike(0.075)), main::flash_level(strike(0.06)));
    EXPECT_GT(main::flash_level(strike(0.1)), 0.0) << "the channel glows between its strokes";

    const V3 cam{100, 0, 0};
    storm::LightningState l;
    render::Globals g{};
    main::lightning_globals(g, l, cam);
    EXPECT_EQ(g.stormfx[2], 0.0f);
    EXPECT_TRUE(main::bolt_segments(l, cam).empty());

    // Six flashes lit, the later ones brighter: the four brightest light the scene, the stretch
    // of the latest stroke camera-relative, the kind marking a ground strike.
    for (int i = 0; i < 6; ++i) {
        storm::Flash f = strike(0.08);
        f.energy = 1.0 + i;
        l.flashes.push_back(f);
    }
    l.flashes.push_back(strike(-1.0));  // still waiting
    main::lightning_globals(g, l, cam);
    EXPECT_EQ(g.stormfx[2], 4.0f);
    EXPECT_NEAR(g.flash[0][3], main::flash_level(l.flashes[5]), 1e-5);
    EXPECT_GT(g.flash[0][3], g.flash[6][3]);
    EXPECT_FLOAT_EQ(g.flash[0][0], 10.0f - 100.0f);  // second stroke's channel
    EXPECT_FLOAT_EQ(g.flash[1][3], 1.0f);

    // Channels: every segment of the six lit flashes, camera-relative, brightness by the flash.
    const auto seg = main::bolt_segments(l, cam);
    ASSERT_EQ(seg.size(), 12u);
    EXPECT_FLOAT_EQ(seg[0].a[0], -100.0f);
    EXPECT_FLOAT_EQ(seg[0].a[2], 3000.0f);
    EXPECT_GT(seg[0].a[3], seg[1].a[3]) << "the main channel is wider than a tapered branch";
    EXPECT_NEAR(seg[0].b[3], main::flash_level(l.flashes[0]), 1e-5);

    // Far more channel than can be drawn: the list stops at the renderer's limit.
    storm::Flash big = strike(0.0);
    big.segments.assign(render::max_bolt_segments + 50, big.segments[0]);
    l.flashes = {big};
    EXPECT_EQ(main::bolt_segments(l, cam).size(), render::max_bolt_segments);
}

// The raining deck shades the camera as a storm's cell does: by how far inside its area the
// camera is and how high, fully under its base and none from 85 % of the way to its top; with a
// cell too the deeper shade is kept, and without the deck the cell's alone is left.
TEST(StormShade, TheRainingDeckShadesWhatLiesUnderIt) {
    const V3 cam = geo::ecef(0.8, 0.1, 300);
    weather::Weather w;
    w.cloud_base = 1500;
    w.rain = 0.8f;
    w.rain_deck = weather::normalise(cam) * weather::cloud_radius_km;
    ASSERT_NEAR(weather::deck_area(w, cam), 1.0, 1e-9);
    const double base = weather::deck_base(w), top = base + 1800 + 1600 * 0.8;
    ASSERT_NEAR(base, 1100 - 650 * 0.8, 1e-3);
    const double full = 0.6 + 0.4 * 0.8;
    // On the deck's ragged edge, part way into its area.
    const V3 edge = geo::ecef(0.8 + 40.0 / 6371.0, 0.1, 300);
    const double edge_area = weather::deck_area(w, edge);
    ASSERT_GT(edge_area, 0.05);
    ASSERT_LT(edge_area, 0.95);
    struct Case {
        const char* where;
        V3 at;
        double shade;
    };
    const V3 up = weather::normalise(cam);
    auto at_height = [&](double h) { return up * (geo::earth_radius + h); };
    const Case cases[] = {
        {"under the deck's base", cam, full},
        {"on the ground under it", at_height(0), full},
        {"half-way to 85 % of its depth", at_height(base + 0.425 * (top - base)), 0.5 * full},
        {"at 85 % of the deck's depth", at_height(base + 0.85 * (top - base)), 0.0},
        {"between 85 % and its top", at_height(base + 0.95 * (top - base)), 0.0},
        {"over the top", at_height(top + 500), 0.0},
        {"on its edge", edge, full * edge_area},
        {"80 km off the deck", geo::ecef(0.8 + 80.0 / 6371.0, 0.1, 300), 0.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(main::storm_shade_at(w, c.at), c.shade, 1e-6) << c.where;
    // The rain gone, or no deck, nothing is shaded.
    weather::Weather dry = w;
    dry.rain = 0;
    EXPECT_EQ(main::storm_shade_at(dry, cam), 0.0);
    weather::Weather none = w;
    none.rain_deck.reset();
    EXPECT_EQ(main::storm_shade_at(none, cam), 0.0);

    // A cell's core over the camera shades it more deeply than a light deck: the cell's shade
    // is kept, the same as with no deck at all.
    weather::Weather light = w;
    light.rain = 0.05f;
    const double deck_only = main::storm_shade_at(light, cam);
    EXPECT_NEAR(deck_only, 0.6 + 0.4 * 0.05, 1e-6);
    weather::place_storm_cells(light, cam, 0, 0, 8, weather::Severe);
    light.storm_cells = light.cells;
    const double with_cell = main::storm_shade_at(light, cam);
    EXPECT_GT(with_cell, deck_only + 0.1);
    weather::Weather cell_only = light;
    cell_only.rain_deck.reset();
    EXPECT_NEAR(with_cell, main::storm_shade_at(cell_only, cam), 1e-12);
    // A heavy deck over a cell far off upwind: the deck's shade, deeper than the cell's.
    weather::Weather heavy = w;
    heavy.rain = 1.0f;
    weather::place_storm_cells(heavy, cam, 150, 0, 8, weather::Severe);
    heavy.storm_cells = heavy.cells;
    weather::Weather far_cell_only = heavy;
    far_cell_only.rain_deck.reset();
    EXPECT_LT(main::storm_shade_at(far_cell_only, cam), 0.05);
    EXPECT_NEAR(main::storm_shade_at(heavy, cam), 1.0, 1e-6);
}

TEST(StormShade, DarkUnderACellNoneHighAboveOrAtNightAndEased) {
    const V3 cam = geo::ecef(0.8, 0.1, 400);
    weather::Weather w;
    w.cloud_base = 1200;
    EXPECT_EQ(main::storm_shade_at(w, cam), 0.0) << "no cells, no shade";
    weather::place_storm_cells(w, cam, 0, 0, 8, weather::Severe);
    w.storm_cells = w.cells;
    ASSERT_FALSE(w.storm_cells.empty());
    const double under = main::storm_shade_at(w, cam);
    EXPECT_GT(under, 0.5);
    EXPECT_LE(under, 1.0);
    const double base = weather::effective_base(w);
    EXPECT_EQ(main::storm_shade_at(w, geo::ecef(0.8, 0.1, base + 3000)), 0.0);
    EXPECT_GT(main::storm_shade_at(w, geo::ecef(0.8, 0.1, base + 1000)), 0.0);
    // Far from the cell, on its upwind side, the sky is open.
    weather::Weather far = w;
    far.cells.clear();
    weather::place_storm_cells(far, cam, 150, 0, 8, weather::Severe);
    far.storm_cells = far.cells;
    EXPECT_LT(main::storm_shade_at(far, cam), 0.05);

    // The level eases by 0.4 of the gap a second, toward the shade by daylight: at night it
    // decays under the storm.
    EXPECT_NEAR(main::ease_storm_shade(0.0, 1.0, 1.0, 0.5), 0.2, 1e-12);
    double level = 0.8;
    for (int i = 0; i < 100; ++i) level = main::ease_storm_shade(level, under, 0.0, 0.1);
    EXPECT_NEAR(level, 0.8 * std::pow(0.96, 100), 1e-9);
}
