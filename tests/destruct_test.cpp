// The destruction: the fracture patterns, a building shattered into pieces that fall and rest,
// a tall one toppling, the rubble and its frame, falling trees, ground contact, the piece bound,
// and a building taken out of its tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "buildings/tile.h"
#include "core/geo.h"
#include "destruct/destruct.h"
#include "main/app.h"
#include "main/frame/destruct_frame.h"
#include "tile_fixture.h"
#include "worldbox_tiles.h"
#include "world/world.h"

namespace {
using namespace vz;
using destruct::Destruction;
using destruct::WreckPiece;

// A square building of side `side` m centred at (lat, lon) (degrees), from `base` to `top`.
destruct::BuildingFootprint square(double lat, double lon, double side, double base, double top) {
    destruct::BuildingFootprint b;
    // The trigonometry wants radians, so degrees are converted here. The height passed is `base`,
    // which puts the local frame's origin at the foot of the building.
    const V3 c = geo::ecef(lat * std::numbers::pi / 180, lon * std::numbers::pi / 180, base);
    V3 up, east, north;
    destruct::local_frame(c, up, east, north);
    const double h = side / 2;
    // The corners run counter-clockwise seen from above: south-west, south-east, north-east,
    // north-west.
    for (auto [x, y] : {std::pair{-h, -h}, {h, -h}, {h, h}, {-h, h}}) {
        const V3 p = c + east * x + north * y;
        // A corner laid out on the tangent plane sits slightly above the sphere. Scaling it back
        // to radius `earth_radius + base` puts all four corners at exactly the base height.
        b.outline.push_back(p / length(p) * (destruct::earth_radius + base));
    }
    b.base = base;
    b.top = top;
    b.ground = base;
    b.facade_height = 3;
    return b;
}

// Height above the sphere of radius `earth_radius`, the same surface the outlines are built on. It
// does not depend on any local frame, so it also holds for pieces that have moved away.
double height_of(V3 p) { return length(p) - destruct::earth_radius; }

int popcount(std::uint32_t m) { return std::popcount(m); }

TEST(FracturePatterns, AreTheSameEveryTimeAndStayInsideTheSlab) {
    // One mask per pattern, with one bit per broken edge, so the bit count is the number of edge
    // cracks expected below. Pattern 1 has mask 3 and is a torn variant: 2 + 1 = 3 cracks. Pattern
    // 11 has mask 15 and is not torn: 4 cracks.
    const std::array<std::uint32_t, 12> masks{1, 3, 7, 5, 11, 2, 6, 13, 9, 14, 4, 15};
    for (std::uint32_t n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        const destruct::PatternMesh a = destruct::fracture_pattern(n), b = destruct::fracture_pattern(n);
        ASSERT_EQ(a.vertices.size(), b.vertices.size());
        // The comparison is of bytes, not of float values, so even 0 against -0 would count as a
        // difference.
        EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(destruct::SceneVertex)), 0);
        EXPECT_EQ(a.indices, b.indices);
        ASSERT_EQ(a.cracks.size(), b.cracks.size());
        // One crack per broken edge, and the torn corner's diagonal for the torn variants.
        EXPECT_EQ(a.cracks.size(), static_cast<std::size_t>(popcount(masks[n]) + (n % 3 == 1 ? 1 : 0)));
        ASSERT_EQ(a.indices.size() % 3, 0u);
        // There are as many indices as vertices because triangles do not share corners. Each
        // brings its own three, which lets each keep its own flat normal.
        EXPECT_EQ(a.indices.size(), a.vertices.size());
        bool fresh_break = false;
        double top_area = 0;
        for (std::size_t i = 0; i < a.vertices.size(); ++i) {
            const auto& v = a.vertices[i];
            // The pattern is modelled in a box from -1 to 1 on each axis, and chipping may only
            // take material away from it.
            for (float c : v.pos) EXPECT_LE(std::abs(c), 1.0f + 1e-6f);
            // A fourth colour component of 1 marks a freshly broken face. At least one vertex of
            // each pattern must carry it.
            fresh_break |= v.colour[3] == 1;
        }
        for (std::size_t t = 0; t < a.indices.size(); t += 3) {
            const auto& p0 = a.vertices[a.indices[t]];
            // Both tests are needed. A side face can start with a vertex at y = 1, but its normal
            // does not point up; a face below the top can point up, but does not lie at y = 1.
            if (p0.normal[1] < 0.5f || p0.pos[1] != 1.0f) continue;  // the top fan only
            const auto& p1 = a.vertices[a.indices[t + 1]].pos;
            const auto& p2 = a.vertices[a.indices[t + 2]].pos;
            // Half the cross product of two edges in the x-z plane. The absolute value makes the
            // winding irrelevant, so the fan's triangles add up instead of cancelling.
            top_area += 0.5 * std::abs((p1[0] - p0.pos[0]) * (p2[2] - p0.pos[2]) - (p2[0] - p0.pos[0]) * (p1[2] - p0.pos[2]));
        }
        EXPECT_TRUE(fresh_break);
        // A slab is the square less its chipped corners, ragged edges and at most one torn
        // corner: more than half of its 4 m².
        EXPECT_GT(top_area, 2.0);
        EXPECT_LT(top_area, 4.0 + 1e-6);
        for (const auto& c : a.cracks) {
            // (nx, nz) is the crack's direction in the plane of the slab and has to be of unit
            // length.
            EXPECT_NEAR(std::hypot(c.nx, c.nz), 1.0f, 1e-5f);
            EXPECT_GT(c.half_length, 0.1f);
        }
    }
}

