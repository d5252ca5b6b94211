// The airfield's lights on made layouts: which systems each runway gets, their spacings,
// colours and directions, the approach lights' heights over sloping ground, the taxiway and
// guard lights and the beacon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "airfield/pavement.h"
#include "airports/models.h"
#include "airfield_layouts.h"

using namespace vz;
using airports::AirportSize;
using airports::LocalPoint;

namespace {

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb warm_white{255, 232, 190}, amber{255, 180, 40}, green{30, 255, 110}, red{255, 28, 20},
    bluish{230, 238, 255}, blue{40, 80, 255};

// A light read back in the layout's terms.
struct Lit {
    LocalPoint p;
    double height;  // above the layout's ground under it
    std::array<double, 3> dir;  // east, north, up
    Rgb rgb;
    std::uint8_t kind;
    airfield::Light raw;
};

std::vector<Lit> lights_of(const airports::AirportLayout& l, AirportSize size, bool taxi_lit,
                           std::vector<airfield::AirfieldObject>* objects = nullptr) {
    auto b = airfield::make_builder(l);
    airfield::place_lights(b, size, taxi_lit);
    if (objects) *objects = b.out.objects;
    std::vector<Lit> out;
    for (const airfield::Light& g : b.out.lights) {
        const V3 at = l.anchor + V3{g.pos[0], g.pos[1], g.pos[2]};
        const LocalPoint p = airports::to_local(l, at);
        const V3 d{g.dir[0], g.dir[1], g.dir[2]};
        out.push_back({p, length(at) - geo::earth_radius - airports::layout_height_at(l, p.x, p.y),
                       {dot(d, l.east), dot(d, l.north), dot(d, l.up)},
                       {g.colk[0], g.colk[1], g.colk[2]},
                       g.colk[3],
                       g});
    }
    return out;
}

std::vector<Lit> coloured(const std::vector<Lit>& all, Rgb c) {
    std::vector<Lit> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const Lit& x) { return x.rgb == c; });
    return out;
}

airports::LayoutRunway runway(float length, float width, std::uint8_t cls, bool paved = true) {
    auto r = test::layout_runway({-length / 2, 0}, {length / 2, 0}, true);
    r.width = width;
    r.marking_class = cls;
    r.paved = paved;
    r.ident_a = "09";
    r.ident_b = "27";
    return r;
}

}  // namespace

TEST(AirfieldLights, EachRunwayGetsTheSystemsOfItsClass) {
    struct Case {
        const char* what;
        float length, width;
        std::uint8_t cls;
        bool paved;
        AirportSize size;
        // Edge lights of the runway; per end: threshold lights (and as many end lights), PAPI
        // units, identifier flashes, approach bar lights, sequenced flashers, touchdown-zone
        // lights; and the runway's centreline lights.
        std::size_t edge, threshold, papi, identifier, bars, flashers, touchdown, centreline;
    };
    const Case cases[] = {
        // 17 intervals: 18 positions a side, all plain white; 30 m wide: 10 across.
        {"short class 0", 1000, 30, 0, true, AirportSize::Small, 36, 10, 4, 2, 0, 0, 0, 0},
        {"narrow", 1000, 10, 0, true, AirportSize::Small, 36, 6, 4, 2, 0, 0, 0, 0},
        {"wide", 1000, 80, 0, true, AirportSize::Small, 36, 18, 4, 2, 0, 0, 0, 0},
        {"not paved", 1000, 30, 0, false, AirportSize::Small, 36, 10, 0, 0, 0, 0, 0, 0},
        // 33 intervals: of the 34 spots a side, 10 at either end lie in the 600 m caution
        // zone with an amber and a white light each.
        {"class 1", 2000, 45, 1, true, AirportSize::Medium, 2 * 34 + 2 * 20, 15, 4, 2, 0, 0, 0, 0},
        // 38 intervals; bars of 3 every 30 m out to 420 m and a crossbar of 8 more at 300 m;
        // 15 touchdown rows of 6 on a large airport; 75 centreline spots of 2.
        {"class 2 large", 2300, 45, 2, true, AirportSize::Large, 2 * 39 + 2 * 20, 15, 4, 0, 50, 8, 90, 150},
        {"class 2 medium", 2300, 45, 2, true, AirportSize::Medium, 2 * 39 + 2 * 20, 15, 4, 0, 50, 8, 0, 150},
        {"class 2 short", 2299, 45, 2, true, AirportSize::Medium, 2 * 39 + 2 * 20, 15, 4, 0, 50, 8, 0, 0},
    };
    auto count = [](const std::vector<Lit>& all, auto pred) {
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), pred));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto l = test::flat_layout();
        l.runways = {runway(c.length, c.width, c.cls, c.paved)};
        const auto all = lights_of(l, c.size, false);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 26; }), c.edge);
        // In the caution zone one light of each pair is amber.
        EXPECT_EQ(count(all, [](const Lit& x) { return x.rgb == amber; }), c.cls == 0 ? 0u : 40u);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.rgb == green && x.raw.inten == 36; }), 2 * c.threshold);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.rgb == red && x.raw.inten == 30; }), 2 * c.threshold);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.kind == 1; }), 2 * c.papi);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 500; }), 2 * c.identifier);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 70; }), 2 * c.bars);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 900; }), 2 * c.flashers);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 14; }), 2 * c.touchdown);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 12; }), c.centreline);
        EXPECT_EQ(count(all, [](const Lit& x) { return x.raw.inten == 2500; }), 2u) << "the beacon";
    }
    // An unlit runway: nothing at all, not even the beacon.
    auto l = test::flat_layout();
    l.runways = {runway(2000, 45, 1)};
    l.runways[0].lighted = false;
    EXPECT_TRUE(lights_of(l, AirportSize::Small, false).empty());
}

