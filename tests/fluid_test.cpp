// The fire grid's CPU side: the box's containment test, the frame it hands the renderer
// (substeps, sources, bins, columns, uniform), the particles it takes in, the soot exit, the
// out-test and the fire light.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geo.h"
#include "fire_site.h"
#include "fluid/fire.h"
#include "main/frame/fire_frame.h"
#include "plane/world.h"
#include "tile_fixture.h"

using namespace vz;

namespace {

// A site-relative point at box metres (x, y, z).
std::array<float, 3> at_box(const crash::Crash& c, double x, double y, double z) {
    const V3 p = c.domain.corner + c.domain.east * x + c.domain.north * y + c.domain.up * z - c.site;
    return crash::f3(p);
}
crash::FireSource source_at(const crash::Crash& c, double x, double y, double z, float radius) {
    crash::FireSource s;
    const auto p = at_box(c, x, y, z);
    s.p = {p[0], p[1], p[2], radius};
    s.k = {1, 0.5f, 0, 1.5f};
    s.m = {0, 30, 0, 0};
    return s;
}
crash::DebrisParticle particle_at(const crash::Crash& c, double x, double y, double z, float kind) {
    crash::DebrisParticle p;
    const auto r = at_box(c, x, y, z);
    p.position = {c.site.x + r[0], c.site.y + r[1], c.site.z + r[2]};
    p.kind = kind;
    p.size1 = 4, p.alpha = 0.5f, p.temp = 2.0f;
    p.vel = {0, 0, 3};
    return p;
}

}  // namespace

TEST(FireBox, ContainsIsStrictAndCountsTheFloorFromZero) {
    const crash::Crash c = test::crash_with_box();
    struct Case {
        double x, y, z;
        float margin;
        bool inside;
    } cases[] = {
        {48, 48, 20, 2, true},
        {48, 48, 0, 0, false},     // on the floor
        {48, 48, 0.5, 2, true},    // the floor is not moved in by the margin
        {2, 48, 20, 2, false},     // exactly the margin from a side
        {2.01, 48, 20, 2, true},
        {48, 94, 20, 2, false},
        {48, 48, 126, 2, false},   // exactly the margin under the top
        {48, 48, 125.9, 2, true},
        {-1, 48, 20, 0, false},
    };
    for (const Case& k : cases)
        EXPECT_EQ(fluid::contains(c.domain, at_box(c, k.x, k.y, k.z), k.margin), k.inside) << k.x << " " << k.y << " " << k.z;
    crash::Crash none = c;
    none.domain.state = crash::FireDomain::Heights::absent;
    EXPECT_FALSE(fluid::contains(none.domain, at_box(c, 48, 48, 20), 0));
}

