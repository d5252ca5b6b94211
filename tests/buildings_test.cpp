// The city builder's buildings: the tile frame and hashes, outline services and the screening
// of map outlines, part reconciliation, roofs, the generator and the whole building tile, and a
// fuzz of the outline input.
#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "buildings/roof.h"
#include "buildings/tile.h"
#include "scenery/features.h"

using namespace vz;
using namespace vz::buildings;

namespace {
const TileId town{14, 8795, 5294};

// A rectangle in tile units, counter-clockwise in screen terms (y south).
Ring rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

sources::BuildingShape shape(Ring outer, float height, float min_height = 0) {
    sources::BuildingShape b;
    b.rings = {std::move(outer)};
    b.render_height = height;
    b.render_min_height = min_height;
    return b;
}

TileFrame grey_frame(TileId key = town) {
    return make_frame(key, 4096, nullptr, std::vector<std::uint8_t>(std::size_t(atlas_side) * atlas_side * 4, 110));
}

bool all_finite(const BuildingTile& t) {
    for (const auto& v : t.vertices)
        for (float c : v.pos)
            if (!std::isfinite(c)) return false;
    return std::all_of(t.indices.begin(), t.indices.end(), [&](std::uint32_t i) { return i < t.vertices.size(); });
}
}  // namespace

TEST(BuildingFrame, HashAndRegions) {
    EXPECT_EQ(hash_unit(0), 0.0f);
    for (std::uint32_t v : {1u, 0xFFFFFFFFu, 0x9E3779B1u, 12345u}) {
        EXPECT_GE(hash_unit(v), 0.0f);
        EXPECT_LT(hash_unit(v), 1.0f);
    }
    struct Case {
        double lat, lon;
        int region;
    };
    for (Case c : {Case{40, -31, 0}, {30, -31, 1}, {50, -30, 2}, {46, 10, 3}, {40, 50, 4}, {10, 10, 5}, {-10, 120, 9},
                   {-9, 120, 8}, {55, 60, 2}, {40, 80, 4}, {30, 80, 6}, {20, 100, 8}, {30, 100, 7}})
        EXPECT_EQ(tile_region(c.lat, c.lon), c.region) << c.lat << " " << c.lon;
}

TEST(BuildingFrame, TileFrameAndPlanConversion) {
    TileFrame f = grey_frame();
    // Neubrandenburg: a zoom-14 tile there is about 1.45 km across.
    EXPECT_NEAR(f.lat_deg, 53.556, 0.01);
    EXPECT_NEAR(f.metres_per_unit * f.extent, 1450, 15);
    auto centre = local_to_tile(f, 0, 0, 0);
    for (float c : centre) EXPECT_NEAR(c, 0, 0.01);
    auto up = local_to_tile(f, 0, 0, 100);
    EXPECT_NEAR(std::hypot(up[0], up[1], up[2]), 100, 0.01);
    // 100 m east at the centre is 100 m away on the ground.
    auto east = local_to_tile(f, 100, 0, 0);
    EXPECT_NEAR(std::hypot(east[0], east[1], east[2]), 100, 0.1);
    // The northernmost row stays finite and narrow.
    TileFrame pole = grey_frame({14, 0, 0});
    EXPECT_NEAR(pole.lat_deg, 85.05, 0.01);
    EXPECT_NEAR(pole.metres_per_unit * pole.extent, std::cos(pole.lat_deg * 3.14159265358979 / 180) * 40030228.88407185 / 16384, 0.01);
}

