// The photographed skins of shattered buildings: the photoreal triangles standing in the cut go
// to the outer pieces they lie on, in those pieces' frames with their texture coordinates, the
// pieces move onto the photographed walls and take their colour, the rows place every part
// where its piece is, and a split hands the far half of a part to the new piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "core/geo.h"
#include "destruct/destruct.h"
#include "destruct/skin_plan.h"

namespace {
using namespace vz;
using destruct::Destruction;
using destruct::WreckPiece;

constexpr double lat = 10 * std::numbers::pi / 180, lon = 20 * std::numbers::pi / 180;
constexpr double half_side = 6, top = 8;
constexpr double wall_out = 0.5;   // the photographed walls stand this far outside the outline
constexpr double roof_at = 8.4;    // and the photographed roof this high above the ground

struct Frame {
    V3 centre, up, east, north;
    Frame() {
        centre = geo::ecef(lat, lon, 0);
        destruct::local_frame(centre, up, east, north);
    }
    V3 at(double x, double y, double z) const { return centre + east * x + north * y + up * z; }
    std::array<double, 3> local(V3 p) const { return {dot(p - centre, east), dot(p - centre, north), dot(p - centre, up)}; }
};

// The texture coordinates painted on the photographed building: linear in the place, so a
// triangle cut in halves must keep them exactly.
std::array<float, 2> uv_at(const Frame& f, V3 p) {
    const auto l = f.local(p);
    return {static_cast<float>(0.5 + l[0] / 40 + l[1] / 80), static_cast<float>(0.5 + l[2] / 20 - l[1] / 90)};
}

destruct::BuildingFootprint house(const Frame& f) {
    destruct::BuildingFootprint b;
    for (auto [x, y] : {std::pair{-half_side, -half_side}, {half_side, -half_side}, {half_side, half_side}, {-half_side, half_side}}) {
        const V3 p = f.at(x, y, 0);
        b.outline.push_back(p / length(p) * destruct::earth_radius);
    }
    b.base = 0, b.top = top, b.ground = 0, b.facade_height = 3;
    return b;
}

// The cut of the photographed house: its four walls and roof as two big triangles each (cut
// small by the shattering), a triangle of ground under the floor, one outside the outline, and
// one hanging in the empty middle of the house, far from every wall and the roof.
struct Cut {
    Frame f;
    destruct::PhotoCutSet set;
    std::shared_ptr<const void> handle = std::make_shared<int>(7);
    std::array<std::uint8_t, 3> rgb{200, 100, 50};
    V3 outside_centroid, middle_centroid;