TEST(FracturePatterns, TrianglesFaceTheirWayAndADegenerateOneKeepsAZeroNormal) {
    std::vector<destruct::SceneVertex> v;
    std::vector<std::uint32_t> idx;
    // Edge (1, 0, 0) crossed with edge (0, 0, 1) gives (0, -1, 0), which points away from the
    // wanted +y. The last two corners therefore have to be exchanged.
    destruct::push_triangle(v, idx, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 1, 1, 0});
    ASSERT_EQ(v.size(), 3u);
    EXPECT_FLOAT_EQ(v[0].normal[1], 1);  // turned round to face +y
    EXPECT_EQ(v[1].pos[2], 1.0f);        // pushed as p0, p2, p1
    // The three points lie on one line, so the cross product is zero and has no direction to
    // normalise. The normal stays zero instead of becoming NaN, and the corners keep their order:
    // had they been exchanged, v[4] would be at x = 2.
    destruct::push_triangle(v, idx, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 1, 0});
    EXPECT_EQ(v[3].normal, (destruct::F3{0, 0, 0}));
    EXPECT_EQ(v[4].pos[0], 1.0f);  // given winding
    // The second call goes on counting from the vertices already there, so one buffer can collect
    // many triangles.
    EXPECT_EQ(idx, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
}

// A low house hit hard enough to bring it all down: pieces cover it, come loose, and rest on
// the ground or the rubble they make.
TEST(Shatter, AHouseHitHardComesDownIntoPiecesThatRestOnTheGround) {
    // The seed is fixed, so the pieces and their paths do not change from run to run.
    Destruction d = destruct::make_destruction(12345);
    const auto house = square(10, 20, 12, 0, 8);
    V3 up, east, north;
    const V3 centre = geo::ecef(10 * std::numbers::pi / 180, 20 * std::numbers::pi / 180, 0);
    destruct::local_frame(centre, up, east, north);
    // The house is 12 m wide, so 6 m east of its centre is the wall itself.
    const V3 impact = centre + up * 2.0 + east * 6.0;  // at the east wall
    std::vector<destruct::DebrisParticle> out;
    // Volume 1152 m³ and strength 6000 J/m³: this energy is above the building's resistance.
    destruct::shatter(d, std::span(&house, 1), impact, {0, 0, -40}, 1e8, out);
    ASSERT_EQ(d.collapses.size(), 1u);
    const destruct::Collapse& c = d.collapses[0];
    // An infinite radius means that no piece is out of reach and the whole building comes down. A
    // partial collapse has a finite one.
    EXPECT_TRUE(std::isinf(c.radius));
    EXPECT_FALSE(c.toppling);
    ASSERT_GT(d.pieces.size(), 50u);
    EXPECT_LT(d.pieces.size(), 1800u);
    EXPECT_FALSE(out.empty());  // glass and dust of the blown-out part
    // The pieces fill the house: walls round its sides, slabs within it, base to top.
    double lowest = 1e9, highest = -1e9;
    int walls = 0, slabs = 0;
    for (const WreckPiece& p : d.pieces) {
        // Loose pieces are thrown out by the hit and may start outside the walls, so only the
        // attached ones are held to the house's bounds.
        if (p.loose) continue;
        const V3 r = p.pos - centre;
        EXPECT_LE(std::abs(dot(r, east)), 6.01);
        EXPECT_LE(std::abs(dot(r, north)), 6.01);
        lowest = std::min(lowest, dot(r, up) - p.half_extent[2]);
        // A slab is only 0.12 thick in its y half extent. Taking the smaller of the two extents
        // keeps a slab's wide side from being counted as height.
        highest = std::max(highest, dot(r, up) + std::min(p.half_extent[1], p.half_extent[2]));
        (p.surface > 1.5f ? walls : slabs)++;
        // The states used in these tests are 0 for attached, 1 for falling and 2 for resting.
        // `shatter` only cuts the building up; pieces leave state 0 during `update`.
        EXPECT_EQ(p.state, 0);
        EXPECT_EQ(p.reinforced, 0);  // a low building has no bars
        if (p.surface < 1.5f) {
            EXPECT_FLOAT_EQ(p.half_extent[1], 0.12f);
        }
    }
    EXPECT_LT(lowest, 0.5);
    EXPECT_GT(highest, 7.0);
    EXPECT_GT(walls, 8);
    EXPECT_GT(slabs, 2);

    const plane::FlatWorld ground(0);
    // 1200 steps of 1/30 s, or 40 s of simulated time, which gives staggered releases and the
    // falls after them time to finish.
    for (int i = 0; i < 40 * 30; ++i) destruct::update(d, 1.0f / 30, ground, out);
    ASSERT_FALSE(d.pieces.empty());
    int resting = 0;
    for (const WreckPiece& p : d.pieces) {
        EXPECT_NE(p.state, 0);
        if (p.state != 2) continue;
        ++resting;
        const double h = height_of(p.pos);
        EXPECT_GT(h, -2.5);
        EXPECT_LT(h, 9.0);  // rubble piles up, but never above the house
    }
    // A tenth of the pieces may still be moving, but none may still be attached, as the loop above
    // checks for every piece.
    EXPECT_GT(resting, static_cast<int>(d.pieces.size() * 9 / 10));
    EXPECT_FALSE(d.rubble_heights.empty());
}

