/*
 * Tests how parked aircraft are drawn up for an airport, how one aircraft becomes render
 * instances, and how arrivals and departures use a single runway. The parking cases inspect the
 * records park_aircraft returns, while the moving cases step an AirfieldTraffic through run until
 * a predicate on its state holds. That object carries all state between steps, so successive run
 * calls in one test continue the same traffic and their order matters. These cases pass no layout
 * to update, so a departure is first seen already in TakeOff.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "airports/db.h"
#include "traffic.h"

namespace {

using namespace vz;

// All n stands are copies of one prototype, so differences between the parked aircraft come from
// the draw and not from the stands.
std::vector<traffic::ParkStand> stands(std::size_t n, bool preferred, std::uint8_t kind) {
    return std::vector<traffic::ParkStand>(n, traffic::ParkStand{preferred, kind});
}

// Everything but the size keeps its default, so size is the one airport property that varies
// between cases.
airports::Airport airport(airports::AirportSize size) {
    airports::Airport a;
    a.size = size;
    return a;
}

TEST(TrafficParking, SameAirportSameAircraftAndConsistentRecords) {
    auto st = stands(60, false, 2);
    std::vector<traffic::ParkRunway> rw{{2600, true}};
    auto big = airport(airports::AirportSize::Large);
    auto a = traffic::park_aircraft(st, rw, big, 417);
    auto b = traffic::park_aircraft(st, rw, big, 417);
    // Only the last argument differs from the two calls above, so it has to feed the draw:
    // neighbouring indices must not give the same occupancy.
    auto other = traffic::park_aircraft(st, rw, big, 418);
    ASSERT_EQ(a.parked.size(), b.parked.size());
    for (std::size_t i = 0; i < a.parked.size(); ++i) {
        EXPECT_EQ(a.parked[i].stand, b.parked[i].stand);
        EXPECT_EQ(a.parked[i].livery, b.parked[i].livery);
    }
    EXPECT_NE(a.occupied, other.occupied);

    ASSERT_EQ(a.occupied.size(), st.size());
    std::size_t occupied = 0;
    // The flags are summed as numbers, so an occupied stand must hold exactly 1. Together with the
    // strictly rising stand order below, an equal count means one record per occupied stand.
    for (auto o : a.occupied) occupied += o;
    EXPECT_EQ(occupied, a.parked.size());
    for (std::size_t i = 0; i < a.parked.size(); ++i) {
        const auto& p = a.parked[i];
        EXPECT_EQ(a.occupied[p.stand], 1);
        if (i > 0) {
            EXPECT_GT(p.stand, a.parked[i - 1].stand);  // in stand order
        }
        EXPECT_LE(p.variant, 7);
        EXPECT_LE(p.livery, 11);
        EXPECT_TRUE(p.size_class == 1 || p.size_class == 2);  // a large stand at a large airport
        // The first two records are ready at once, so departures can begin early; the others wait
        // at least 20 and less than 720.
        if (i < 2) {
            EXPECT_EQ(p.delay, 0.0f);
        } else {
            EXPECT_TRUE(p.delay >= 20 && p.delay < 720) << p.delay;
        }
    }
    // 1/128 is a power of two and exact in binary, so plain equality is enough here.
    EXPECT_EQ(a.spawn_timer, 1.0 / 128.0);
    EXPECT_TRUE(a.departure_timer >= 2 && a.departure_timer < 12);
}

TEST(TrafficParking, OccupancyChancesFollowTheStandAndTheAirport) {
    struct Case {
        const char* name;
        bool preferred;
        airports::AirportSize size;
        double chance;
    };
    const Case cases[] = {
        {"flagged stand", true, airports::AirportSize::Small, 0.78},
        {"medium airport", false, airports::AirportSize::Medium, 0.6},
        {"small airport", false, airports::AirportSize::Small, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t total = 0, n = 0;
        for (std::uint32_t index = 0; index < 40; ++index) {
            // 40 indices with 100 stands give 4000 draws per case. At a chance of 0.5 the standard
            // error is about 0.008, so the tolerance of 0.03 is nearly four of them. No runway is
            // passed, so occupancy must not depend on having one.
            auto p = traffic::park_aircraft(stands(100, c.preferred, 0), {}, airport(c.size), index);
            total += p.parked.size();
            n += 100;
        }
        EXPECT_NEAR(static_cast<double>(total) / static_cast<double>(n), c.chance, 0.03);
    }
}

TEST(TrafficParking, TheLongestFlaggedRunwayCapsTheSize) {
    struct Case {
        std::vector<traffic::ParkRunway> runways;
        std::uint8_t largest;
    };
    // The second and third rows pin one boundary: a flagged runway of 1199 still gives class 0,
    // and 1200 gives class 1. The fourth shows that the longest flagged length decides, not the
    // last one listed.
    const Case cases[] = {
        {{}, 0},
        {{{3000, false}, {1199, true}}, 0},  // an unflagged runway does not count
        {{{1200, true}}, 1},
        {{{1500, true}, {900, true}}, 2},
        {{{1750, true}}, 3},
        {{{2400, true}}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.largest));
        // Stands of kind 4 keep their kind: the runway alone sizes the aircraft.
        auto p = traffic::park_aircraft(stands(50, true, 4), c.runways, airport(airports::AirportSize::Large), 7);
        // Without this check an empty result would pass, since the loop below would compare
        // nothing.
        ASSERT_FALSE(p.parked.empty());
        for (const auto& a : p.parked) EXPECT_EQ(a.size_class, c.largest);
    }
    // A small airport turns large stands into small ones.
    auto p = traffic::park_aircraft(stands(50, true, 2), std::vector<traffic::ParkRunway>{{3000, true}},
                                    airport(airports::AirportSize::Small), 3);
    for (const auto& a : p.parked) EXPECT_EQ(a.size_class, 0);
}

TEST(TrafficInstances, BodyTrimAndGearShareTheTransform) {
    // Far from the Earth's centre, 10 m apart: the difference is taken before it becomes f32.
    V3 camera{6378137.25, 1.5, -3.0};
    V3 aircraft{6378147.25, 1.5, -3.0};
    std::array<std::array<float, 3>, 3> axes{{{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};  // x, y and z axes
    std::vector<ObjectInstance> list;
    traffic::push_aircraft_instances(camera, list, 3, 5, 10, aircraft, axes, true);
    ASSERT_EQ(list.size(), 3u);
    // Both calls in this test fit 26 + 3 * size class: class 3 starts at 26 + 9 = 35 and class 0
    // at 26. Body, trim and gear follow one another from there.
    EXPECT_EQ(list[0].kind, 35u);
    EXPECT_EQ(list[1].kind, 36u);
    EXPECT_EQ(list[2].kind, 37u);
    for (const auto& o : list) {
        EXPECT_EQ(o.rows[0][3], 10.0f);
        EXPECT_EQ(o.rows[1][3], 0.0f);
        EXPECT_EQ(o.rows[2][3], 0.0f);
        // Row r holds component r of each axis.
        EXPECT_EQ(o.rows[0][1], 1.0f);
        EXPECT_EQ(o.rows[1][0], 1.0f);
        EXPECT_EQ(o.rows[2][2], -1.0f);
        EXPECT_EQ(o.tint[3], 0.0f);
        EXPECT_EQ(o.ext[0], 0.0f);
    }
    EXPECT_EQ(list[0].tint[2], 0.42f);  // body paint 5
    EXPECT_EQ(list[1].tint[0], 0.02f);  // trim paint 10
    EXPECT_EQ(list[2].tint[1], 0.5f);

    list.clear();
    // With the gear flag false the third instance is left out, while body and trim keep their
    // kinds.
    traffic::push_aircraft_instances(camera, list, 0, 0, 0, aircraft, axes, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, 26u);
    EXPECT_THROW(traffic::push_aircraft_instances(camera, list, 0, 8, 0, aircraft, axes, false), std::out_of_range);
}

// A north-south runway 3 km long through the layout's centre.
const std::vector<traffic::TrafficRunway> north_south{{0, -1500, 0, 1500, 45}};

// Steps the field for up to `seconds` in 0.1 s steps, until `done` holds.
template <class Done>
bool run(traffic::AirfieldTraffic& f, const traffic::TrafficInput& in, double seconds, Done done) {
    // The predicate is asked only after a step, so at least one update runs. The step length comes
    // from the input: with dt at 0 the time would never advance, and only the predicate could end
    // the loop.
    for (double t = 0; t < seconds; t += in.dt) {
        traffic::update(f, north_south, in);
        if (done(f)) return true;
    }
    // False means that the time ran out, which lets a test also assert that something does not
    // happen within a period.
    return false;
}

TEST(TrafficMoving, ArrivalsLandIntoTheWindAndLeaveTheRunway) {
    traffic::AirfieldTraffic f;
    traffic::TrafficInput in{0.1f, 180, 12, 1, std::nullopt};
    ASSERT_TRUE(run(f, in, 5, [](auto& f) { return !f.moving.empty(); }));
    traffic::TrafficAircraft first = f.moving[0];
    EXPECT_EQ(first.state, traffic::Approach);
    EXPECT_NEAR(first.heading, 180, 0.01);  // from the north end, southward
    EXPECT_GT(first.y, 1500);
    float last_height = first.height;
    bool descending = true;
    // The predicate runs after each step, so it also records: any climb beyond the small tolerance
    // clears the flag for good, and the flag is checked once the run is over.
    ASSERT_TRUE(run(f, in, 400, [&](auto& f) {
        if (f.moving.empty()) return false;
        const auto& a = f.moving[0];
        descending &= a.height <= last_height + 1e-3f;
        last_height = a.height;
        return a.state == traffic::Rollout;
    }));
    EXPECT_TRUE(descending);
    EXPECT_EQ(f.moving[0].height, 0);
    EXPECT_NEAR(f.moving[0].x, 0, 1);
    EXPECT_NEAR(f.moving[0].y, 1500, 30);
    // It slows, turns off and is gone.
    EXPECT_TRUE(run(f, in, 200, [](auto& f) {
        // Asking for an empty list would be too strict, as a newer arrival may already be on
        // approach. The comparison leans on the order of the state enum.
        return std::none_of(f.moving.begin(), f.moving.end(), [](auto& a) { return a.state >= traffic::Rollout; });
    }));
}

TEST(TrafficMoving, ParkedAircraftDepartUnlessTheRunwayIsTaken) {
    traffic::AirfieldTraffic f;
    // Stand 4, no delay, size class 2. The stand number indexes the occupied list, which therefore
    // needs five entries, with the flag set to match this record.
    f.parking.parked = {{4, 0, 2, 1, 3}};
    f.parking.occupied = {0, 0, 0, 0, 1};
    f.parking.spawn_timer = 1e9;  // no arrivals here
    // The timer runs out early in the 30 s below, so an empty moving list there is due to the
    // occupied runway and not to a departure still pending.
    f.parking.departure_timer = 0.5f;
    traffic::TrafficInput in{0.1f, 0, 0, 1, traffic::TrafficInput::Own{0, 200, 0}};
    // The user stands on the runway: nobody lines up.
    EXPECT_FALSE(run(f, in, 30, [](auto& f) { return !f.moving.empty(); }));
    // A refused departure keeps its stand; the flag is cleared only once the aircraft is moving.
    EXPECT_EQ(f.parking.occupied[4], 1);
    in.own.reset();
    ASSERT_TRUE(run(f, in, 300, [](auto& f) { return !f.moving.empty(); }));
    EXPECT_EQ(f.parking.occupied[4], 0);
    EXPECT_TRUE(f.parking.parked.empty());
    EXPECT_EQ(f.moving[0].stand, 4);
    EXPECT_EQ(f.moving[0].size_class, 2);
    EXPECT_EQ(f.moving[0].state, traffic::TakeOff);
    // Indexing the first element is fine because arrivals are off and no parked aircraft remains,
    // so this is the only one. Waiting for more than 200 of height leaves time for the gear to
    // come up.
    ASSERT_TRUE(run(f, in, 120, [](auto& f) { return f.moving[0].state == traffic::Climb && f.moving[0].height > 200; }));
    EXPECT_FALSE(f.moving[0].gear);
    EXPECT_TRUE(run(f, in, 600, [](auto& f) { return f.moving.empty(); }));
}

TEST(TrafficMoving, ArrivalsGoAroundOverTheUsersAircraftAndNothingMovesWithoutTime) {
    traffic::AirfieldTraffic f;
    traffic::TrafficInput in{0.1f, 0, 0, 1, std::nullopt};
    ASSERT_TRUE(run(f, in, 5, [](auto& f) { return !f.moving.empty(); }));
    auto before = f.moving[0];
    traffic::TrafficInput still = in;
    still.dt = 0;
    // Called directly and not through run, which could not advance its time with a zero step.
    traffic::update(f, north_south, still);
    EXPECT_EQ(f.moving[0].y, before.y);
    in.own = traffic::TrafficInput::Own{0, -1400, 10};  // low over the threshold landed on
    ASSERT_TRUE(run(f, in, 300, [](auto& f) { return f.moving[0].state != traffic::Approach; }));
    EXPECT_EQ(f.moving[0].state, traffic::Climb);
    // The run stops at the very step that leaves Approach, so this height shows that the go-around
    // is decided well above the ground.
    EXPECT_GT(f.moving[0].height, 50);
}

}  // namespace
