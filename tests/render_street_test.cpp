// The street furniture in offscreen frames, where the road builder puts it: lamp posts and
// traffic signals at a town junction, the zebra crossings painted on its streets, a bridge
// deck on its piers, and at night the lamps glowing and their light pooled on the road.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "buildings/frame.h"
#include "buildings/mesh.h"
#include "buildings/tile.h"
#include "core/geo.h"
#include "gl_fixture.h"
#include "render/buildings.h"
#include "render/render.h"
#include "render/roads.h"
#include "render/view.h"
#include "roads/mesh.h"
#include "scenery/features.h"
#include "terrain_fixture.h"
#include "building_uploads.h"

namespace {

using namespace vz;
using Image = std::vector<std::uint8_t>;
using RGB = std::array<int, 3>;

constexpr double pi = 3.141592653589793;

int luma(RGB c) { return (c[0] * 54 + c[1] * 183 + c[2] * 19) >> 8; }
int apart(RGB a, RGB b) { return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); }

// A town tile (dense: lamps, signals, sidewalks and zebra crossings) on flat grass ground at
// sea level. In plan metres (x east, y south of the tile centre): an east-west secondary street
// at y = 0 from x = -150 to 150, a second one running south from its middle (a T-junction
// with signals), and a bridge of the same class at y = 120 from x = -100 to 200.
class RenderStreet : public test::RendererSuite {
protected:
    static constexpr TileId town{14, 8795, 5294};
    buildings::TileFrame f_ = buildings::make_frame(town, 4096, nullptr, {});
    buildings::BuildingTile street_;
    roads::RoadMeshes* roads_ = nullptr;
    std::shared_ptr<sources::TerrainTile> ground_tile_;
    std::shared_ptr<const render::BuildingGpu> street_gpu_;
    std::shared_ptr<const render::RoadGpu> road_gpu_;

    mvt::Point unit(double x, double y) const {
        return {static_cast<float>(2048 + x / f_.metres_per_unit), static_cast<float>(2048 + y / f_.metres_per_unit)};
    }
    sources::TransportLine line(std::vector<std::array<double, 2>> pts, std::uint8_t brunnel = 0) const {
        sources::TransportLine l;
        for (auto [x, y] : pts) l.points.push_back(unit(x, y));
        l.road_class = 3;
        l.brunnel = brunnel;
        return l;
    }
    static buildings::BuildingTile tile_of(const buildings::BuildingMesh& m, const buildings::TileFrame& f, TileId key) {
        buildings::BuildingTile t;
        t.vertices = m.vertices;
        for (const auto& l : m.lists) t.indices.insert(t.indices.end(), l.begin(), l.end());
        const auto b = static_cast<std::uint32_t>(m.lists[0].size()), mid = static_cast<std::uint32_t>(m.lists[1].size());
        t.base_building_end = 0;  // no buildings: the decks and piers come first
        t.middle_start = b;
        t.finest_start = t.far_start = t.far_tall_end = b + mid;
        t.origin = f.origin;
        t.key = key;
        t.atlas_size = 4;
        t.atlas = {std::vector<std::uint8_t>(4 * 4 * 4, 200)};
        return t;
    }

    void SetUp() override {
        RendererSuite::SetUp();
        if (IsSkipped()) return;
        const std::vector<sources::TransportLine> lines = {
            line({{-150, 0}, {0, 0}, {150, 0}}),
            line({{0, 0}, {0, 150}}),
            line({{-100, 120}, {200, 120}}, 1),
        };
        buildings::BuildingMesh m;
        std::vector<buildings::BuildingFootprint> footprints;
        roads::RoadMeshes r = roads::build_road_meshes(f_, lines, true, {&m, &footprints, {}, nullptr});
        street_ = tile_of(m, f_, town);
        street_.roads = std::move(r);
        roads_ = &street_.roads;
        const std::pair<TileId, const buildings::BuildingTile*> current[] = {{town, &street_}};
        render::resize(*renderer);
        vz::test::take_in_building_tiles(*renderer, {});
        vz::test::take_in_building_tiles(*renderer, current);
        street_gpu_ = render::building_mesh(*renderer, town);
        ASSERT_TRUE(street_gpu_);
        // Flat grass ground at sea level under the whole tile.
        ground_tile_ = test::flat_tile(town, {70, 95, 60});
        ASSERT_TRUE(render::upload_terrain_tile(*renderer, town, *ground_tile_));
        auto rg = render::make_road_gpu(street_.roads);
        ASSERT_TRUE(rg.has_value()) << rg.error();
        road_gpu_ = *rg;
        furniture_ = street_.vertices;
    }