TEST(Shatter, AWeakHitBringsDownOnlyWhatIsNearItAndLeavesTheRestAttached) {
    Destruction d = destruct::make_destruction(99);
    const auto block = square(0, 0, 40, 0, 9);
    // At latitude and longitude 0 the axes of the Earth frame are the local ones: x is up, y is
    // east and z is north. Adding 20 to y therefore moves half the block's width east, onto the
    // wall.
    const V3 impact = geo::ecef(0, 0, 4) + V3{0, 20, 0};  // at the east wall
    std::vector<destruct::DebrisParticle> out;
    // A third of the block's resistance: it goes out to 0.9 (1 + 3 q) of the blast radius.
    destruct::shatter(d, std::span(&block, 1), impact, {0, -20, 0}, 0.3 * 6000 * 14400, out);
    const destruct::Collapse& c = d.collapses.at(0);
    ASSERT_TRUE(std::isfinite(c.radius));
    EXPECT_GT(c.radius, c.blast);
    const plane::FlatWorld ground(0);
    for (int i = 0; i < 20 * 30; ++i) destruct::update(d, 1.0f / 30, ground, out);
    int near_loose = 0, far_attached = 0;
    for (const WreckPiece& p : d.pieces) {
        // Pieces thrown loose by the hit, and pieces of any other collapse, say nothing about what
        // this radius released.
        if (p.loose || p.collapse != 0) continue;
        // A piece exactly at the radius counts as outside it and stays attached.
        if (p.impact_distance >= c.radius) {
            EXPECT_EQ(p.state, 0);
            ++far_attached;
        } else {
            EXPECT_NE(p.state, 0);
            ++near_loose;
        }
    }
    // Both counts must be above zero, or the checks in the loop could pass without having looked
    // at one of the two cases.
    EXPECT_GT(near_loose, 0);
    EXPECT_GT(far_attached, 0);
}

TEST(Shatter, ATallTowerHitHardToppleAndItsUpperPartRidesDown) {
    Destruction d = destruct::make_destruction(7);
    const auto tower = square(0, 0, 20, 0, 60);  // 24000 m³
    const V3 impact = geo::ecef(0, 0, 40) + V3{0, 10, 0};
    std::vector<destruct::DebrisParticle> out;
    const double q = 2;
    // The energy is q times strength times volume: 2 × 30000 × 24000 = 1.44 GJ, twice what the
    // tower withstands.
    destruct::shatter(d, std::span(&tower, 1), impact, {0, -50, 0}, q * 30000 * 24000, out);
    ASSERT_EQ(d.collapses.size(), 1u);
    destruct::Collapse& c = d.collapses[0];
    EXPECT_TRUE(c.toppling);
    EXPECT_TRUE(std::isinf(c.radius));
    // (1.4 + 1.2 u) (4 - q) for 1 <= q <= 3.
    EXPECT_GE(c.delay, 1.4f * 2 - 1e-4f);
    EXPECT_LE(c.delay, 2.6f * 2 + 1e-4f);
    const auto riders = std::count_if(d.pieces.begin(), d.pieces.end(), [](const WreckPiece& p) { return p.above_break; });
    EXPECT_GT(riders, 0);
    for (const WreckPiece& p : d.pieces)
        if (!p.loose) {
            // The standing pieces of a toppling tower have no delay of their own; the waiting time
            // is held once, in the collapse.
            EXPECT_EQ(p.release_delay, 0.0f);
        }
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& p) { return p.kind == 7; }) >= 40, true);

    const plane::FlatWorld ground(0);
    int frames = 0;
    // Runs until the collapse is down, its timer is no longer negative, or 900 frames (30 s) have
    // passed. The test for an empty list must come first, since the others read element 0.
    while (!d.collapses.empty() && !d.collapses[0].down && d.collapses[0].timer < 0 && frames < 30 * 30) {
        destruct::update(d, 1.0f / 30, ground, out);
        ++frames;
    }
    ASSERT_FALSE(d.collapses.empty());
    const destruct::Collapse& after = d.collapses[0];
    EXPECT_TRUE(after.falling);
    EXPECT_GT(after.angle, 0.0f);
    EXPECT_LE(after.angle, after.max_tilt);
    // The part left standing shrinks by 0.7 of the distance fallen and stops at zero. For
    // instance, 40 standing and 10 fallen leave 33.
    EXPECT_FLOAT_EQ(after.remaining, std::max(after.standing - 0.7f * after.fall, 0.0f));
    EXPECT_LT(after.remaining, after.standing);
    // The riders have left their standing places and gone over with the top.
    int moved = 0;
    for (const WreckPiece& p : d.pieces)
        if (p.above_break && length(p.pos - p.prev_pos) > 1) ++moved;
    EXPECT_GT(moved, 0);
    EXPECT_FALSE(d.impact_sounds.empty());
}