TEST(FireFrame, SubstepsColumnsSourcesBinsAndUniform) {
    crash::Crash c = test::crash_with_box();
    const plane::FlatWorld ground(0);
    c.sources = {source_at(c, 20, 30, 44, 0.5f), source_at(c, 60, 4, 20, 6), source_at(c, -30, 48, 20, 2)};
    fluid::FrameContext in;
    in.dt = 0.08;
    in.camera = c.site + V3{100, 0, 0};
    in.wind_speed = 5;
    in.wind_from_deg = 270;  // from the west: blows toward the east, +x of the box
    int asked = 0;
    auto buildings = [&](const crash::FireDomain&) {
        ++asked;
        return std::vector<fluid::Footprint>{};
    };
    fluid::FireFrame f = fluid::build_frame(c, ground, in, buildings);
    EXPECT_EQ(f.substeps, 2u);
    EXPECT_FLOAT_EQ(f.u.a[0], 0.04f);
    EXPECT_TRUE(f.clear);
    EXPECT_FALSE(c.domain.clear);
    // The first frame builds the columns: the flat ground 14 m over the floor, cached once every
    // column had a height.
    ASSERT_EQ(f.obstacles.size(), fluid::columns);
    EXPECT_NEAR(f.obstacles[4000][0], 14, 1e-3);
    EXPECT_EQ(c.domain.state, crash::FireDomain::Heights::cached);
    EXPECT_EQ(asked, 1);
    // A small source is widened to 1.3 cells; positions are box metres.
    ASSERT_EQ(f.sources.size(), 3u);
    EXPECT_NEAR(f.sources[0].p[0], 20, 1e-3);
    EXPECT_NEAR(f.sources[0].p[2], 44, 1e-3);
    EXPECT_FLOAT_EQ(f.sources[0].p[3], 1.3f);
    EXPECT_GE(f.sources[0].n[1], 0.0f);
    EXPECT_LT(f.sources[0].n[1], 1.0f);
    // Bins: source 0 reaches block (2, 3, 5) only; source 1 blocks x 6..8, y 0..1, z 1..3; the
    // source outside the box none.
    auto bin = [&](int x, int y, int z) { return f.bins[static_cast<std::size_t>((z * 12 + y) * 12 + x)][0]; };
    EXPECT_EQ(bin(2, 3, 5), 0b001u);
    EXPECT_EQ(bin(2, 3, 4), 0u);
    EXPECT_EQ(bin(7, 1, 2), 0b010u);
    EXPECT_EQ(bin(9, 1, 2), 0u);
    std::size_t with_third = 0;
    for (const auto& b : f.bins) with_third += (b[0] & 0b100u) != 0;
    EXPECT_EQ(with_third, 0u);
    // Uniform: source count, the wind along the box's east axis, the box corner from the camera.
    EXPECT_FLOAT_EQ(f.u.a[3], 3);
    EXPECT_NEAR(f.u.wind[0], 5, 1e-4);
    EXPECT_NEAR(f.u.wind[1], 0, 1e-4);
    EXPECT_NEAR(f.u.org[0], -114, 1e-3);  // up
    EXPECT_NEAR(f.u.org[1], -48, 1e-3);   // east
    EXPECT_FLOAT_EQ(f.u.org[3], 1);
    EXPECT_FLOAT_EQ(f.u.ax_e[3], 14);
    EXPECT_NEAR(f.u.coarse[0], 48 - 160, 1e-3);
    EXPECT_NEAR(f.u.coarse[2], 14 - 24, 1e-3);

    // Within the second the columns are not rebuilt; a paused frame has no substeps.
    fluid::FireFrame g = fluid::build_frame(c, ground, {.dt = 0.0, .camera = in.camera}, buildings);
    EXPECT_EQ(g.substeps, 0u);
    EXPECT_TRUE(g.obstacles.empty());
    EXPECT_FALSE(g.clear);
    EXPECT_EQ(fluid::build_frame(c, ground, {.dt = 0.01, .camera = in.camera}, buildings).substeps, 1u);
    fluid::FireFrame later = fluid::build_frame(c, ground, {.dt = 1.0, .camera = in.camera}, buildings);
    EXPECT_EQ(later.obstacles.size(), fluid::columns);
    EXPECT_EQ(later.substeps, 2u);
    EXPECT_EQ(asked, 2);
}

TEST(FireFrame, AtMostTheFirst128SourcesReachTheGrid) {
    crash::Crash c = test::crash_with_box();
    const plane::FlatWorld ground(0);
    for (int i = 0; i < 130; ++i) c.sources.push_back(source_at(c, 48, 48, 20 + i * 0.5, 2));
    const fluid::FireFrame f = fluid::build_frame(c, ground, {.dt = 0.05}, {});
    ASSERT_EQ(f.sources.size(), fluid::max_sources);
    EXPECT_NEAR(f.sources.back().p[2], 20 + 127 * 0.5, 1e-3);
    std::uint32_t last_word = 0;
    for (const auto& b : f.bins) last_word |= b[3];
    EXPECT_NE(last_word & 0x80000000u, 0u);  // source 127 sits in the fourth word's top bit
}