    void quad(V3 a, V3 b, V3 c, V3 d) {
        auto tri = [&](V3 p, V3 q, V3 r) {
            destruct::PhotoTriangle t;
            t.corners = {p, q, r};
            for (std::size_t i = 0; i < 3; ++i) t.uvs[i] = uv_at(f, t.corners[i]);
            set.meshes[0].triangles.push_back(t);
        };
        tri(a, b, c);
        tri(a, c, d);
    }
    Cut() {
        set.origin = f.at(0, 0, 0.35);
        set.east = f.east, set.north = f.north, set.up = f.up;
        const float g = static_cast<float>(half_side + 1);
        set.outlines = {{{-g, -g}, {g, -g}, {g, g}, {-g, g}}};
        set.meshes.resize(1);
        set.meshes[0].drawing = handle;
        set.meshes[0].image.width = set.meshes[0].image.height = 2;
        for (int i = 0; i < 4; ++i) set.meshes[0].image.rgba.insert(set.meshes[0].image.rgba.end(), {rgb[0], rgb[1], rgb[2], 255});
        const double w = half_side + wall_out, z0 = 0.5;
        quad(f.at(w, -w, z0), f.at(w, w, z0), f.at(w, w, roof_at), f.at(w, -w, roof_at));      // east
        quad(f.at(-w, w, z0), f.at(-w, -w, z0), f.at(-w, -w, roof_at), f.at(-w, w, roof_at));  // west
        quad(f.at(w, w, z0), f.at(-w, w, z0), f.at(-w, w, roof_at), f.at(w, w, roof_at));      // north
        quad(f.at(-w, -w, z0), f.at(w, -w, z0), f.at(w, -w, roof_at), f.at(-w, -w, roof_at));  // south
        quad(f.at(-w, -w, roof_at), f.at(w, -w, roof_at), f.at(w, w, roof_at), f.at(-w, w, roof_at));
        quad(f.at(-3, -3, -0.5), f.at(3, -3, -0.5), f.at(3, 3, -0.5), f.at(-3, 3, -0.5));  // ground under the floor
        destruct::PhotoTriangle out;
        out.corners = {f.at(20, 0, 3), f.at(21, 0, 3), f.at(20, 1, 4)};
        set.meshes[0].triangles.push_back(out);
        outside_centroid = (out.corners[0] + out.corners[1] + out.corners[2]) / 3.0;
        destruct::PhotoTriangle mid;
        mid.corners = {f.at(-0.3, 0, 3.6), f.at(0.3, 0, 3.6), f.at(0, 0.3, 3.9)};
        set.meshes[0].triangles.push_back(mid);
        middle_centroid = (mid.corners[0] + mid.corners[1] + mid.corners[2]) / 3.0;
    }
};

float linear(std::uint8_t c) { return std::pow(c / 255.0f, 2.2f); }

// Where a skin vertex of `part` stands with its piece at `p`.
V3 placed(const destruct::SkinVertex& v, const destruct::SkinPart& part, const WreckPiece& p) {
    return plane::rotate(p.rot, V3{v.pos[0] + part.offset[0], v.pos[1] + part.offset[1], v.pos[2] + part.offset[2]}) + p.pos;
}

// The one piece that follows each part.
std::map<std::int32_t, std::size_t> owners(const Destruction& d) {
    std::map<std::int32_t, std::size_t> o;
    for (std::size_t i = 0; i < d.pieces.size(); ++i)
        if (d.pieces[i].skin_part > 0) {
            EXPECT_FALSE(o.contains(d.pieces[i].skin_part)) << "part " << d.pieces[i].skin_part << " has two pieces";
            o[d.pieces[i].skin_part] = i;
        }
    return o;
}

struct Shattered : ::testing::Test {
    Cut cut;
    Destruction d = destruct::make_destruction(4242);
    std::vector<destruct::DebrisParticle> out;
    void SetUp() override {
        const auto b = house(cut.f);
        // A hard hit at the top of the east wall: the blast takes a few pieces there, the rest
        // of the house comes down.
        destruct::shatter(d, std::span(&b, 1), cut.f.at(half_side, 0, top), {-10, 0, 0}, 1e8, out, &cut.set);
        ASSERT_EQ(d.collapses.size(), 1u);
        ASSERT_TRUE(d.collapses[0].skin);
    }
    const destruct::Skin& skin() const { return *d.collapses[0].skin; }
};

TEST_F(Shattered, ThePhotographedTrianglesRideOnTheOuterPiecesWithTheirTextureCoordinates) {
    const destruct::Skin& s = skin();
    ASSERT_EQ(s.chunks.size(), 1u);
    EXPECT_EQ(s.chunks[0].drawing, cut.handle);
    EXPECT_FALSE(s.chunks[0].gpu);
    const auto& tris = s.chunks[0].triangles;
    ASSERT_GT(tris.size(), 100u) << "the big walls are cut small";
    const auto own = owners(d);
    std::uint32_t last = 0;
    std::size_t on_walls = 0, on_roof = 0;
    for (std::size_t t = 0; t < tris.size(); ++t) {
        SCOPED_TRACE(t);
        const std::uint32_t part = tris[t][0].part;
        EXPECT_GE(part, last) << "sorted by part";
        last = part;
        ASSERT_GT(part, 0u);
        ASSERT_LT(part, s.parts.size());
        ASSERT_TRUE(own.contains(static_cast<std::int32_t>(part)));
        const WreckPiece& p = d.pieces[own.at(static_cast<std::int32_t>(part))];
        EXPECT_TRUE(p.outer);
        V3 mid{};
        for (const destruct::SkinVertex& v : tris[t]) {
            EXPECT_EQ(v.part, part);
            // At its piece's pose as made, every vertex stands where it was photographed...
            const V3 w = placed(v, s.parts[part], p);
            const auto l = cut.f.local(w);
            const double wall = half_side + wall_out;
            const bool on_wall = std::abs(std::abs(l[0]) - wall) < 1e-3 || std::abs(std::abs(l[1]) - wall) < 1e-3;
            const bool on_top = std::abs(l[2] - roof_at) < 1e-3;
            EXPECT_TRUE(on_wall || on_top) << l[0] << " " << l[1] << " " << l[2];
            EXPECT_GT(l[2], 0.35);
            // ... with the texture coordinates painted there.
            const auto uv = uv_at(cut.f, w);
            EXPECT_NEAR(v.uv[0], uv[0], 2e-5);
            EXPECT_NEAR(v.uv[1], uv[1], 2e-5);
            mid += w / 3.0;
        }
        (std::abs(cut.f.local(mid)[2] - roof_at) < 1e-3 ? on_roof : on_walls)++;
        // The normal is the triangle's own, in the piece's frame.
        const V3 n = plane::rotate(p.rot, V3{static_cast<double>(tris[t][0].nrm[0]), static_cast<double>(tris[t][0].nrm[1]),
                                             static_cast<double>(tris[t][0].nrm[2])} / 127.0);
        const V3 e1 = placed(tris[t][1], s.parts[part], p) - placed(tris[t][0], s.parts[part], p);
        const V3 e2 = placed(tris[t][2], s.parts[part], p) - placed(tris[t][0], s.parts[part], p);
        EXPECT_GT(dot(n, destruct::normalise(cross(e1, e2))), 0.99);
        // Close to the box of the piece that carries it.
        const V3 r = plane::unrotate(p.rot, mid - p.pos);
        double out2 = 0;
        for (int a = 0; a < 3; ++a) {
            const double e = std::max(std::abs(a == 0 ? r.x : a == 1 ? r.y : r.z) - p.half_extent[static_cast<std::size_t>(a)], 0.0);
            out2 += e * e;
        }
        EXPECT_LE(std::sqrt(out2), 3.0 + 1e-3);
        // Neither the ground under the floor, the triangle outside the outline nor the one in
        // the empty middle is carried.
        EXPECT_GT(length(mid - cut.outside_centroid), 5);
        EXPECT_GT(length(mid - cut.middle_centroid), 1);
    }
    EXPECT_GT(on_walls, 50u);
    EXPECT_GT(on_roof, 10u);
    // Each part's ranges hold exactly its triangles.
    for (std::uint32_t q = 1; q < s.parts.size(); ++q) {
        std::size_t in_ranges = 0;
        for (const destruct::SkinRange& r : s.parts[q].ranges) {
            ASSERT_EQ(r.chunk, 0u);
            ASSERT_LE(r.end, tris.size());
            for (std::uint32_t t = r.first; t < r.end; ++t) EXPECT_EQ(tris[t][0].part, q);
            in_ranges += r.end - r.first;
        }
        EXPECT_EQ(in_ranges, static_cast<std::size_t>(std::count_if(tris.begin(), tris.end(), [&](const auto& t) { return t[0].part == q; })));
    }
}

TEST_F(Shattered, OuterPiecesStandOnThePhotographedWallsInItsColour) {
    const destruct::Skin& s = skin();
    const destruct::F3 photo{linear(cut.rgb[0]), linear(cut.rgb[1]), linear(cut.rgb[2])};
    std::size_t walls = 0;
    for (const WreckPiece& p : d.pieces) {
        if (p.loose) continue;
        if (!p.outer) {
            EXPECT_EQ(p.skin_part, -1) << "an inner floor takes no triangles";
            continue;
        }
        ASSERT_GT(p.skin_part, 0);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(s.parts[static_cast<std::size_t>(p.skin_part)].base_tint[k], photo[k], 1e-4);
            EXPECT_NEAR(p.tint[k], photo[k], 1e-4);
        }
        if (p.surface < 1.5f) continue;
        // A wall panel's outer face now lies on the photographed wall, half a metre out: those
        // below the top storey (which shares the edge of the photographed roof) and clear of
        // the corners (where the panels share the other wall's triangles) wholly.
        const auto c = cut.f.local(p.pos);
        const double along = std::min(std::abs(c[0]), std::abs(c[1])) + p.half_extent[0];
        if (c[2] > top - 2 || along > half_side - 0.5) continue;
        const V3 outward = plane::rotate(p.rot, {0, 1, 0});
        const auto l = cut.f.local(p.pos + outward * static_cast<double>(p.half_extent[1]));
        EXPECT_NEAR(std::max(std::abs(l[0]), std::abs(l[1])), half_side + wall_out, 0.02) << c[0] << " " << c[1] << " " << c[2];
        ++walls;
    }
    EXPECT_GT(walls, 10u);
}

