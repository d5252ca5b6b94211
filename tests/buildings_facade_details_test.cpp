// The generator's wall details: air conditioners hung at the bays and storeys of a facade, none
// on a building of fewer than two storeys, at most 48 a building and none past the tile's budget
// of finest vertices, and the shop signs of shop fronts.
#include <algorithm>
#include <cmath>
#include <optional>

#include <gtest/gtest.h>

#include "buildings/generator.h"
#include "core/geo.h"

using namespace vz;
using namespace vz::buildings;

namespace {
const TileId harbour{14, 4823, 6160};  // region 0
const TileId town{14, 8795, 5294};     // region 2: no air conditioners

TileFrame frame(TileId key, std::uint8_t region) {
    TileFrame f = make_frame(key, 4096, nullptr, {});
    f.region = region;
    return f;
}

// A plan rectangle (metres), counter-clockwise in plan terms.
Ring rect(float hx, float hy) { return {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}; }

std::uint8_t sty_y(const BuildingVertex& v) { return static_cast<std::uint8_t>(v.sty >> 8); }

// The boxes of a sub-kind in the finest list: 20 vertices each (four sides, the top).
std::vector<std::array<float, 3>> box_centres(const BuildingMesh& m, std::uint8_t sub) {
    std::vector<std::array<float, 3>> out;
    std::vector<const BuildingVertex*> vs;
    for (const auto& v : m.vertices)
        if ((v.col >> 24) == class_fitting && sty_y(v) == sub) vs.push_back(&v);
    EXPECT_EQ(vs.size() % 20, 0u);
    for (std::size_t i = 0; i + 20 <= vs.size(); i += 20) {
        std::array<float, 3> c{};
        for (std::size_t k = 0; k < 20; ++k)
            for (int j = 0; j < 3; ++j) c[j] += vs[i + k]->pos[j] / 20;
        out.push_back(c);
    }
    return out;
}

float dist(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct Case {
    std::uint8_t material;
    float storey, bay0, bay_q;  // storey height, bay width 0 + bay_q x q
};
}  // namespace

// Every unit hangs 0.27 m out from the wall at a bay centre (bays run on round the corners at
// the material's width, at least 1 m from the corners) and 0.35 m above a storey line of the
// material's height, never on the ground floor.
TEST(BuildingFacadeDetails, UnitsHangAtTheBaysAndStoreys) {
    const Case cases[] = {{1, 3.2f, 2.5f, 0.9f}, {6, 3.0f, 3.2f, 0.6f}};
    const TileFrame f = frame(harbour, 4);  // a region where a third of the places get one
    const Ring ring = rect(9, 6);            // 18 m x 12 m
    for (const Case& c : cases) {
        for (std::uint8_t seed_byte : {std::uint8_t{0}, std::uint8_t{200}}) {
            BuildingMesh m;
            FacadeDetailInput in{&ring, 10, 8, 10 + 17, 10 + 17, c.material, seed_byte, 0.5f, 12345u, 12345u * 0x9E3779B1u};
            const int units = add_facade_details(f, m, in);
            const auto centres = box_centres(m, 7);
            ASSERT_EQ(static_cast<int>(centres.size()), units);
            const float q = seed_byte / 255.0f, bay = c.bay0 + c.bay_q * q, phase = 7 * q - std::floor(7 * q);
            const int storeys = static_cast<int>(std::floor(17 / c.storey));
            // The places the units may take, by the rule; each unit must sit on one.
            std::vector<std::array<float, 3>> places;
            float along = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                const Pt a = ring[i], b = ring[(i + 1) % 4];
                const float len = std::hypot(b.x - a.x, b.y - a.y);
                const Pt d{(b.x - a.x) / len, (b.y - a.y) / len}, out{d.y, -d.x};
                for (int k = 0; (k + phase) * bay < along + len; ++k) {
                    const float t = (k + phase) * bay - along;
                    if (t < 1 || t > len - 1) continue;
                    for (int l = 1; l < storeys; ++l)
                        places.push_back(local_to_tile(f, a.x + d.x * t + out.x * 0.27f, a.y + d.y * t + out.y * 0.27f,
                                                       10 + l * c.storey + 0.35f + 0.288f));  // 12 of the 20 corners are on top
                }
                along += len;
            }
            EXPECT_GT(units, static_cast<int>(places.size()) / 8) << "about a third of the places";
            EXPECT_LT(units, static_cast<int>(places.size()));
            for (const auto& u : centres) {
                float best = 1e9f;
                for (const auto& p : places) best = std::min(best, dist(u, p));
                EXPECT_LT(best, 0.02f) << "material " << int(c.material) << " seed " << int(seed_byte);
            }
            for (const auto& v : m.vertices) EXPECT_EQ(v.sty & 0xFF, seed_byte);
            EXPECT_EQ(m.finest_vertices, m.vertices.size()) << "all in the finest list";
        }
    }
}

