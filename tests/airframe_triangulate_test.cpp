// The ear-clipping triangulator: areas add up, orientation, holes, degenerate rings.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "airframe/triangulate.h"

using vz::airframe::triangulate;

namespace {

using Ring = std::vector<std::pair<double, double>>;

double ring_area(const Ring& r) {
    double a = 0;
    for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        a += r[j].first * r[i].second - r[i].first * r[j].second;
    return a / 2;
}

struct Flat {
    std::vector<double> xy;
    std::vector<std::uint32_t> starts;
};

Flat flatten(const Ring& outer, const std::vector<Ring>& holes = {}) {
    Flat f;
    for (auto [x, y] : outer) f.xy.insert(f.xy.end(), {x, y});
    for (const Ring& h : holes) {
        f.starts.push_back(static_cast<std::uint32_t>(f.xy.size() / 2));
        for (auto [x, y] : h) f.xy.insert(f.xy.end(), {x, y});
    }
    return f;
}

// Sum of the triangles' signed areas; every triangle must turn left and index a point.
double covered(const Flat& f, const std::vector<std::uint32_t>& t) {
    EXPECT_EQ(t.size() % 3, 0u);
    double sum = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
        for (int k = 0; k < 3; ++k) EXPECT_LT(t[i + k], f.xy.size() / 2);
        double ax = f.xy[2 * t[i]], ay = f.xy[2 * t[i] + 1];
        double bx = f.xy[2 * t[i + 1]], by = f.xy[2 * t[i + 1] + 1];
        double cx = f.xy[2 * t[i + 2]], cy = f.xy[2 * t[i + 2] + 1];
        double a = ((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / 2;
        EXPECT_GE(a, -1e-12) << "triangle " << i / 3 << " is clockwise";
        sum += a;
    }
    return sum;
}

}  // namespace

TEST(Triangulate, AreasAddUpForATableOfRings) {
    Ring square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Ring square_cw{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    Ring ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    Ring comb{{0, 0}, {5, 0}, {5, 3}, {4, 3}, {4, 1}, {3, 1}, {3, 3}, {2, 3}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
    Ring collinear{{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}, {0, 0.5}};
    Ring repeated{{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    Ring hole_cw{{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}};
    Ring hole_ccw{{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}};
    Ring left_hole{{0.1, 0.1}, {0.1, 0.3}, {0.3, 0.3}, {0.3, 0.1}};
    Ring right_hole{{0.6, 0.6}, {0.6, 0.9}, {0.9, 0.9}, {0.9, 0.6}};
    // A hole that touches the outline at one point.
    Ring touching{{0, 0.5}, {0.5, 0.8}, {0.5, 0.2}};
    struct Case {
        const char* name;
        Ring outer;
        std::vector<Ring> holes;
        double area;
    } cases[] = {
        {"square", square, {}, 1},
        {"clockwise square", square_cw, {}, 1},
        {"ell", ell, {}, 3},
        {"comb", comb, {}, 11},
        {"collinear points", collinear, {}, 1},
        {"repeated points", repeated, {}, 1},
        {"hole", square, {hole_cw}, 0.75},
        {"hole either way round", square, {hole_ccw}, 0.75},
        {"two holes", square, {left_hole, right_hole}, 1 - 0.04 - 0.09},
        {"hole touching the outline", square, {touching}, 1 - 0.15},
    };
    for (const auto& c : cases) {
        Flat f = flatten(c.outer, c.holes);
        auto t = triangulate(f.xy, f.starts);
        ASSERT_TRUE(t.has_value()) << c.name;
        EXPECT_NEAR(covered(f, *t), c.area, 1e-9) << c.name;
    }
}

TEST(Triangulate, DegenerateRingsGiveNoTrianglesButNoFailure) {
    const Ring cases[] = {
        {},
        {{0, 0}},
        {{0, 0}, {1, 1}},
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}},  // all on one line
        {{1, 1}, {1, 1}, {1, 1}},          // one point three times
    };
    for (const Ring& r : cases) {
        Flat f = flatten(r);
        auto t = triangulate(f.xy, f.starts);
        ASSERT_TRUE(t.has_value()) << r.size();
        EXPECT_NEAR(covered(f, *t), 0.0, 1e-12);
    }
}

TEST(Triangulate, SelfTouchingRingsStayWithinTheirArea) {
    // Two squares meeting at one corner, drawn as one ring (a bow tie of squares).
    Ring bow{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}};
    Flat f = flatten(bow);
    auto t = triangulate(f.xy, f.starts);
    ASSERT_TRUE(t.has_value());
    EXPECT_NEAR(covered(f, *t), 2.0, 1e-9);
    // A ring that crosses itself: whatever comes out must be well formed and bounded.
    Ring cross{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
    Flat g = flatten(cross);
    auto u = triangulate(g.xy, g.starts);
    ASSERT_TRUE(u.has_value());
    EXPECT_LE(covered(g, *u), 4.0);
}

TEST(Triangulate, RefusesInputItCannotRead) {
    std::vector<double> odd{0, 0, 1, 0, 1};
    EXPECT_FALSE(triangulate(odd, {}).has_value());
    std::vector<double> inf{0, 0, 1, 0, INFINITY, 1};
    EXPECT_FALSE(triangulate(inf, {}).has_value());
    std::vector<double> ok{0, 0, 1, 0, 1, 1, 0, 1};
    std::vector<std::uint32_t> beyond{5};
    EXPECT_FALSE(triangulate(ok, beyond).has_value());
    std::vector<std::uint32_t> backwards{3, 2};
    EXPECT_FALSE(triangulate(ok, backwards).has_value());
    // An empty hole at the end is simply nothing.
    std::vector<std::uint32_t> empty_hole{4};
    auto t = triangulate(ok, empty_hole);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->size(), 6u);
}

TEST(Triangulate, RandomStarPolygonsWithHolesCoverTheirArea) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> rad(0.6, 1.0);
    for (int trial = 0; trial < 200; ++trial) {
        int n = 5 + trial % 40;
        Ring outer;
        for (int i = 0; i < n; ++i) {
            double a = 2 * M_PI * i / n;
            double r = 2 * rad(rng);
            outer.push_back({r * std::cos(a), r * std::sin(a)});
        }
        std::vector<Ring> holes;
        if (trial % 2) {
            Ring h;
            for (int i = 0; i < 6; ++i) {
                double a = -2 * M_PI * i / 6;
                h.push_back({0.4 * rad(rng) * std::cos(a), 0.4 * rad(rng) * std::sin(a)});
            }
            holes.push_back(h);
        }
        double want = std::fabs(ring_area(outer));
        for (const Ring& h : holes) want -= std::fabs(ring_area(h));
        Flat f = flatten(outer, holes);
        auto t = triangulate(f.xy, f.starts);
        ASSERT_TRUE(t.has_value());
        EXPECT_NEAR(covered(f, *t), want, 1e-9) << "trial " << trial;
    }
}

// Found by the triangulator's fuzz target (its seed bridge_at_a_point_visited_four_times.bin): a
// hole bridged to a point its outline visits four times. Taking the bridge's point out of the
// ring twice tied its neighbours into a ring that never closed, and the search for a diagonal to
// cut it along went round it for ever.
TEST(Triangulate, AHoleBridgedWhereTheOutlineTouchesItselfEnds) {
    const Ring outer{{0, 0}, {0, 30}, {0, 18}, {0, 0}, {20, 21}, {0, 0}, {21, 0}, {0, 0}};
    const Ring hole{{0, 20}, {0, 0}, {18, 0}, {0, 20}, {21, 0}, {0, 21}, {0, 0}, {0, 20}, {21, 10}};
    Flat f = flatten(outer, {hole});
    auto t = triangulate(f.xy, f.starts);
    ASSERT_TRUE(t.has_value());
    EXPECT_LE(covered(f, *t), 21.0 * 30.0);
}

// Also from the fuzz target (one_point_over_and_over.bin, holes_of_one_point.bin): rings that
// are mostly one point repeated. A hole of one point is a ring of one node, which must stay in
// it; a ring filtered down to its last node must end the search for a node still in it.
TEST(Triangulate, RingsOfOnePointRepeatedEnd) {
    struct Case {
        Ring outer;
        std::vector<Ring> holes;
    };
    const Case cases[] = {
        {{{2, 31}, {0, 0}, {0, 0}, {0, 31}, {0, 0}, {0, 0}, {0, 0}}, {Ring(8, {0, 0})}},
        {{{31, 31}, {31, 0}, {0, 0}, {0, 31}, {31, 31}, {31, 0}, {0, 0}},
         {Ring(8, {0, 0}), Ring(8, {0, 0}), Ring{{0, 1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}},
    };
    for (const Case& c : cases) {
        Flat f = flatten(c.outer, c.holes);
        auto t = triangulate(f.xy, f.starts);
        ASSERT_TRUE(t.has_value());
        (void)covered(f, *t);  // every triangle indexes a point and turns left
        // Each bridge adds two points: no more triangles than the points and bridges make.
        EXPECT_LE(t->size() / 3, f.xy.size() / 2 + 2 * c.holes.size());
    }
}