TEST(AirfieldLights, EdgeThresholdAndEndLightsStandWhereAndFaceHowTheyShould) {
    auto l = test::flat_layout();
    auto r = runway(2000, 45, 1);
    r.displaced_a = 150;  // end A's threshold 150 m in
    l.runways = {r};
    std::vector<airfield::AirfieldObject> objects;
    const auto all = lights_of(l, AirportSize::Medium, false, &objects);

    // Edge lights every 2000/33 m, 24.5 m out on both sides, 0.45 m up, steady by day.
    std::vector<Lit> edge;
    std::copy_if(all.begin(), all.end(), std::back_inserter(edge), [](const Lit& x) { return x.raw.inten == 26; });
    std::map<int, int> per_spot;
    for (const Lit& x : edge) {
        EXPECT_NEAR(std::abs(x.p.y), 24.5, 0.02);
        EXPECT_NEAR(x.height, 0.45, 1e-3);
        const double k = (x.p.x + 1000) / (2000.0 / 33.0);
        EXPECT_NEAR(k, std::round(k), 1e-3);
        ++per_spot[static_cast<int>(std::lround(k))];
        EXPECT_EQ(x.raw.fx, (std::array<std::uint8_t, 4>{0, 0, 255, 1}));
    }
    ASSERT_EQ(per_spot.size(), 34u);
    // 1500 m from end A, in the last 600 m toward B: amber shows to an aircraft rolling toward
    // B (the light shines back toward A), white to one rolling toward A.
    bool seen = false;
    for (const Lit& x : edge) {
        if (std::abs(x.p.x - (-1000 + 2000.0 * 25 / 33)) > 0.05) continue;  // 1515 m along
        seen = true;
        if (x.rgb == amber) EXPECT_NEAR(x.dir[0], -1, 1e-5);
        else EXPECT_NEAR(x.dir[0], 1, 1e-5);
    }
    EXPECT_TRUE(seen);
    // Mid-runway: one omnidirectional white light a side.
    EXPECT_EQ(per_spot[16], 2);

    // End A: 15 green lights across the width 1 m before the displaced threshold, shining out
    // over the approach and a little up; 15 red ones 2 m before the runway's end, shining along it.
    const auto greens = coloured(all, green);
    ASSERT_EQ(greens.size(), 30u + 1);  // both ends and the beacon
    const float T = -1000 + 150;
    std::vector<float> across;
    for (const Lit& x : greens)
        if (std::abs(x.p.x - (T - 1)) < 0.02) {
            across.push_back(x.p.y);
            EXPECT_NEAR(x.dir[0], -1 / std::hypot(1.0, 0.06), 1e-4);
            EXPECT_NEAR(x.dir[2], 0.06 / std::hypot(1.0, 0.06), 1e-4);
            EXPECT_NEAR(x.height, 0.25, 1e-3);
        }
    ASSERT_EQ(across.size(), 15u);
    std::sort(across.begin(), across.end());
    EXPECT_NEAR(across.front(), -22.5, 0.02);
    EXPECT_NEAR(across.back(), 22.5, 0.02);
    EXPECT_NEAR(across[1] - across[0], 45.0 / 14, 0.02);
    std::size_t reds_a = 0;
    for (const Lit& x : coloured(all, red))
        if (std::abs(x.p.x - (-1000 - 2)) < 0.02) {
            ++reds_a;
            EXPECT_GT(x.dir[0], 0.99);
        }
    EXPECT_EQ(reds_a, 15u);

    // PAPI: four units 300 m past the threshold, left of the landing direction, 9 m apart,
    // steepest nearest the runway, each on its lamp box.
    std::vector<Lit> papi;
    std::copy_if(all.begin(), all.end(), std::back_inserter(papi), [](const Lit& x) { return x.kind == 1; });
    ASSERT_EQ(papi.size(), 8u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(papi[i].p.x, T + 300, 0.02);
        EXPECT_NEAR(papi[i].p.y, 22.5 + 15 + 9 * i, 0.02);
    }
    EXPECT_GT(papi[0].raw.spread, papi[3].raw.spread);
    EXPECT_EQ(std::count_if(objects.begin(), objects.end(), [](const auto& o) { return o.model == airmodels::LampBox; }), 8);
    // Runway end identifier lights flash beside the threshold, 12 m out.
    std::size_t reil = 0;
    for (const Lit& x : coloured(all, bluish))
        if (std::abs(x.p.x - T) < 0.02) {
            ++reil;
            EXPECT_NEAR(std::abs(x.p.y), 22.5 + 12, 0.02);
            EXPECT_EQ(x.raw.fx, (std::array<std::uint8_t, 4>{8, 0, 10, 1}));
        }
    EXPECT_EQ(reil, 2u);
}