TEST(FireColumns, BuildingsInsideTheBoxAndTreeCrowns) {
    const crash::Crash c = test::crash_with_box();
    const crash::FireDomain& d = c.domain;
    auto planet = [&](double x, double y, double height) { return d.corner + d.east * x + d.north * y + d.up * (14 + height); };
    // A house crossing the box's west side, 20 m tall, and a deck over the middle.
    fluid::Footprint house{{planet(-10, 10, 0), planet(5, 10, 0), planet(5, 20, 0), planet(-10, 20, 0)}, 0, 20, false};
    fluid::Footprint deck{{planet(40, 40, 0), planet(50, 40, 0), planet(50, 50, 0), planet(40, 50, 0)}, 8, 10, true};
    struct Trees final : plane::World {
        V3 base;
        std::optional<plane::GroundSample> terrain_height(double, double) const override { return plane::GroundSample{0, false}; }
        void trees_within(V3, double, std::vector<plane::TreeHit>& out) const override {
            plane::TreeHit t;
            t.base = base;
            t.trunk_top = 3, t.crown_top = 12, t.crown_radius = 2.5;
            out.push_back(t);
        }
    } world;
    world.base = planet(70.0, 30.0, 0);
    const std::vector<float> heights(fluid::columns, 14.0f);
    const std::vector<fluid::Footprint> footprints{house, deck};
    const fluid::Columns cols = fluid::update_domain(d, world, heights, -14, footprints);
    auto o = [&](int x, int y) { return cols.obstacles[static_cast<std::size_t>(y) * 96 + static_cast<std::size_t>(x)]; };
    EXPECT_NEAR(o(0, 15)[0], 14 + 20, 1e-3);
    EXPECT_NEAR(o(4, 15)[0], 14 + 20, 1e-3);
    EXPECT_NEAR(o(5, 15)[0], 14, 1e-3);  // the column centre at 5.5 lies outside
    // The deck leaves the ground under it free.
    EXPECT_NEAR(o(45, 45)[0], 14, 1e-3);
    EXPECT_NEAR(o(45, 45)[1], 14 + 8, 1e-3);
    EXPECT_NEAR(o(45, 45)[2], 14 + 10, 1e-3);
    EXPECT_GT(o(30, 30)[1], 1e8f);  // no deck elsewhere
    // The crown: densest at the trunk, none beyond its radius.
    auto t = [&](int x, int y) { return cols.trees[static_cast<std::size_t>(y) * 96 + static_cast<std::size_t>(x)]; };
    EXPECT_GT(t(70, 30)[2], 0.8f);
    EXPECT_NEAR(t(70, 30)[0], 14 + 3, 1e-3);
    EXPECT_NEAR(t(70, 30)[1], 14 + 12, 1e-3);
    EXPECT_GT(t(71, 30)[2], 0.0f);
    EXPECT_LT(t(71, 30)[2], t(70, 30)[2]);
    EXPECT_EQ(t(73, 30)[2], 0.0f);
}

// The columns take the loaded tiles' standing buildings round the box; a bridge deck stands in
// them as a deck, open below, and a building brought down is gone.
TEST(FireColumns, TheLoadedTilesBuildingsWithTheirDecks) {
    test::BuildingTileFixture tile;
    auto& fps = tile.w.buildings.at(tile.key)->tile->footprints;
    fps[2].exempt = true;  // the 9 m neighbour made a bridge deck
    fps[1].standing = false;
    const geo::LatLonH at = tile.inside(0);
    const crash::Crash c = crash::start_blast_site(geo::ecef(at.lat, at.lon, 0), true, false, 1);
    const plane::FlatWorld ground(0);
    const std::vector<fluid::Footprint> found = main::fire_buildings(tile.w, ground, c.domain);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_FALSE(found[0].deck);
    EXPECT_DOUBLE_EQ(found[0].top, 12);
    EXPECT_TRUE(found[1].deck);
    EXPECT_DOUBLE_EQ(found[1].top, 9);
    // In the columns the deck leaves the ground under it free.
    const double floor = length(c.domain.corner) - geo::earth_radius;
    const std::vector<float> heights(fluid::columns, static_cast<float>(-floor));
    const fluid::Columns cols = fluid::update_domain(c.domain, ground, heights, floor, found);
    int decks = 0, solid = 0;
    for (const fluid::Vec4& o : cols.obstacles) {
        if (o[1] < 1e8f) {
            ++decks;
            EXPECT_NEAR(o[0], -floor, 1e-3);
        }
        if (o[0] > -floor + 1) ++solid;
    }
    EXPECT_GT(decks, 0);
    EXPECT_GT(solid, 0);
}

