// The airliner deck's panel pieces as they are laid on a panel: the square-cased instrument,
// the knob's pointer, the plate's slotted screws, the circuit breakers, the annunciator slot of
// the generic module, and the printed legends the overhead and the consoles carry.
#include <algorithm>
#include <cmath>
#include <map>
#include <string_view>

#include <gtest/gtest.h>

#include "aircraft/b747/deck/deck_parts.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_b747_deck_kit_test {

using namespace vz;
using namespace vz::aircraft::b747;
using airframe::ModelVertex;
using airframe::PartMesh;
using airframe::Vec3;

namespace {

// A flat panel facing +z: a along x, b along y, heights along z.
const deck::PanelFrame flat{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

bool is(const ModelVertex& v, const airframe::Finish& f) {
    return v.mat.x == static_cast<float>(f.material) && v.mat.y == static_cast<float>(f.pattern) && v.col.x == f.colour[0] &&
           v.col.y == f.colour[1] && v.col.z == f.colour[2];
}

struct Box3 {
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    int n = 0;
    void add(Vec3 p) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        ++n;
    }
};

// How many of a mesh's legend quads carry the code (the detail's integer part).
int legends_with_code(const PartMesh& m, float code) {
    int quads = 0;
    for (std::size_t i = 0; i < m.vertices.size(); ++i)
        if (m.vertices[i].mat.y == static_cast<float>(airframe::P_LEGEND) && std::floor(m.vertices[i].mat.w) == code) ++quads, i += 3;
    return quads;
}

}  // namespace

// The standby instruments stand in square painted cases 10 mm deep, the dial 10.5 mm out
// under a black bezel ring, with a domed screw in each corner of the case.
TEST(B747DeckKit, RoundGaugeSitsInASquareCase) {
    constexpr float r = 0.03f;
    PartMesh m;
    deck::round_gauge(m, flat, 0.1f, 0.2f, r, 14, 61);
    Box3 cased, dial, bezel;
    std::vector<Vec3> screws;
    int corners = 0;
    for (const auto& v : m.vertices) {
        const Vec3 q = v.pos - Vec3{0.1f, 0.2f, 0};
        if (is(v, deck::CASE_PAINT)) {
            cased.add(q);
            corners += std::fabs(q.x) > r + 0.006f && std::fabs(q.y) > r + 0.006f;
        } else if (v.mat.x == static_cast<float>(airframe::M_GAUGE)) {
            dial.add(q);
            EXPECT_EQ(v.mat.w, 14);
        } else if (is(v, deck::BLACK_PLASTIC)) {
            bezel.add(q);
        } else if (is(v, deck::GAUGE_SCREW)) {
            screws.push_back(q);
        }
    }
    EXPECT_NEAR(cased.hi.x, r + 0.009f, 1e-5f);
    EXPECT_NEAR(cased.lo.y, -(r + 0.009f), 1e-5f);
    EXPECT_NEAR(cased.lo.z, -0.002f, 1e-5f);
    EXPECT_NEAR(cased.hi.z, 0.01f, 1e-5f);
    EXPECT_GT(corners, 8) << "a round case has nothing out in the corners";
    EXPECT_NEAR(dial.hi.x, r, 1e-5f);
    EXPECT_NEAR(dial.lo.z, 0.0105f, 1e-6f);
    EXPECT_NEAR(dial.hi.z, 0.0105f, 1e-6f);
    EXPECT_NEAR(bezel.lo.x, -(r + 0.0055f), 1e-5f);
    EXPECT_NEAR(bezel.hi.z, 0.0105f + 0.0075f, 1e-6f);
    // Four domes of radius 2.2 mm standing on the case's face, 4 mm beyond the dial's rim.
    ASSERT_FALSE(screws.empty());
    std::map<std::pair<int, int>, Box3> heads;
    for (Vec3 q : screws) heads[{q.x > 0, q.y > 0}].add(q);
    ASSERT_EQ(heads.size(), 4u);
    for (const auto& [corner, h] : heads) {
        EXPECT_NEAR((h.lo.x + h.hi.x) / 2, corner.first ? r + 0.004f : -(r + 0.004f), 1e-5f);
        EXPECT_NEAR((h.lo.y + h.hi.y) / 2, corner.second ? r + 0.004f : -(r + 0.004f), 1e-5f);
        EXPECT_LE(h.hi.x - h.lo.x, 0.0044f + 1e-6f);
        EXPECT_GE(h.hi.x - h.lo.x, 0.0044f * std::cos(3.14159265f / 8) - 1e-6f);
        EXPECT_NEAR(h.lo.z, 0.0102f, 1e-6f);
    }
}