// What gets no units: too few storeys, a facade material without them, a region without them,
// a full tile budget; and the count stops at 48 however tall and long the building.
TEST(BuildingFacadeDetails, CountsStoreysMaterialsRegionsCapAndBudget) {
    const Ring small = rect(9, 6), big = rect(60, 40);
    struct Row {
        const char* what;
        std::uint8_t region, material;
        const Ring* ring;
        float height;
        std::uint64_t used;  // finest vertices already in the tile
        int min_units, max_units;
    };
    const Row rows[] = {
        {"one storey", 4, 1, &small, 6.3f, 0, 0, 0},
        {"two storeys", 4, 1, &small, 6.5f, 0, 1, 48},
        {"glass facade", 4, 3, &small, 17, 0, 0, 0},
        {"region without units", 2, 6, &small, 17, 0, 0, 0},
        {"many places", 4, 6, &big, 90, 0, 48, 48},
        {"budget reached", 4, 6, &big, 90, finest_budget, 0, 0},
        {"budget nearly reached", 4, 6, &big, 90, finest_budget - 40, 2, 2},
    };
    for (const Row& r : rows) {
        const TileFrame f = frame(harbour, r.region);
        BuildingMesh m;
        m.finest_vertices = r.used;
        FacadeDetailInput in{r.ring, 0, -2, r.height, r.height, r.material, 90, 0.3f, 777u, 777u * 0x9E3779B1u};
        const int units = add_facade_details(f, m, in);
        EXPECT_GE(units, r.min_units) << r.what;
        EXPECT_LE(units, r.max_units) << r.what;
        EXPECT_EQ(static_cast<int>(box_centres(m, 7).size()), units) << r.what;
    }
}

// A tower that narrows above its first setback keeps its units on the wall below it.
TEST(BuildingFacadeDetails, NothingAboveTheReach) {
    const TileFrame f = frame(harbour, 4);
    const Ring ring = rect(20, 20);
    BuildingMesh m;
    FacadeDetailInput in{&ring, 0, -2, 60, 20, 6, 10, 0.5f, 4242u, 4242u * 0x9E3779B1u};
    ASSERT_GT(add_facade_details(f, m, in), 0);
    const V3 o = f.origin;
    for (const auto& v : m.vertices) {
        const double h = length(V3{o.x + v.pos[0], o.y + v.pos[1], o.z + v.pos[2]}) - geo::earth_radius;
        EXPECT_LE(h, 20.01);
    }
}

// Shop fronts on the street carry signs with awnings over the ground floor, 2.25 m to 3.15 m up,
// even where no air conditioners hang; a raised shop part carries none.
TEST(BuildingFacadeDetails, ShopSigns) {
    const TileFrame f = frame(town, 2);
    const Ring ring = rect(30, 8);
    BuildingMesh m;
    FacadeDetailInput in{&ring, 5, 3, 5 + 14, 5 + 14, 5, 60, 0.4f, 99u, 99u * 0x9E3779B1u};
    EXPECT_EQ(add_facade_details(f, m, in), 0);
    std::size_t sign_verts = 0;
    for (const auto& v : m.vertices) {
        ASSERT_EQ(sty_y(v), 6);
        ++sign_verts;
        const V3 p{f.origin.x + v.pos[0], f.origin.y + v.pos[1], f.origin.z + v.pos[2]};
        const double h = length(p) - geo::earth_radius - 5;
        EXPECT_GE(h, 2.25 - 0.01);
        EXPECT_LE(h, 3.15 + 0.01);
    }
    // A panel and an awning a sign; at most 12 of the 30-odd slots, about half taken.
    EXPECT_EQ(sign_verts % 8, 0u);
    EXPECT_GE(sign_verts / 8, 4u);
    EXPECT_LE(sign_verts / 8, 12u);

    BuildingMesh raised;
    FacadeDetailInput up = in;
    up.bottom = in.g_ref + 4;
    add_facade_details(f, raised, up);
    EXPECT_TRUE(raised.vertices.empty());
}

// The generator hangs units on the facades that take them, and on no others.
TEST(BuildingFacadeDetails, GeneratorHangsUnitsOnItsFacades) {
    TileFrame f = make_frame(harbour, 4096, nullptr, std::vector<std::uint8_t>(std::size_t(atlas_side) * atlas_side * 4, 110));
    f.region = 4;
    DistrictGrid cells{};
    ZoneGrid zones{};
    int with_units = 0, eligible = 0;
    for (int i = 0; i < 40; ++i) {
        const float x = 200 + 90.0f * (i % 8), y = 200 + 90.0f * (i / 8), s = 30 / f.metres_per_unit;
        sources::BuildingShape b;
        b.rings = {{{x, y}, {x + s, y}, {x + s, y + s * 0.6f}, {x, y + s * 0.6f}}};
        b.render_height = 24;
        std::vector<sources::BuildingShape> bs{b};
        auto an = reconcile_parts(bs, f.metres_per_unit);
        BuildingMesh m;
        auto fp = build_buildings(f, m, bs, an, 0, cells, zones);
        ASSERT_TRUE(fp);
        const bool units = !box_centres(m, 7).empty();
        const bool may = fp->material == 1 || fp->material == 5 || fp->material == 6;
        if (!may) {
            EXPECT_FALSE(units) << "material " << int(fp->material);
        }
        eligible += may;
        with_units += units;
    }
    ASSERT_GT(eligible, 0);
    EXPECT_GT(with_units, eligible / 2);
}