    // The boxes of the furniture (20 vertices each, in a run) whose vertices pass `is`: their
    // centres, tile-local.
    std::vector<V3> boxes(auto&& is) const {
        std::vector<V3> out;
        for (std::size_t i = 0; i + 20 <= furniture_.size();) {
            if (!is(furniture_[i])) {
                ++i;
                continue;
            }
            V3 c{0, 0, 0};
            for (std::size_t k = 0; k < 20; ++k) c = c + V3{furniture_[i + k].pos[0], furniture_[i + k].pos[1], furniture_[i + k].pos[2]};
            out.push_back(c / 20.0);
            i += 20;
        }
        return out;
    }
    V3 plan(double x, double y, double h) const {
        const auto p = buildings::local_to_tile(f_, static_cast<float>(x), static_cast<float>(y), static_cast<float>(h));
        return {p[0], p[1], p[2]};
    }
    double height_of(V3 local) const { return length(f_.origin + local) - geo::earth_radius; }
    // The same point at another height above the sphere.
    V3 at_height(V3 local, double h) const {
        const V3 p = f_.origin + local;
        return p * ((geo::earth_radius + h) / length(p)) - f_.origin;
    }

    struct Shot {
        Image pixels;
        render::Mat4 view_proj;
        V3 eye;
    };
    // A frame from plan point (x, y) `alt` m up along a compass heading, by day (11:00 UTC) or
    // at night (22:30), with the streets and their furniture or with the bare ground alone.
    Shot shot(double x, double y, double alt, double heading, double pitch, bool night, bool furnished) {
        const double m_per_deg = geo::earth_radius * pi / 180.0;
        const render::CameraView cam = render::camera_at(f_.lat_deg - y / m_per_deg,
                                                         f_.lon_deg + x / (m_per_deg * std::cos(f_.lat_deg * pi / 180.0)), alt,
                                                         heading, pitch);
        const V3 eye{cam.position[0], cam.position[1], cam.position[2]};
        render::FrameInputs in;
        in.globals = globals_seen_from(cam);
        const render::DVec3 sun = render::sun_direction(night ? 22.5 : 11.0, 170);
        in.globals.sun_dir = {static_cast<float>(sun[0]), static_cast<float>(sun[1]), static_cast<float>(sun[2]), 10};
        const V3 up = normalize(eye);
        in.globals.time[2] = render::exposure_for(sun[0] * up.x + sun[1] * up.y + sun[2] * up.z);
        in.has_geometry = true;
        if (scorch_) {
            const V3 c = f_.origin + scorch_->first - eye;
            in.globals.scorch[0] = {static_cast<float>(c.x), static_cast<float>(c.y), static_cast<float>(c.z), scorch_->second};
        }
        const V3 o = f_.origin - eye;
        const std::array<float, 4> offset{static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z), 0};
        const V3 to{ground_tile_->origin[0], ground_tile_->origin[1], ground_tile_->origin[2]};
        in.terrain = {render::TerrainDraw{render::terrain_tile(*renderer, town),
                                          render::tile_uniform(town, to, eye, render::terrain_camera(eye, 0)),
                                          render::all_quadrants, static_cast<float>(ground_tile_->radius)}};
        if (furnished) {
            render::BuildingDraw d;
            d.mesh = street_gpu_;
            d.u.offset = offset;
            d.levels = render::draw_base | render::draw_middle;
            in.buildings.push_back(std::move(d));
            in.roads = {render::RoadDraw{road_gpu_, offset}};
        }
        render::render_frame(*renderer, in);
        Shot out{render::read_final_image(*renderer), in.globals.view_proj, eye};
        return out;
    }
    // The pixel a tile-local point falls on, if it is in the picture.
    static std::optional<std::array<int, 2>> pixel_of(const Shot& s, V3 world) {
        const V3 q = world - s.eye;
        const auto c = render::transform(s.view_proj, {q.x, q.y, q.z, 1});
        if (c[3] <= 0) return std::nullopt;
        const int px = static_cast<int>((c[0] / c[3] + 1) * 0.5 * kW), py = static_cast<int>((1 - c[1] / c[3]) * 0.5 * kH);
        if (px < 1 || py < 1 || px >= kW - 1 || py >= kH - 1) return std::nullopt;
        return std::array<int, 2>{px, py};
    }
    static RGB rgb(const Shot& s, int x, int y) {
        const std::uint8_t* v = &s.pixels[(static_cast<std::size_t>(y) * kW + x) * 4];
        return {v[0], v[1], v[2]};
    }
    // The colour at a tile-local point: of its pixel and the eight around it, the one that
    // scores highest (so a pole or a bar a pixel or two wide is found).
    RGB probe(const Shot& s, V3 local, auto&& score) const {
        const auto p = pixel_of(s, f_.origin + local);
        EXPECT_TRUE(p.has_value()) << "the probed point is in the picture";
        if (!p) return {0, 0, 0};
        RGB best = rgb(s, (*p)[0], (*p)[1]);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const RGB c = rgb(s, (*p)[0] + dx, (*p)[1] + dy);
                if (score(c) > score(best)) best = c;
            }
        return best;
    }
    // How much a tile-local point's pixel, or one of the eight around it, changed between two
    // frames of one view.
    int changed(const Shot& s, const Shot& before, V3 local) const {
        const auto p = pixel_of(s, f_.origin + local);
        EXPECT_TRUE(p.has_value()) << "the probed point is in the picture";
        if (!p) return 0;
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                most = std::max(most, apart(rgb(s, (*p)[0] + dx, (*p)[1] + dy), rgb(before, (*p)[0] + dx, (*p)[1] + dy)));
        return most;
    }
    RGB at(const Shot& s, V3 local) const {
        const auto p = pixel_of(s, f_.origin + local);
        EXPECT_TRUE(p.has_value()) << "the probed point is in the picture";
        return p ? rgb(s, (*p)[0], (*p)[1]) : RGB{0, 0, 0};
    }
    // The box of a kind nearest a plan point.
    V3 nearest(const std::vector<V3>& list, V3 to) const {
        EXPECT_FALSE(list.empty());
        V3 best = list.empty() ? to : list.front();
        for (const V3& c : list)
            if (length(c - to) < length(best - to)) best = c;
        return best;
    }

    std::vector<buildings::BuildingVertex> furniture_;
    std::optional<std::pair<V3, float>> scorch_;  // a crash's scorch mark (tile-local centre, radius)
};

