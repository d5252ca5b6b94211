// The airliner deck's window edges and fittings: the seals, reveals and moulded surrounds with
// their screws, stopping at the posts and narrowing toward the next opening; the lamps, visor,
// handle rails, latch and knobs round the right-hand windows, mirrored to the left.
#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "aircraft/b747/deck/deck.h"
#include "model_parts.h"

// The file's own namespace keeps its using-directives out of the files it is compiled with.
namespace aircraft_b747_deck_windows_test {

using namespace vz;
using namespace vz::aircraft::b747;
using airframe::ModelVertex;
using airframe::PartMesh;
using airframe::Vec3;
using namespace vz::test;

namespace {

struct Windows {
    std::vector<std::vector<Vec3>> outlines;
    deck::WindowPost centre, a, b;
};
const Windows& windows() {
    static const Windows w = [] {
        Windows r;
        r.outlines = deck::window_outlines();
        std::vector<Vec3> mirrored = r.outlines[0];
        for (Vec3& p : mirrored) p.x = -p.x;
        r.centre = deck::post_sampler(mirrored, r.outlines[0], 0.17f, 0.04f, 0.085f, 0.1f);
        r.a = deck::post_sampler(r.outlines[0], r.outlines[1], 0.12f, 0.045f, 0.072f, 0.1f);
        r.b = deck::post_sampler(r.outlines[1], r.outlines[2], 0.16f, 0.042f, 0.07f, 0.14f);
        return r;
    }();
    return w;
}
std::array<const deck::WindowPost*, 3> posts() { return {&windows().centre, &windows().a, &windows().b}; }

bool seal(const ModelVertex& v) { return v.mat.x == float(airframe::M_RUBBER) && v.col.x == 0.022f; }
float angle_of(Vec3 p) { return std::atan2(p.x, p.y - 0.3f); }

}  // namespace

// Where no post reaches the outline the edge closes on itself: one strip of n + 1 rows whose
// last row is its first, the surround's outer edge as wide as the room to the next opening
// allows (26 mm toward the first side window, 42 mm where nothing is near), and everything
// facing into the cabin whichever way the outline runs.
TEST(B747DeckWindows, AnEdgeNoPostTouchesClosesOnItselfAndNarrowsTowardTheNextOpening) {
    const std::vector<Vec3>& outline = windows().outlines[2];
    const deck::WindowPost none;
    for (bool reversed : {false, true}) {
        std::vector<Vec3> o = outline;
        if (reversed) std::reverse(o.begin(), o.end());
        PartMesh m;
        deck::window_surround(m, 2, o, {&none, &none, &none});
        const std::size_t rows = o.size() + 1;
        ASSERT_EQ(m.vertices.size(), rows * 4 + rows * 12) << "one seal strip of 4 and one surround strip of 12 points a row";
        for (int k = 0; k < 4; ++k) expect_near3(m.vertices[(rows - 1) * 4 + k].pos, m.vertices[k].pos, 1e-6f, "the seal closes");
        int outward = 0;
        for (const auto& v : m.vertices) outward += airframe::dot(v.nrm, deck::section_normal(v.pos, !seal(v))) > 0.0f;
        EXPECT_LT(outward, static_cast<int>(m.vertices.size()) / 20) << (reversed ? "reversed: " : "") << "faces turned to the skin";
        // The outer edge of the moulding (the row's last point) stands its frame width from the
        // lining's opening.
        float narrow = 1, wide = 0;
        for (std::size_t r = 0; r < rows; ++r) {
            const Vec3 edge = m.vertices[rows * 4 + r * 12 + 11].pos;
            const float w = deck::lining_window(2, deck::section_point(edge.z, angle_of(edge), true));
            narrow = std::min(narrow, w), wide = std::max(wide, w);
        }
        // 0.12 m of skin between the two side windows leaves (0.12 - 0.06) / 2 - 0.004.
        EXPECT_NEAR(wide, 0.042f, 0.002f);
        EXPECT_NEAR(narrow, 0.026f, 0.003f);
    }
}

// On the deck's own windows the posts cover parts of the outlines: there the seal and the
// surround stop, leaving the post's trim alone; the screws sit on the surround about every
// 0.32 m walked, 6.1 mm in front of the lining, facing into the cabin.
TEST(B747DeckWindows, SurroundsStopAtThePostsAndCarryTheirScrews) {
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        PartMesh m;
        const std::vector<deck::TrimScrew> screws = deck::window_surround(m, k, windows().outlines[static_cast<std::size_t>(k)], posts());
        ASSERT_FALSE(m.vertices.empty());
        for (const auto& v : m.vertices) {
            if (!seal(v)) continue;
            for (const deck::WindowPost* post : posts())
                for (std::size_t s = 0; s < post->points.size(); ++s)
                    if (post->blend[s] < 0.5f) {
                        ASSERT_GT(airframe::length(v.pos - post->points[s]) + 0.036f + 0.012f, post->widths[s]) << "a seal under a post";
                    }
        }
        ASSERT_GE(screws.size(), 2u);
        for (std::size_t i = 0; i < screws.size(); ++i) {
            const deck::TrimScrew& s = screws[i];
            const Vec3 base = s.pos - s.dir * 0.0061f;
            expect_near3(deck::section_point(base.z, angle_of(base), true), base, 2e-4f, "on the lining");
            EXPECT_LT(airframe::dot(s.dir, deck::section_normal(base, true)), -0.99f) << "faces the cabin";
            const float w = deck::lining_window(k, base);
            EXPECT_GT(w, 0.55f * 0.012f - 1e-3f);
            EXPECT_LT(w, 0.55f * 0.042f + 1e-3f);
            // Within the first centimetre after each 0.32 m walked: a whole number of spacings
            // apart, give or take that centimetre.
            if (i > 0) {
                const float spacings = (s.seed - screws[i - 1].seed) / 0.32f;
                EXPECT_GE(std::round(spacings), 1.0f);
                EXPECT_NEAR(spacings, std::round(spacings), 0.04f);
            }
            EXPECT_GE(s.seed - 7.0f * static_cast<float>(k), 0.319f) << "none before the first 0.32 m";
        }
    }
}

