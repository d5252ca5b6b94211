// What the city builder stands on roofs: the spot test, the flat-roof equipment by building
// kind, size, height and region, the pitched-roof fittings by roof kind and hemisphere, and
// that the generator dresses the roofs it builds.
#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "buildings/equipment.h"
#include "buildings/generator.h"

using namespace vz;
using namespace vz::buildings;

namespace {
const TileId town{14, 8795, 5294};     // region 2, northern
const TileId harbour{14, 4823, 6160};  // region 0, northern
const TileId bay{14, 15073, 9831};     // region 9, southern

TileFrame frame(TileId key) { return make_frame(key, 4096, nullptr, {}); }

Ring rect(float hx, float hy, float turn = 0, Pt at = {0, 0}) {
    const float c = std::cos(turn), s = std::sin(turn);
    Ring r;
    for (auto [x, y] : {std::pair{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}}) r.push_back({at.x + c * x - s * y, at.y + s * x + c * y});
    return r;
}

BuildingPlan plan_of(std::vector<Ring> rings) {
    BuildingPlan p;
    p.box = oriented_box(rings[0]);
    p.rings = std::move(rings);
    return p;
}

BuildingStyle style(ShapeType t, std::uint32_t seed, float wealth = 0.5f) {
    BuildingStyle s;
    s.shape = t;
    s.raw_seed = seed;
    s.wealth = wealth;
    s.facade_rgb = {200, 180, 160};
    s.roof_rgb = {150, 60, 50};
    return s;
}

// A vertex of the mesh in the plan and height frame of the tile, with what it belongs to.
struct Seen {
    float x, y, h;
    MeshList list;
    std::uint8_t cls, sub;
};

std::vector<Seen> seen(const TileFrame& f, const BuildingMesh& m) {
    auto axis = [&](float x, float y, float h) {
        auto p = local_to_tile(f, x, y, h);
        float n = std::hypot(p[0], p[1], p[2]);
        return std::array<float, 3>{p[0] / n, p[1] / n, p[2] / n};
    };
    const auto east = axis(1, 0, 0), south = axis(0, 1, 0), up = axis(0, 0, 1);
    auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    std::vector<int> list_of(m.vertices.size(), -1);
    for (int l = 0; l < 4; ++l)
        for (std::uint32_t i : m.lists[l]) list_of[i] = l;
    std::vector<Seen> out;
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const auto& v = m.vertices[i];
        EXPECT_GE(list_of[i], 0) << "vertex " << i << " in no list";
        out.push_back({dot(v.pos, east), dot(v.pos, south), dot(v.pos, up), static_cast<MeshList>(list_of[i]),
                       static_cast<std::uint8_t>(v.col >> 24), static_cast<std::uint8_t>((v.sty >> 8) & 15)});
    }
    return out;
}

int count(const std::vector<Seen>& s, std::uint8_t cls, std::uint8_t sub) {
    return static_cast<int>(std::count_if(s.begin(), s.end(), [&](const Seen& v) { return v.cls == cls && v.sub == sub; }));
}

BuildingMesh equip(const TileFrame& f, const BuildingPlan& p, const BuildingStyle& st, float height, bool helipad = false,
                   std::span<const Ring> keep = {}, std::uint64_t finest = 0) {
    BuildingMesh m;
    m.finest_vertices = finest;
    add_roof_equipment(f, m, p, p.rings[0], 20, st, st.raw_seed, height, helipad, keep);
    return m;
}
}  // namespace