bool lamp_head(const buildings::BuildingVertex& v) { return v.col == buildings::pack_rgba(255, 196, 120, 250); }
bool signal_head(const buildings::BuildingVertex& v) {
    return v.col == buildings::pack_rgba(20, 20, 20, 250) && ((v.sty >> 8) & 255) == 1;
}
bool pier(const buildings::BuildingVertex& v) { return v.sty == (40u | (110u << 16)); }

}  // namespace

// Standing in the side street 40 m south of the junction, looking north: a lamp head over the
// main street and the signal over the approach stand where the road builder placed them, seen
// against the sky; the sky just above them is the same as without them. At night the lamp
// head glows against the dark.
TEST_F(RenderStreet, LampsAndSignalsStandWhereTheRoadBuilderPutsThem) {
    const std::vector<V3> lamps = boxes(lamp_head), signals = boxes(signal_head);
    ASSERT_GE(lamps.size(), 6u);
    ASSERT_FALSE(signals.empty());
    // A lamp over the main street west of the junction on the near side, the signal facing
    // the camera.
    const V3 lamp = nearest(lamps, plan(-24, 4, 8)), signal = nearest(signals, plan(3, 12, 5.5));
    EXPECT_NEAR(height_of(lamp), 7.9, 0.2);
    EXPECT_NEAR(height_of(signal), 5.6, 0.3);

    const Shot day = shot(0, 40, 1.7, 0, 8, false, true), day_bare = shot(0, 40, 1.7, 0, 8, false, false);
    auto bright = [](RGB c) { return luma(c); };
    auto dark = [](RGB c) { return -luma(c); };
    auto differs = [&](V3 p) { return changed(day, day_bare, p); };
    EXPECT_GT(differs(lamp), 30) << "a lamp head against the sky";
    EXPECT_LT(luma(probe(day, signal, dark)), luma(at(day_bare, signal)) - 60) << "the signal head is dark against the sky";
    EXPECT_LE(differs(at_height(lamp, height_of(lamp) + 1.5)), 6) << "the sky over the lamp is untouched";
    EXPECT_LE(differs(at_height(signal, height_of(signal) + 1.8)), 6) << "the sky over the signal is untouched";

    const Shot night = shot(0, 40, 1.7, 0, 8, true, true), night_bare = shot(0, 40, 1.7, 0, 8, true, false);
    const RGB glow = probe(night, lamp, bright), sky = at(night_bare, lamp);
    EXPECT_GT(luma(glow), luma(sky) + 60) << "the lamp head glows at night";
}