// The normals go to the GPU in 32 bits: each component comes back within half a step of 1/511,
// in the fields and signs the GPU reads, with the top bits clear; a zero or broken normal
// stays zero. A polygon turned to face a direction keeps its packed normal that way.
TEST(BuildingMesh, NormalsPackForTheGpuAndFaceTheirWay) {
    using F3 = std::array<float, 3>;
    const float d = 1.0f / std::sqrt(3.0f);
    const F3 cases[] = {{1, 0, 0},   {0, -1, 0},      {0, 0, 1},       {-1, 0, 0},   {d, -d, d},
                        {0.6f, 0.8f, 0}, {-0.28f, 0.96f, 0}, {0.0019f, -0.0009f, -1}, {0.3f, -0.5f, 0.812404f}};
    for (const F3& n : cases) {
        const std::uint32_t p = pack_normal(n);
        EXPECT_EQ(p >> 30, 0u);
        const F3 back = unpack_normal(p);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(back[a], n[a], 0.5f / 511 + 1e-6f) << a;
            // Two's complement in ten bits, as a signed field reads it.
            const std::uint32_t field = p >> (10 * a) & 0x3ffu;
            EXPECT_EQ(field >= 512, back[a] < 0) << a;
        }
    }
    EXPECT_EQ(pack_normal({1, 0, 0}), 511u);
    EXPECT_EQ(pack_normal({0, -1, 0}), 513u << 10);
    EXPECT_EQ(pack_normal({0, 0, 0}), 0u);
    EXPECT_EQ(pack_normal({NAN, INFINITY, 0}), 0u);
    EXPECT_EQ(unpack_normal(pack_normal({2, -3, 0})), (F3{1, -1, 0}));

    BuildingMesh m;
    const std::array<Corner, 4> q{Corner{{0, 0, 0}, {0, 0}}, Corner{{0, 1, 0}, {1, 0}}, Corner{{1, 1, 0}, {1, 1}},
                                  Corner{{1, 0, 0}, {0, 1}}};  // clockwise seen from +z: faces -z
    add_quad(m, MeshList::Base, q, 0, 0);
    add_quad(m, MeshList::Base, q, 0, 0, F3{0, 0, 1});
    ASSERT_EQ(m.vertices.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(unpack_normal(m.vertices[i].nrm), (F3{0, 0, i < 4 ? -1.0f : 1.0f})) << i;
}

TEST(BuildingOutline, PrepareBoxInsetSimplify) {
    auto p = prepare_rings(std::vector<Ring>{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}, nullptr, 4096);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rings[0].size(), 4u);
    EXPECT_FALSE(prepare_rings(std::vector<Ring>{{{0, 0}, {1, 1}}}, nullptr, 4096));

    OrientedBox b = oriented_box(rect(0, 0, 10, 4));
    EXPECT_NEAR(b.half_long, 5, 1e-4);
    EXPECT_NEAR(b.half_short, 2, 1e-4);
    EXPECT_NEAR(std::abs(b.axis.x), 1, 1e-5);
    OrientedBox tiny = oriented_box(rect(0, 0, 0.3f, 0.3f));
    EXPECT_EQ(tiny.half_long, 1);
    EXPECT_EQ(tiny.half_short, 1);

    auto in = inset_outline(rect(0, 0, 10, 10), 1);
    ASSERT_TRUE(in);
    EXPECT_NEAR(std::abs(shoelace2(*in)) / 2, 64, 1e-3);
    EXPECT_FALSE(inset_outline(rect(0, 0, 10, 10), 4.9f));
    auto out = inset_outline(rect(0, 0, 10, 10), -1);
    ASSERT_TRUE(out);
    EXPECT_NEAR(std::abs(shoelace2(*out)) / 2, 144, 1e-3);
    EXPECT_FALSE(inset_outline(std::vector<Pt>{{0, 0}, {10, 0}, {0, 0.1f}}, 0.01f));  // a hairpin corner

    Ring bump1{{0, 0}, {10, 0}, {10, 4}, {6, 4}, {5, 5}, {4, 4}, {0, 4}};
    Ring bump2{{0, 0}, {10, 0}, {10, 4}, {6, 4}, {5, 6}, {4, 4}, {0, 4}};
    EXPECT_EQ(simplify_outline(bump1).size(), 4u);
    EXPECT_GT(simplify_outline(bump2).size(), 4u);
    EXPECT_EQ(blend_colour({0, 0, 0}, {255, 255, 255}, 0.55f), (Rgb{140, 140, 140}));
}

