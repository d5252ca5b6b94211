// Storm cell picking and what the cells do to the air around them.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "weather/storm.h"
#include "weather/weather.h"

using namespace vz::weather;
using vz::storm::cell_effects;

namespace {

const Vec3 kStart = vz::geo::ecef_deg(39.6453, 27.8833, 450);

Vec3 centre_of(const StormCell& c) { return {c.centre[0], c.centre[1], c.centre[2]}; }

Weather stormy(float storms, float cover) {
    Weather w;
    w.storms = storms;
    w.cloud_cover = cover;
    return w;
}

}  // namespace

TEST(StormPicking, AmountsGateTheProceduralCells) {
    struct Case { float storms, cover; bool any; };
    for (Case c : {Case{0, 0.9f, false}, Case{1, 0.12f, false}, Case{0.6f, 0.7f, true}, Case{0.9f, 0.9f, true}}) {
        Weather w = stormy(c.storms, c.cover);
        pick_storm_cells(w, kStart);
        EXPECT_EQ(!w.storm_cells.empty(), c.any) << c.storms << " " << c.cover;
        EXPECT_LE(w.storm_cells.size(), 16u);
    }
    // Placed and tracked cells stand without any storm amount.
    Weather w = stormy(0, 0.9f);
    place_storm_cells(w, kStart, 10, 0, 5, Ordinary);
    track_cells(w, {{point_at(kStart, 30, 90) * 6371.0, 4, 0.9, 0}}, true);
    pick_storm_cells(w, kStart);
    ASSERT_EQ(w.storm_cells.size(), 2u);
    EXPECT_EQ(std::memcmp(&w.storm_cells[0], &w.cells[0], sizeof(StormCell)), 0);
    EXPECT_FLOAT_EQ(w.storm_cells[1].radius, 4);
}