TEST_F(Shattered, StandingSkinnedPiecesAreLeftToTheirSkinAndFallingOnesShowTheirBoxes) {
    std::vector<ObjectInstance> inst;
    const V3 camera = cut.f.at(0, -200, 50);
    destruct::piece_instances(d, camera, inst);
    const auto standing = static_cast<std::size_t>(std::count_if(d.pieces.begin(), d.pieces.end(), [](const WreckPiece& p) {
        return !(p.skin_part > 0 && p.outer && p.state == 0);
    }));
    std::size_t boxes = 0;
    for (const ObjectInstance& o : inst) boxes += o.kind < destruct::first_bar_mesh;
    EXPECT_EQ(boxes, standing);
    for (WreckPiece& p : d.pieces) p.state = 1;
    inst.clear();
    destruct::piece_instances(d, camera, inst);
    boxes = 0;
    for (const ObjectInstance& o : inst) {
        if (o.kind >= destruct::first_bar_mesh) continue;
        ++boxes;
        EXPECT_EQ(o.tint[3], 1.0f) << "a skinned piece is drawn as plain rubble under its photograph";
    }
    EXPECT_EQ(boxes, d.pieces.size());
}

TEST_F(Shattered, TheRowsFollowThePiecesAsTheyFallAndGoWithThem) {
    const V3 camera = cut.f.at(0, -100, 30);
    destruct::skin_rows(d, camera);
    const destruct::Skin& s = skin();
    ASSERT_EQ(s.rows.size(), s.parts.size());
    EXPECT_EQ(s.rows[0][15], 0.0f) << "part 0 carries nothing";
    // Let the house come down for a while.
    const plane::FlatWorld ground(0);
    for (WreckPiece& p : d.pieces) p.release_delay = 0;
    for (int i = 0; i < 90; ++i) destruct::update(d, 1.0f / 30, ground, out);
    ASSERT_TRUE(d.collapses[0].skin);
    destruct::skin_rows(d, camera);
    const auto own = owners(d);
    std::size_t moved = 0;
    for (const auto& [part, at] : own) {
        const WreckPiece& p = d.pieces[at];
        const destruct::SkinRow& r = skin().rows[static_cast<std::size_t>(part)];
        ASSERT_EQ(r[15], 1.0f);
        moved += length(p.pos - p.prev_pos) > 1;
        // The row takes a vertex where its piece now carries it, relative to the camera.
        for (const auto& tri : skin().chunks[0].triangles) {
            if (tri[0].part != static_cast<std::uint32_t>(part)) continue;
            const auto& v = tri[0].pos;
            const V3 want = placed(tri[0], skin().parts[static_cast<std::size_t>(part)], p) - camera;
            const V3 got{r[0] * v[0] + r[1] * v[1] + r[2] * v[2] + r[3], r[4] * v[0] + r[5] * v[1] + r[6] * v[2] + r[7],
                         r[8] * v[0] + r[9] * v[1] + r[10] * v[2] + r[11]};
            EXPECT_LT(length(got - want), 0.01);
            break;
        }
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(r[12 + k], std::clamp(p.tint[k] / skin().parts[static_cast<std::size_t>(part)].base_tint[k], 0.15f, 1.6f), 1e-5);
    }
    EXPECT_GT(moved, own.size() / 2) << "the skins fall with their pieces";
    // With the pieces gone the skin goes too.
    d.pieces.clear();
    destruct::skin_rows(d, camera);
    EXPECT_FALSE(d.collapses[0].skin);
}