TEST(BuildingOutline, ScreeningRefusesWhatCannotBeBuilt) {
    EXPECT_EQ(screen_outline(std::vector<Ring>{rect(0, 0, 10, 10)}), OutlineFault::None);
    // A bow tie crosses itself.
    EXPECT_EQ(screen_outline(std::vector<Ring>{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}}), OutlineFault::SelfCrossing);
    // Touching and repeated points are common in the map data and stay.
    EXPECT_EQ(screen_outline(std::vector<Ring>{{{0, 0}, {10, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}}}), OutlineFault::None);
    EXPECT_EQ(screen_outline(std::vector<Ring>{{{0, 0}, {NAN, 0}, {10, 10}}}), OutlineFault::NotFinite);
    Ring huge;
    for (int i = 0; i < 1000000; ++i) {
        double a = i * 2 * 3.14159265358979 / 1000000;
        huge.push_back({static_cast<float>(2048 + 100 * std::cos(a)), static_cast<float>(2048 + 100 * std::sin(a))});
    }
    EXPECT_EQ(screen_outline(std::vector<Ring>{huge}), OutlineFault::TooManyPoints);
}

TEST(BuildingParts, ReconciliationMergesDropsAndMeets) {
    const float mpu = 0.35f;
    {  // identical outlines, same look: the first keeps the higher top
        std::vector<sources::BuildingShape> b{shape(rect(100, 100, 200, 200), 10), shape(rect(100, 100, 200, 200), 25)};
        auto a = reconcile_parts(b, mpu);
        EXPECT_TRUE(a[0].kept);
        EXPECT_FALSE(a[1].kept);
        EXPECT_EQ(a[0].top, 25);
    }
    {  // different colours merge only when the bases are close
        auto pair = [&](float base2) {
            std::vector<sources::BuildingShape> b{shape(rect(100, 100, 200, 200), 10), shape(rect(100, 100, 200, 200), 25, base2)};
            b[0].colour = Rgb{200, 0, 0};
            b[1].colour = Rgb{0, 200, 0};
            return reconcile_parts(b, mpu);
        };
        EXPECT_FALSE(pair(0.4f)[1].kept);
        EXPECT_TRUE(pair(3.0f)[1].kept);
    }
    {  // podium 0..20 under a tower 10..120 that covers it: the podium stops at 10
        std::vector<sources::BuildingShape> b{shape(rect(100, 100, 200, 200), 20), shape(rect(98, 98, 200, 203), 120, 10)};
        b[0].colour = Rgb{200, 200, 200};
        b[1].colour = Rgb{40, 60, 90};
        auto a = reconcile_parts(b, mpu);
        EXPECT_EQ(a[0].top, 10);
        EXPECT_EQ(a[1].base, 10);
    }
    {  // a tower standing wholly on a wide podium starts on its roof
        std::vector<sources::BuildingShape> b{shape(rect(0, 0, 200, 200), 20), shape(rect(50, 50, 120, 120), 120, 10)};
        auto a = reconcile_parts(b, mpu);
        EXPECT_EQ(a[1].base, 20);
        EXPECT_EQ(a[0].above, (std::vector<std::uint32_t>{1}));
        EXPECT_GT(a[0].covered_above, 0.0f);
        EXPECT_TRUE(a[0].multipart);
        EXPECT_EQ(a[1].group_rep, 0u);
        EXPECT_EQ(a[1].group_top, 120);
    }
    {  // a sliver under 4 m² is never kept; a lone building is its own group
        std::vector<sources::BuildingShape> b{shape(rect(0, 0, 3, 3), 10), shape(rect(500, 500, 600, 600), 8)};
        auto a = reconcile_parts(b, mpu);
        EXPECT_FALSE(a[0].kept);
        EXPECT_EQ(a[1].group_rep, 1u);
        EXPECT_FALSE(a[1].multipart);
        EXPECT_TRUE(a[1].above.empty());
    }
}