TEST(RoofEquipment, SpotTest) {
    // A 40 m x 20 m roof with a 6 m courtyard east of the centre and a tower standing on its west end.
    const BuildingPlan p = plan_of({rect(20, 10), rect(3, 3, 0, {10, 0})});
    const std::vector<Ring> keep{rect(3, 3, 0, {-15, 0})};
    const std::vector<ClaimedCircle> claimed{{0, 6, 1}};
    struct Case {
        const char* what;
        Pt p;
        float hx, hy;
        bool free;
    };
    for (const Case& c : {Case{"open roof", {0, -5}, 1, 1, true},
                          {"overhangs the north edge", {0, -9.5f}, 1, 1, false},
                          {"grown corner reaches the courtyard", {5.8f, -4}, 1, 1, false},
                          {"clear of the courtyard by more than the margin", {5.4f, -4}, 1, 1, true},
                          {"centre on the tower", {-15, 0}, 0.5f, 0.5f, false},
                          {"grown corner reaches the tower", {-11.3f, 2.5f}, 0.5f, 0.5f, false},
                          {"too near a claimed circle", {0, 3.75f}, 0.5f, 0.5f, false},
                          {"just far enough from it", {0, 3.6f}, 0.5f, 0.5f, true}}) {
        EXPECT_EQ(roof_spot_free(p, p.rings[0], keep, c.p, c.hx, c.hy, claimed), c.free) << c.what;
    }
    const std::array<Pt, 5> five{Pt{50, 50}, {60, 60}, {0.5f, 0.5f}, {70, 70}, {80, 80}};
    EXPECT_TRUE(any_point_inside(five, rect(1, 1)));
    EXPECT_FALSE(any_point_inside(five, Ring{}));
}

TEST(RoofEquipment, PiecesByBuildingKind) {
    const TileFrame f = frame(town);
    struct Case {
        ShapeType type;
        float hx, hy, turn;
        int most;  // the most stair heads and air handlers the kind carries on that roof
        bool stair_head;
    };
    for (const Case& c : {Case{ShapeType::Hut, 20, 15, 0, 0, false}, {ShapeType::House, 20, 15, 0, 0, false},
                          {ShapeType::Raised, 20, 15, 0, 0, false}, {ShapeType::Terrace, 20, 8, 0, 1, false},
                          {ShapeType::MidRise, 15, 8, 0.4f, 2, true},      // 480 m²: 1 + 1
                          {ShapeType::Block, 30, 20, 1.1f, 10, false},     // 2400 m²: 9 + 1
                          {ShapeType::Tower, 20, 15, 0, 5, true},          // 1200 m²: 2 + 3
                          {ShapeType::Hall, 60, 40, 2.0f, 13, false},      // 9600 m²: 13
                          {ShapeType::Tower, 80, 60, 0.3f, 14, true}}) {  // capped
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            const BuildingPlan p = plan_of({rect(c.hx, c.hy, c.turn)});
            const BuildingStyle st = style(c.type, seed * 7919u);
            const BuildingMesh m = equip(f, p, st, 40);
            const auto s = seen(f, m);
            const int heads = count(s, class_fitting, 5) / 20, handlers = count(s, class_fitting, 1) / 20;
            SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " seed " << seed);
            EXPECT_LE(heads + handlers, c.most);
            EXPECT_LE(heads, 1);
            if (!c.stair_head) { EXPECT_EQ(heads, 0); }
            // Where heads belong, the first piece placed is the head; the rest are air handlers.
            if (c.stair_head && heads + handlers > 0) {
                EXPECT_EQ(heads, 1);
                auto first = std::find_if(s.begin(), s.end(), [](const Seen& v) { return v.sub == 5 || v.sub == 1; });
                EXPECT_EQ(first->sub, 5);
            }
            if (c.type != ShapeType::Hall && c.type != ShapeType::Block) { EXPECT_EQ(count(s, class_fitting, 4), 0); }
            for (const Seen& v : s) {
                // Nothing overhangs the roof edge: every piece stands inside the outline.
                EXPECT_TRUE(inside_ring(p.rings[0], {v.x, v.y})) << v.x << " " << v.y;
                EXPECT_GE(v.h, 20 - 0.11f);
                if (v.sub == 5) { EXPECT_EQ(v.list, MeshList::Base); }
                if (v.sub == 1) { EXPECT_EQ(v.list, MeshList::Middle); }
            }
            // A building dresses its roof the same every time.
            const BuildingMesh again = equip(f, p, st, 40);
            ASSERT_EQ(again.vertices.size(), m.vertices.size());
            EXPECT_TRUE(std::equal(m.vertices.begin(), m.vertices.end(), again.vertices.begin(), [](const auto& a, const auto& b) {
                return a.pos == b.pos && a.col == b.col && a.sty == b.sty;
            }));
        }
    }
}

