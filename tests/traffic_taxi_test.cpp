// The airfield traffic on the ground: departures taxi from their stands to a hold line of the
// runway in use and wait there; arrivals turn off the runway and taxi to a free stand.
#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <gtest/gtest.h>

#include "airports/layout.h"
#include "traffic.h"

namespace {

using namespace vz;
using airports::LocalPoint;

// A 3 km north-south runway, a parallel taxiway 200 m east joined to it at three places, and
// two spurs eastwards that end at stands facing east.
airports::AirportLayout field_layout() {
    airports::AirportLayout l;
    airports::LayoutRunway r;
    r.end_a = {0, -1500};
    r.end_b = {0, 1500};
    r.direction = {0, 1};
    r.length = 3000;
    r.width = 45;
    r.paved = true;
    r.marking_class = 2;
    l.runways = {r};
    const float w = 18;
    l.taxiways = {{{{200, -1500}, {200, 1500}}, w}, {{{0, -1400}, {200, -1400}}, w}, {{{0, 0}, {200, 0}}, w},
                  {{{0, 1400}, {200, 1400}}, w},    {{{200, 0}, {400, 0}}, w},       {{{200, 500}, {400, 500}}, w}};
    l.taxi_graph = airports::build_taxi_graph(l.taxiways, l.runways);
    l.hold_lines = airports::place_hold_lines(l.taxi_graph, l.runways, w);
    for (LocalPoint p : {LocalPoint{400, 0}, LocalPoint{400, 500}}) {
        airports::Stand st;
        st.position = p;
        st.heading = {1, 0};
        st.node = *airports::nearest_taxi_node(l.taxi_graph, p.x, p.y);
        st.size_class = 4;
        l.stands.push_back(st);
    }
    return l;
}

float off_graph(const airports::TaxiGraph& g, float x, float y) {
    float best = std::numeric_limits<float>::infinity();
    for (const airports::TaxiEdge& e : g.edges)
        best = std::min(best, airports::segment_distance({x, y}, g.nodes[e.a].position, g.nodes[e.b].position));
    return best;
}

// A north wind of 10 kt: take-offs and landings northwards, from the south end.
traffic::TrafficInput north_wind() { return {0.1f, 0, 10, 1, std::nullopt}; }

template <class Each>
bool run(traffic::AirfieldTraffic& f, const airports::AirportLayout& l, const traffic::TrafficInput& in,
         double seconds, Each each) {
    const std::vector<traffic::TrafficRunway> rw{{0, -1500, 0, 1500, 45}};
    for (double t = 0; t < seconds; t += in.dt) {
        traffic::update(f, rw, in, &l);
        if (each(f)) return true;
    }
    return false;
}

TEST(TrafficTaxi, DepartureTaxisFromItsStandToTheHoldLineAndWaitsForTheRunway) {
    const auto l = field_layout();
    ASSERT_EQ(l.hold_lines.size(), 3u);
    traffic::AirfieldTraffic f;
    f.parking.parked = {{0, 0, 3, 1, 2}};  // a narrow-body at stand 0, ready now
    f.parking.occupied = {1, 0};
    f.parking.spawn_timer = 1e9;
    f.parking.departure_timer = 0;
    auto in = north_wind();
    in.own = traffic::TrafficInput::Own{0, 200, 0};  // the user stands on the runway

    const float nose = traffic::traffic_type(3).nose_to_gear;
    ASSERT_TRUE(run(f, l, in, 0.1, [](auto& f) { return !f.moving.empty(); }));
    const traffic::TrafficAircraft start = f.moving[0];
    EXPECT_EQ(start.state, traffic::PushBack);
    EXPECT_NEAR(start.x, 400 - nose, 0.5);
    EXPECT_NEAR(start.y, 0, 0.5);
    EXPECT_NEAR(start.heading, 90, 0.01);
    EXPECT_EQ(f.parking.occupied[0], 1) << "the stand is held while the aircraft is pushed back";

    float worst = 0;
    ASSERT_TRUE(run(f, l, in, 900, [&](auto& f) {
        const auto& a = f.moving.at(0);
        if (a.state == traffic::TaxiOut) worst = std::max(worst, off_graph(l.taxi_graph, a.x, a.y));
        return a.state == traffic::Holding;
    }));
    EXPECT_LT(worst, 4.0f) << "it keeps to the taxiways";
    EXPECT_EQ(f.parking.occupied[0], 0);
    // At the hold line of the connector nearest the south end, nose 2 m short, facing the runway.
    const auto& a = f.moving[0];
    const airports::HoldLine& h = *std::min_element(l.hold_lines.begin(), l.hold_lines.end(),
                                                    [](auto& x, auto& y) { return x.position.y < y.position.y; });
    ASSERT_NEAR(h.position.y, -1400, 0.01);
    const float hx = std::sin(a.heading / 57.29578f), hy = std::cos(a.heading / 57.29578f);
    const LocalPoint nose_at{a.x + hx * nose, a.y + hy * nose};
    EXPECT_NEAR(dot(nose_at - h.position, h.direction), -2.0f, 1.0f);
    EXPECT_NEAR(a.y, -1400, 1.0f);
    EXPECT_NEAR(a.heading, 270, 3);

    // It waits while the runway is taken, then lines up and rolls from the junction northwards.
    EXPECT_FALSE(run(f, l, in, 60, [](auto& f) { return f.moving[0].state != traffic::Holding; }));
    in.own.reset();
    ASSERT_TRUE(run(f, l, in, 120, [](auto& f) { return f.moving[0].state == traffic::TakeOff; }));
    EXPECT_NEAR(f.moving[0].x, 0, 1.5);
    EXPECT_NEAR(f.moving[0].y, -1400, 1.5);
    EXPECT_NEAR(f.moving[0].heading, 0, 0.01);
    EXPECT_TRUE(run(f, l, in, 200, [](auto& f) { return f.moving[0].state == traffic::Climb; }));
}

TEST(TrafficTaxi, ArrivalTurnsOffAndTaxisToTheNearestFreeStand) {
    const auto l = field_layout();
    for (bool first_taken : {false, true}) {
        SCOPED_TRACE(first_taken);
        traffic::AirfieldTraffic f;
        f.parking.occupied = {static_cast<std::uint8_t>(first_taken), 0};
        f.parking.departure_timer = 1e9;
        const auto in = north_wind();
        ASSERT_TRUE(run(f, l, in, 600, [](auto& f) {
            return !f.moving.empty() && f.moving[0].state == traffic::TaxiIn;
        }));
        ASSERT_EQ(f.moving.size(), 1u);
        f.parking.spawn_timer = 1e9;  // no second arrival
        const std::size_t want = first_taken ? 1 : 0;
        EXPECT_EQ(f.moving[0].bound_stand, static_cast<std::int64_t>(want));
        EXPECT_EQ(f.parking.occupied[want], 1) << "the stand is kept for it";
        const std::uint8_t cls = f.moving[0].size_class;

        float worst = 0;
        traffic::TrafficAircraft last = f.moving[0];
        ASSERT_TRUE(run(f, l, in, 900, [&](auto& f) {
            if (f.moving.empty()) return true;
            last = f.moving[0];
            worst = std::max(worst, off_graph(l.taxi_graph, last.x, last.y));
            return false;
        })) << "still moving";
        EXPECT_LT(worst, 4.0f);
        ASSERT_EQ(f.parking.parked.size(), 1u);
        EXPECT_EQ(f.parking.parked[0].stand, want);
        EXPECT_EQ(f.parking.parked[0].size_class, cls);
        EXPECT_GT(f.parking.parked[0].delay, f.clock) << "it stays a while before it leaves again";
        const airports::Stand& st = l.stands[want];
        const float nose = traffic::traffic_type(cls).nose_to_gear;
        EXPECT_NEAR(last.x, st.position.x - nose, 1.5);
        EXPECT_NEAR(last.y, st.position.y, 1.5);
    }
}

}  // namespace