TEST(Shatter, TheRubbleFrameStaysNearByAndIsClearedFarAway) {
    Destruction d = destruct::make_destruction(3);
    std::vector<destruct::DebrisParticle> out;
    const auto a = square(0, 0, 10, 0, 6);
    destruct::shatter(d, std::span(&a, 1), geo::ecef(0, 0, 3), {}, 1e9, out);
    // The first building sets the frame's origin. The copy is kept to show later whether the frame
    // has moved.
    const V3 origin = d.origin;
    // Rubble under a second building 200 m away and somewhere else.
    const auto b = square(0, 0.0018, 10, 0, 6);
    const V3 under_b = geo::ecef(0, 0.0018 * std::numbers::pi / 180, 0);
    // Half the longitude offset, so about 100 m from each building and outside both outlines.
    const V3 aside = geo::ecef(0, 0.0009 * std::numbers::pi / 180, 0);
    // Cells are 1.5 m squares counted from the frame's origin along its east and north axes.
    // `floor` is needed because a plain cast rounds towards zero and would merge the cells on both
    // sides of the origin: -0.5 / 1.5 belongs in cell -1, not 0. The lambda reads `d` by
    // reference, so a key is valid only for the frame current when it is computed.
    auto cell = [&](V3 p) {
        const V3 r = p - d.origin;
        return std::pair{static_cast<std::int32_t>(std::floor(dot(r, d.east) / 1.5)),
                         static_cast<std::int32_t>(std::floor(dot(r, d.north) / 1.5))};
    };
    d.rubble_heights[cell(under_b)] = 2;
    d.rubble_heights[cell(aside)] = 2;
    // Reading the planted value back shows that the keys made here match the grid `rubble_height`
    // looks in.
    EXPECT_EQ(destruct::rubble_height(d, aside), 2.0);
    destruct::shatter(d, std::span(&b, 1), geo::ecef(0, 0.0018 * std::numbers::pi / 180, 3), {}, 1e9, out);
    // At 200 m the frame is kept, so the keys of existing rubble still name the same places.
    EXPECT_EQ(d.origin.x, origin.x);
    // The old heap inside the new building's outline is removed, and `no_roof` is the answer for a
    // cell without rubble. The heap 100 m away is untouched.
    EXPECT_EQ(destruct::rubble_height(d, under_b), destruct::no_roof);
    EXPECT_EQ(destruct::rubble_height(d, aside), 2.0);
    const auto far = square(0, 0.1, 10, 0, 6);  // 11 km away
    destruct::shatter(d, std::span(&far, 1), geo::ecef(0, 0.1 * std::numbers::pi / 180, 3), {}, 1e9, out);
    // The frame moves to the distant building. Keys counted from the old origin would then point
    // at the wrong ground, so the whole map is emptied.
    EXPECT_TRUE(d.rubble_heights.empty());
    EXPECT_GT(length(d.origin - origin), 4000);
}

TEST(Shatter, NothingHappensWithoutABuildingOrWithADegenerateOne) {
    Destruction d = destruct::make_destruction(5);
    std::vector<destruct::DebrisParticle> out;
    destruct::shatter(d, {}, geo::ecef(0, 0, 0), {}, 1e9, out);
    auto line = square(0, 0, 10, 0, 6);
    // Two points enclose no area. Such a building must leave no piece, collapse or particle
    // behind, just like the empty list above.
    line.outline.resize(2);
    destruct::shatter(d, std::span(&line, 1), geo::ecef(0, 0, 0), {}, 1e9, out);
    EXPECT_TRUE(d.pieces.empty());
    EXPECT_TRUE(d.collapses.empty());
    EXPECT_TRUE(out.empty());
}

// One piece alone on flat ground.
WreckPiece dropped(double height, bool loose, std::uint32_t mesh = destruct::box_mesh) {
    // The piece starts falling and without speed. Its half height is 0.5, so its bottom is 0.5 m
    // below the `height` given for its centre.
    WreckPiece p;
    p.pos = p.prev_pos = geo::ecef(0.3, 0.2, height);
    p.half_extent = {1, 0.5, 1};
    p.mesh = mesh;
    p.loose = loose;
    p.mass = 100;
    p.state = 1;
    return p;
}

TEST(PieceMotion, ADroppedSlabBouncesOnceAndRests) {
    Destruction d = destruct::make_destruction(11);
    d.pieces.push_back(dropped(1.5, false));  // its bottom 1 m above the ground
    const plane::FlatWorld ground(0);
    std::vector<destruct::DebrisParticle> out;
    double after_bounce = -1;
    // At most 600 steps of 1/240 s, or 2.5 s. The short step keeps the impact speed close to that
    // of a true free fall.
    for (int i = 0; i < 600 && d.pieces[0].state != 2; ++i) {
        const auto before = d.pieces[0].bounces;
        destruct::update(d, 1.0f / 240, ground, out);
        // Takes the upward speed in the very step where the bounce count goes from 0 to 1, before
        // gravity has slowed the piece again.
        if (d.pieces[0].bounces == 1 && before == 0) after_bounce = dot(d.pieces[0].vel, d.pieces[0].pos / length(d.pieces[0].pos));
    }
    const WreckPiece& p = d.pieces[0];
    EXPECT_EQ(p.state, 2);
    EXPECT_EQ(p.bounces, 1);
    // A fall of 1 m ends at √(2 × 9.81) = 4.43 m/s, and the slab leaves the ground with about 0.15
    // of that, or 0.66 m/s.
    EXPECT_NEAR(after_bounce, 0.66, 0.03);
    EXPECT_NEAR(height_of(p.pos), 0.5, 0.05);
    EXPECT_EQ(length(p.vel), 0.0);
    EXPECT_FALSE(d.rubble_heights.empty());  // it left a little heap
}