TEST(RoofEquipment, LampsTanksAndTheFinestBudget) {
    const TileFrame north = frame(harbour);
    const BuildingPlan p = plan_of({rect(25, 15)});
    int tanks = 0, masts = 0;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        const BuildingStyle st = style(ShapeType::Tower, seed, 0.2f);
        // Corner lamps on high roofs: a rectangle's inset has four corners, each gets one.
        const auto high = seen(north, equip(north, p, st, 135));
        const int lamps = count(high, 250, 2) / 20;
        EXPECT_GE(lamps, 4);
        EXPECT_LE(lamps, 5);  // and the mast's lamp when a mast stands
        masts += lamps == 5;
        EXPECT_EQ(count(high, class_fitting, 2), 0) << "no tanks on buildings of 130 m and more";
        const auto low = seen(north, equip(north, p, st, 70));
        EXPECT_EQ(count(low, 250, 2), 0) << "no lamps up to 70 m, no mast up to 110 m";
        // Tanks: four legs, a ten-sided body and its cap per tank, all in the finest list.
        const int tank_sides = count(low, class_fitting, 2);
        EXPECT_EQ(tank_sides % 100, 0);
        tanks += tank_sides / 100;
        for (const Seen& v : low)
            if (v.sub == 2) { EXPECT_EQ(v.list, MeshList::Finest); }
        // At the budget the coarse pieces stay and nothing joins the finest list.
        const BuildingMesh full = equip(north, p, st, 70, false, {}, finest_budget);
        EXPECT_TRUE(full.lists[2].empty());
        EXPECT_EQ(count(seen(north, full), class_fitting, 5), count(low, class_fitting, 5));
    }
    EXPECT_GT(tanks, 20);
    EXPECT_GT(masts, 10);
    // Tanks belong to the one region.
    const TileFrame elsewhere = frame(town);
    for (std::uint32_t seed = 1; seed <= 50; ++seed)
        EXPECT_EQ(count(seen(elsewhere, equip(elsewhere, p, style(ShapeType::Tower, seed, 0.2f), 60)), class_fitting, 2), 0);
}

TEST(RoofEquipment, HelipadAndKeepOutStayClear) {
    const TileFrame f = frame(town);
    const BuildingPlan p = plan_of({rect(30, 25)});
    const std::vector<Ring> tower{rect(8, 25, 0, {22, 0})};
    int pieces = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const auto pad = seen(f, equip(f, p, style(ShapeType::Tower, seed), 120, true));
        for (const Seen& v : pad)
            if (v.cls == class_fitting) { EXPECT_GT(std::hypot(v.x, v.y), 10.6f) << "seed " << seed; }
        const auto kept = seen(f, equip(f, p, style(ShapeType::Block, seed), 30, false, tower));
        for (const Seen& v : kept) {
            EXPECT_LT(v.x, 14 - 0.39f) << "seed " << seed;
            pieces += v.cls == class_fitting;
        }
    }
    EXPECT_GT(pieces, 0);
}