TEST(BuildingRoofs, HeightsAndCreases) {
    EXPECT_NEAR(roof_height_at(RoofKind::Gable, 3, 0, 10, 5, 2, 0), 3, 1e-5);
    EXPECT_NEAR(roof_height_at(RoofKind::Gable, 3, 0, 10, 5, 2, 5), 0, 1e-5);
    EXPECT_NEAR(roof_height_at(RoofKind::Gable, 3, 1, 10, 5, 0, 1), 3, 1e-5);  // ridge moved off centre
    EXPECT_NEAR(roof_height_at(RoofKind::Hip, 0.5f, 0, 5, 5, 0, 0), 2.5f, 1e-5);
    EXPECT_NEAR(roof_height_at(RoofKind::CappedHip, 1.6f, 2.6f, 20, 10, 0, 10 - 1.625f), 2.6f, 1e-4);
    BuildingStyle s;
    s.roof = RoofKind::Sawtooth;
    s.a = 3;
    s.b = 1.5f;
    EXPECT_EQ(roof_creases(s, 20, 15).size(), 5u);
    s.roof = RoofKind::Hip;
    EXPECT_EQ(roof_creases(s, 20, 15).size(), 5u);
    s.roof = RoofKind::Flat;
    EXPECT_TRUE(roof_creases(s, 20, 15).empty());
}

// Every roof triangle lies on one roof plane: its centroid's height is the roof's height there.
TEST(BuildingRoofs, SurfaceIsCutAtEveryCrease) {
    TileFrame f = grey_frame();
    for (RoofKind k : {RoofKind::Gable, RoofKind::Hip, RoofKind::CappedHip, RoofKind::Sawtooth}) {
        BuildingStyle s;
        s.roof = k;
        s.a = k == RoofKind::Sawtooth ? 3 : k == RoofKind::Gable ? 3 : 0.6f;
        s.b = k == RoofKind::CappedHip ? 1.5f : k == RoofKind::Sawtooth ? 1.2f : 0;
        Ring ring{{-10, -5}, {10, -5}, {10, 5}, {-10, 5}};
        OrientedBox box = oriented_box(ring);
        BuildingMesh m;
        add_roof_surface(m, f, MeshList::Base, box, std::vector<Ring>{ring}, 50, s, roof_creases(s, box.half_long, box.half_short),
                         0, 0);
        const auto& idx = m.lists[0];
        ASSERT_FALSE(idx.empty()) << static_cast<int>(k);
        for (std::size_t t = 0; t < idx.size(); t += 3) {
            std::array<float, 3> c{0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int a = 0; a < 3; ++a) c[a] += m.vertices[idx[t + j]].pos[a] / 3;
            // Back to the plan: the tile is small enough for the local tangent frame.
            auto e = local_to_tile(f, 1, 0, 0), n = local_to_tile(f, 0, 1, 0), o = local_to_tile(f, 0, 0, 0);
            float x = (c[0] - o[0]) * (e[0] - o[0]) + (c[1] - o[1]) * (e[1] - o[1]) + (c[2] - o[2]) * (e[2] - o[2]);
            float y = (c[0] - o[0]) * (n[0] - o[0]) + (c[1] - o[1]) * (n[1] - o[1]) + (c[2] - o[2]) * (n[2] - o[2]);
            float h = static_cast<float>(length(V3{c[0] + f.origin.x, c[1] + f.origin.y, c[2] + f.origin.z}) - 6371008.8);
            float u = (x - box.centre.x) * box.axis.x + (y - box.centre.y) * box.axis.y;
            float v = (x - box.centre.x) * box.cross().x + (y - box.centre.y) * box.cross().y;
            float want = 50 + std::max(0.0f, roof_height_at(s.roof, s.a, s.b, box.half_long, box.half_short, u, v));
            EXPECT_NEAR(h, want, 0.03f) << "kind " << static_cast<int>(k) << " at " << u << ", " << v;
        }
    }
}