// From 30 m over the side street, looking down at the junction: a zebra crossing of bars
// across the street 8.6 to 11.6 m from the junction's middle, where the street further on
// carries no paint but its centre line.
TEST_F(RenderStreet, ZebraCrossingsLieAcrossTheStreetsBeforeTheJunction) {
    const Shot s = shot(0, 22, 30, 0, -80, false, true);
    auto row = [&](double y) {
        std::vector<int> l;
        for (double x = -5; x <= 5; x += 0.1) l.push_back(luma(at(s, plan(x, y, 0.12))));
        return l;
    };
    const std::vector<int> zebra = row(10.1), plain = row(30);
    // Bars: the row along the crossing goes from dark to light once per 1.1 m bar.
    const int mid = (*std::max_element(zebra.begin(), zebra.end()) + *std::min_element(zebra.begin(), zebra.end())) / 2;
    int rises = 0;
    for (std::size_t i = 1; i < zebra.size(); ++i) rises += zebra[i - 1] < mid && zebra[i] >= mid;
    EXPECT_GE(rises, 6) << "separate bars, not one band";
    EXPECT_GT(*std::max_element(zebra.begin(), zebra.end()) - *std::min_element(zebra.begin(), zebra.end()), 40);
    // Further on, off the centre line, the street is even asphalt.
    std::vector<int> lanes;
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (std::abs(-5 + 0.1 * static_cast<double>(i)) > 1) lanes.push_back(plain[i]);
    EXPECT_LT(*std::max_element(lanes.begin(), lanes.end()) - *std::min_element(lanes.begin(), lanes.end()), 20)
        << "no bars across the street beyond the crossing";
}