TEST(RoofEquipment, SolarRowsLeanTowardTheEquatorAndSkylights) {
    struct Case {
        TileId key;
        float turn;
        float south;  // +1 when the rows' high edge must be on the north side
    };
    for (const Case& c : {Case{town, 0.3f, 1}, {town, 1.4f, 1}, {bay, 0.3f, -1}, {bay, 2.0f, -1}}) {
        const TileFrame f = frame(c.key);
        const BuildingPlan p = plan_of({rect(40, 25, c.turn)});
        int rows = 0, skylights = 0;
        for (std::uint32_t seed = 1; seed <= 60; ++seed) {
            const auto s = seen(f, equip(f, p, style(ShapeType::Hall, seed, 0.9f), 12));
            // Each row is one quad: its first two corners are the high edge, the last two the low one.
            for (std::size_t i = 0; i + 3 < s.size(); ++i) {
                if (s[i].sub != 3 || s[i].cls != class_fitting) continue;
                EXPECT_EQ(s[i].list, MeshList::Finest);
                EXPECT_NEAR(s[i].h - s[i + 3].h, 0.405f, 0.01f);
                EXPECT_LT(c.south * (s[i].y - s[i + 3].y), 0) << "seed " << seed;
                ++rows;
                i += 3;
            }
            skylights += count(s, class_fitting, 4) / 20;
        }
        EXPECT_GT(rows, 0);
        EXPECT_GT(skylights, 0);
    }
    // A house's flat roof gets solar rows only where the region's bonus allows them.
    const BuildingPlan p = plan_of({rect(12, 8)});
    int north_rows = 0, southern_rows = 0;
    for (std::uint32_t seed = 1; seed <= 200; ++seed) {
        north_rows += count(seen(frame(harbour), equip(frame(harbour), p, style(ShapeType::House, seed), 8)), class_fitting, 3);
        southern_rows += count(seen(frame(bay), equip(frame(bay), p, style(ShapeType::House, seed), 8)), class_fitting, 3);
    }
    EXPECT_EQ(north_rows, 0);
    EXPECT_GT(southern_rows, 0);
}

namespace {
BuildingMesh fit(const TileFrame& f, const OrientedBox& box, const BuildingStyle& st, std::uint64_t finest = 0) {
    BuildingMesh m;
    m.finest_vertices = finest;
    add_roof_fittings(f, m, box, 10, st, st.raw_seed);
    return m;
}
BuildingStyle pitched(RoofKind k, float a, float b, std::uint32_t seed) {
    BuildingStyle s = style(ShapeType::House, seed, 0.7f);
    s.roof = k;
    s.a = a;
    s.b = b;
    return s;
}
}  // namespace

TEST(RoofFittings, WhichRoofsGetThem) {
    const TileFrame f = frame(town);
    const OrientedBox box = oriented_box(rect(8, 5, 0.2f));
    const OrientedBox square = oriented_box(rect(6, 5));
    struct Case {
        const char* what;
        const OrientedBox& box;
        RoofKind kind;
        float a, b;
        std::uint64_t finest;
        bool some;
    };
    for (const Case& c : {Case{"flat", box, RoofKind::Flat, 0, 0, 0, false},
                          {"shed", box, RoofKind::Shed, 0.3f, 0, 0, false},
                          {"capped hip", box, RoofKind::CappedHip, 0.6f, 2, 0, false},
                          {"saw-tooth", box, RoofKind::Sawtooth, 3, 1.5f, 0, false},
                          {"nearly square hip", square, RoofKind::Hip, 0.6f, 0, 0, false},
                          {"gable at the budget", box, RoofKind::Gable, 4, 0, finest_budget, false},
                          {"gable", box, RoofKind::Gable, 4, 0.5f, 0, true},
                          {"long hip", box, RoofKind::Hip, 0.6f, 0, 0, true}}) {
        std::size_t vertices = 0;
        for (std::uint32_t seed = 1; seed <= 60; ++seed) {
            const BuildingMesh m = fit(f, c.box, pitched(c.kind, c.a, c.b, seed), c.finest);
            vertices += m.vertices.size();
            EXPECT_EQ(m.lists[0].size() + m.lists[1].size() + m.lists[3].size(), 0u) << c.what;
        }
        EXPECT_EQ(vertices > 0, c.some) << c.what;
    }
}