TEST(BuildingGenerator, FootprintHeightsAndAdmission) {
    TileFrame f = grey_frame();
    DistrictGrid cells{};
    ZoneGrid zones{};
    // 20 m x 10 m at 0.354 m a unit.
    const float w = 20 / f.metres_per_unit, d = 10 / f.metres_per_unit;
    std::vector<sources::BuildingShape> b{shape(rect(2000, 2000, 2000 + w, 2000 + d), 30), shape(rect(4090, 100, 4110, 120), 10),
                                          shape(rect(1000, 1000, 1000 + 3.9f / f.metres_per_unit, 1001 / 1.0f + 1 / f.metres_per_unit), 10),
                                          shape(rect(3000, 3000, 3000 + w, 3000 + d), 2)};
    b[2].rings[0] = rect(1000, 1000, 1000 + 1.95f / f.metres_per_unit, 1000 + 2 / f.metres_per_unit);  // 3.9 m²
    auto an = reconcile_parts(b, f.metres_per_unit);
    BuildingMesh m;
    auto fp = build_buildings(f, m, b, an, 0, cells, zones);
    ASSERT_TRUE(fp);
    EXPECT_EQ(fp->base, 0);
    // Flat tops carry their parapet; a pitched one ends at the ridge.
    EXPECT_GE(fp->top, 30 - 0.01f);
    EXPECT_LE(fp->top, 30 + 1.5f);
    EXPECT_NEAR(fp->area, 200, 1);
    EXPECT_EQ(fp->outline.size(), 4u);
    EXPECT_GT(fp->ranges[0][1], 0u);
    EXPECT_FALSE(build_buildings(f, m, b, an, 1, cells, zones));  // its centroid is in the next tile
    EXPECT_FALSE(build_buildings(f, m, b, an, 2, cells, zones));  // under 4 m²
    auto low = build_buildings(f, m, b, an, 3, cells, zones);
    ASSERT_TRUE(low);
    EXPECT_GE(low->top, 2.5f);  // 2 m tall is built 2.5 m tall
    // The same building on the same tile always comes out the same.
    BuildingMesh m2;
    auto again = build_buildings(f, m2, b, an, 0, cells, zones);
    EXPECT_EQ(again->facade_rgb, fp->facade_rgb);
    EXPECT_EQ(again->top, fp->top);
}

// Tall free-standing towers narrow in tiers toward the top; the walls above each setback stand
// inside the ring below it, and far off each tier keeps its own shell. Lower or pitched
// buildings never do.
TEST(BuildingGenerator, TowersNarrowInTiers) {
    TileFrame f = grey_frame();
    DistrictGrid cells{};
    ZoneGrid zones{};
    const float w = 40 / f.metres_per_unit, d = 30 / f.metres_per_unit;
    std::vector<sources::BuildingShape> b;
    for (int i = 0; i < 16; ++i) {
        const float x = 300 + 220.0f * (i % 4), y = 300 + 220.0f * (i / 4);
        b.push_back(shape(rect(x, y, x + w, y + d), 120));
    }
    b.push_back(shape(rect(3000, 3000, 3000 + w, 3000 + d), 12));  // a low block
    auto an = reconcile_parts(b, f.metres_per_unit);
    // Horizontal distance of a tile-local point from the upright line through the centre.
    auto radius = [&](const std::array<float, 3>& p, const std::array<float, 3>& c, const std::array<float, 3>& up) {
        const float q[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
        const float h = q[0] * up[0] + q[1] * up[1] + q[2] * up[2];
        return std::hypot(q[0] - h * up[0], q[1] - h * up[1], q[2] - h * up[2]);
    };
    int tiered = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        BuildingMesh m;
        auto fp = build_buildings(f, m, b, an, i, cells, zones);
        ASSERT_TRUE(fp) << i;
        if (i == 16) {
            EXPECT_TRUE(fp->tiers.empty()) << "a 12 m block has no setbacks";
            continue;
        }
        if (fp->tiers.empty()) continue;
        ++tiered;
        const float cx = (fp->bbox[0] + fp->bbox[2]) / 2 * 4096, cy = (fp->bbox[1] + fp->bbox[3]) / 2 * 4096;
        const auto c = local_to_tile(f, (cx - 2048) * f.metres_per_unit, (cy - 2048) * f.metres_per_unit, 0);
        const auto top = local_to_tile(f, (cx - 2048) * f.metres_per_unit, (cy - 2048) * f.metres_per_unit, 100);
        std::array<float, 3> up{top[0] - c[0], top[1] - c[1], top[2] - c[2]};
        const float ul = std::hypot(up[0], up[1], up[2]);
        for (float& u : up) u /= ul;
        auto height = [&](const std::array<float, 3>& p) {
            return (p[0] - c[0]) * up[0] + (p[1] - c[1]) * up[1] + (p[2] - c[2]) * up[2];
        };
        float prev_h = fp->base;
        for (const auto& [inset, at] : fp->tiers) {
            EXPECT_GT(at, prev_h) << "tiers rise";
            EXPECT_GT(inset, 0.1f * 15 - 0.01f);
            EXPECT_LT(inset, 0.24f * 15 + 0.01f);
            EXPECT_GE(at, fp->ground + 0.62f * 120 - 1);
            EXPECT_LE(at, fp->ground + 0.94f * 120 + 1);
            prev_h = at;
        }
        // Widest wall corner below the first setback against the widest above the last one,
        // in the full geometry and in the far shell.
        const float first = fp->tiers.front()[1], last = fp->tiers.back()[1];
        for (int list : {0, 3}) {
            float below = 0, above = 0;
            for (std::uint32_t k : m.lists[list]) {
                const auto& v = m.vertices[k];
                if ((v.col >> 24) != class_wall) continue;
                const float hh = height(v.pos), r = radius(v.pos, c, up);
                if (hh < first - 1) below = std::max(below, r);
                if (hh > last + 1) above = std::max(above, r);
            }
            const float corner = std::hypot(20.0f, 15.0f);
            EXPECT_NEAR(below, corner, 0.5f) << "list " << list;
            float insets = 0;
            for (const auto& t : fp->tiers) insets += t[0];
            // A miter inset of d moves a right-angled corner in by d along both sides.
            EXPECT_NEAR(above, std::hypot(20.0f - insets, 15.0f - insets), 0.5f) << "list " << list;
        }
    }
    EXPECT_GE(tiered, 3) << "about six towers in ten have setbacks";
    EXPECT_LE(tiered, 14);
}