TEST(PieceMotion, APieceFallingIntoWaterSinksThreeRadiiAndRests) {
    Destruction d = destruct::make_destruction(13);
    d.pieces.push_back(dropped(5, true));
    const plane::FlatWorld sea(0, true);
    std::vector<destruct::DebrisParticle> out;
    for (int i = 0; i < 300 && d.pieces[0].state != 2; ++i) destruct::update(d, 1.0f / 60, sea, out);
    EXPECT_EQ(d.pieces[0].state, 2);
    // The piece would float its centre at 0.5 m, and sinking three times its 0.5 m radius ends at
    // -1 m. The narrow tolerance requires the final depth to be set exactly, not merely passed in
    // a step.
    EXPECT_NEAR(height_of(d.pieces[0].pos), 0.5 - 3 * 0.5, 1e-6);
}

TEST(PieceMotion, ARollingRockLosesAFifthOfItsSpeedPerContactFrame) {
    Destruction d = destruct::make_destruction(17);
    // A rock touches the ground at 0.7 of its half extent. Starting 1 cm lower puts it in contact
    // in the very first step.
    WreckPiece rock = dropped(0.7 * 1 - 0.01, true, destruct::first_rock_mesh);
    const V3 up = rock.pos / length(rock.pos);
    V3 e, n, u2;
    destruct::local_frame(rock.pos, u2, e, n);
    rock.vel = e * 5.0;
    rock.bounces = 3;
    d.pieces.push_back(rock);
    const plane::FlatWorld ground(0);
    std::vector<destruct::DebrisParticle> out;
    // In one millisecond gravity adds only about 0.01 m/s, so the change in speed is that of the
    // contact alone.
    destruct::update(d, 1.0f / 1000, ground, out);
    // The vertical part is taken out because the loss of a fifth, from 5 to 4 m/s, concerns motion
    // along the ground.
    const V3 vt = d.pieces[0].vel - up * dot(d.pieces[0].vel, up);
    EXPECT_NEAR(length(vt), 0.8 * 5, 0.01);
    EXPECT_EQ(d.pieces[0].bounces, 4);
}

// The ground of a building 20 m tall whose roof the pieces hit.
class RoofWorld : public plane::World {
public:
    std::optional<plane::GroundSample> terrain_height(double, double) const override { return plane::GroundSample{0, false}; }
    // The answer is the same building for every position, so wherever a piece comes down it meets
    // the roof at 20 m.
    std::optional<plane::BuildingFootprint> building_at(double, double) const override {
        return plane::BuildingFootprint{0, 20, {8192, 8192, 14}, 42, false};
    }
};

TEST(PieceMotion, AHeavyPieceStrikesTheBuildingBelowOnceWhileTheCooldownRuns) {
    Destruction d = destruct::make_destruction(19);
    for (int i = 0; i < 3; ++i) {
        WreckPiece p = dropped(21 + 0.2 * i, false);
        p.mass = 50000;
        p.vel = p.pos / length(p.pos) * -20.0;
        d.pieces.push_back(p);
    }
    const RoofWorld world;
    std::vector<destruct::DebrisParticle> out;
    destruct::update(d, 1.0f / 60, world, out);
    ASSERT_EQ(d.building_hits.size(), 1u);
    EXPECT_EQ(d.building_hits[0].building, 42u);
    EXPECT_EQ(d.building_hits[0].tile, (std::array<std::uint64_t, 3>{8192, 8192, 14}));
    // The kinetic energy is 0.5 × 50000 × 20² = 10 MJ, and the hit is queued with 200 times that,
    // 2 GJ. One step of gravity raises the speed to about 20.16 m/s and the energy by 1.6 %, hence
    // the 2 % tolerance.
    EXPECT_NEAR(d.building_hits[0].energy, 0.5 * 50000 * 400 * 200, 0.5 * 50000 * 400 * 200 * 0.02);
    // The first strike starts the cooldown, and the pieces handled after it in the same update
    // queue nothing.
    EXPECT_FLOAT_EQ(d.impact_cooldown, 0.2f);
    // The other two land on the roof.
    for (int i = 0; i < 120; ++i) destruct::update(d, 1.0f / 60, world, out);
    EXPECT_EQ(d.building_hits.size(), 1u);  // the same building is queued once
    for (const WreckPiece& p : d.pieces)
        if (p.state == 2 && !p.loose) {
            EXPECT_GT(height_of(p.pos), 19.0);
        }
}

TEST(PieceBound, RestingLoosePiecesGoFirstThenTheOldestRestingOnes) {
    Destruction d = destruct::make_destruction(23);
    // 100 pieces over the bound of 7000: 50 are resting and loose, 200 are resting but not loose,
    // and the others are falling. The mass holds each piece's index so that it can be recognised
    // afterwards.
    for (int i = 0; i < 7100; ++i) {
        WreckPiece p;
        p.state = 1;
        if (i >= 1000 && i < 1050) p.state = 2, p.loose = 1;
        if (i >= 2000 && i < 2200) p.state = 2;
        p.mass = static_cast<float>(i);
        d.pieces.push_back(p);
    }
    destruct::cap_pieces(d);
    ASSERT_EQ(d.pieces.size(), 7000u);
    EXPECT_TRUE(std::none_of(d.pieces.begin(), d.pieces.end(), [](const WreckPiece& p) { return p.loose; }));
    // The resting ones kept are the 150 youngest; the order is unchanged.
    const auto first_rest = std::find_if(d.pieces.begin(), d.pieces.end(), [](const WreckPiece& p) { return p.state == 2; });
    ASSERT_NE(first_rest, d.pieces.end());
    // The 50 loose pieces cover half the excess. The other 50 come from the oldest resting ones,
    // 2000 to 2049, so 2050 is the first one left.
    EXPECT_EQ(first_rest->mass, 2050.0f);
    EXPECT_TRUE(std::is_sorted(d.pieces.begin(), d.pieces.end(), [](const auto& a, const auto& b) { return a.mass < b.mass; }));
}