TEST(B747DeckWindows, RoundedRectangleOutline) {
    const auto r = deck::rounded_rect(0.15f, 0.08f, 0.025f);
    ASSERT_EQ(r.size(), 28u);
    EXPECT_NEAR(r[0].x, 0.15f, 1e-6f);
    EXPECT_NEAR(r[0].y, 0.055f, 1e-6f);
    EXPECT_NEAR(r[6].x, 0.125f, 1e-6f);
    EXPECT_NEAR(r[6].y, 0.08f, 1e-6f);
    EXPECT_NEAR(r[27].x, 0.15f, 1e-6f);
    EXPECT_NEAR(r[27].y, -0.055f, 1e-6f);
    double area = 0;
    for (std::size_t i = 0; i < r.size(); ++i) area += r[i].x * r[(i + 1) % r.size()].y - r[(i + 1) % r.size()].x * r[i].y;
    EXPECT_GT(area, 0) << "counter-clockwise";
}

// A point of the first side window's edge moved 22 mm in from the skin and 6 mm along it into
// the opening: the handle rails' points.
TEST(B747DeckWindows, InsetPointLiesInsideTheSkinAndIntoTheOpening) {
    for (std::size_t i = 0; i < windows().outlines[1].size(); i += 17) {
        const Vec3 p = windows().outlines[1][i];
        std::vector<Vec3> out{{9, 9, 9}};
        deck::window_inset_point(out, p);
        ASSERT_EQ(out.size(), 2u);
        const Vec3 n = deck::section_normal(p, false), d = out[1] - p;
        EXPECT_NEAR(airframe::dot(d, n), -0.022f, 1e-5f);
        EXPECT_NEAR(airframe::length(d - n * airframe::dot(d, n)), 0.006f, 1e-5f);
        EXPECT_LT(deck::window_sd(1, p + (d - n * airframe::dot(d, n))), deck::window_sd(1, p) - 0.0045f) << "into the opening";
    }
}