// At night from above the main street: under a lamp the road is lit warm, halfway to the next
// lamp (on the other side) it stays dark.
TEST_F(RenderStreet, AtNightTheLampsPoolTheirLightOnTheRoad) {
    const std::vector<V3> lamps = boxes(lamp_head);
    // Two lamps in a row along the main street east of the junction, on opposite sides.
    const V3 a = nearest(lamps, plan(84, -4, 8)), b = nearest(lamps, plan(120, 4, 8));
    ASSERT_GT(length(a - b), 30);
    // Under the first, and 18 m on along its side of the street (the parking lane both).
    const V3 east = normalize(plan(1, 0, 0) - plan(0, 0, 0));
    const V3 under = at_height(a, 0.12), between = at_height(a + east * 18.0, 0.12);
    const Shot s = shot(95, 10, 40, 0, -75, true, true);
    const RGB lit = at(s, under), unlit = at(s, between);
    EXPECT_GT(luma(lit), luma(unlit) + 25) << "the pool under the lamp";
    EXPECT_GT(lit[0], lit[2]) << "in the lamps' warm light";
    // By day the same two places look alike.
    const Shot d = shot(95, 10, 40, 0, -75, false, true);
    EXPECT_LT(std::abs(luma(at(d, under)) - luma(at(d, between))), 20);
}

// A crash's scorch mark burns the street and the ground beside it alike, fading at its edge;
// outside it the asphalt keeps its grey.
TEST_F(RenderStreet, AScorchMarkBurnsTheStreetAsItDoesTheGround) {
    const V3 road = plan(60, 0, 0.12), verge = plan(60, 9, 0.05), beyond = plan(100, 0, 0.12);
    const Shot clean = shot(60, 30, 40, 0, -60, false, true);
    scorch_ = std::pair{plan(60, 0, 0), 30.0f};
    const Shot burnt = shot(60, 30, 40, 0, -60, false, true);
    scorch_.reset();
    EXPECT_LT(luma(at(burnt, road)), luma(at(clean, road)) - 50) << "the street under the scorch";
    EXPECT_LT(luma(at(burnt, verge)), luma(at(clean, verge)) - 50) << "the ground beside it";
    EXPECT_LT(std::abs(luma(at(burnt, road)) - luma(at(burnt, verge))), 25) << "both burnt alike";
    EXPECT_LT(apart(at(burnt, beyond), at(clean, beyond)), 8) << "outside the mark";
}

// Standing 40 m south of the bridge: its deck is a concrete band over the street at its
// clearance, held up by piers, with the sky under it.
TEST_F(RenderStreet, ABridgeDeckStandsOnItsPiersOverTheStreet) {
    const roads::RoadRecord* deck = nullptr;
    for (const auto& r : roads_->network.roads)
        if (std::abs(height_of({r.points[r.points.size() / 2][0], r.points[r.points.size() / 2][1], r.points[r.points.size() / 2][2]})) > 3)
            deck = &r;
    ASSERT_NE(deck, nullptr) << "the bridge's car record runs on its deck";
    const auto top = roads::point_along(*deck, 150).position;  // x = 50
    const V3 top_mid{top[0], top[1], top[2]};
    const double h = height_of(top_mid);
    EXPECT_NEAR(h, 5.52, 0.1);
    // The deck's south face, half a metre under the road surface, at the road's south edge.
    const V3 south = normalize(plan(50, 121, 0) - plan(50, 120, 0));
    const V3 face = at_height(top_mid + south * 5.8, h - 0.5), under = at_height(top_mid + south * 5.8, h - 2.5);
    const V3 p = nearest(boxes(pier), plan(36, 120, 2));

    const Shot s = shot(50, 160, 1.7, 0, 5, false, true), bare = shot(50, 160, 1.7, 0, 5, false, false);
    auto grey = [](RGB c) { return -(std::abs(c[0] - c[1]) + std::abs(c[1] - c[2])) - std::abs(luma(c) - 110); };
    EXPECT_GT(apart(probe(s, face, grey), at(bare, face)), 40) << "the deck's face, not the sky";
    EXPECT_GT(apart(probe(s, at_height(p, 2.5), grey), at(bare, at_height(p, 2.5))), 40) << "a pier under it";
    EXPECT_LE(changed(s, bare, under), 6) << "the sky shows under the deck between the piers";
}