TEST(ShatterRoutines, ProbesOutlinePointsAndStations) {
    EXPECT_EQ(destruct::probe_extent([](float) { return true; }, 2.0f), 20.0f);
    // The first probe, at 2, already fails, so the extent is 0 although the predicate holds up to
    // 0.5.
    EXPECT_EQ(destruct::probe_extent([](float t) { return t < 0.5f; }, 2.0f), 0.0f);
    // 2 is inside and 4 is outside, yet the answer is 3: the limit is found more finely than the
    // step.
    EXPECT_EQ(destruct::probe_extent([](float t) { return t <= 3.0f; }, 2.0f), 3.0f);
    const std::vector<std::array<float, 2>> sq{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    // Running lengths round the 4 × 4 square. There is one more entry than there are corners,
    // because the last edge leads back to the first corner.
    const std::vector<float> lengths{0, 4, 8, 12, 16};
    // 6 is 2 past the corner at 4, so halfway up the second edge. 15 is 3 into the closing edge,
    // which runs from (0, 4) down to (0, 0).
    EXPECT_EQ(destruct::outline_point(sq, lengths, 6), (std::array<float, 2>{4, 2}));
    EXPECT_EQ(destruct::outline_point(sq, lengths, 15), (std::array<float, 2>{0, 1}));
    // A length beyond the perimeter stops at the closing corner and does not wrap round; 99 taken
    // modulo 16 would give (3, 0).
    EXPECT_EQ(destruct::outline_point(sq, lengths, 99), (std::array<float, 2>{0, 0}));
    std::uint64_t g = 77;
    const auto st = destruct::jittered_stations(g, 4, 2.5f, 10);
    ASSERT_EQ(st.size(), 5u);
    EXPECT_EQ(st.front(), 10.0f);
    EXPECT_EQ(st.back(), 20.0f);
    // The ends stay exact and only the inner stations move. With at most 0.8 of jitter each,
    // neighbours 2.5 apart keep at least 0.9 between them, so the stations cannot change order.
    for (int i = 1; i < 4; ++i) EXPECT_NEAR(st[i], 10 + 2.5 * i, 0.8 + 1e-5);
    std::uint64_t h = 77;
    destruct::jittered_stations(h, 1, 2.5f, 0);
    // The generator's state is passed by reference, so an unneeded draw would change every random
    // value taken after it.
    EXPECT_EQ(h, 77u);  // one station draws nothing
}

TEST(Emitters, ThrowTheirKindsFromWhereTheyStart) {
    Destruction d = destruct::make_destruction(29);
    const V3 at = geo::ecef(0.5, 0.5, 10);
    std::vector<destruct::DebrisParticle> out;
    destruct::emit_spray(d, at, 0, {1, 0, 0}, {0, 0, 0}, 12, out);
    destruct::emit_debris(d, at, {0, 0, 0}, {0, 0, 0}, 2, out);
    destruct::emit_puffs(d, at, 3, 9, out);
    // 12 of spray, 3 of debris and 9 puffs, appended in the order of the calls. The index ranges
    // below depend on that order.
    ASSERT_EQ(out.size(), 24u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(out[i].kind, 9);
        EXPECT_EQ(out[i].position, crash::d3(at));  // radius 0: all from the point
        EXPECT_GE(out[i].life, 4);
    }
    for (int i = 12; i < 15; ++i) {
        EXPECT_EQ(out[i].kind, 7);
        EXPECT_LE(length(V3{out[i].position[0], out[i].position[1], out[i].position[2]} - at), 1.0 + 1e-6);
    }
    for (int i = 15; i < 24; ++i) EXPECT_EQ(out[i].kind, 6);
}

destruct::StandingTree a_tree(double h, double crown) {
    destruct::StandingTree t;
    // The tree stands at 50 m, so the tests that use it need flat ground at the same height.
    t.base = geo::ecef(0.7, 0.1, 50);
    t.height = static_cast<float>(h);
    t.crown = static_cast<float>(crown);
    t.colour = {200, 160, 100, 255};
    return t;
}

TEST(FallingTrees, ATreeFallsAwayFromThePushAndComesToRestOnItsCrown) {
    Destruction d = destruct::make_destruction(31);
    const destruct::StandingTree t = a_tree(12, 3);
    V3 up, east, north;
    destruct::local_frame(t.base, up, east, north);
    destruct::fell_tree(d, t, east * 10.0, 1.3f, 0, 1);
    ASSERT_EQ(d.falling_trees.size(), 1u);
    // This refers to the element inside `d`, so the checks after each `update` see the tree's
    // current state.
    const destruct::FallingTree& f = d.falling_trees[0];
    EXPECT_NEAR(std::hypot(f.fall_dir[0], f.fall_dir[1]), 1.0, 1e-5);
    EXPECT_GT(f.fall_dir[0], 0.8f);  // east, give or take the jitter
    EXPECT_EQ(f.colour[0], 50);      // scorched to a quarter
    EXPECT_EQ(f.colour[3], 255);
    // The crown props the trunk up: atan(0.55 × 3 / 12) is 0.137 rad, so the tree rests at about
    // 1.43 rad, or 82°, from upright instead of lying flat.
    const float rest = static_cast<float>(std::numbers::pi / 2 - std::atan(0.55 * 3 / 12));
    EXPECT_NEAR(f.rest_angle, rest, 0.05f + 1e-5f);
    const plane::FlatWorld ground(50);
    std::vector<destruct::DebrisParticle> out;
    destruct::update(d, 1.0f / 30, ground, out);
    EXPECT_TRUE(f.started);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& p) { return p.kind == 6; }), 9);  // the start burst
    for (int i = 0; i < 30 * 20 && !f.done; ++i) destruct::update(d, 1.0f / 30, ground, out);
    EXPECT_TRUE(f.landed);
    EXPECT_TRUE(f.done);
    // Exact equality: the angle is set to the resting angle at the end and does not keep an
    // overshoot from the last step.
    EXPECT_EQ(f.angle, f.rest_angle);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& p) { return p.kind == 2; }), 2);  // landing dust
}

