// Lightning channels, flashes and their thunder.
#include <cmath>

#include <gtest/gtest.h>

#include "weather/storm.h"
#include "weather/weather.h"

using namespace vz::weather;
namespace storm = vz::storm;

namespace {

const Vec3 kStart = vz::geo::ecef_deg(39.6453, 27.8833, 450);

// Counts the frames that end with at least one flash, not the flashes themselves. The weather
// comes in by value, so the caller's record stays as it was and can be reused for the next
// variant.
int count_flashes(Weather w, int frames, double dt) {
    int n = 0;
    for (int i = 0; i < frames; ++i) {
        std::size_t before = w.lightning.thunder.size();
        storm::lightning_step(w, dt, i * dt, kStart, kStart, {});
        n += static_cast<int>(w.lightning.flashes.size() > 0);
        (void)before;
        // Emptying the list keeps one flash from counting again in the next frame, and keeps the
        // list from reaching the twelve at which cells stop flashing.
        w.lightning.flashes.clear();
    }
    return n;
}

}  // namespace

TEST(LightningBolts, LevelsDoubleTheSegments) {
    // Each level doubles the count, so n levels give 2^n segments: 7 gives 128, and 0 leaves the
    // single piece from a to b.
    for (auto [levels, segments] : {std::pair{7, 128}, std::pair{6, 64}, std::pair{0, 1}}) {
        std::uint64_t rng = 0x9E3779B97F4A7C15ull;
        std::vector<storm::BoltSegment> out;
        Vec3 a = normalise(kStart) * (earth_radius_m + 4000), b = normalise(kStart) * earth_radius_m;
        auto pts = storm::bolt_segments(rng, a, b, levels, 0.17, 1.0f, 0, 0, 1, true, out);
        EXPECT_EQ(static_cast<int>(out.size()), segments);
        EXPECT_EQ(pts.size(), out.size() + 1);
        EXPECT_EQ(pts.front().x, a.x);
        EXPECT_EQ(pts.back().z, b.z);
        EXPECT_FLOAT_EQ(out.front().param, 0.0f);
        // With 0 levels front and back are the same element, so the strict comparison holds only
        // because of the added 1e-6.
        EXPECT_LT(out.back().taper, out.front().taper + 1e-6f);
    }
}

TEST(LightningBolts, SameSeedSameBolts) {
    // Each call starts from a fresh default state, so both flashes draw from the same initial
    // seed.
    auto build = [] {
        storm::LightningState s;
        storm::Flash f;
        Vec3 top = normalise(kStart) * (earth_radius_m + 4500), g = normalise(kStart) * earth_radius_m;
        storm::ground_strike(f, s.rng, top, g, 0, 1.0, false, false);
        return f;
    };
    storm::Flash a = build(), b = build();
    ASSERT_EQ(a.segments.size(), b.segments.size());
    // More than 128 segments means that there are branches besides the main channel.
    ASSERT_GT(a.segments.size(), 128u);
    for (std::size_t i = 0; i < a.segments.size(); ++i) EXPECT_EQ(a.segments[i].to.x, b.segments[i].to.x);
    EXPECT_EQ(a.strokes, b.strokes);
    EXPECT_TRUE(a.ground);
    // The main channel is 128 segments of generation 0.
    int main = 0;
    for (const auto& s : a.segments) main += s.generation == 0;
    EXPECT_EQ(main, 128);
}

TEST(LightningThunder, DelayAndRange) {
    storm::LightningState s;
    storm::Flash f;
    Vec3 up = normalise(kStart);
    LocalFrame fr = local_frame(kStart);
    storm::BoltSegment seg;
    // Sound at 343 m/s needs 10 s for 3430 m. The other end hangs 1000 m lower, about 3573 m away,
    // and would give 10.4 s.
    seg.from = kStart + 3430.0 * fr.east;
    seg.to = seg.from - 1000.0 * up;
    f.segments = {seg};
    f.ground = true;
    f.energy = 1.5;
    storm::queue_thunder(s, f, kStart);
    ASSERT_EQ(s.thunder.size(), 1u);
    EXPECT_NEAR(s.thunder[0].delay, 10.0, 1e-9);
    EXPECT_DOUBLE_EQ(s.thunder[0].loudness, 1.5);
    EXPECT_NEAR(length(s.thunder[0].direction - fr.east), 0, 1e-9);
    // A flash still in the future is heard that much later; one already past is not earlier.
    f.age = -2;
    storm::queue_thunder(s, f, kStart);
    EXPECT_NEAR(s.thunder[1].delay, 12.0, 1e-9);
    f.age = 5;
    storm::queue_thunder(s, f, kStart);
    EXPECT_NEAR(s.thunder[2].delay, 10.0, 1e-9);
    // Beyond 40 km the flash is silent.
    f.segments[0].from = kStart + 40001.0 * fr.east;
    // Only the from end has moved. The to end is still about 3.6 km away, so the silence shows
    // that the range is measured at from.
    storm::queue_thunder(s, f, kStart);
    EXPECT_EQ(s.thunder.size(), 3u);
}

