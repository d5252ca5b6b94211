// The aircraft's own outline cut out of a building it flies into: the distance from the outline,
// the ragged edge's noise, the hole in the wall, the floors it passes through, the dark plate
// behind the hole, and the photographed triangles cut small around it.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "damage.h"
#include "destruct/destruct.h"
#include "destruct/skin_plan.h"
#include "main/app.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/particle_frame.h"
#include "plane/plane.h"
#include "tile_fixture.h"

namespace {
using namespace vz;
using destruct::CrashSilhouette;
using destruct::Destruction;
using destruct::WreckPiece;

const aircraft::FrontalProfile& profile_of(const char* key) {
    const aircraft::Spec* s = aircraft::find_spec(key);
    EXPECT_NE(s, nullptr) << key;
    return s->frontal_profile;
}

CrashSilhouette intact(const char* key, V3 lateral = {1, 0, 0}, V3 vertical = {0, 0, 1}) {
    const aircraft::Spec* s = aircraft::find_spec(key);
    CrashSilhouette c;
    c.profile = &s->frontal_profile;
    c.lateral = lateral, c.vertical = vertical;
    c.span_neg = c.span_pos = s->semispan;
    c.span = static_cast<float>(s->wingspan);
    return c;
}

TEST(SilhouetteDistance, FollowsTheTypesOutlineAndWhatIsLeftOfIt) {
    struct Case {
        const char* what;
        const char* type;
        float x, y;  // in the aircraft's frame, before the outline is grown by a fifth
        float span_pos = -1, tail_pos = 1, fin = 1;
        float expected;
    };
    // The light single's wing at 4 m out: root 0.74 m up, slope 0.0302, half thickness from
    // 0.1 at the root toward 0.07 over the full span.
    const float wing_y = 0.74f + 0.0302f * 4;
    const Case cases[] = {
        {"middle of the body: its half width is the nearest edge", "c172", 0, -0.04f, -1, 1, 1, -0.585f * 1.2f},
        {"on the right wing", "c172", 4, wing_y, -1, 1, 1, -(0.1f - 0.03f * 4 / 11) * 1.2f},
        {"the right wing broken off near its root: the tailplane's tip is nearest", "c172", 4, wing_y, 1.0f, 1, 1,
         (4 - 1.7f) * 1.2f},
        {"on the tailplane", "c172", 1.2f, 0.11f, -1, 1, 1, -0.05f * 1.2f},
        {"the tailplane half gone: the wing above is nearest", "c172", 1.2f, 0.11f, -1, 0, 1,
         (0.74f + 0.0302f * 1.2f - 0.11f - (0.1f - 0.03f * 1.2f / 11)) * 1.2f},
        {"in the fin", "c172", 0, 1.5f, -1, 1, 1, -(0.08f - 0.04f * (1.5f - 0.27f) / 1.53f) * 1.2f},
        {"above what is left of a half fin", "c172", 0, 1.5f, -1, 1, 0.5f, (1.5f - 0.27f - 0.765f) * 1.2f},
        {"a tenth of the fin leaves none: the wing is nearest", "c172", 0, 1.5f, -1, 1, 0.1f, (1.5f - 0.74f - 0.1f) * 1.2f},
        {"in the airliner's inboard engine", "b747", 11.68f, -2.1f, -1, 1, 1, -1.29f * 1.2f},
        {"the wing cut inboard of that engine takes it along", "b747", 11.68f, -2.1f, 10, 1, 1, (11.68f - 10) * 1.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrashSilhouette s = intact(c.type);
        if (c.span_pos >= 0) s.span_pos = c.span_pos;
        s.tail_pos = c.tail_pos;
        s.fin = c.fin;
        EXPECT_NEAR(destruct::silhouette_distance(s, c.x * 1.2f, c.y * 1.2f), c.expected, 2e-4f);
        // The left side keeps its own wing and tailplane half.
        if (c.span_pos >= 0 || c.tail_pos < 1) {
            const CrashSilhouette whole = intact(c.type);
            EXPECT_NEAR(destruct::silhouette_distance(s, -c.x * 1.2f, c.y * 1.2f),
                        destruct::silhouette_distance(whole, c.x * 1.2f, c.y * 1.2f), 1e-6f);
        }
    }
    EXPECT_EQ(destruct::silhouette_distance(CrashSilhouette{}, 0, 0), 1000);
}

TEST(SilhouetteDistance, EveryTypeHasAProfileWhoseBodyIsInsideItsOutline) {
    for (const aircraft::Spec* s : aircraft::all_specs()) {
        if (s->id > 8) continue;
        SCOPED_TRACE(s->name);
        const aircraft::FrontalProfile& p = s->frontal_profile;
        ASSERT_GT(p.body_half_width, 0);
        ASSERT_GT(p.body_half_height, 0);
        const CrashSilhouette c = intact(s->aliases[0].c_str());
        EXPECT_LT(destruct::silhouette_distance(c, 0, p.body_centre_height * 1.2f), 0);
        // Out at the wing tips, at the wing's height, the outline is there; a span beyond, not.
        const float tip = 0.95f * s->semispan, y = p.wing_root_height + p.wing_dihedral * tip;
        EXPECT_LT(destruct::silhouette_distance(c, 1.2f * tip, 1.2f * y), 0);
        EXPECT_GT(destruct::silhouette_distance(c, 2.4f * s->semispan, 1.2f * y), 0);
    }
    // The light single's profile is its own, not a copy of another's.
    EXPECT_NE(profile_of("c172").wing_root_height, profile_of("dr400").wing_root_height);
}

TEST(SilhouetteNoise, IsTheSmoothLatticeNoiseOfItsSeed) {
    // Lattice values by the hash's own constants (the first multiplier 0x27D4EB2D).
    EXPECT_FLOAT_EQ(destruct::value_noise(0, 0, 0), -1);
    EXPECT_NEAR(destruct::value_noise(0, 1, 0), 0.2225223f, 1e-6f);
    EXPECT_NEAR(destruct::value_noise(0, 0, 1), 0.0089570f, 1e-6f);
    EXPECT_NEAR(destruct::value_noise(12345, 3.25f, -1.75f), 0.5546804f, 1e-5f);
    // Continuous across a lattice line, and within -1..1.
    for (float x = -3; x < 3; x += 0.37f) {
        const float a = destruct::value_noise(7, x, 0.999f), b = destruct::value_noise(7, x, 1.001f);
        EXPECT_NEAR(a, b, 0.01f);
        EXPECT_LE(std::abs(a), 1.0f);
    }
}

// A building of width `w` (east) and depth `dp` (north) from the ground to `top`, at 30 N 10 E.
struct Site {
    V3 centre, up, east, north;
    Site() {
        centre = geo::ecef(30 * std::numbers::pi / 180, 10 * std::numbers::pi / 180, 0);
        destruct::local_frame(centre, up, east, north);
    }
    V3 at(double x, double y, double z) const { return centre + east * x + north * y + up * z; }
    destruct::BuildingFootprint building(double w, double dp, double top) const {
        destruct::BuildingFootprint b;
        for (auto [x, y] : {std::pair{-w / 2, -dp / 2}, {w / 2, -dp / 2}, {w / 2, dp / 2}, {-w / 2, dp / 2}}) {
            const V3 p = at(x, y, 0);
            b.outline.push_back(p / length(p) * destruct::earth_radius);
        }
        b.base = 0, b.top = top, b.ground = 0, b.facade_height = 3;
        return b;
    }
};

// The light single, level, flying north at 50 m/s into the middle of the south wall of a
// 20 m by `depth` building of three 3 m storeys, `height` m up.
struct LightSingleCrash {
    Site site;
    double depth = 20, height = 4.8;
    V3 impact;
    CrashSilhouette sil;
    Destruction d = destruct::make_destruction(0x5eed);
    std::vector<destruct::DebrisParticle> out;
    void run(bool with_outline = true) {
        const auto b = site.building(20, depth, 9);
        impact = site.at(0, -depth / 2, height);
        sil = intact("c172", site.east, site.up);
        const V3 v = site.north * 50.0;
        destruct::shatter(d, std::span(&b, 1), impact, v, 0.5 * 1100 * 50 * 50, out, nullptr, with_outline ? &sil : nullptr);
    }
    // Whether a piece still standing in the wall blocks the line of flight through (x, y) of the
    // outline's frame: the wall seen from ahead, whichever way a rim cell was pushed and turned.
    bool wall_covers(float x, float y) const {
        const V3 p = impact + site.east * static_cast<double>(x) + site.up * static_cast<double>(y);
        for (const WreckPiece& w : d.pieces) {
            if (w.loose || w.state != 0 || w.surface < 1.5f) continue;
            const V3 l = plane::unrotate(w.rot, p - w.pos), f = plane::unrotate(w.rot, site.north);
            if (std::abs(f.y) < 0.5 || std::abs(l.y) > 2) continue;
            const V3 m = l - f * (l.y / f.y);  // where the line meets the piece's middle plane
            if (std::abs(m.x) <= w.half_extent[0] + 0.02 && std::abs(m.z) <= w.half_extent[2] + 0.02) return true;
        }
        return false;
    }
    std::vector<const WreckPiece*> plates() const {
        std::vector<const WreckPiece*> p;
        for (const WreckPiece& w : d.pieces)
            if (w.tint[0] == 0.012f) p.push_back(&w);
        return p;
    }
};

TEST(CrashSilhouette, TheLightSingleCutsItsOwnOutlineOutOfTheWall) {
    LightSingleCrash crash;
    crash.run();
    int open = 0, closed = 0, near_closed = 0;
    for (float x = -7.5f; x <= 7.5f; x += 0.1f)
        for (float y = -2.5f; y <= 3.5f; y += 0.1f) {
            const float dist = destruct::silhouette_distance(crash.sil, x, y);
            // The rim's noise moves the edge by at most 0.36 m either way.
            if (dist < -0.45f) {
                EXPECT_FALSE(crash.wall_covers(x, y)) << "inside the outline at " << x << ", " << y;
                ++open;
            } else if (dist > 0.45f) {
                EXPECT_TRUE(crash.wall_covers(x, y)) << "outside the outline at " << x << ", " << y;
                ++closed;
                near_closed += std::hypot(x, y) < 2.5f;
            }
        }
    EXPECT_GT(open, 20);
    EXPECT_GT(closed, 2000);
    // Closed close above and below the body, where a round hole would have been...
    EXPECT_GT(near_closed, 80);
    // ...and open in a ragged slot along each wing, whose thickness is no more than a cell's
    // height, out to the tip and not beyond.
    const aircraft::FrontalProfile& p = *crash.sil.profile;
    for (const float side : {-1.0f, 1.0f}) {
        int slot = 0, samples = 0;
        for (float x = 1.5f; x <= 6.0f; x += 0.1f, ++samples)
            slot += !crash.wall_covers(side * x, 1.2f * (p.wing_root_height + p.wing_dihedral * x / 1.2f));
        EXPECT_GT(slot, samples / 4) << "side " << side;
        for (float x = 7.4f; x <= 8.5f; x += 0.1f)
            EXPECT_TRUE(crash.wall_covers(side * x, 1.2f * (p.wing_root_height + p.wing_dihedral * x / 1.2f))) << x;
    }
    // The rim: darkened cells with smashed glass stand round the hole.
    int smashed = 0;
    for (const WreckPiece& w : crash.d.pieces)
        if (w.state == 0 && w.surface > 1.5f && (static_cast<std::uint32_t>(w.ext[3]) & 32768u)) ++smashed;
    EXPECT_GT(smashed, 10);
}

TEST(CrashSilhouette, WithoutTheOutlineTheSameHitBlowsARoundHole) {
    LightSingleCrash crash;
    crash.run(false);
    // Right above the body, well inside the blast, nothing stands; nor is there any plate.
    EXPECT_FALSE(crash.wall_covers(0, 1.6f));
    EXPECT_FALSE(crash.wall_covers(1.5f, -1.5f));
    EXPECT_TRUE(crash.plates().empty());
}

TEST(CrashSilhouette, OnlyTheFloorsTheOutlinePassesThroughAreBlownOut) {
    LightSingleCrash crash;
    crash.run();
    // The building's four storeys are 2.25 m high: floors at 2.25, 4.5 and 6.75 m and the roof
    // slab below 8.4 m. The body (4.8 m up, 0.9 m down and up) passes through the floor at 4.5,
    // the fin through the one at 6.75; the lowest floor and the roof are out of the outline's reach.
    std::map<long, std::set<std::pair<long, long>>> levels;
    std::map<long, std::vector<const WreckPiece*>> slabs;
    for (const WreckPiece& w : crash.d.pieces) {
        if (w.loose || w.surface > 1.5f || w.tint[0] == 0.012f) continue;
        const V3 r = w.pos - crash.site.centre;
        const long level = std::lround(dot(r, crash.site.up) * 10);
        levels[level].insert({std::lround(dot(r, crash.site.east) * 10), std::lround(dot(r, crash.site.north) * 10)});
        slabs[level].push_back(&w);
    }
    ASSERT_EQ(levels.size(), 4u);
    const auto lowest = levels.begin()->second, roof = levels.rbegin()->second;
    EXPECT_EQ(levels.begin()->first, 21);   // 2.25 less the slab's half thickness
    EXPECT_EQ(levels.rbegin()->first, 83);  // 8.4 likewise
    ASSERT_GT(lowest.size(), 30u);
    EXPECT_EQ(lowest, roof) << "the lowest floor or the roof lost slabs the outline never reached";
    for (auto it = std::next(levels.begin()); it != std::prev(levels.end()); ++it) {
        const auto& [level, cells] = *it;
        SCOPED_TRACE(level);
        EXPECT_LT(cells.size(), lowest.size());
        EXPECT_GT(cells.size(), lowest.size() / 2) << "more went than the outline passed through";
        for (const auto& cell : lowest)
            if (!cells.contains(cell)) {
                EXPECT_LT(std::abs(cell.first), 30) << "a slab away from the body and fin went";
            }
    }
    // The floor below the body stays, darkened near it: the floors' own greys lie from 0.255 up.
    const auto& low = slabs.begin()->second;
    auto by_distance = [&](const WreckPiece* a, const WreckPiece* b) {
        return length(a->pos - crash.impact) < length(b->pos - crash.impact);
    };
    EXPECT_LT((*std::min_element(low.begin(), low.end(), by_distance))->tint[1], 0.25f);
    EXPECT_GE((*std::max_element(low.begin(), low.end(), by_distance))->tint[1], 0.25f);
}

TEST(CrashSilhouette, ADarkPlateClosesTheViewIntoTheBuildingBehindTheHole) {
    LightSingleCrash crash;
    crash.run();
    const auto plates = crash.plates();
    ASSERT_EQ(plates.size(), 1u);
    const WreckPiece& p = *plates[0];
    const V3 r = p.pos - crash.site.centre;
    // Some 4 m inside the wall, half a metre above the impact, across the building's width.
    EXPECT_NEAR(dot(r, crash.site.north), -10 + 4.2, 0.3);
    EXPECT_NEAR(dot(r, crash.site.up), 4.8 + 0.5, 1e-3);
    EXPECT_NEAR(dot(r, crash.site.east), 0, 0.5);
    EXPECT_GE(p.half_extent[0], 9.0f);
    EXPECT_LE(p.half_extent[0], 10.0f);
    EXPECT_FLOAT_EQ(p.half_extent[1], 0.15f);
    EXPECT_FLOAT_EQ(p.half_extent[2], 2.0f);
    // Standing across the flight: its thin axis along it.
    EXPECT_NEAR(std::abs(dot(plane::rotate(p.rot, {0, 1, 0}), crash.site.north)), 1, 1e-9);
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.collapse, 0u);
}

TEST(CrashSilhouette, NoPlateWhenTheBuildingEndsBeforeIt) {
    LightSingleCrash crash;
    crash.depth = 3;  // the plate would stand beyond the back wall
    crash.run();
    EXPECT_FALSE(crash.wall_covers(0, 0));
    EXPECT_TRUE(crash.plates().empty());
}

TEST(CrashSilhouette, PhotographedTrianglesNearTheImpactAreCutToThirtyCentimetres) {
    const Site site;
    destruct::PhotoCutSet cut;
    cut.origin = site.at(0, 0, 0.2);
    cut.east = site.east, cut.north = site.north, cut.up = site.up;
    cut.outlines = {{{-40, -11}, {40, -11}, {40, 11}, {-40, 11}}};
    cut.meshes.resize(1);
    cut.meshes[0].image.width = cut.meshes[0].image.height = 1;
    cut.meshes[0].image.rgba = {128, 128, 128, 255};
    // A 60 m long south wall, 9 m high, as two triangles.
    auto tri = [&](V3 a, V3 b, V3 c) {
        destruct::PhotoTriangle t;
        t.corners = {a, b, c};
        cut.meshes[0].triangles.push_back(t);
    };
    tri(site.at(-30, -10, 0.5), site.at(30, -10, 0.5), site.at(30, -10, 9));
    tri(site.at(-30, -10, 0.5), site.at(30, -10, 9), site.at(-30, -10, 9));
    const V3 impact = site.at(0, -10, 4.8);
    auto longest = [](const destruct::PhotoTriangle& t) {
        double l = 0;
        for (int e = 0; e < 3; ++e) l = std::max(l, length(t.corners[(e + 1) % 3] - t.corners[e]));
        return l;
    };
    std::vector<destruct::SkinTarget> none;
    const destruct::SkinPlan crash = destruct::plan_skin(none, cut, 3, &impact);
    const destruct::SkinPlan plain = destruct::plan_skin(none, cut, 3);
    int near = 0, far = 0;
    for (const auto& k : crash.kept) {
        const V3 c = (k.t.corners[0] + k.t.corners[1] + k.t.corners[2]) / 3.0;
        const double r = length(c - impact);
        if (r < 10.5) {
            EXPECT_LE(longest(k.t), 0.3 + 1e-9);
            ++near;
        } else if (r > 13) {
            EXPECT_GT(longest(k.t), 0.3);
            ++far;
        }
    }
    EXPECT_GT(near, 1000);
    EXPECT_GT(far, 100);
    for (const auto& k : plain.kept) EXPECT_GT(longest(k.t), 0.3);
}

// The crash start: the light single flying into the fixture's 12 m building, its right wing
// already broken, passes its outline to the shattering; without its flying state the same
// crash blows a round hole.
TEST(CrashSilhouette, TheCrashStartHandsTheAircraftsOutlineToTheBuildingItFliesInto) {
    const aircraft::Spec& spec = *aircraft::find_spec("c172");
    for (const bool flying : {true, false}) {
        SCOPED_TRACE(flying ? "with the aircraft's state" : "without it");
        test::BuildingTileFixture f;
        const geo::LatLonH mid = f.inside(0);
        main::AppState s;
        s.world = std::make_unique<world::World>(std::move(f.w));
        s.effects = std::make_unique<main::EffectsState>();
        s.flight.spec = &spec;
        // Northbound at 50 m/s, 6 m up, 4 m inside the building's south wall.
        plane::AircraftState a = plane::new_aircraft_state(spec, mid.lat - 4 / destruct::earth_radius, mid.lon, 6, 0, 50);
        a.damage.span[1] = 1.0f;
        if (flying) {
            s.flight.aircraft = a;
            const destruct::CrashSilhouette sil = main::crash_silhouette(a, spec);
            V3 up, east, north;
            destruct::local_frame(a.position, up, east, north);
            EXPECT_EQ(sil.profile, &spec.frontal_profile);
            EXPECT_GT(dot(sil.lateral, east), 0.99);
            EXPECT_GT(dot(sil.vertical, up), 0.95);
            EXPECT_FLOAT_EQ(sil.span_pos, 1.0f) << "the right wing lies on the lateral axis' positive side";
            EXPECT_FLOAT_EQ(sil.span_neg, spec.semispan);
        }
        plane::CrashReport r;
        r.surface = 1;
        r.building = {f.key.x, f.key.y, f.key.z};
        r.building_index = 0;
        r.position = a.position, r.velocity = a.velocity;
        r.height = 6;
        crash::Crash c;
        c.site = r.position;
        c.up = normalize(r.position);
        main::crash_impact_effects(s, c, r);
        std::size_t plates = 0, cells = 0;
        for (const WreckPiece& w : main::destruction(s).pieces) {
            plates += w.tint[0] == 0.012f;
            cells += w.surface > 1.5f && w.half_extent[2] < 0.2f;
        }
        EXPECT_EQ(plates, flying ? 1u : 0u);
        if (flying) EXPECT_GT(cells, 100u);
        else EXPECT_EQ(cells, 0u);
    }
}

// A tail broken off takes its tailplane and fin out of the outline, however it broke: the
// damage preset's cut leaves the parts' own values as they were.
TEST(CrashSilhouette, ATailBrokenOffLeavesNoTailplaneOrFinInTheOutline) {
    const aircraft::Spec& spec = *aircraft::find_spec("c172");
    const aircraft::FrontalProfile& p = spec.frontal_profile;
    plane::AircraftState a = plane::new_aircraft_state(spec, 0.9, 0.2, 300, 0, 50);
    // The fin's upper half, above the body and clear of the high wing.
    const float fin_x = 0, fin_y = p.fin_base + 0.75f * p.fin_height;
    const CrashSilhouette whole = main::crash_silhouette(a, spec);
    EXPECT_GT(whole.tail_neg, 0.5f);
    EXPECT_GT(whole.tail_pos, 0.5f);
    EXPECT_FLOAT_EQ(whole.fin, 1.0f);
    EXPECT_LT(destruct::silhouette_distance(whole, fin_x, fin_y), 0.0f);
    damage::apply_option(a.damage, "tail=2");
    ASSERT_NE(a.damage.tail_loss, 0.0f);
    const CrashSilhouette cut = main::crash_silhouette(a, spec);
    EXPECT_LE(cut.tail_neg, 0.5f);
    EXPECT_LE(cut.tail_pos, 0.5f);
    EXPECT_LE(cut.fin, 0.1f);
    EXPECT_GT(destruct::silhouette_distance(cut, fin_x, fin_y), 0.0f);
    // The wings stay as they were.
    EXPECT_FLOAT_EQ(cut.span_neg, whole.span_neg);
    EXPECT_FLOAT_EQ(cut.span_pos, whole.span_pos);
}

}  // namespace