TEST(FallingTrees, APushStraightUpFallsAlongTheJitterAloneAndADelayedTreeWaits) {
    Destruction d = destruct::make_destruction(37);
    const destruct::StandingTree t = a_tree(0.5, 0.01);  // short, with a tiny crown
    // The vector from the Earth's centre to the base points straight up, so the push has no
    // horizontal part to normalise. The direction must still come out with unit length.
    destruct::fell_tree(d, t, t.base, 0.3f, 0.5f, 0);
    const destruct::FallingTree& f = d.falling_trees[0];
    EXPECT_NEAR(std::hypot(f.fall_dir[0], f.fall_dir[1]), 1.0, 1e-5);
    EXPECT_NEAR(f.rest_angle, std::numbers::pi / 2, 0.06);  // lies flat
    const plane::FlatWorld ground(50);
    std::vector<destruct::DebrisParticle> out;
    // 14 frames are 0.47 s, just short of the 0.5 s delay. The four after them reach 0.6 s.
    for (int i = 0; i < 14; ++i) destruct::update(d, 1.0f / 30, ground, out);
    EXPECT_FALSE(f.started);
    EXPECT_EQ(f.angle, 0.0f);
    for (int i = 0; i < 4; ++i) destruct::update(d, 1.0f / 30, ground, out);
    EXPECT_TRUE(f.started);
}

TEST(TakeDown, TheStruckBuildingAndTheStructureOnItsRoofLeaveTheirTileAndTheQueries) {
    vz::test::BuildingTileFixture f;
    const auto at = f.inside(0);
    ASSERT_TRUE(world::building_at(f.w, at.lat, at.lon));
    const auto debris = main::take_down_buildings(f.w, f.key, 0);
    ASSERT_EQ(debris.size(), 2u);
    EXPECT_EQ(debris[0].top, 12.0);
    // The second entry starts at 12 m, exactly where the struck building ends: it is the structure
    // standing on that roof.
    EXPECT_EQ(debris[1].base, 12.0);
    EXPECT_EQ(debris[1].top, 15.0);
    ASSERT_EQ(debris[0].outline.size(), 4u);
    EXPECT_NEAR(height_of(debris[0].outline[0]), 0, 1e-6);
    const auto& t = f.tile();
    EXPECT_FALSE(t.footprints[0].standing);
    EXPECT_FALSE(t.footprints[1].standing);
    EXPECT_TRUE(t.footprints[2].standing);  // a low neighbour against its wall stands
    // Their triangles are gone from the tile's mesh; the other's stay.
    for (std::uint32_t i = 0; i < 300; ++i) {
        // The two fallen ranges are 50 indices from 0 and 50 from 60. Setting them to 0 makes
        // triangles without area that draw nothing, while the buffer keeps its length and the
        // other buildings' ranges stay valid.
        const bool gone = i < 50 || (i >= 60 && i < 110);
        EXPECT_EQ(t.indices[i], gone ? 0u : 7u) << i;
    }
    EXPECT_FALSE(world::building_at(f.w, at.lat, at.lon));
    EXPECT_FALSE(world::building_heights(f.w, f.key, 0));
    // A second hit on the fallen building does nothing.
    EXPECT_TRUE(main::take_down_buildings(f.w, f.key, 0).empty());
    EXPECT_TRUE(main::take_down_buildings(f.w, f.key, 99).empty());
}