// The fittings of both sides: four lamps aimed at their places on the glareshield, one sun
// visor hung on the lining over the first side window, two handle rails along its edges, one
// latch on the post ahead of it and a knob on each post beside it.
TEST(B747DeckWindows, EachSideHasItsLampsVisorRailsLatchAndKnobs) {
    const Windows& w = windows();
    PartMesh right;
    deck::window_fittings(right, w.outlines, w.a, w.b);
    ASSERT_FALSE(right.vertices.empty());
    auto count = [&](float r, float g, float b) {
        std::map<int, int> by_side;
        for (const auto& v : right.vertices)
            if (v.col.x == r && v.col.y == g && v.col.z == b) ++by_side[v.pos.x > 0];
        return by_side;
    };
    PartMesh one;
    airframe::disc(one, {}, {}, {0, 0, 1}, {0, 1, 0}, 0.01f, 16);
    const std::size_t lens = one.vertices.size();
    EXPECT_EQ(count(0.16f, 0.15f, 0.13f)[1], static_cast<int>(4 * lens)) << "four lamp lenses";
    EXPECT_EQ(count(0.16f, 0.15f, 0.13f)[0], 0) << "all on the right";
    // Each lens faces the point its lamp aims at.
    for (std::size_t i = 0; i + lens <= right.vertices.size(); ++i) {
        if (right.vertices[i].col.x != 0.16f || right.vertices[i].col.y != 0.15f) continue;
        const Vec3 c = right.vertices[i].pos, a = right.vertices[i].nrm;
        bool aimed = false;
        for (int k = 0; k < 4; ++k) {
            const float x = 0.5f + 0.1f * static_cast<float>(k);
            aimed |= airframe::dot(a, airframe::normalized(Vec3{0.55f * x, 3.1f, -26.75f + 0.05f * static_cast<float>(k)} - c)) > 0.9999f;
        }
        EXPECT_TRUE(aimed) << "a lens aimed nowhere";
        i += lens - 1;
    }
    // The visor: a 0.3 by 0.16 m panel with 25 mm corners (its far corners 0.323 m apart), 1.6
    // to 2.6 cm off the lining, 0.13 m over the side window's trim.
    std::vector<Vec3> visor;
    Vec3 mid{};
    for (const auto& v : right.vertices)
        if (v.col.x == 0.075f && v.col.y == 0.068f) visor.push_back(v.pos), mid = mid + v.pos;
    ASSERT_FALSE(visor.empty());
    mid = mid * (1.0f / static_cast<float>(visor.size()));
    float across = 0;
    for (Vec3 a : visor)
        for (Vec3 b : visor) across = std::max(across, airframe::length(a - b));
    EXPECT_NEAR(across, 2 * std::hypot(0.125f, 0.055f) + 0.05f, 0.004f);
    const Vec3 on = deck::section_point(mid.z, angle_of(mid), true);
    EXPECT_NEAR(airframe::length(on - mid), 0.016f, 0.004f);
    EXPECT_NEAR(deck::lining_window(1, on), 0.13f, 0.01f);
    EXPECT_EQ(count(0.55f, 0.05f, 0.04f).size(), 1u) << "the latch's red button, on the right only";
    // Rails, knobs and the latch's base by their finishes, grouped along the fuselage.
    std::map<int, int> rails;
    for (const auto& v : right.vertices)
        if (v.col.x == 0.42f && v.col.y == 0.42f && v.col.z == 0.43f) ++rails[v.pos.y > 3.3f];
    EXPECT_EQ(rails.size(), 2u) << "a rail along each edge";
    std::map<int, int> knobs;
    for (const auto& v : right.vertices)
        if (v.col.x == 0.2f && v.col.y == 0.19f && v.col.z == 0.17f) ++knobs[static_cast<int>(std::floor(v.pos.z / 0.2f))];
    EXPECT_EQ(knobs.size(), 2u) << "a knob on each post";

    // The lining carries the mirror image as well.
    std::vector<airframe::ModelPart> parts;
    deck::build(parts);
    const PartMesh& lining = named(parts, "flight deck lining").mesh;
    std::map<int, int> lenses;
    for (const auto& v : lining.vertices)
        if (v.col.x == 0.16f && v.col.y == 0.15f && v.col.z == 0.13f) ++lenses[v.pos.x > 0];
    EXPECT_EQ(lenses[0], static_cast<int>(4 * lens));
    EXPECT_EQ(lenses[1], static_cast<int>(4 * lens));
}

}  // namespace aircraft_b747_deck_windows_test