TEST(AirfieldLights, ApproachAndCentrelineLightsOfALongRunway) {
    // Ground rising 1 % to the east: end A's approach (west) falls away, end B's climbs.
    auto l = test::flat_layout();
    l.heights = {-60, 60, -60, 60};
    l.runways = {runway(3000, 45, 2)};
    const auto all = lights_of(l, AirportSize::Large, false);
    const float ground_a = airports::layout_height_at(l, -1500, 0);
    std::size_t west = 0, east = 0;
    for (const Lit& x : all) {
        if (x.raw.inten != 70 && x.raw.inten != 900) continue;
        const double ground = airports::layout_height_at(l, x.p.x, x.p.y);
        if (x.p.x < -1500) {
            ++west;
            const double D = -1500 - x.p.x;
            EXPECT_NEAR(ground + x.height, ground_a + 0.4 - 0.004 * D, 2e-3) << D;
        } else {
            ++east;
            EXPECT_NEAR(x.height, 0.5, 1e-3);
        }
    }
    EXPECT_EQ(west, 58u);
    EXPECT_EQ(east, 58u);
    // The flashers: 480 m out first, each 60 m further out 28/255 of a period later.
    std::vector<Lit> flashers;
    for (const Lit& x : all)
        if (x.raw.inten == 900 && x.p.x < 0) flashers.push_back(x);
    ASSERT_EQ(flashers.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_NEAR(flashers[i].p.x, -1500 - 480 - 60.0 * i, 0.05);
        EXPECT_EQ(flashers[i].raw.fx[1], 255 - 28 * i);
    }

    // Centreline lights every 30 m, a pair facing each way: toward an end, the last 300 m
    // red, the 600 m before alternately red and white.
    std::map<int, std::pair<Rgb, Rgb>> centre;  // spot -> (facing A, facing B)
    for (const Lit& x : all) {
        if (x.raw.inten != 12) continue;
        const int k = static_cast<int>(std::lround((x.p.x + 1500) / 30));
        EXPECT_NEAR(x.p.x, -1500 + 30 * k, 0.05);
        (x.dir[0] < 0 ? centre[k].first : centre[k].second) = x.rgb;
    }
    ASSERT_EQ(centre.size(), 99u);
    EXPECT_EQ(centre[99].first, red);        // 30 m before B, for one rolling toward it
    EXPECT_EQ(centre[99].second, warm_white); // the same spot for one rolling toward A
    EXPECT_EQ(centre[1].first, warm_white);
    EXPECT_EQ(centre[50].first, warm_white);
    EXPECT_EQ(centre[50].second, warm_white);
    EXPECT_EQ(centre[95].first, red);        // 150 m from B
    EXPECT_EQ(centre[80].first, red);        // 600 m from B, even spot
    EXPECT_EQ(centre[79].first, warm_white); // 630 m from B, odd spot
    EXPECT_EQ(centre[69].first, warm_white); // 930 m from B
    EXPECT_EQ(centre[5].second, red);        // 150 m from A, for one rolling toward A
}