// A tile whose indices only the GPU holds: the fallen buildings' ranges go to the GPU's copy all
// the same, and the queries lose them.
TEST(TakeDown, ATileWhoseIndicesOnlyTheGpuHoldsHandsTheFallenRangesOn) {
    vz::test::BuildingTileFixture f;
    const auto at = f.inside(0);
    // Swapping with a temporary also releases the memory, whereas `clear` would keep the capacity.
    std::vector<std::uint32_t>().swap(f.w.buildings.at(f.key)->tile->indices);
    std::vector<main::DestructionGpu::Hidden> hidden;
    ASSERT_EQ(main::take_down_buildings(f.w, f.key, 0, &hidden).size(), 2u);
    ASSERT_EQ(hidden.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(hidden[i].key, f.key);
        // The ranges are handed on in the order of the debris, and they are the footprints' own,
        // so the GPU's copy can be cleared without the indices being here.
        EXPECT_EQ(hidden[i].ranges, f.tile().footprints[i].ranges) << i;
    }
    EXPECT_TRUE(f.tile().indices.empty());
    EXPECT_FALSE(world::building_at(f.w, at.lat, at.lon));
    EXPECT_TRUE(f.tile().footprints[2].standing);
}

// Two program states in one process: the triangles one state's impact takes down are that
// state's to clear from its GPU copies, and its destruction is its own.
TEST(TakeDown, EachProgramStateKeepsItsOwnDestruction) {
    vz::test::BuildingTileFixture f;
    const auto at = f.inside(0);
    main::AppState a, b;
    // The fixture's world is moved into the first state, so from here on only `f.key` and the
    // position taken earlier are used.
    a.world = std::make_unique<world::World>(std::move(f.w));
    std::vector<destruct::DebrisParticle> out;
    ASSERT_TRUE(main::building_impact(a, f.key, 0, geo::ecef(at.lat, at.lon, 5), V3{0, 60, 0}, 1e12, nullptr, out));
    const auto& hidden = main::destruction_gpu(a).hidden;
    ASSERT_EQ(hidden.size(), 2u);  // the struck building and the structure on its roof
    EXPECT_EQ(hidden[0].key, f.key);
    EXPECT_FALSE(main::destruction(a).pieces.empty());
    EXPECT_TRUE(main::destruction_gpu(b).hidden.empty());
    EXPECT_TRUE(main::destruction(b).pieces.empty());
    EXPECT_NE(&main::destruction(a), &main::destruction(b));
}

// The town's tallest building of the worldbox region, as the city builder made it.
TEST(TakeDown, TheTownsTallestBuildingLeavesItsTileAndItsPiecesFillItThenRest) {
    const TileId town{14, 8795, 5294};
    auto features = test::worldbox_features(town);
    // The skip returns from the test, so `features` is dereferenced below only when it holds data.
    if (!features) GTEST_SKIP() << "the worldbox data set is missing";
    auto tile = std::make_shared<buildings::BuildingTile>(buildings::build_tile_from(town, *features, nullptr, {}));
    auto lw = test::world_with(tile);
    // A copy taken before the building is removed, so the comparisons below use the outline and
    // ranges as they were built.
    const buildings::BuildingFootprint fp = tile->footprints[0];  // built tallest first
    const auto debris = main::take_down_buildings(lw->w, town, 0);
    ASSERT_FALSE(debris.empty());
    EXPECT_FALSE(tile->footprints[0].standing);
    // Each range is a first index and a count, not a first and a last.
    for (const auto& [first, count] : fp.ranges)
        for (std::uint32_t i = first; i < first + count; ++i) ASSERT_EQ(tile->indices[i], 0u);
    const destruct::BuildingFootprint& b = debris[0];
    EXPECT_EQ(b.outline.size(), fp.outline.size());
    EXPECT_NEAR(b.top - b.base, 58.56, 1.0);

    Destruction d = destruct::make_destruction(41);
    std::vector<destruct::DebrisParticle> out;
    V3 mean{};
    for (const V3& p : b.outline) mean += p;
    mean = mean / static_cast<double>(b.outline.size());
    V3 up, east, north;
    destruct::local_frame(mean, up, east, north);
    const V3 impact = mean + up * 30.0;
    destruct::shatter(d, debris, impact, east * 60.0, 1e12, out);
    ASSERT_EQ(d.collapses.size(), 1u);
    EXPECT_TRUE(d.collapses[0].toppling);
    // Near the 2800 pieces a tall building is cut into, and every piece within its walls.
    EXPECT_GT(d.pieces.size(), 1500u);
    EXPECT_LE(d.pieces.size(), destruct::max_pieces);
    double reach = 0;
    // The largest horizontal distance of a corner from the mean, with the vertical part taken out.
    // It gives a circle round the outline that works for any shape of building.
    for (const V3& p : b.outline) reach = std::max(reach, length((p - mean) - up * dot(p - mean, up)));
    for (const WreckPiece& p : d.pieces) {
        if (p.loose) continue;
        const V3 r = p.pos - mean;
        EXPECT_LT(length(r - up * dot(r, up)), reach + 0.5);
        EXPECT_GT(dot(r, up), -0.5);
        EXPECT_LT(dot(r, up), b.top - b.base + 0.5);
    }
    const plane::FlatWorld ground(b.base);
    for (int i = 0; i < 60 * 30; ++i) destruct::update(d, 1.0f / 30, ground, out);
    const auto resting = std::count_if(d.pieces.begin(), d.pieces.end(), [](const WreckPiece& p) { return p.state == 2; });
    EXPECT_GT(resting, static_cast<long>(d.pieces.size() * 9 / 10));
    for (const WreckPiece& p : d.pieces)
        if (p.state == 2) {
            // The rubble must end below half of the building's 58.56 m, so pieces cannot have come
            // to rest up where the tower stood.
            EXPECT_LT(height_of(p.pos) - b.base, 28.5);
        }
}

}  // namespace