TEST(BuildingStyle, ShapeTypes) {
    TileFrame f = grey_frame();
    DistrictGrid cells{};
    ZoneGrid zones{};
    auto style = [&](float area, float h, float raised = 0) {
        float side = std::sqrt(area) / f.metres_per_unit;
        Ring r = rect(2000, 2000, 2000 + side, 2000 + side);
        return choose_style(f, {std::nullopt, h, raised, r, {2000 + side / 2, 2000 + side / 2}, 7}, cells, zones);
    };
    EXPECT_EQ(style(30, 5).shape, ShapeType::Hut);
    EXPECT_NE(style(30, 5.5f).shape, ShapeType::Hut);
    EXPECT_EQ(style(100, 45).shape, ShapeType::Tower);
    EXPECT_EQ(style(400, 30).shape, ShapeType::MidRise);
    EXPECT_EQ(style(600, 30).shape, ShapeType::Tower);
    EXPECT_EQ(style(100, 10, 0.6f).shape, ShapeType::Raised);
    auto tower = style(100, 60);
    EXPECT_EQ(tower.roof, RoofKind::Flat);
    EXPECT_EQ(tower.parapet, 0.9f);
    float side = 10 / f.metres_per_unit;
    Ring r = rect(2000, 2000, 2000 + side, 2000 + side);
    auto own = choose_style(f, {Rgb{10, 200, 30}, 60, 0, r, {2000, 2000}, 3}, cells, zones);
    EXPECT_EQ(own.facade_rgb, (Rgb{10, 200, 30}));
}