TEST(AirfieldLights, TaxiwayGuardAndBeaconLights) {
    auto l = test::flat_layout();
    l.runways = {runway(2000, 45, 1)};
    // A taxiway north of the runway, its east half beside an apron.
    l.taxiways = {{{{-500, 200}, {500, 200}}, 20}};
    airports::PavedArea apron;
    apron.rings = {{{0, 211}, {600, 211}, {600, 400}, {0, 400}}};
    l.paved_areas = {apron};
    airports::HoldLine hold;
    hold.position = {-300, 150};
    hold.direction = {0, -1};
    hold.half_width = 10;
    l.hold_lines = {hold};

    const auto all = lights_of(l, AirportSize::Large, true);
    // Blue edge lights 11.2 m either side, every 45 m from 20 m on; north of the apron side none.
    std::size_t north = 0, south = 0;
    for (const Lit& x : coloured(all, blue)) {
        EXPECT_NEAR(std::abs(x.p.y - 200), 11.2, 0.02);
        const double k = (x.p.x + 500 - 20) / 45;
        EXPECT_NEAR(k, std::round(k), 1e-3);
        if (x.p.y > 200) {
            ++north;
            EXPECT_LT(x.p.x, 0);
        } else {
            ++south;
        }
    }
    EXPECT_EQ(south, 22u);
    EXPECT_EQ(north, 11u);
    // A green centreline light at each spot (none of them on the runway).
    std::size_t centreline = 0;
    for (const Lit& x : coloured(all, green)) centreline += std::abs(x.p.y - 200) < 0.02;
    EXPECT_EQ(centreline, 22u);
    // Guard lights: two flashing ambers astride the hold line, out of step, facing up the taxiway.
    std::vector<Lit> guards;
    for (const Lit& x : coloured(all, amber))
        if (x.raw.inten == 30) guards.push_back(x);
    ASSERT_EQ(guards.size(), 2u);
    EXPECT_NEAR(std::abs(guards[0].p.x - -300), 12.5, 0.02);
    EXPECT_NEAR(guards[0].dir[1], 1 / std::hypot(1.0, 0.15), 1e-4);
    EXPECT_EQ(guards[0].raw.fx, (std::array<std::uint8_t, 4>{10, 0, 115, 1}));
    EXPECT_EQ(guards[1].raw.fx, (std::array<std::uint8_t, 4>{10, 128, 115, 1}));
    // The beacon over the apron's middle, 26 m up, last: white then green.
    ASSERT_GE(all.size(), 2u);
    const Lit& w = all[all.size() - 2];
    const Lit& g = all.back();
    EXPECT_EQ(w.rgb, bluish);
    EXPECT_EQ(g.rgb, green);
    EXPECT_NEAR(w.p.x, 300, 0.05);
    EXPECT_NEAR(w.p.y, 305.5, 0.05);
    EXPECT_NEAR(g.height, 26, 1e-2);
    EXPECT_EQ(g.raw.fx, (std::array<std::uint8_t, 4>{50, 128, 10, 0}));

    // A small airport with no lighted runway: no taxiway lights, guard lights or beacon.
    l.runways[0].lighted = false;
    EXPECT_TRUE(lights_of(l, AirportSize::Small, false).empty());
}
