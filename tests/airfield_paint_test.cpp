// The strokes an airfield build paints from the layout's own geometry: the holding-position
// markings across the taxiways at the hold lines and the helipad circles with their H.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "airfield/pavement.h"
#include "airfield_layouts.h"

using namespace vz;
using airports::LocalPoint;

namespace {

// The paint vertices of one colour and pattern, with their places in the mesh.
std::vector<std::pair<std::size_t, airfield::PavementVertex>> painted(const airports::AirportLayout& l, float colour,
                                                                      float holding) {
    auto b = airfield::make_builder(l);
    airfield::paint_lines(b, false);
    std::vector<std::pair<std::size_t, airfield::PavementVertex>> out;
    for (std::size_t i = 0; i < b.out.vertices.size(); ++i) {
        const auto& v = b.out.vertices[i];
        if (v.kind == 3 && v.r[0] == colour && v.r[1] == holding) out.emplace_back(i, v);
    }
    return out;
}

LocalPoint loc(const airfield::PavementVertex& v) { return {v.loc[0], v.loc[1]}; }

}  // namespace

TEST(AirfieldPaint, HoldLineMarkingsLieAcrossTheTaxiwayWithTheSolidHalfTowardTheRunway) {
    auto l = test::flat_layout();
    // An 18 m taxiway heading north-east toward its runway.
    const LocalPoint p{100, 50}, h{std::sqrt(0.5f), std::sqrt(0.5f)}, side{-h.y, h.x};
    l.hold_lines = {{p, h, 9.0f, 0}};
    const auto black = painted(l, 3, 0), yellow = painted(l, 1, 1);
    ASSERT_FALSE(black.empty());
    ASSERT_FALSE(yellow.empty());
    EXPECT_LT(black.back().first, yellow.front().first) << "the yellow pattern is painted over the black";
    struct Case {
        const std::vector<std::pair<std::size_t, airfield::PavementVertex>>* v;
        float width;
    };
    for (const Case c : {Case{&black, 3.3f}, Case{&yellow, 2.1f}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(c.v->size(), 6u) << "18 m across in two pieces";
        float widest = 0;
        for (const auto& [i, v] : *c.v) {
            const LocalPoint d = loc(v) - p;
            widest = std::max(widest, std::abs(dot(d, side)));
            EXPECT_LE(std::abs(dot(d, side)), 9.0f + 1e-3f) << "no wider than the taxiway";
            // The stroke's first side (across 0), where the pattern's solid lines are, faces the runway.
            EXPECT_NEAR(dot(d, h), v.q[1] == 0 ? c.width / 2 : -c.width / 2, 1e-3f);
            EXPECT_FLOAT_EQ(v.q[2], 18.0f);
            EXPECT_FLOAT_EQ(v.q[3], c.width);
        }
        EXPECT_NEAR(widest, 9.0f, 1e-3f) << "from edge to edge";
    }
}

TEST(AirfieldPaint, AHelipadGetsItsCircleAndAnUprightH) {
    auto l = test::flat_layout();
    const LocalPoint c{-200, 30};
    l.helipads = {{c, 20.0f}};  // a radius over 12 m paints as 12
    const float U = 0.8f * 12.0f, V = 0.16f * U;
    const auto white = painted(l, 0, 0);
    std::size_t ring = 0, letter = 0;
    float dx = 0, dy = 0;
    for (const auto& [i, v] : white) {
        const LocalPoint d = loc(v) - c;
        if (v.q[3] == 0.4f) {
            ++ring;
            EXPECT_NEAR(airports::len(d), U, 0.25f);
        } else {
            ++letter;
            EXPECT_FLOAT_EQ(v.q[3], V / 2);
            dx = std::max(dx, std::abs(d.x));
            dy = std::max(dy, std::abs(d.y));
        }
    }
    EXPECT_EQ(ring, 24u * 4u) << "24 strokes of one piece";
    EXPECT_EQ(letter, 3u * 4u);
    // The H's outer edges: its legs 1.6 V either side of the centre, 3 V up and down, each grown
    // by a quarter of V (half the stroke width); turned, the extents would differ.
    EXPECT_NEAR(dx, 1.6f * V + V / 4, 1e-3f);
    EXPECT_NEAR(dy, 3.0f * V + V / 4, 1e-3f);
}