TEST(BuildingTile, OrderClassesAtlasAndScreening) {
    sources::TileFeatures tf;
    tf.buildings = {shape(rect(100, 100, 140, 140), 12), shape(rect(2000, 2000, 2060, 2060), 170),
                    shape(rect(600, 600, 650, 650), 70), shape(rect(900, 900, 950, 950), 5),
                    // a bow tie and a 100 km tower from a broken server
                    shape({{1200, 1200}, {1300, 1300}, {1300, 1200}, {1200, 1300}}, 10), shape(rect(3000, 3000, 3040, 3040), 100000)};
    BuildingTile t = build_tile_from(town, tf, nullptr, std::vector<std::uint8_t>(std::size_t(atlas_side) * atlas_side * 4, 110));
    ASSERT_EQ(t.footprints.size(), 5u);  // the bow tie is left out
    // Tallest first: the capped tower, then 170 m, 70 m, 12 m, 5 m.
    EXPECT_NEAR(t.footprints[0].top, max_building_height, 2);
    EXPECT_GT(t.footprints[1].top, 169);
    for (std::size_t i = 1; i < t.footprints.size(); ++i) EXPECT_GE(t.footprints[i - 1].top, t.footprints[i].top);
    EXPECT_TRUE(all_finite(t));
    // Height classes: two buildings of 150 m or more, none between 100 and 150, one of 65..100.
    const auto& e = t.lod_ends;
    EXPECT_GT(e[0], 0u);
    EXPECT_EQ(e[1], e[0]);
    EXPECT_GT(e[2], e[1]);
    EXPECT_EQ(e[3], t.base_building_end);
    EXPECT_EQ(e[15], t.indices.size());
    EXPECT_LE(t.far_start, t.far_tall_end);
    // The atlas mapping: 0.5 at the tile centre, about 0 and 1 at the edge midpoints.
    auto uv = [&](V3 p) {
        return std::pair{t.ax[0] * p.x + t.ax[1] * p.y + t.ax[2] * p.z + t.ax[3], t.ay[0] * p.x + t.ay[1] * p.y + t.ay[2] * p.z + t.ay[3]};
    };
    EXPECT_NEAR(uv({0, 0, 0}).first, 0.5, 1e-4);
    EXPECT_NEAR(uv({0, 0, 0}).second, 0.5, 1e-4);
    V3 west = tile_point(town, 0, 0.5, 0) - t.origin, south = tile_point(town, 0.5, 1, 0) - t.origin;
    EXPECT_NEAR(uv(west).first, 0, 1e-3);
    EXPECT_NEAR(uv(south).second, 1, 1e-3);
    EXPECT_EQ(t.atlas.size(), 10u);
    // Ranges point into the joined lists.
    for (const auto& fp : t.footprints) EXPECT_LE(fp.ranges[3][0] + fp.ranges[3][1], t.indices.size());
}

TEST(BuildingTile, BuildingsOnARoadBodyAreSkipped) {
    sources::TileFeatures tf;
    sources::TransportLine road;
    road.points = {{0, 2048}, {4096, 2048}};
    road.road_class = 0;  // a 24 m motorway
    tf.transport.push_back(road);
    tf.buildings = {shape(rect(1000, 2030, 1040, 2066), 8), shape(rect(1000, 1000, 1040, 1040), 8),
                    shape(rect(2000, 2030, 2040, 2066), 8, 5)};  // raised over the road: kept
    BuildingTile t = build_tile_from(town, tf, nullptr, {});
    ASSERT_EQ(t.footprints.size(), 2u);
    EXPECT_GT(t.footprints[0].base + t.footprints[1].base, 4.0f);
}

// A wooded city tile crossed by a footpath, a track, a railway, a service lane and a street
// with sidewalks: the trees keep off all that the road meshes lay, sidewalks and their kerb
// margin included, and the tile keeps no road raster once its trees stand.
TEST(BuildingTile, TreesKeepOffPathsTracksRailsAndSidewalks) {
    sources::TileFeatures tf;
    tf.landcover.push_back({1, {rect(0, 0, 4096, 4096)}});
    // More than 150 buildings make it a city tile, whose streets have sidewalks.
    for (int i = 0; i < 160; ++i) {
        const float x = 3600 + 30.0f * static_cast<float>(i % 16), y = 100 + 30.0f * static_cast<float>(i / 16);
        tf.buildings.push_back(shape(rect(x, y, x + 8, y + 8), 6));
    }
    struct Line {
        const char* what;
        std::uint8_t road_class;
        bool variant;
        float x;
        double keep_off;  // m from the axis where no tree may stand
    };
    const Line lines[] = {{"footpath", 8, false, 600, 0.85},     {"track", 7, false, 1200, 1.4},
                          {"railway", 9, false, 1800, 1.6},      {"service lane", 6, true, 2400, 1.4},
                          {"street with sidewalks", 4, false, 3000, 5.5 + 1.9}};
    for (const Line& l : lines) {
        sources::TransportLine t;
        t.points = {{l.x, 0}, {l.x, 4096}};
        t.road_class = l.road_class;
        t.variant = l.variant;
        tf.transport.push_back(t);
    }
    BuildingTile t = build_tile_from(town, tf, nullptr, {});
    EXPECT_TRUE(t.roads.raster.empty()) << "the raster is dropped once the trees stand";
    ASSERT_GT(t.trees.trees.size(), 1000u);
    // A tree's place across the tile, back through the tile's west and east edge points.
    const V3 w = tile_point(town, 0, 0.5, 0) - t.origin, e = tile_point(town, 1, 0.5, 0) - t.origin;
    const double width = length(e - w);
    for (const Line& l : lines) {
        SCOPED_TRACE(l.what);
        double nearest = 1e9;
        for (const auto& tr : t.trees.trees) {
            const V3 p = V3{tr.x, tr.y, tr.z} - w;
            const double x = dot(p, e - w) / width;  // metres from the west edge
            nearest = std::min(nearest, std::abs(x - l.x / 4096.0 * width));
        }
        EXPECT_GE(nearest, l.keep_off);
        EXPECT_LT(nearest, l.keep_off + 6) << "the wood reaches up to its edge";
    }
}