TEST(StormPicking, PlacedCellsFirstAndAtMostSixteen) {
    Weather w = stormy(0.9f, 0.9f);
    for (int i = 0; i < 20; ++i) place_storm_cells(w, kStart, 5 + i, 18.0 * i, 5, Ordinary);
    pick_storm_cells(w, kStart);
    ASSERT_EQ(w.storm_cells.size(), 16u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(std::memcmp(&w.storm_cells[i], &w.cells[i], sizeof(StormCell)), 0);
}

TEST(StormPicking, CandidatesNearestFirstWithinReach) {
    // Below the squall and supercell thresholds only lone cells come, sorted by distance.
    Weather w = stormy(0.5f, 0.7f);
    pick_storm_cells(w, kStart);
    ASSERT_GE(w.storm_cells.size(), 4u);
    Vec3 E = normalise(kStart) * 6371.0;
    double prev = 0;
    for (const auto& c : w.storm_cells) {
        double d = length(centre_of(c) - E);
        EXPECT_GE(d, prev - 1e-3);
        EXPECT_LT(d, 260.0);
        EXPECT_LT(c.seed, 1.0f);
        EXPECT_NEAR(length(centre_of(c)), 6371.0, 0.01);
        prev = d;
    }
}

TEST(StormPicking, CellsDriftWithTheClouds) {
    Weather a = stormy(0.6f, 0.8f);
    pick_storm_cells(a, kStart);
    Weather b = a;
    LocalFrame f = local_frame(kStart);
    b.drift = f.east * 5000.0;  // 5 km of drift
    // A camera that keeps its place in cloud space sees the same cells there.
    Vec3 moved = normalise(normalise(kStart) * 6371.0 - b.drift / 1000.0) * length(kStart);
    pick_storm_cells(b, moved);
    ASSERT_EQ(a.storm_cells.size(), b.storm_cells.size());
    ASSERT_FALSE(a.storm_cells.empty());
    for (std::size_t i = 0; i < a.storm_cells.size(); ++i)
        EXPECT_EQ(std::memcmp(&a.storm_cells[i], &b.storm_cells[i], sizeof(StormCell)), 0) << i;
}

TEST(StormPicking, FullRadarCoverageLeavesOnlyPlacedAndTracked) {
    Weather w = stormy(0.95f, 0.95f);
    vz::radar::RadarCoverage cov;
    cov.zoom = 0;
    cov.block = 8;
    cov.columns = cov.rows = 32;
    cov.fractions.assign(32 * 32, 1.0f);
    w.radar_field = cov;
    place_storm_cells(w, kStart, 10, 0, 5, Ordinary);
    pick_storm_cells(w, kStart);
    EXPECT_EQ(w.storm_cells.size(), 1u);
    w.radar_field.reset();
    pick_storm_cells(w, kStart);
    EXPECT_GT(w.storm_cells.size(), 1u);
}

TEST(StormPicking, ShowersOnlyTurnsTheThunderDown) {
    Weather w = stormy(0.95f, 0.9f);
    w.live_weather = true;
    w.live_showers = true;
    pick_storm_cells(w, kStart);
    ASSERT_FALSE(w.storm_cells.empty());
    for (const auto& c : w.storm_cells) {
        EXPECT_LT(c.seed, 1.0f);  // no squall lines
        EXPECT_LE(c.maturity, 0.37f + 1e-6f);  // showers only
        EXPECT_EQ(c.overshoot, 0.0f);
    }
}

TEST(StormPicking, SeedHashIsThePcgHash) {
    // Reference values of the PCG hash.
    EXPECT_EQ(pcg(0u), 129708002u);
    EXPECT_EQ(pcg(1u), pcg(1u));
    EXPECT_NE(pcg(1u), pcg(2u));
}

TEST(StormEffects, NoCellsGiveNothing) {
    Weather w;
    auto e = cell_effects(w, kStart, 450, 10);
    for (double v : e) EXPECT_EQ(v, 0.0);
}

TEST(StormEffects, LoneCellNearAndFar) {
    Weather w;
    w.wind_speed = 5;
    place_storm_cells(w, kStart, 0, 0, 6, Severe);
    w.storm_cells = w.cells;
    Vec3 ground = normalise(kStart) * earth_radius_m;
    // Under the cell: rain, a radial outflow, and at the ground no downdraft, only lift.
    auto e = cell_effects(w, ground, 0, 0);
    EXPECT_GT(e[0], 0.3);
    EXPECT_GT(std::hypot(e[4], e[5], e[6]), 0.1);
    EXPECT_GE(e[3], 0.0);
    EXPECT_EQ(e[7], 0.0);  // no supercell, no hail
    // The outflow is gone 900 m above the ground.
    auto up = cell_effects(w, normalise(kStart) * (earth_radius_m + 950), 950, 0);
    EXPECT_EQ(std::hypot(up[4], up[5], up[6]), 0.0);
    // Beyond 3.2 radii: at most the anvil's turbulence.
    Vec3 far = point_at(kStart, 25, 90) * earth_radius_m;
    auto f = cell_effects(w, far, 0, 0);
    EXPECT_EQ(f[0], 0.0);
    EXPECT_EQ(f[3], 0.0);
    EXPECT_EQ(f[4], 0.0);
    // Far above the anvil nothing at all.
    auto high = cell_effects(w, normalise(kStart) * (earth_radius_m + 16000), 16000, 0);
    for (double v : high) EXPECT_EQ(v, 0.0);
}

TEST(StormEffects, SupercellHailInItsShaft) {
    Weather w;
    w.wind_from = 180;  // blowing toward the north
    place_storm_cells(w, kStart, 0, 0, 9, Supercell);
    w.storm_cells = w.cells;
    LocalFrame f = local_frame(kStart);
    Vec3 X = normalise(cross(f.up, f.north));
    double R = 9000;
    auto at = [&](double along, double across, double h) {
        return normalise(f.up * earth_radius_m + along * f.north + across * X) * (earth_radius_m + h);
    };
    // The shaft of a full supercell stands 0.32 R downwind and 0.28 R aside.
    auto e = cell_effects(w, at(0.32 * R, 0.28 * R, 0), 0, 0);
    EXPECT_NEAR(e[7], 1.0, 1e-6);
    EXPECT_GT(e[0], 0.5);
    auto high = cell_effects(w, at(0.32 * R, 0.28 * R, 9000), 9000, 0);
    EXPECT_EQ(high[7], 0.0);
    Weather ordinary;
    ordinary.wind_from = 180;
    place_storm_cells(ordinary, kStart, 0, 0, 9, Severe);
    ordinary.storm_cells = ordinary.cells;
    EXPECT_EQ(cell_effects(ordinary, at(0.45 * R, 0, 0), 0, 0)[7], 0.0);
}

TEST(StormEffects, CalmKeepsAnAxisForLines) {
    Weather w;
    w.wind_speed = 0;
    LocalFrame f = local_frame(kStart);
    Vec3 d = vz::storm::downwind_at(w, kStart);
    EXPECT_NEAR(length(d - f.east), 0, 1e-12);
    place_squall_line(w, kStart, 0, 0, 100);
    w.storm_cells = w.cells;
    // Along the line's axis (north when the wind axis is east) it still rains.
    Vec3 along = point_at(kStart, 30, 0) * earth_radius_m;
    auto fr = vz::storm::cell_frame(w, w.storm_cells[0], along, d);
    EXPECT_GT(fr.L2, 0);
    EXPECT_EQ(fr.cx, 0.0);
}