// A knob's pointer is a thin black bar standing 0.8 mm proud of its top, turned within 1.2 rad
// of up by the seed; a knob with its scale lays one printed quad more.
TEST(B747DeckKit, KnobPointerIsABarOnTheKnobsTop) {
    constexpr float r = 0.0062f;
    for (float seed : {3.0f, 610.0f, 611.0f}) {
        PartMesh bare, scaled;
        deck::knob(bare, flat, 0, 0, r, seed, false);
        deck::knob(scaled, flat, 0, 0, r, seed, true);
        // The bar in its own axes: turned by the seed's angle from up toward -right.
        const float angle = (aircraft::fighter_pit::hash(seed) - 0.5f) * 2.4f;
        const float c = std::cos(angle), sn = std::sin(angle);
        Box3 pointer;
        for (const auto& v : bare.vertices)
            if (is(v, deck::BLACK_PLASTIC)) pointer.add({c * v.pos.x + sn * v.pos.y, -sn * v.pos.x + c * v.pos.y, v.pos.z});
        SCOPED_TRACE(seed);
        ASSERT_GT(pointer.n, 8);
        EXPECT_NEAR(pointer.lo.z, 1.42f * r - 0.0004f, 1e-6f);
        EXPECT_NEAR(pointer.hi.z, 1.42f * r + 0.0004f, 1e-6f);
        EXPECT_NEAR(pointer.hi.x, 0.12f * r, 1e-6f);
        EXPECT_NEAR(pointer.lo.x, -0.12f * r, 1e-6f);
        EXPECT_NEAR(pointer.hi.y, 0.8f * r, 1e-6f);
        EXPECT_NEAR(pointer.lo.y, -0.8f * r, 1e-6f);
        EXPECT_LE(std::fabs(angle), 1.2f);
        EXPECT_EQ(scaled.vertices.size(), bare.vertices.size() + 4);
        EXPECT_EQ(std::fmod(std::floor(scaled.vertices.back().mat.w), 16.0f), 5.0f);
    }
}

// A plate asked for (0, 0) to (0.1, 0.06) is 0.0984 by 0.0584 with its screws 7 and 6.5 mm in
// from its edges; each screw head carries a slot bar across it, turned by the seed.
TEST(B747DeckKit, ScrewedPlateHasSlottedScrewsInItsCorners) {
    PartMesh m;
    deck::screwed_plate(m, flat, 0, 0, 0.1f, 0.06f, 50);
    Box3 plate;
    std::map<std::pair<int, int>, Box3> heads, slots;
    std::map<std::pair<int, int>, std::vector<Vec3>> slot_points;
    const airframe::Finish head{airframe::M_PLASTIC, 0, {0.12f, 0.1f, 0.085f}, 0};
    for (const auto& v : m.vertices) {
        const Vec3 q = v.pos - Vec3{0.05f, 0.03f, 0};
        const std::pair<int, int> corner{q.x > 0, q.y > 0};
        if (is(v, deck::PANEL_PAINT)) plate.add(q);
        else if (is(v, head)) heads[corner].add(q);
        else if (is(v, deck::BLACK_PLASTIC)) slots[corner].add(q), slot_points[corner].push_back(q);
    }
    EXPECT_NEAR(plate.hi.x - plate.lo.x, 0.0984f, 1e-5f);
    EXPECT_NEAR(plate.hi.y - plate.lo.y, 0.0584f, 1e-5f);
    EXPECT_NEAR(plate.hi.z, 0.0043f, 1e-6f);
    ASSERT_EQ(heads.size(), 4u);
    ASSERT_EQ(slots.size(), 4u);
    for (const auto& [corner, h] : heads) {
        const Vec3 c{(h.lo.x + h.hi.x) / 2, (h.lo.y + h.hi.y) / 2, 0};
        EXPECT_NEAR(std::fabs(c.x), 0.0422f, 1e-5f);
        EXPECT_NEAR(std::fabs(c.y), 0.0227f, 1e-5f);
        const Box3& s = slots.at(corner);
        // The slot: 0.6 mm thick round 1.7 mm above the plate's face, at most 6.4 mm long.
        EXPECT_NEAR(s.lo.z, 0.0043f + 0.0014f, 1e-6f);
        EXPECT_NEAR(s.hi.z, 0.0043f + 0.002f, 1e-6f);
        EXPECT_NEAR((s.lo.x + s.hi.x) / 2, c.x, 1e-5f);
        float length = 0;
        for (Vec3 a : slot_points.at(corner))
            for (Vec3 b : slot_points.at(corner)) length = std::max(length, std::hypot(a.x - b.x, a.y - b.y));
        EXPECT_LE(length, std::hypot(0.0064f, 0.001f) + 1e-6f);
        EXPECT_GT(length, 0.0062f) << "a slot across the head, not a dot";
    }
}