TEST(LightningCells, OnlyTallMatureCellsFlash) {
    Weather tall;
    place_storm_cells(tall, kStart, 10, 0, 8, Supercell);
    // The step reads storm_cells, while placing fills cells, so the list has to be copied over
    // before any cell can flash.
    tall.storm_cells = tall.cells;
    EXPECT_GT(count_flashes(tall, 400, 0.05), 0);

    Weather young = tall;
    young.storm_cells[0].maturity = 0.45f;
    EXPECT_EQ(count_flashes(young, 400, 0.05), 0);

    Weather low = tall;
    low.storm_cells[0].top = 6000;
    EXPECT_EQ(count_flashes(low, 400, 0.05), 0);
}

TEST(LightningCells, TwelveFlashesStopTheCellsNotTheStrikes) {
    Weather w;
    place_storm_cells(w, kStart, 10, 0, 8, Supercell);
    w.storm_cells = w.cells;
    for (int i = 0; i < 12; ++i) {
        storm::Flash f;
        // Far longer than the 50 steps of 0.05 s below, so none of the twelve retires and makes
        // room.
        f.duration = 1000;
        w.lightning.flashes.push_back(f);
    }
    for (int i = 0; i < 50; ++i) storm::lightning_step(w, 0.05, 0, kStart, kStart, {});
    EXPECT_EQ(w.lightning.flashes.size(), 12u);
    w.lightning.strikes.push_back({0.0, 5, 90, true});
    w.lightning.strikes.push_back({0.0, 3, 270, false});
    // Both strikes were due at 0.0 and the clock now reads 2.0, which gives the age of 2 s checked
    // below.
    storm::lightning_step(w, 0.05, 2.0, kStart, kStart, {});
    EXPECT_EQ(w.lightning.flashes.size(), 14u);
    EXPECT_TRUE(w.lightning.strikes.empty());
    // Fired late: the flash has aged by the lateness.
    EXPECT_NEAR(w.lightning.flashes[12].age, 2.0, 1e-12);
    EXPECT_TRUE(w.lightning.flashes[12].ground || w.lightning.flashes[13].ground);
}

TEST(LightningCells, ScheduledStrikeAtItsPlace) {
    Weather w;
    w.lightning.strikes.push_back({10.0, 5, 90, true});
    storm::lightning_step(w, 0.05, 9.0, kStart, kStart, {});
    EXPECT_TRUE(w.lightning.flashes.empty());
    auto ground = [](double, double) { return std::optional<double>(120.0); };
    storm::lightning_step(w, 0.05, 10.0, kStart, kStart, ground);
    ASSERT_EQ(w.lightning.flashes.size(), 1u);
    const auto& f = w.lightning.flashes[0];
    EXPECT_EQ(f.strokes.size(), 4u);  // the fixed pattern
    // The channel ends on the ground 5 km east of the aircraft.
    Vec3 end = f.stroke_channels[0].second;
    EXPECT_NEAR(length(end) - earth_radius_m, 120, 1e-6);
    double ang = std::acos(dot(normalise(end), normalise(kStart)));
    EXPECT_NEAR(ang * 6371.0, 5, 1e-6);
    ASSERT_FALSE(w.lightning.thunder.empty());
    // The flash retires after its duration.
    for (int i = 0; i < 20; ++i) storm::lightning_step(w, 0.05, 10.0 + i * 0.05, kStart, kStart, {});
    EXPECT_TRUE(w.lightning.flashes.empty());
}