TEST(RoofFittings, PiecesLieOnTheRoofAndFollowTheEquator) {
    const OrientedBox box = oriented_box(rect(8, 5));  // the ridge runs east-west: +a2 is south
    for (TileId key : {town, bay}) {
        const TileFrame f = frame(key);
        const float toward_equator = f.lat_deg >= 0 ? 1 : -1;
        int fields = 0, windows = 0, dormers = 0;
        for (std::uint32_t seed = 1; seed <= 300; ++seed) {
            const BuildingStyle st = pitched(RoofKind::Gable, 4, 0, seed);
            const auto s = seen(f, fit(f, box, st));
            // A dormer is a body of 16 wall vertices and a top, with one window quad.
            const int dormer_count = count(s, class_wall, 0) / 16;
            const int roof_windows = (count(s, class_fitting, 4) - 4 * dormer_count) / 4;
            const bool field = count(s, class_fitting, 3) > 0;
            if (field) { EXPECT_EQ(roof_windows, 0) << "a solar field leaves no room for roof windows"; }
            EXPECT_LE(roof_windows, 3);
            for (const Seen& v : s) {
                EXPECT_LE(std::abs(v.x), box.half_long + 0.01f);
                EXPECT_LE(std::abs(v.y), box.half_short + 0.03f);
                const float roof = 10 + roof_height_at(RoofKind::Gable, 4, 0, 8, 5, v.x, v.y);
                if (v.sub == 3) {
                    EXPECT_NEAR(v.h, roof + 0.09f, 0.02f);
                    EXPECT_GT(toward_equator * v.y, 0) << "the field faces the equator";
                }
                if (v.cls == class_wall) { EXPECT_LT(toward_equator * v.y, 0.01f) << "dormers face the pole"; }
            }
            fields += field;
            windows += roof_windows > 0;
            dormers += dormer_count;
        }
        EXPECT_GT(fields, 0);
        EXPECT_GT(windows, 0);
        // Dormers belong to regions 0 and 2 (the town's), not to the southern bay's.
        if (key == town) { EXPECT_GT(dormers, 0); }
        else EXPECT_EQ(dormers, 0);
    }
    // A low ridge carries no dormers.
    const TileFrame t = frame(town);
    for (std::uint32_t seed = 1; seed <= 100; ++seed)
        EXPECT_EQ(count(seen(t, fit(t, box, pitched(RoofKind::Gable, 2.1f, 0, seed))), class_wall, 0), 0);
}

TEST(RoofEquipment, TheGeneratorDressesTheRoofsItBuilds) {
    const TileFrame f = frame(town);
    DistrictGrid cells{};
    ZoneGrid zones{};
    // A row of 40 m x 30 m blocks, 45 m tall, each with its own seed; and small pitched houses.
    const float u = 1 / f.metres_per_unit;
    std::vector<sources::BuildingShape> b;
    for (int i = 0; i < 12; ++i) {
        sources::BuildingShape s;
        const float x = 500 + i * 60 * u;
        s.rings = {{{x, 1000}, {x + 40 * u, 1000}, {x + 40 * u, 1000 + 30 * u}, {x, 1000 + 30 * u}}};
        s.render_height = 45;
        b.push_back(s);
        const float y = 2000;
        s.rings = {{{x, y}, {x + 14 * u, y}, {x + 14 * u, y + 9 * u}, {x, y + 9 * u}}};
        s.render_height = 7;
        b.push_back(s);
    }
    const auto an = reconcile_parts(b, f.metres_per_unit);
    BuildingMesh m;
    int stair_heads = 0, roof_fittings = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const std::size_t before = m.vertices.size();
        auto fp = build_buildings(f, m, b, an, i, cells, zones);
        ASSERT_TRUE(fp);
        for (std::size_t v = before; v < m.vertices.size(); ++v) {
            const auto& x = m.vertices[v];
            stair_heads += (x.col >> 24) == class_fitting && ((x.sty >> 8) & 15) == 5;
        }
        // The houses' finest dressing is their roof fittings.
        roof_fittings += i % 2 == 1 && fp->ranges[2][1] > 0;
        // Everything the building added is counted in its ranges.
        std::uint32_t listed = 0;
        for (int l = 0; l < 4; ++l) listed += fp->ranges[l][1];
        EXPECT_GT(listed, 0u);
    }
    EXPECT_GT(stair_heads, 0) << "the tall blocks' flat roofs carry their stair heads";
    EXPECT_GT(roof_fittings, 0) << "some of the houses' pitched roofs carry panels or windows";
}