// A lane drawn along a wider road is covered by it and not laid; where it leaves the road it
// is no road body either, and a building standing there is built.
TEST(BuildingTile, ALineAWiderRoadCoversIsNoRoadBody) {
    sources::TileFeatures tf;
    sources::TransportLine trunk, lane;
    trunk.points = {{0, 2048}, {4096, 2048}};
    trunk.road_class = 1;
    // 290 m along the trunk's axis, then 35 m off it to the south.
    lane.points = {{1000, 2048}, {1820, 2048}, {1820, 2148}};
    lane.road_class = 5;
    tf.transport = {trunk, lane};
    tf.buildings = {shape(rect(1812, 2110, 1828, 2140), 8)};
    BuildingTile t = build_tile_from(town, tf, nullptr, {});
    EXPECT_EQ(t.footprints.size(), 1u);
}

TEST(BuildingTile, EmptyTileHasEmptyRanges) {
    sources::TileFeatures tf;
    BuildingTile t = build_tile_from(town, tf, nullptr, {});
    EXPECT_TRUE(t.footprints.empty());
    EXPECT_TRUE(t.indices.empty());
    EXPECT_EQ(t.far_tall_end, t.far_start);
    for (auto v : t.lod_ends) EXPECT_EQ(v, 0u);
    EXPECT_EQ(t.atlas.front().front(), 110);  // no imagery: grey
}

// Random outlines as a broken or hostile server might send them; the build ends in work bounded
// by the input (each outline is screened, then at most 2048 points are triangulated) and its
// mesh stays sound.
TEST(BuildingTile, FuzzedOutlinesBuildSoundTiles) {
    std::mt19937 rng(20261216);
    std::uniform_real_distribution<float> coord(-200, 4300), small(-30, 30), unit(0, 1);
    for (int round = 0; round < 12; ++round) {
        sources::TileFeatures tf;
        for (int b = 0; b < 60; ++b) {
            Ring r;
            int n = 3 + static_cast<int>(unit(rng) * (b % 7 == 0 ? 300 : 12));
            float cx = coord(rng), cy = coord(rng);
            for (int i = 0; i < n; ++i) {
                float a = unit(rng);
                if (a < 0.1f && !r.empty()) r.push_back(r.back());  // repeats
                else if (a < 0.15f) r.push_back({cx, cy});           // spikes back to the centre
                else r.push_back({cx + small(rng) * (1 + 3 * unit(rng)), cy + small(rng)});
            }
            sources::BuildingShape s = shape(r, unit(rng) < 0.1f ? 1e9f : unit(rng) * 80, unit(rng) < 0.1f ? unit(rng) * 20 : 0);
            if (unit(rng) < 0.3f) s.rings.push_back(rect(cx - 2, cy - 2, cx + 2, cy + 2));  // a courtyard
            tf.buildings.push_back(std::move(s));
        }
        BuildingTile t = build_tile_from(town, tf, nullptr, {});
        EXPECT_TRUE(all_finite(t)) << "round " << round;
        EXPECT_EQ(t.indices.size() % 3, 0u);
        for (const auto& fp : t.footprints) {
            EXPECT_LE(fp.top, max_building_height + 10);
            EXPECT_GE(fp.top, fp.base);
        }
    }
}