TEST(FireAbsorb, GasAndDustInsideBecomeThinnedSources) {
    crash::Crash c = test::crash_with_box();
    std::vector<crash::DebrisParticle> fresh;
    for (int i = 0; i < 100; ++i) fresh.push_back(particle_at(c, 30 + i * 0.1, 48, 30, i % 2 == 0 ? 0.0f : 7.0f));
    fresh.push_back(particle_at(c, 48, 48, 30, 1));   // a spark stays a particle
    fresh.push_back(particle_at(c, 1, 48, 30, 0));    // inside the box but within 2 m of its side
    fresh.push_back(particle_at(c, 48, 48, 130, 2));  // above the box
    EXPECT_EQ(fluid::absorb_particles(c, fresh, 0.0), 0u);  // a paused frame takes nothing
    EXPECT_EQ(fresh.size(), 103u);
    EXPECT_EQ(fluid::absorb_particles(c, fresh, 0.02), 100u);
    ASSERT_EQ(fresh.size(), 3u);
    EXPECT_EQ(fresh[0].kind, 1.0f);
    // 100 taken: every third becomes a source, its rate scaled by 100 / 48.
    ASSERT_EQ(c.sources.size(), 34u);
    const float J = static_cast<float>(1.2 * 0.5 / 2.2 * (100.0 / 48) / 0.02);
    const crash::FireSource& gas = c.sources[0];
    EXPECT_FLOAT_EQ(gas.p[3], 2.2f);
    EXPECT_NEAR(gas.k[1], 0.5f * J, 1e-3f);
    EXPECT_FLOAT_EQ(gas.k[3], 1.2f);  // its heat capped
    EXPECT_EQ(gas.k[0], 0.0f);
    const crash::FireSource& dust = c.sources[1];  // particle 3: masonry dust
    EXPECT_EQ(dust.k[1], 0.0f);
    EXPECT_NEAR(dust.k[2], J, 1e-3f);
    EXPECT_EQ(dust.k[3], 0.0f);
}

TEST(FireTotals, SootExitOutTestAndLight) {
    crash::Crash c = test::crash_with_box();
    fluid::FireStats st;
    st.soot_flux = 55;
    st.exit_centre = {0.05f, 0.5f, 0.95f};
    st.light = 600;
    st.light_centre = {0.5f, 0.5f, 0.25f};
    st.soot_total = 10;
    fluid::fill_soot_exit(c, st);
    ASSERT_EQ(c.soot_exit.present, 1u);
    EXPECT_FLOAT_EQ(c.soot_exit.rate, 55 * 1.8f / 110);
    EXPECT_FLOAT_EQ(c.soot_exit.rise, 5);
    const auto exit = at_box(c, -0.96, 48, 129.28);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(c.soot_exit.centre[a], exit[a], 1e-3) << a;
    st.soot_flux = 0.0005f;
    fluid::fill_soot_exit(c, st);
    EXPECT_EQ(c.soot_exit.present, 0u);
    fluid::fill_soot_exit(c, std::nullopt);
    EXPECT_EQ(c.soot_exit.present, 0u);

    // Out: no sources, past 8 s, totals low; any one of them missing keeps it running.
    c.clock = 9;
    st.light = 0.5f, st.soot_total = 1.5f;
    EXPECT_FALSE(fluid::grid_runs(c, st));
    EXPECT_TRUE(fluid::grid_runs(c, std::nullopt));
    c.sources.push_back({});
    EXPECT_TRUE(fluid::grid_runs(c, st));
    c.sources.clear();
    c.clock = 7;
    EXPECT_TRUE(fluid::grid_runs(c, st));
    c.domain.state = crash::FireDomain::Heights::absent;
    EXPECT_FALSE(fluid::grid_runs(c, std::nullopt));

    // The light: at the light centre, radius and strength from the light given off.
    c = test::crash_with_box();
    st.light = 600;
    const V3 camera = c.site + V3{0, 200, 0};
    const auto l = fluid::fire_light(c, st, camera);
    ASSERT_TRUE(l);
    const V3 centre = c.domain.corner + c.domain.east * 48.0 + c.domain.north * 48.0 + c.domain.up * 32.0 - camera;
    EXPECT_NEAR(l->pos[0], centre.x, 1e-3);
    EXPECT_NEAR(l->pos[1], centre.y, 1e-3);
    EXPECT_NEAR(l->pos[3], std::min(25.0, std::max(3.0, 0.75 * std::cbrt(600.0))), 1e-4);
    EXPECT_NEAR(l->colour[0], 2.5, 1e-5);
    EXPECT_NEAR(l->colour[2], 2.5 * 0.17, 1e-5);
    EXPECT_FALSE(fluid::fire_light(c, std::nullopt, camera));
}