// A breaker field of 0.9 by 0.276 lays 9 rows of 51 places, about 92 % of them with a
// breaker: a black turned cap 9.5 mm tall of eight sides; a few show a white collar.
TEST(B747DeckKit, BreakerFieldLaysTurnedBreakersRowByRow) {
    PartMesh m;
    deck::breaker_panel(m, flat, -0.45f, -0.138f, 0.45f, 0.138f, 910);
    const airframe::Finish cap{airframe::M_PLASTIC, 0, {0.012f, 0.012f, 0.013f}, 0};
    const airframe::Finish collar{airframe::M_PAINT, 0, {0.8f, 0.8f, 0.78f}, 0};
    std::map<std::pair<int, int>, Box3> breakers;
    int collars = 0, labels = 0;
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const auto& v = m.vertices[i];
        if (is(v, cap)) {
            const int col = static_cast<int>(std::floor((v.pos.x + 0.45f) / 0.0175f)), row = static_cast<int>(std::floor((0.138f - v.pos.y) / 0.028f));
            breakers[{row, col}].add(v.pos);
        } else if (is(v, collar)) {
            ++collars;
        } else if (v.mat.y == static_cast<float>(airframe::P_LEGEND)) {
            ++labels, i += 3;
        }
    }
    EXPECT_EQ(labels, 9);
    ASSERT_GT(breakers.size(), 0.85 * 9 * 51);
    EXPECT_LT(breakers.size(), 0.97 * 9 * 51);
    int rows = 0, cols = 0;
    for (const auto& [place, b] : breakers) {
        rows = std::max(rows, place.first + 1), cols = std::max(cols, place.second + 1);
        EXPECT_NEAR(b.hi.z, 0.0095f, 1e-6f);
        EXPECT_NEAR(b.hi.x - b.lo.x, 2 * 0.0052f, 1e-5f);
    }
    EXPECT_EQ(rows, 9);
    EXPECT_EQ(cols, 51);
    // A faceted eight-sided cap of six profile points: ten rings of nine.
    const std::size_t per = m.vertices.size() - static_cast<std::size_t>(collars) - 4 * 9;
    EXPECT_EQ(per % 90, 0u) << "not whole breakers of 90 vertices";
    EXPECT_EQ(per / 90, breakers.size());
    EXPECT_EQ(collars % 18, 0) << "an open ring of two profile points: two rings of nine";
}

// A module row of annunciators (kind 5) sets each light's face on a black box 4 mm deep.
TEST(B747DeckKit, AnnunciatorLightsStandOnTheirBoxes) {
    // The seed whose first row is annunciators: kind = floor(6 frac(seed)).
    float seed = 0;
    while (std::min(static_cast<int>(6.0f * aircraft::fighter_pit::hash(seed)), 5) != 5) seed += 1;
    PartMesh m;
    deck::panel_module(m, flat, 0, 0, 0.2f, 0.05f, seed);
    int faces = 0, boxed = 0;
    for (std::size_t i = 0; i < m.vertices.size(); ++i) {
        const auto& v = m.vertices[i];
        const float code = std::floor(v.mat.w);
        if (v.mat.y != static_cast<float>(airframe::P_LEGEND) || (code != 2 && code != 10)) continue;
        ++faces;
        EXPECT_NEAR(v.pos.z, 0.0043f + 0.0042f, 1e-6f);
        Vec3 c{};
        for (std::size_t k = 0; k < 4; ++k) c = c + m.vertices[i + k].pos * 0.25f;
        // A black box under the face: 28 by 17 mm, its top 4 mm above the plate's face.
        Box3 under;
        for (const auto& w : m.vertices)
            if (is(w, deck::BLACK_PLASTIC) && std::fabs(w.pos.x - c.x) < 0.02f && std::fabs(w.pos.y - c.y) < 0.012f) under.add(w.pos);
        boxed += under.n > 0 && std::fabs(under.hi.x - under.lo.x - 0.028f) < 1e-5f && std::fabs(under.hi.z - 0.0083f) < 1e-6f;
        i += 3;
    }
    EXPECT_GT(faces, 0);
    EXPECT_EQ(boxed, faces);
}

// The overhead's engine start switches carry their numbers and the "ENG START" title; each
// side console's box its "TEST" legend.
TEST(B747DeckKit, StartSwitchesAndConsoleBoxesCarryTheirLegends) {
    PartMesh overhead, furnishings;
    deck::build_overhead(overhead);
    deck::build_furnishings(furnishings);
    EXPECT_EQ(legends_with_code(overhead, deck::legend_code(0, "ENG START")), 1);
    for (std::string_view n : {"1", "2", "3", "4"})
        EXPECT_EQ(legends_with_code(overhead, deck::legend_code(0, n)), 2) << "the fire handle's and the start switch's " << n;
    EXPECT_EQ(legends_with_code(furnishings, deck::legend_code(2, "TEST")), 2);
}

}  // namespace aircraft_b747_deck_kit_test