TEST(ShatterSkin, WithoutPhotographedMeshesThereIsNoSkin) {
    const Frame f;
    const auto b = house(f);
    for (bool empty_set : {false, true}) {
        Destruction d = destruct::make_destruction(7);
        std::vector<destruct::DebrisParticle> out;
        const destruct::PhotoCutSet none;
        destruct::shatter(d, std::span(&b, 1), f.at(half_side, 0, 4), {-10, 0, 0}, 1e3, out, empty_set ? &none : nullptr);
        ASSERT_EQ(d.collapses.size(), 1u);
        EXPECT_FALSE(d.collapses[0].skin);
        for (const WreckPiece& p : d.pieces) EXPECT_EQ(p.skin_part, -1);
    }
}

// A part of two triangles either side of x = 0.2 on a piece 2 x 1 x 1 m, split at a = 0.7 of
// its half length: each half keeps the triangles on its side, and each stands where it stood.
TEST(ShatterSkin, ASplitHandsTheFarHalfOfThePartToTheNewPieceWhereItStood) {
    destruct::Skin skin;
    skin.parts.resize(2);
    skin.parts[1].base_tint = {0.5f, 0.4f, 0.3f};
    skin.parts[1].offset = {0.1f, 0, 0};
    skin.chunks.resize(1);
    auto tri = [](float x) {
        destruct::SkinTriangle t;
        t[0].pos = {x, 1, 0}, t[1].pos = {x + 0.2f, 1, 0}, t[2].pos = {x, 1, 0.2f};
        for (auto& v : t) v.part = 1;
        return t;
    };
    // Centroids (with the part's offset) at x = -0.43 and 0.87 of the piece's -2..2.
    skin.chunks[0].triangles = {tri(-0.6f), tri(0.7f)};
    skin.parts[1].ranges = {{0, 0, 2}};
    WreckPiece old;
    old.pos = geo::ecef(lat, lon, 5);
    old.rot = plane::normalize(plane::axis_angle(V3{0.3, 0.5, 0.2}));
    old.half_extent = {2, 0.5f, 0.5f};
    old.skin_part = 1;
    const WreckPiece before = old;
    const float L = 2, a = 1.4f, b = L - a;
    // The update's split: the old piece keeps -L..2a-L, the new one 2a-L..L.
    const V3 A = plane::rotate(old.rot, {1, 0, 0});
    WreckPiece fresh = old;
    old.pos -= A * static_cast<double>(b);
    fresh.pos = before.pos + A * static_cast<double>(a);
    destruct::split_skin(skin, {0, 0, 0, 1, 2 * a - L, b, a}, fresh);
    ASSERT_EQ(skin.parts.size(), 3u);
    EXPECT_EQ(fresh.skin_part, 2);
    EXPECT_EQ(skin.chunks[0].triangles[0][0].part, 1u);
    for (const auto& v : skin.chunks[0].triangles[1]) EXPECT_EQ(v.part, 2u);
    EXPECT_TRUE(skin.chunks[0].dirty);
    EXPECT_EQ(skin.chunks[0].dirty_first, 0u);
    EXPECT_EQ(skin.chunks[0].dirty_end, 2u);
    EXPECT_EQ(skin.parts[2].base_tint, skin.parts[1].base_tint);
    for (int t = 0; t < 2; ++t) {
        const auto& v = skin.chunks[0].triangles[static_cast<std::size_t>(t)][0];
        const WreckPiece& carrier = t == 0 ? old : fresh;
        const V3 was = placed(v, destruct::SkinPart{{}, {0.1f, 0, 0}, {}}, before);
        EXPECT_LT(length(placed(v, skin.parts[v.part], carrier) - was), 1e-5) << "triangle " << t;
    }
    // At the part limit the new piece goes without a skin and the triangles stay.
    skin.parts.resize(destruct::max_skin_parts);
    WreckPiece more = old;
    destruct::split_skin(skin, {0, 0, 0, 1, 0, 1, 1}, more);
    EXPECT_EQ(more.skin_part, -1);
    EXPECT_EQ(skin.parts.size(), destruct::max_skin_parts);
    EXPECT_EQ(skin.chunks[0].triangles[0][0].part, 1u);
}

}  // namespace
