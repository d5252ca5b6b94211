// Whole flights through the program's own start and frame step, as a pupil flies them: no
// window and no GPU, the scenery from the worldbox region (or none, offline), the pilot's keys
// through the event handler and the copilot's calls through the tool pump.
#include <algorithm>
#include <deque>
#include <functional>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "airport_map_tiles.h"
#include "frame_runner.h"
#include "key_pilot.h"
#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "damage.h"
#include "fake_service.h"
#include "hangar/state.h"
#include "main/frame/crash_frame.h"
#include "main/frame/destruct_frame.h"
#include "main/frame/particle_frame.h"
#include "main/frame/world_frame.h"
#include "plane/plane.h"
#include "traffic.h"
#include "world/world.h"
#include "test_paths.h"
#include "zip_builder.h"

namespace {

using vz::test::FrameRunner;
using vz::test::RunnerOptions;

// The flight is on and the start's loading has finished: the simulation runs.
bool flying_free(vz::main::AppState& s) {
    return s.flying && s.flight.aircraft && !vz::main::loading_holds(s) && !s.start_pending && !s.airport_loading &&
           !s.pending_airport_start;
}

TEST(Flights, ARunwayStartRollsAtFullThrottle) {
    FrameRunner r({.args = {"--airport", "EDBN", "--hold-controls", "0,0,0,1"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 120)) << "the start never let the flight run";
    ASSERT_TRUE(r.s().flight.aircraft->on_ground);
    r.run_for(15);
    EXPECT_FALSE(r.s().flight.aircraft->held);
    EXPECT_GT(vz::plane::flight_data(*r.s().flight.aircraft).ground_speed * 1.94384, 30)
        << "the aircraft did not roll at full throttle";
}

// Set on the ground beside the town's lake, the light single stands on its wheels, also when
// the hold's time is up before the finest terrain has come (a loaded machine): the ground that
// comes later is finer and 1.9 m lower here, and the aircraft is held again and set down on it
// rather than falling onto it (which broke off the nose gear and a propeller blade and cracked
// the windshield).
TEST(Flights, AnAircraftSetOnTheGroundStandsOnTheTerrainThatComesLater) {
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--lat", "53.55", "--lon", "13.25", "--agl", "0"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    // The hold's time is up while the region's coarse tile (zoom 6) is the finest in.
    const double lat = 53.55 * vz::geo::deg, lon = 13.25 * vz::geo::deg;
    auto zoom = [&] { return vz::world::finest_ready_zoom(*s.world, lat, lon).value_or(0); };
    ASSERT_TRUE(r.wait_for([&] { return !s.holding_for_terrain || zoom() >= 6; }, 120));
    ASSERT_TRUE(s.holding_for_terrain && zoom() == 6) << "the hold ended before the coarse terrain came, or the finer came at once";
    const double coarse = vz::world::terrain_height(*s.world, lat, lon).height;
    s.holding_for_terrain->deadline = s.real_seconds - 1;
    ASSERT_TRUE(r.run_until([&] { return flying_free(s) && !s.holding_for_terrain; }, 120)) << "the start never let the flight run";
    auto& a = *s.flight.aircraft;
    // The pupil sets the parking brake (at idle it creeps down towards the lake), and waits
    // until the region's finest terrain (zoom 14) is in under it, and a few seconds more.
    r.tap("Period");
    ASSERT_TRUE(s.parking_brake);
    EXPECT_TRUE(r.wait_for([&] { return zoom() >= 14; }, 60)) << "the finest terrain never came";
    // The hold that a finer tile begins ends 2 s after it at the earliest.
    ASSERT_TRUE(r.wait_for([&] { return !s.holding_for_terrain && !a.held; }, 60)) << "the aircraft is still held";
    r.run_for(3);
    const double fine = vz::world::terrain_height(*s.world, lat, lon).height;
    EXPECT_GT(std::abs(fine - coarse), 0.5) << "the finer terrain did not move the ground (" << coarse << " m, then " << fine << " m)";
    for (std::size_t g = 0; g < a.damage.gear_present.size(); ++g) EXPECT_TRUE(a.damage.gear_present[g]) << "gear leg " << g << " broke";
    EXPECT_EQ(vz::damage::messages(a.damage), std::vector<std::string>{});
    EXPECT_FALSE(s.crashed);
    EXPECT_TRUE(a.on_ground);
    EXPECT_NEAR(vz::test::height_above_ground_ft(s), 4.7, 1.0) << "not standing on its wheels";
}

}  // namespace

namespace {

using vz::test::KeyPilot;
using vz::test::heading_error;
using vz::test::read_flight;

// The start menu as a pupil meets it: the airport typed into the search, TAKE OFF pressed; the
// flight is on once the start has loaded.
void take_off_from_the_menu(FrameRunner& r, const std::string& airport, bool by_click = false) {
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("search field"); }, 10)) << "no start menu";
    r.frames(4);  // the panels fit their contents over their first frames
    r.click("search field");
    r.type(airport);
    EXPECT_EQ(r.s().menu.search_text, airport);
    r.tap("Enter");
    r.frames(2);
    ASSERT_TRUE(r.s().menu.chosen_airport) << "the search did not choose " << airport;
    // TAKE OFF by the mouse, or by Enter once the field has let the keyboard go.
    if (by_click) r.click("take off");
    else r.tap("Enter");
    ASSERT_TRUE(r.s().flying || r.s().start_pending) << "TAKE OFF did not start the flight";
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 120))
        << "the start never let the flight run: flying " << r.s().flying << ", start pending " << r.s().start_pending
        << ", airport loading " << r.s().airport_loading << ", loading " << vz::main::loading_holds(r.s()) << ", builds "
        << r.s().models.pending.size() << ", message " << r.s().message.text;
}

// The conditions' box "Engine off" starts the flight on the runway with the engine stopped
// (the other flights from the menu show the engine running without it).
TEST(Flights, TheMenusColdStartBoxStopsTheEngine) {
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("search field"); }, 10)) << "no start menu";
    r.frames(4);
    r.click("search field");
    r.type("EDBN");
    r.tap("Enter");
    r.frames(2);
    ASSERT_TRUE(r.s().menu.chosen_airport);
    r.click("section:flight");
    r.frames(12);  // the section slides open
    ASSERT_TRUE(r.items().contains("cold start")) << "no cold-start box in the flight section";
    EXPECT_FALSE(r.s().menu.cold_start);
    r.click("cold start");
    r.frames(1);
    ASSERT_TRUE(r.s().menu.cold_start);
    r.click("take off");
    ASSERT_TRUE(r.run_until([&] { return flying_free(r.s()); }, 120)) << "the start never let the flight run";
    r.run_for(2);
    const vz::plane::AircraftState& a = *r.s().flight.aircraft;
    EXPECT_TRUE(a.on_ground) << vz::test::height_above_ground_ft(r.s()) << " ft above the ground";
    EXPECT_FALSE(a.engine_running);
    EXPECT_FALSE(a.engine_on);
    EXPECT_EQ(a.throttle, 0);
}

// Full power on the runway's heading, rotation at `rotate_kt`, a climb at `climb_kt` until
// `agl_ft` above the field; the simulated seconds it took.
void climb_out(FrameRunner& r, KeyPilot& p, double rotate_kt, double climb_kt, double agl_ft, double pitch_deg = 8) {
    const double runway = read_flight(r.s()).heading;
    const double start = r.s().sim_seconds;
    while (r.s().flight.aircraft->throttle_lever < 0.99 && r.s().sim_seconds - start < 10) {
        p.throttle(1);
        p.fly(std::nullopt, std::nullopt, runway);
    }
    p.throttle(0);
    while (r.s().sim_seconds - start < 300 && !r.s().crashed) {
        const auto now = read_flight(r.s());
        if (!now.on_ground && now.agl_ft > agl_ft) break;
        if (now.on_ground && now.ias < rotate_kt) {
            p.fly(0, 0, runway);
        } else if (now.agl_ft < 50) {
            p.fly(pitch_deg + 2, 0, runway);
        } else {
            // The speed is held with the pitch: nose up when fast, down when slow.
            p.fly(std::clamp(pitch_deg + 0.6 * (now.ias - climb_kt), -2.0, pitch_deg + 6), KeyPilot::bank_for(runway, now));
        }
    }
}

}  // namespace

struct ClimbCase {
    const char* type;
    double rotate_kt, climb_kt, pitch_deg;
};

class TypeFlights : public ::testing::TestWithParam<ClimbCase> {};

// The touring aircraft and the airliner take off from the same runway and climb away.
TEST_P(TypeFlights, TakesOffFromTheMenusRunwayStartAndClimbs) {
    const ClimbCase c = GetParam();
    FrameRunner r({.args = {"--menu", "--lang", "en", "--aircraft", c.type}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    take_off_from_the_menu(r, "EDBN");
    if (HasFatalFailure()) return;
    auto& s = r.s();
    ASSERT_EQ(s.flight.spec->aliases.front(), c.type);
    r.run_for(2);
    ASSERT_TRUE(s.flight.aircraft->on_ground);
    KeyPilot p(r);
    climb_out(r, p, c.rotate_kt, c.climb_kt, 1000, c.pitch_deg);
    ASSERT_FALSE(s.crashed);
    const auto up = read_flight(s);
    EXPECT_GT(up.agl_ft, 1000) << "no climb through 1,000 ft above the field";
    EXPECT_GT(up.climb_fpm, 300);
    // The pilot holds the speed with the pitch alone; the airliner is still settling on its
    // climb speed as it passes 1,000 ft, within 20 kt of it however the scenery's arrival
    // times the roll.
    EXPECT_NEAR(up.ias, c.climb_kt, 20);
    EXPECT_TRUE(s.flight.aircraft->messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Flights, TypeFlights,
                         ::testing::Values(ClimbCase{"dr400", 55, 81, 8}, ClimbCase{"747", 150, 190, 11}),
                         [](const auto& info) { return std::string(info.param.type[0] == '7' ? "b747" : info.param.type); });

// The flight every pupil flies first: from the start menu, the light single takes off from a
// runway at full power, climbs through 1,000 ft above the field and is levelled by the
// autopilot's altitude hold.
TEST(Flights, TheFirstFlightFromTheStartMenuTakesOffClimbsAndHoldsItsAltitude) {
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    take_off_from_the_menu(r, "EDBN", true);
    if (HasFatalFailure()) return;
    auto& s = r.s();
    EXPECT_EQ(s.flight.spec->aliases.front(), "c172");
    r.run_for(2);
    ASSERT_TRUE(s.flight.aircraft->on_ground) << "the menu's default start is on the runway";
    EXPECT_LT(read_flight(s).ground_kt, 1) << "it stands still at idle";
    EXPECT_NEAR(s.flight.aircraft->fuel, 0.5 * s.flight.spec->fuel_capacity, 0.5) << "half tanks by default";
    KeyPilot p(r);
    climb_out(r, p, 55, 74, 1000);
    ASSERT_FALSE(s.crashed);
    const auto up = read_flight(s);
    ASSERT_GT(up.agl_ft, 1000) << "no climb through 1,000 ft above the field";
    EXPECT_GT(up.climb_fpm, 300);
    EXPECT_EQ(s.flight.aircraft->messages.size(), 0u);
    // Hands off, then the altitude hold levels the aircraft where it is.
    p.hands_off();
    r.tap("F9");
    EXPECT_TRUE(s.autopilot.engaged);
    EXPECT_EQ(s.autopilot.vertical_mode, 1);
    const double held = s.autopilot.held_altitude;
    // The fair weather's gusts and thermals move the vertical speed by a few hundred ft/min
    // from one second to the next; level flight is the altitude's drift over the last 20 s.
    r.run_for(40);
    const double alt_40 = vz::main::altimeter_reading(s).indicated_altitude_ft, t_40 = s.wall_clock;
    r.run_for(20);
    const double alt_60 = vz::main::altimeter_reading(s).indicated_altitude_ft;
    EXPECT_TRUE(s.autopilot.engaged);
    EXPECT_NEAR(alt_60, held, 60);
    EXPECT_LT(std::abs(alt_60 - alt_40) / (s.wall_clock - t_40) * 60, 150) << "mean ft/min over the last 20 s";
    EXPECT_FALSE(s.crashed);
}

namespace {

// Where the aircraft is against the runway it left: metres along the runway from the start of
// the take-off roll, metres to the right of its centre line, and the runway's heading.
struct RunwayFrame {
    vz::V3 start, along, right;
    double heading = 0;
    explicit RunwayFrame(vz::main::AppState& s) {
        const auto& a = *s.flight.aircraft;
        start = a.position;
        const vz::geo::LocalFrame f = vz::geo::local_frame(start);
        heading = read_flight(s).heading;
        along = f.east * std::sin(heading * vz::geo::deg) + f.north * std::cos(heading * vz::geo::deg);
        right = vz::cross(along, f.up);
    }
    double x(vz::main::AppState& s) const { return vz::dot(s.flight.aircraft->position - start, along); }
    double y(vz::main::AppState& s) const { return vz::dot(s.flight.aircraft->position - start, right); }
};

}  // namespace

// A circuit as a pupil flies it: take off, a left-hand pattern at 1,000 ft above the field, the
// approach and the landing on the same runway, stopped with the brakes: no damage, the touchdown
// recorded for the grading, and the flight's stages in their order.
TEST(Flights, ACircuitTakesOffFliesThePatternAndLandsOnTheSameRunway) {
    FrameRunner r({.args = {"--menu", "--lang", "en", "--time", "11"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    take_off_from_the_menu(r, "EDBN");
    if (HasFatalFailure()) return;
    auto& s = r.s();
    r.run_for(2);
    const RunwayFrame rw(s);
    KeyPilot p(r);
    std::vector<std::string> stages;
    auto stage = [&](const char* name) {
        stages.push_back(name);
        const auto now = read_flight(s);
        std::printf("%-10s t %6.1f s  x %6.0f  y %6.0f  agl %5.0f ft  ias %4.0f kt  vs %5.0f fpm\n", name, s.sim_seconds,
                    rw.x(s), rw.y(s), now.agl_ft, now.ias, now.climb_fpm);
    };
    stage("roll");
    climb_out(r, p, 55, 74, 700);
    ASSERT_FALSE(s.crashed);
    stage("climb");
    const double crosswind = std::fmod(rw.heading + 270, 360), downwind = std::fmod(rw.heading + 180, 360),
                 base = std::fmod(rw.heading + 90, 360);
    const double pattern_ft = 1000, t0 = s.sim_seconds;
    // Crosswind and downwind: 1,000 ft held with the pitch, 90 kt with the throttle.
    auto level_at = [&](double heading) {
        const auto now = read_flight(s);
        const double pitch = std::clamp(2 + 0.02 * (pattern_ft - now.agl_ft) - 0.004 * now.climb_fpm, -4.0, 9.0);
        p.throttle(std::clamp(0.08 * (90 - now.ias), -1.0, 1.0));
        p.fly(pitch, KeyPilot::bank_for(heading, now));
    };
    while (rw.y(s) > -1300 && s.sim_seconds - t0 < 240) level_at(crosswind);
    stage("crosswind");
    while (rw.x(s) > -1200 && s.sim_seconds - t0 < 600) level_at(downwind);
    stage("downwind");
    // Base: one notch of flap, down to 700 ft.
    r.tap("KeyF");
    while (heading_error(base, read_flight(s).heading) < -5 || rw.y(s) < -1100) {
        if (s.sim_seconds - t0 > 700) break;
        const auto now = read_flight(s);
        const double pitch = std::clamp(0.02 * (700 - now.agl_ft) - 0.004 * now.climb_fpm, -5.0, 6.0);
        p.throttle(std::clamp(0.08 * (75 - now.ias), -1.0, 1.0));
        p.fly(pitch, KeyPilot::bank_for(base, now));
    }
    stage("base");
    // Final: the centre line by the heading, three degrees to a point 250 m past the start of the
    // roll by the pitch, 65 kt by the throttle, full flaps.
    r.tap("KeyF");
    r.tap("KeyF");
    const double aim = 250;
    while (!s.crashed && s.sim_seconds - t0 < 900) {
        const auto now = read_flight(s);
        if (now.on_ground) break;
        const double x = rw.x(s), y = rw.y(s);
        // The track, not the heading: the wind's drift is flown out.
        const double track = rw.heading - std::clamp(0.2 * y, -30.0, 30.0);
        if (now.agl_ft > 20) {
            // The power holds the path (the sink the path asks for, and more or less when off it),
            // the pitch holds the speed.
            const double path_ft = std::max(aim - x, 0.0) * std::tan(3 * vz::geo::deg) / 0.3048;
            const double sink = -now.ground_kt * 101.27 * std::tan(3 * vz::geo::deg) + 4 * (path_ft - now.agl_ft);
            const double lever = std::clamp(0.3 + 0.0008 * (std::clamp(sink, -1200.0, 300.0) - now.climb_fpm), 0.0, 1.0);
            p.throttle(std::clamp(3 * (lever - s.flight.aircraft->throttle_lever), -1.0, 1.0));
            p.fly(std::clamp(-1 + 0.8 * (now.ias - 65), -8.0, 8.0), KeyPilot::bank_for_track(track, now, 25));
        } else {
            // The flare: power off, the nose raised as the wheels near the runway.
            p.throttle(-1);
            p.fly(std::clamp(6 - 0.2 * now.agl_ft, 1.0, 6.0), 0, rw.heading);
        }
    }
    ASSERT_FALSE(s.crashed) << s.flight.aircraft->crash_cause;
    stage("touchdown");
    const double touchdown_x = rw.x(s);
    // The roll-out: brakes held, the nose wheel down, the centre line by the rudder.
    r.key_down("KeyB");
    while (read_flight(s).ground_kt > 1 && s.sim_seconds - t0 < 1000) {
        p.throttle(-1);
        p.fly(0, 0, rw.heading);
    }
    r.key_up("KeyB");
    p.hands_off();
    stage("stopped");
    EXPECT_EQ(stages, (std::vector<std::string>{"roll", "climb", "crosswind", "downwind", "base", "touchdown", "stopped"}));
    EXPECT_FALSE(s.crashed);
    EXPECT_TRUE(s.flight.aircraft->on_ground);
    EXPECT_LT(read_flight(s).ground_kt, 1);
    // On the runway it left: within its length and its width.
    EXPECT_GT(touchdown_x, 0);
    EXPECT_LT(rw.x(s), 2200);
    EXPECT_LT(std::abs(rw.y(s)), 15) << "off the runway's centre line";
    ASSERT_TRUE(s.sound.landing_rate) << "no touchdown recorded";
    EXPECT_LT(*s.sound.landing_rate, 600) << "a hard landing";
    const auto hurt = vz::damage::messages(s.flight.aircraft->damage);
    EXPECT_TRUE(hurt.empty()) << "the circuit damaged the aircraft: " << hurt.front();
}

namespace {

namespace ap = vz::airports;

float off_graph(const ap::TaxiGraph& g, ap::LocalPoint p) {
    float best = std::numeric_limits<float>::infinity();
    for (const ap::TaxiEdge& e : g.edges)
        best = std::min(best, ap::segment_distance(p, g.nodes[e.a].position, g.nodes[e.b].position));
    return best;
}

// The aircraft that left that stand, while it is on the ground on its way out.
const vz::traffic::TrafficAircraft* departing_from(const vz::traffic::AirfieldTraffic& t, std::int64_t stand) {
    for (const auto& a : t.moving)
        if (a.stand == stand && a.height <= 0 && a.state != vz::traffic::Approach && a.state != vz::traffic::Rollout &&
            a.state != vz::traffic::TaxiIn)
            return &a;
    return nullptr;
}

// Frames of the longest step until `done` holds, at most `seconds` of the program's clock: the
// traffic on the ground needs minutes of it and nobody flies meanwhile.
bool coarse_until(FrameRunner& r, const std::function<bool()>& done, double seconds) {
    const double end = r.s().wall_clock + seconds;
    while (!done()) {
        if (r.s().wall_clock > end) return false;
        r.frame(0.05);
    }
    return true;
}

ap::LocalPoint heading_unit(float heading_deg) {
    return {std::sin(heading_deg * static_cast<float>(vz::geo::deg)), std::cos(heading_deg * static_cast<float>(vz::geo::deg))};
}

}  // namespace

// EDBN's map in the region has taxiways but no apron or gate, so the field would have no stands;
// here its tiles get an apron with two gates. An airliner pushes back from its stand, taxis
// over the taxi graph to a hold line of the runway in use and waits there while the pupil
// stands on the runway; once the pupil has taken off it lines up and departs.
TEST(Flights, AnAirlinerTaxisFromItsStandToTheHoldLineAndDepartsOnceThePupilHasTakenOff) {
    const auto& db = ap::db();
    const std::uint32_t edbn = *ap::find_by_code(db, "EDBN");
    const ap::LayoutFrame frame = ap::layout_frame(db.airports[edbn].lat, db.airports[edbn].lon);
    // North of the taxiway loop's north-east corner (about 610 m east and 430 m north of the
    // field's reference point): a 400 m by 100 m apron, its gates on the far side east of where
    // its grid of stands for light aircraft fills up.
    vz::test::AddedAeroway apron;
    apron.aprons = {{{380, 450}, {780, 450}, {780, 550}, {380, 550}}};
    apron.gates = {{{660, 545}, "A1"}, {{740, 545}, "A2"}};
    int tiles = 0;
    FrameRunner r({.args = {"--airport", "EDBN", "--lang", "en"},
                   .worldbox = true,
                   .width = 320,
                   .height = 180,
                   .prepare = [&](const vz::test::TempHome& h) { tiles = vz::test::write_worldbox_aeroway(h.local(), frame, apron); }});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox() || tiles == 0) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    // The airfield comes from a scenery worker in its own time, however fast the frames run; the
    // aircraft standing on its runway once more (the runway's own ground may come after the
    // aircraft was set down on the terrain's, a few frames off it).
    ASSERT_TRUE(r.wait_for([&] { return flying_free(s) && r.logged("airfield EDBN ready") && s.flight.aircraft->on_ground; }, 240))
        << r.log_text();
    EXPECT_FALSE(r.logged("airfield EDBN ready: 1 runways, 0 stands"));
    const auto slot = s.world->airfields.find(edbn);
    ASSERT_NE(slot, s.world->airfields.end());
    ASSERT_TRUE(slot->second.entry && slot->second.entry->layout);
    vz::world::AirfieldEntry& e = *slot->second.entry;
    const ap::AirportLayout& l = *e.layout;
    ASSERT_TRUE(s.flight.aircraft->on_ground);

    // The first airliner (a regional jet or larger) to leave a stand, from where it stood.
    std::int64_t stand = -1;
    ASSERT_TRUE(coarse_until(
        r,
        [&] {
            if (e.traffic)
                for (const auto& a : e.traffic->moving)
                    if (a.stand >= 0 && a.size_class >= 2 && a.state == vz::traffic::PushBack) stand = a.stand;
            return stand >= 0;
        },
        300))
        << "no airliner left a stand";
    {
        const ap::Stand& st = l.stands.at(static_cast<std::size_t>(stand));
        const auto& a = *departing_from(*e.traffic, stand);
        const float nose = vz::traffic::traffic_type(a.size_class).nose_to_gear;
        EXPECT_LT(ap::len(ap::LocalPoint{a.x, a.y} - (st.position - st.heading * nose)), 3.0f) << "not from its stand";
        EXPECT_TRUE(ap::point_in_polygons(l.paved_areas, st.position, 0)) << "the stand is not on the apron";
    }

    // Pushed back, then along the taxiways: once on the graph it keeps to it.
    float worst = 0;
    bool joined = false;
    double taxied = 0;
    ASSERT_TRUE(coarse_until(
        r,
        [&] {
            const auto* a = departing_from(*e.traffic, stand);
            if (!a) return false;
            if (a->state == vz::traffic::TaxiOut) {
                taxied += s.sim_dt;
                const float off = off_graph(l.taxi_graph, {a->x, a->y});
                joined = joined || off < 2.0f;
                if (joined) worst = std::max(worst, off);
            }
            return a->state == vz::traffic::Holding;
        },
        600))
        << "it never reached a hold line";
    EXPECT_TRUE(joined) << "it never taxied onto the graph";
    EXPECT_LT(worst, 4.0f) << "it left the taxiways";
    EXPECT_GT(taxied, 30) << "it reached the hold line without taxiing there";
    EXPECT_EQ(e.traffic->parking.occupied.at(static_cast<std::size_t>(stand)), 0) << "its stand was not freed";

    // At a hold line of the runway in use, its nose 2 m short of the line, facing the runway.
    const auto held = *departing_from(*e.traffic, stand);
    const ap::LocalPoint nose_at = ap::LocalPoint{held.x, held.y} +
                                   heading_unit(held.heading) * vz::traffic::traffic_type(held.size_class).nose_to_gear;
    const ap::HoldLine* line = nullptr;
    for (const auto& h : l.hold_lines)
        if (!line || ap::len(h.position - nose_at) < ap::len(line->position - nose_at)) line = &h;
    ASSERT_TRUE(line);
    EXPECT_LT(ap::len(line->position - nose_at), 4.0f);
    EXPECT_NEAR(ap::dot(nose_at - line->position, line->direction), -2.0f, 1.0f);
    EXPECT_GT(ap::dot(heading_unit(held.heading), line->direction), 0.9f) << "not facing the runway";

    // It waits while the pupil stands on the runway...
    coarse_until(r, [] { return false; }, 20);
    ASSERT_TRUE(departing_from(*e.traffic, stand));
    EXPECT_EQ(departing_from(*e.traffic, stand)->state, vz::traffic::Holding);
    ASSERT_TRUE(s.flight.aircraft->on_ground);

    // ...and once the pupil has taken off, it lines up on the runway and rolls along it.
    KeyPilot p(r);
    climb_out(r, p, 55, 74, 400);
    ASSERT_FALSE(s.crashed);
    ASSERT_GT(read_flight(s).agl_ft, 400);
    p.hands_off();
    r.tap("F9");
    ASSERT_TRUE(coarse_until(
        r,
        [&] {
            const auto* a = departing_from(*e.traffic, stand);
            return a && a->state == vz::traffic::TakeOff;
        },
        300))
        << "it never lined up";
    const auto rolling = *departing_from(*e.traffic, stand);
    const ap::LayoutRunway& rw = l.runways.at(line->runway);
    const ap::LocalPoint from_end = ap::LocalPoint{rolling.x, rolling.y} - rw.end_a;
    // The taxi graph joins the centre line within its 2 m snapping.
    EXPECT_LT(std::abs(from_end.x * rw.direction.y - from_end.y * rw.direction.x), 4.0f) << "off the centre line";
    EXPECT_GT(std::abs(ap::dot(heading_unit(rolling.heading), rw.direction)), 0.999f) << "not along the runway";
    EXPECT_TRUE(coarse_until(
        r,
        [&] {
            return std::ranges::any_of(e.traffic->moving,
                                       [&](const auto& a) { return a.stand == stand && a.state == vz::traffic::Climb; });
        },
        200))
        << "it never took off";
}


// A lesson as a pupil takes it: chosen on the flight panel's Lessons page under the pupil's
// name, flown by hand to its steps, graded, its row in the score table and its result waiting
// in the hub's queue (offline, nothing leaves the computer).
TEST(Flights, ALessonChosenOnTheFlightPanelIsFlownGradedScoredAndQueuedForTheHub) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "c172", "--alt", "1500"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120));
    r.tap("Tab");
    ASSERT_TRUE(s.flight_panel_open);
    r.frames(2);
    r.click("tab Lessons");
    r.frames(2);
    r.click("student name box");
    r.type("Ada Yılmaz");
    r.tap("Enter");
    ASSERT_EQ(s.scores.current, "Ada Yılmaz");
    r.click("start lesson 1");
    r.frames(2);
    r.click("confirm lesson start");
    EXPECT_FALSE(s.flight_panel_open) << "the lesson closes the panel";
    // (It starts once the model of its type has come.)
    ASSERT_TRUE(r.run_until([&] { return s.lesson_run.has_value(); }, 60));
    ASSERT_EQ(s.lesson_run->lesson, 0u);
    ASSERT_TRUE(r.run_until([&] { return flying_free(s) && s.lesson_run && s.lesson_run->started; }, 120));
    // "Hold 3000 ft and heading 090 for 30 s": the pitch for the height, the bank for the heading,
    // the throttle for 100 kt.
    KeyPilot p(r);
    const double t0 = s.sim_seconds;
    while (s.lesson_run && !s.lesson_run->result && s.sim_seconds - t0 < 400 && !s.crashed) {
        const auto now = read_flight(s);
        const double alt = vz::main::altimeter_reading(s).indicated_altitude_ft;
        p.throttle(std::clamp(0.08 * (100 - now.ias), -1.0, 1.0));
        p.fly(std::clamp(1.5 + 0.02 * (3000 - alt) - 0.004 * now.climb_fpm, -5.0, 8.0), KeyPilot::bank_for(90, now));
    }
    p.hands_off();
    ASSERT_TRUE(s.lesson_run && s.lesson_run->result) << "the lesson did not end";
    EXPECT_TRUE(s.lesson_run->result->passed);
    r.frames(3);
    EXPECT_TRUE(r.shown("Passed"));
    r.click("close result");
    EXPECT_FALSE(s.lesson_run);
    // The score table holds the pupil's row (in the school's records' language).
    const std::string csv = vz::test::read_file(r.home().roaming() / "scores.csv");
    EXPECT_NE(csv.find("Ada Yılmaz;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";1;Ders 1;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";geçti;"), std::string::npos) << csv;
    // Offline the result waits in the hub's queue for the next connection.
    const auto queue = r.home().roaming() / "hub" / "waiting.json";
    ASSERT_TRUE(r.wait_for([&] { return vz::test::read_file(queue).find("Ada Yılmaz") != std::string::npos; }, 20))
        << vz::test::read_file(queue);
}

namespace {

bool screen_shows(const vz::main::AppState& s, std::string_view text) {
    return std::ranges::find(s.screens.drawn, text) != s.screens.drawn.end();
}

// A click at a share (0..1) of a named slider's width.
void set_slider(FrameRunner& r, const std::string& item, float share) {
    ASSERT_TRUE(r.items().contains(item)) << item << " is not on the screen";
    const auto box = r.items().at(item);
    r.click(box.min.x + (box.max.x - box.min.x) * share, (box.min.y + box.max.y) * 0.5f);
}

}  // namespace

// A crash into the ground: the dive ends in a wreck with the crash prompt; the respawn puts the
// aircraft back into the air above the site with the fuel and payload chosen in the menu.
TEST(Flights, ACrashLeavesAWreckAndTheRespawnKeepsTheMenusLoad) {
    FrameRunner r({.args = {"--menu", "--lang", "en", "--lat", "53.58", "--lon", "13.22"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("section:flight"); }, 10)) << "no start menu";
    r.frames(4);
    r.click("section:flight");
    r.frames(6);
    set_slider(r, "##fuel", 0.25f);
    set_slider(r, "##payload", 0.8f);
    ASSERT_TRUE(s.menu.fuel_fraction && s.menu.payload_fraction) << "the sliders set no load";
    const double fuel = *s.menu.fuel_fraction, payload = *s.menu.payload_fraction;
    EXPECT_LT(fuel, 0.45);
    EXPECT_GT(payload, 0.6);
    r.click("take off");
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120)) << "the start never let the flight run";
    const double capacity = s.flight.spec->fuel_capacity, most = s.flight.spec->payload_max;
    EXPECT_NEAR(s.flight.aircraft->fuel, fuel * capacity, 0.5);
    EXPECT_DOUBLE_EQ(s.flight.aircraft->payload, payload * most);
    ASSERT_FALSE(s.flight.aircraft->on_ground) << "the menu's start away from an airport is in the air";

    // Full power, the stick forward until the nose is 40 degrees down, then the hands off: a
    // dive into the ground (held forward, the stick would fly the aircraft round on its back).
    r.key_down("ShiftLeft");
    r.key_down("KeyW");
    ASSERT_TRUE(r.run_until([&] { return read_flight(s).pitch < -40; }, 30)) << "the nose never went down";
    r.key_up("KeyW");
    ASSERT_TRUE(r.run_until([&] { return s.crashed; }, 120)) << "the dive never met the ground";
    r.key_up("ShiftLeft");
    ASSERT_TRUE(s.flight.crash);
    ASSERT_TRUE(vz::main::crash_state(s).site) << "no crash site";
    EXPECT_FALSE(screen_shows(s, "R  respawn      G  go somewhere else      Esc  menu")) << "the crash is seen first";
    r.run_for(4);
    EXPECT_TRUE(screen_shows(s, "R  respawn      G  go somewhere else      Esc  menu"));
    const vz::V3 site = s.flight.crash->position;

    r.tap("KeyR");
    EXPECT_FALSE(s.crashed);
    EXPECT_FALSE(s.flight.crash);
    const auto back = read_flight(s);
    EXPECT_NEAR(back.agl_ft, 420 / 0.3048, 60) << "420 m above the ground at the site";
    EXPECT_LT(vz::length(s.flight.aircraft->position - site), 1000);
    EXPECT_NEAR(s.flight.aircraft->fuel, fuel * capacity, 0.5) << "the menu's fuel";
    EXPECT_DOUBLE_EQ(s.flight.aircraft->payload, payload * most) << "the menu's payload";
    r.run_for(5);
    EXPECT_FALSE(s.crashed);
    EXPECT_FALSE(screen_shows(s, "R  respawn      G  go somewhere else      Esc  menu"));
}

// The copilot places the aircraft on the final approach to an airport; the autopilot's approach
// mode captures the ILS it tuned and flies the aircraft down to the runway.
TEST(Flights, TheCopilotPlacesAnApproachAndTheAutopilotFliesItToTheRunway) {
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--lat", "53.50", "--lon", "13.10", "--agl", "600"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120));
    auto placed = r.call_tool("place_aircraft", {{"airport", "EDBN"}, {"approach", true}});
    ASSERT_TRUE(placed);
    ASSERT_FALSE(placed->value("isError", true)) << placed->dump();
    EXPECT_EQ(FrameRunner::answer_json(*placed).value("status", ""), "loading");
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120)) << "the approach was never placed";
    ASSERT_TRUE(s.radios.nav1 && s.radios.nav1->kind == vz::nav::NavKind::Ils) << "no ILS tuned on NAV 1";
    // The copilot reads where the placement put the aircraft.
    auto state = r.call_tool("get_aircraft_state");
    ASSERT_TRUE(state);
    const auto st = FrameRunner::answer_json(*state);
    ASSERT_TRUE(st.is_object()) << state->dump();
    // On the 3 degree path 7 km out, at the approach speed, gear and flaps down.
    const RunwayFrame final_start(s);
    const double heading = final_start.heading;
    EXPECT_FALSE(s.flight.aircraft->on_ground);
    r.tap("F8");
    ASSERT_TRUE(s.autopilot.engaged);
    const vz::V3 threshold = final_start.start + final_start.along * 7000.0;
    double worst_lateral = 0;
    bool glideslope = false, localizer = false;
    // Down the glide slope to its minimum, 200 ft above the ground, where the autopilot lets go
    // with its alert and the pupil lands.
    const double t0 = s.sim_seconds;
    // The height above the sea over the last 20 s, for the mean descent: the vertical speed of
    // one moment swings by a few hundred feet a minute in the gusts.
    std::deque<std::pair<double, double>> heights;
    // The light single's autopilot has no autothrottle: the pupil keeps the approach speed with
    // the throttle (in the headwind the placement's power would let the speed decay).
    KeyPilot p(r);
    const double approach_kt = s.flight.spec->approach_speed * 1.94384;
    double last_ias = read_flight(s).ias;
    while (!s.crashed && s.autopilot.engaged && s.sim_seconds - t0 < 300) {
        const double ias = read_flight(s).ias, dt = std::max(s.frame_dt, 1e-3);
        p.throttle(std::clamp(0.05 * (approach_kt - ias) - 0.3 * (ias - last_ias) / dt, -1.0, 1.0));
        last_ias = ias;
        r.frame();
        heights.emplace_back(s.sim_seconds, vz::geo::lat_lon_h(s.flight.aircraft->position).h);
        while (heights.back().first - heights.front().first > 20) heights.pop_front();
        localizer = localizer || s.autopilot.lateral_mode == 3;
        glideslope = glideslope || s.autopilot.vertical_mode == 2;
        if (vz::dot(s.flight.aircraft->position - final_start.start, final_start.along) > 2000)
            worst_lateral = std::max(worst_lateral, std::abs(final_start.y(s)));
    }
    ASSERT_FALSE(s.crashed);
    ASSERT_FALSE(s.autopilot.engaged) << "the autopilot flew on below its minimum";
    EXPECT_NEAR(read_flight(s).agl_ft, 200, 20);
    r.frame();  // the autopilot's reports are read at the start of a frame
    EXPECT_FALSE(s.screens.alerts.empty()) << "the autopilot let go without an alert";
    EXPECT_TRUE(localizer) << "the localizer was never captured";
    EXPECT_TRUE(glideslope) << "the glide slope was never captured";
    const auto low = read_flight(s);
    // 200 ft above the ground on the 3 degree path is about 1.2 km before the aiming point.
    const double to_threshold = vz::dot(threshold - s.flight.aircraft->position, final_start.along);
    EXPECT_GT(to_threshold, 400);
    EXPECT_LT(to_threshold, 1600);
    EXPECT_LT(worst_lateral, 40) << "off the localizer";
    EXPECT_LT(std::abs(heading_error(heading, low.heading)), 12);
    ASSERT_GT(heights.back().first - heights.front().first, 19.0);
    const double descent_fpm = (heights.back().second - heights.front().second) / 0.3048 /
                               (heights.back().first - heights.front().first) * 60;
    EXPECT_LT(descent_fpm, -200) << "no longer descending on the path";
}

// The copilot sets the aircraft down in the town, where the service has no imagery finer than
// zoom 14: the missing tiles are an answer, the aircraft stands on the ground there at once and
// the flight goes on, instead of the frames being held for the finer tiles that never come.
TEST(Flights, ACopilotMoveOntoTheGroundWhereTheFinestImageryIsMissingResumesAtOnce) {
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--lat", "53.557", "--lon", "13.261", "--agl", "600"},
                   .worldbox = true,
                   .width = 320,
                   .height = 180});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    // The model's build done too: a first run of a new build bakes it for seconds on a loaded
    // machine, and its build would still be running when the hold ends.
    ASSERT_TRUE(r.run_until([&] { return flying_free(s) && s.models.pending.empty(); }, 120));
    const double lat = 53.557 * vz::geo::deg, lon = 13.261 * vz::geo::deg;
    // The placement takes only ground that is known.
    ASSERT_TRUE(r.wait_for(
        [&] {
            const auto z = vz::world::finest_ready_zoom(*s.world, lat, lon);
            return z && *z >= 12;
        },
        60));
    auto placed = r.call_tool("place_aircraft",
                              {{"latitude_deg", 53.557}, {"longitude_deg", 13.261}, {"heading_deg", 90}, {"on_ground", true}});
    ASSERT_TRUE(placed);
    ASSERT_FALSE(placed->value("isError", true)) << placed->dump();
    ASSERT_TRUE(s.holding_for_terrain) << "the aircraft is held until the ground under it is in";

    // The hold ends on the answer that nothing finer is coming, not on its deadline: however
    // slowly the tiles come on a loaded machine, it ends before its deadline with that answer in.
    const double deadline = s.holding_for_terrain->deadline;
    bool answered = false;
    EXPECT_TRUE(r.wait_for(
        [&] {
            if (s.holding_for_terrain) return false;
            answered = vz::world::terrain_settled(*s.world, lat, lon, 16) && s.real_seconds <= deadline;
            return true;
        },
        120));
    EXPECT_TRUE(answered) << "held until the deadline, " << s.real_seconds << " s of " << deadline;
    EXPECT_FALSE(r.waits_on_background());
    const auto z = vz::world::finest_ready_zoom(*s.world, lat, lon);
    ASSERT_TRUE(z);
    EXPECT_EQ(*z, 14) << "the finest zoom the service has";
    const auto xy = vz::tiles::mercator_xy(lat, lon);
    const auto finer = s.world->terrain.find(vz::tiles::tile_containing(xy.fx, xy.fy, 15));
    ASSERT_NE(finer, s.world->terrain.end());
    EXPECT_EQ(finer->second.state, vz::world::SlotState::Failed);
    EXPECT_TRUE(finer->second.absent) << "a 404 is the service's answer, not a fault";

    // Standing on the ground there, free to roll.
    EXPECT_FALSE(s.flight.aircraft->held);
    r.run_for(2);
    EXPECT_TRUE(s.flight.aircraft->on_ground);
    EXPECT_LT(vz::test::height_above_ground_ft(s), 10);
    EXPECT_FALSE(s.crashed);
}

namespace {

// The lengths of the running state's lists that a long flight could grow without bound.
std::map<std::string, std::size_t> list_sizes(vz::main::AppState& s) {
    return {{"notices", s.screens.flash_notices.size()},
            {"alerts", s.screens.alerts.size()},
            {"drawn texts", s.screens.drawn.size()},
            {"instances", s.frame_instances.size()},
            {"screenshots", s.screenshot_queue.size() + s.screenshot_requests.size()},
            {"aircraft messages", s.flight.aircraft ? s.flight.aircraft->messages.size() : 0},
            {"lightning", s.weather.lightning.flashes.size() + s.weather.lightning.thunder.size()},
            {"storm cells", s.weather.storm_cells.size()},
            {"particles", vz::main::effects_state(s).fresh.size()},
            {"traffic", s.traffic.tracks.size()},
            {"building tiles", s.world ? s.world->buildings.size() : 0}};
}

}  // namespace

// A long cruise with the time sped up as far as it goes: the program's memory and its lists
// stay flat, while the clock of the day and the sun move on at the sped-up rate.
TEST(Flights, ALongCruiseWithTheTimeSpedUpKeepsItsMemoryFlat) {
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--lat", "53.56", "--lon", "13.30", "--agl", "1300", "--heading", "90",
                            "--time", "15"},
                   .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120));
    // The autopilot holds the height and the heading; then F10 up to 16 times.
    r.tap("F9");
    r.tap("F6");
    ASSERT_TRUE(s.autopilot.engaged);
    for (int i = 0; i < 4; ++i) r.tap("F10");
    ASSERT_EQ(s.time_rate, 16) << s.message.text;
    auto sun = [&] {
        auto env = r.call_tool("get_environment");
        return env ? FrameRunner::answer_json(*env)["clock"].value("sun_elevation_deg", 0.0) : 0.0;
    };
    // Settled for ten minutes, while the scenery around fills the caches; then measured over
    // half an hour. The frames outrun the scenery workers (a loaded machine's most of all): the
    // measure starts once the start's scenery, the town's tiles dozens at a time, has come and no
    // piece of it is still being made, whose peak the heap keeps as its high-water mark. Pieces
    // still in the workers' hands at the start would be counted as growth.
    r.run_for(10 * 60 / 16.0);
    ASSERT_TRUE(r.wait_for([&] { return s.arrival.in && vz::world::pending_jobs(*s.world) == 0; }, 240))
        << "the start's scenery never all came";
    const double hour = s.time_of_day, sim = s.sim_seconds, sun_before = sun();
    const std::size_t memory = FrameRunner::resident_bytes();
    const auto lists = list_sizes(s);
    r.run_for(30 * 60 / 16.0);
    EXPECT_EQ(s.time_rate, 16) << "the time acceleration ended: " << s.message.text;
    EXPECT_FALSE(s.crashed);
    EXPECT_TRUE(s.autopilot.engaged);
    const double flown = s.sim_seconds - sim;
    EXPECT_NEAR(flown, 30 * 60, 30);
    EXPECT_NEAR(std::fmod(s.time_of_day - hour + 24, 24), flown / 3600, 1e-3) << "the clock of the day";
    EXPECT_LT(sun(), sun_before - 1) << "the afternoon sun sinks";
    EXPECT_LT(FrameRunner::resident_bytes(), memory + (32u << 20)) << "the process grew";
    for (const auto& [name, n] : list_sizes(s)) EXPECT_LE(n, std::max<std::size_t>(2 * lists.at(name), 64)) << name;
    // The terrain kept in memory is swept back once it passes 700 tiles.
    EXPECT_LT(s.world->terrain.size(), 1000u);
}

// Ten switches between the light single and the airliner, as a pupil makes them: back to the
// globe from the pause menu, the other type on the card, TAKE OFF. The built models are kept
// once each, and neither the cache nor the process grows from switch to switch.
TEST(Flights, TenSwitchesBetweenTwoTypesKeepOneModelOfEach) {
    FrameRunner r({.args = {"--menu", "--lang", "en", "--offline"}});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("next aircraft"); }, 10)) << "no start menu";
    r.frames(4);
    const auto specs = vz::aircraft::all_specs();
    auto pick_type = [&](std::string_view alias) {
        for (std::size_t i = 0; i < specs.size() && specs[s.menu.aircraft_index]->aliases.front() != alias; ++i)
            r.click("next aircraft");
        ASSERT_EQ(specs[s.menu.aircraft_index]->aliases.front(), alias);
    };
    std::size_t memory = 0, cached = 0;
    for (int i = 0; i < 10; ++i) {
        const char* type = i % 2 == 0 ? "747" : "c172";
        pick_type(type);
        if (HasFatalFailure()) return;
        r.click("take off");
        ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 20)) << "switch " << i << ": no flight within 20 s";
        ASSERT_EQ(s.flight.spec->aliases.front(), type);
        r.run_for(1);
        // Each type's model is built once and kept once: the flown one, and the others the card
        // showed waiting in the cache.
        std::set<const vz::aircraft::Spec*> kept;
        for (const auto& c : s.models.cached) EXPECT_TRUE(kept.insert(c.spec).second) << "switch " << i << ": a type kept twice";
        EXPECT_FALSE(kept.contains(s.flight.spec)) << "the flown type is in the cache too";
        if (i == 2) {
            // The types the card passed over are built in the background; on a slow machine
            // some are still building here. Once they are in, nothing more may come.
            ASSERT_TRUE(r.run_until([&] { return s.models.pending.empty(); }, 120)) << "builds still running";
            memory = FrameRunner::resident_bytes();
            cached = s.models.cached.size();
        }
        r.tap("Escape");
        ASSERT_TRUE(s.pause_menu_open);
        r.frames(2);
        r.click("Back to the globe   choose a new start");
        ASSERT_FALSE(s.flying) << "switch " << i << ": still flying";
        r.frames(4);
    }
    EXPECT_LT(FrameRunner::resident_bytes(), memory + (32u << 20)) << "the process grew from switch to switch";
    EXPECT_EQ(s.models.cached.size(), cached) << "the cache grew from switch to switch";
}

// An aircraft of the open repository, installed from the hangar out of a loopback mirror of its
// catalogue, is chosen on the card, takes off from the runway and climbs away.
TEST(Flights, AnImportedAircraftInstalledFromTheHangarTakesOffAndClimbs) {
    const std::filesystem::path src = vz::test::shared_data_dir() / "fg-c172p";
    if (!std::filesystem::exists(src / "c172p-set.xml")) GTEST_SKIP() << "no real aircraft at " << src;
    vz::test::FakeService fake;
    const std::string zip = vz::test::package_of(src, "c172p");
    fake.script("mirror", "GET", "/flightgear/ftp/Aircraft-2020/catalog.xml",
                {{200, "<catalog><package><id>c172p</id><dir>c172p</dir><name>Cessna 172P (JSBSim)</name>"
                       "<revision>1</revision><file-size-bytes>" + std::to_string(zip.size()) +
                       "</file-size-bytes><url>" + fake.base_url("packages") + "/c172p.zip</url></package></catalog>",
                  "application/xml"}});
    fake.route("packages", [&](const vz::test::FakeRequest& q) {
        if (q.path != "/c172p.zip") return vz::test::FakeResponse{404, "none"};
        return vz::test::FakeResponse{q.header("Range").empty() ? 200 : 206, zip, "application/zip"};
    });
    vz::hangar::Services svc;
    svc.fgaddon_mirror_host = fake.base_url("mirror");
    svc.fgaddon_mirror_domain = "127.0.0.1";
    vz::hangar::set_services(svc);
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return r.items().contains("get more aircraft"); }, 10)) << "no aircraft card";
    r.frames(4);
    r.click("get more aircraft");
    ASSERT_TRUE(r.wait_for([&] { return r.items().contains("hangar download"); }, 60)) << "the catalogue gave no aircraft";
    r.click("hangar download");
    ASSERT_TRUE(r.wait_for([&] { return r.items().contains("hangar fly"); }, 120)) << "the install did not finish";
    r.click("hangar fly");
    const auto specs = vz::aircraft::all_specs();
    ASSERT_EQ(specs[s.menu.aircraft_index]->aliases.front(), "fg:c172p");
    take_off_from_the_menu(r, "EDBN");
    if (HasFatalFailure()) return;
    ASSERT_EQ(s.flight.spec->aliases.front(), "fg:c172p");
    r.run_for(2);
    ASSERT_TRUE(s.flight.aircraft->on_ground);
    KeyPilot p(r);
    climb_out(r, p, 55, 74, 1000);
    ASSERT_FALSE(s.crashed) << s.flight.aircraft->crash_cause;
    const auto up = read_flight(s);
    EXPECT_GT(up.agl_ft, 1000) << "no climb through 1,000 ft above the field";
    EXPECT_GT(up.climb_fpm, 200);
    const auto hurt = vz::damage::messages(s.flight.aircraft->damage);
    EXPECT_TRUE(hurt.empty()) << hurt.front();
}

// The light single flown level into a town building: the wall takes the aircraft's own outline
// (the cut cells round it; the dark plate behind only where the building is deep enough for it),
// not a round blast hole.
TEST(Flights, FlyingIntoABuildingCutsTheAircraftsOutlineOutOfItsWall) {
    FrameRunner r({.args = {"--no-menu", "--lang", "en", "--aircraft", "c172", "--lat", "53.557", "--lon", "13.262", "--agl",
                            "200", "--heading", "0"},
                   .worldbox = true});
    ASSERT_TRUE(r.started()) << r.failure();
    if (!r.has_worldbox()) GTEST_SKIP() << "the shared worldbox data (../shared/data/worldbox) or python3 is missing";
    auto& s = r.s();
    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 120)) << "the start never let the flight run";
    // A building of a few floors near the start, once the town's tiles are in (from the scenery
    // workers, in their own time).
    const vz::geo::LatLonH here = vz::geo::lat_lon_h(s.flight.aircraft->position);
    std::optional<std::pair<vz::geo::LatLonH, vz::world::BuildingHit>> target;
    const double step = 15.0 / vz::geo::earth_radius;
    ASSERT_TRUE(r.wait_for(
        [&] {
            for (int i = -25; i <= 25 && !target; ++i)
                for (int j = -25; j <= 25 && !target; ++j) {
                    const double lat = here.lat + i * step, lon = here.lon + j * step / std::cos(here.lat);
                    if (auto b = vz::world::building_at(*s.world, lat, lon); b && b->top - b->base > 9 && !b->flagged)
                        target = {vz::geo::LatLonH{lat, lon, 0}, *b};
                }
            return target.has_value();
        },
        240))
        << "no building of three floors or more near the start";
    const auto& [at, hit] = *target;
    // Northbound at half its height, from 40 m south of a point inside it.
    vz::main::recreate_aircraft_at(s, at.lat - 40 / vz::geo::earth_radius, at.lon, 0.5 * (hit.base + hit.top), 0, 50);
    ASSERT_TRUE(r.run_until([&] { return s.crashed; }, 20)) << "the aircraft never met the building";
    std::size_t plates = 0, cells = 0;
    for (const auto& w : vz::main::destruction(s).pieces) {
        plates += w.tint[0] == 0.012f;
        cells += w.surface > 1.5f && w.half_extent[2] < 0.2f;
    }
    EXPECT_LE(plates, 1u) << "one dark plate at most, behind the hole";
    EXPECT_GT(cells, 100u) << "the wall's cells cut round the aircraft's outline";
}

namespace {

// --ship: the rocket's ship flies alone, as the booster's separation leaves it, in its landing
// fall: its own stage, mass and engines, 90 m/s toward the ground belly first with its nose along
// the heading, the automatic landing armed; its engines, once lit, push it along its nose.
TEST(Flights, TheShipAloneStartsInItsLandingFallAndItsEnginesPushIt) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "starship", "--ship", "--alt", "3000",
                            "--heading", "90", "--wind", "0,0", "--graphics", "low"},
                   .width = 320,
                   .height = 180});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(s.flight.aircraft);
    const vz::plane::AircraftState& a = *s.flight.aircraft;
    const vz::aircraft::RocketData& rk = *a.spec->rocket();
    const vz::aircraft::RocketStage& ship = rk.stages[1];
    EXPECT_EQ(a.stage, 1u);
    EXPECT_DOUBLE_EQ(a.fuel, 60000);
    EXPECT_NEAR(vz::plane::total_mass(a), ship.dry_mass + 60000, 1e-6);
    const auto engines = vz::plane::rocket::engine_group(a);
    ASSERT_TRUE(engines);
    EXPECT_STREQ(engines->name, "ALL 6");
    EXPECT_EQ(engines->engine_count, 6u);
    EXPECT_TRUE(a.auto_land_armed);
    EXPECT_EQ(a.throttle_lever, 0);
    EXPECT_EQ(a.throttle, 0);
    vz::V3 up, east, north;
    vz::plane::local_axes(a.position, up, east, north);
    EXPECT_NEAR(vz::length(a.velocity + up * 90.0), 0, 1e-9) << "90 m/s toward the Earth's centre";
    const vz::V3 nose = vz::plane::rotate(a.attitude, vz::V3{0, 0, -1});
    EXPECT_NEAR(vz::dot(nose, east), 1, 1e-9) << "the nose along the heading";
    EXPECT_NEAR(vz::dot(vz::plane::body_y_axis(a), up), 1, 1e-9) << "the belly down";
    // The reference point is the ship's centre, at the start's altitude.
    EXPECT_NEAR(vz::length(vz::plane::rocket::station_point(a, vz::plane::rocket::ship_centre(rk)) - a.position), 0, 1e-9);
    EXPECT_NEAR(vz::plane::altitude_of(a), 3000, 1e-6);
    EXPECT_FALSE(r.logged("--ship: not available")) << r.log_text();

    ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 30)) << "the start never let the flight run";
    r.run_for(1);
    ASSERT_FALSE(s.crashed) << a.crash_cause;
    EXPECT_EQ(a.stage, 1u) << "still the ship alone, flown by the ordinary step";
    EXPECT_LT(vz::dot(a.velocity, vz::normalize(a.position)), -90) << "falling faster";
    // Full throttle: the engines light and push the ship along its nose.
    const double along_before = vz::dot(a.velocity, vz::plane::rotate(a.attitude, vz::V3{0, 0, -1}));
    r.key_down("ShiftLeft");
    r.run_for(3);
    r.key_up("ShiftLeft");
    ASSERT_FALSE(s.crashed) << a.crash_cause;
    EXPECT_TRUE(a.engine_running);
    EXPECT_GT(a.throttle, 0.5);
    EXPECT_LT(a.fuel, 60000) << "the engines burn propellant";
    const double along_after = vz::dot(a.velocity, vz::plane::rotate(a.attitude, vz::V3{0, 0, -1}));
    EXPECT_GT(along_after - along_before, 20) << "the thrust accelerates the ship";
}

// The ship alone is drawn and listed without the booster it has left, as a separation in flight
// leaves it; but nothing separates at the start: no booster falls away and no notice tells of it.
TEST(Flights, TheShipAloneIsDrawnAndListedWithoutItsBooster) {
    FrameRunner r({.args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "starship", "--ship", "--alt", "3000",
                            "--wind", "0,0", "--graphics", "low"},
                   .width = 320,
                   .height = 180});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ASSERT_TRUE(s.flight.aircraft);
    auto check_parts = [&](const char* when) {
        std::size_t booster = 0;
        for (const vz::airframe::ModelPart& p : s.flight.model->parts) {
            const bool of_booster = p.name.starts_with("booster");
            booster += of_booster;
            // The drawing leaves out what the previous step's damage record says is gone.
            EXPECT_EQ(vz::damage::part_gone(s.flight.aircraft->damage_prev, p), of_booster) << p.name << " " << when;
        }
        EXPECT_EQ(booster, 9u) << when;
    };
    // The model comes from its build in the background, before the flight is let go.
    ASSERT_TRUE(r.run_until([&] { return s.flight.model != nullptr; }, 30)) << "no model";
    check_parts("as the flight starts");
    // The screen's damage box says so; no notice of a separation is ever drawn.
    bool listed = false, noticed = false;
    auto drawn = [&](std::string_view text) {
        const auto& d = s.screens.drawn;
        return std::find(d.begin(), d.end(), text) != d.end();
    };
    auto look = [&] {
        listed = listed || drawn("BOOSTER SEPARATED");
        noticed = noticed || drawn("STAGE SEPARATION") || drawn("HOT STAGING");
    };
    ASSERT_TRUE(r.run_until([&] { return look(), flying_free(s); }, 30)) << "the start never let the flight run";
    r.run_until([&] { return look(), false; }, 2);
    ASSERT_FALSE(s.crashed) << s.flight.aircraft->crash_cause;
    check_parts("in flight");
    EXPECT_TRUE(listed);
    EXPECT_FALSE(noticed);
    EXPECT_EQ(vz::damage::messages(s.flight.aircraft->damage), std::vector<std::string>{"BOOSTER SEPARATED"});
    EXPECT_TRUE(vz::main::crash_state(s).departing_parts.empty()) << "a booster fell away from the ship";
}

// From the start's own height (450 m above the ground) to the top of the sky, the ship alone
// falls belly first, turns upright on its engines and sets down on its legs, slower than a hard
// landing, with its landing disarmed; and it stays standing.
TEST(Flights, TheShipAloneTurnsUprightAndLandsOnItsLegs) {
    struct Case {
        std::vector<std::string> height;
        double seconds;  // of the program's clock the fall may take
    } cases[] = {{{}, 30}, {{"--agl", "320"}, 30}, {{"--alt", "3000"}, 90}, {{"--alt", "300000"}, 420}};
    for (const Case& c : cases) {
        const std::string what = c.height.empty() ? "the start's height" : c.height[1];
        SCOPED_TRACE(what);
        std::vector<std::string> args = {"--no-menu", "--offline", "--lang", "en", "--aircraft", "starship", "--ship",
                                         "--wind", "0,0", "--graphics", "low"};
        args.insert(args.end(), c.height.begin(), c.height.end());
        // Long frames: the fall from the top takes minutes of the program's clock.
        FrameRunner r({.args = args, .frame_step = 0.05, .width = 320, .height = 180});
        ASSERT_TRUE(r.started()) << r.failure();
        auto& s = r.s();
        ASSERT_TRUE(r.run_until([&] { return flying_free(s); }, 30)) << "the start never let the flight run";
        const vz::plane::AircraftState& a = *s.flight.aircraft;
        ASSERT_EQ(a.stage, 1u);
        double sink = 0, fastest = 0;
        ASSERT_TRUE(r.run_until(
            [&] {
                if (s.crashed || a.on_ground) return true;
                sink = -vz::dot(a.velocity, vz::normalize(a.position));
                fastest = std::max(fastest, sink);
                return false;
            },
            c.seconds))
            << "still falling";
        ASSERT_FALSE(s.crashed) << a.crash_cause << " at " << sink << " m/s";
        EXPECT_GT(fastest, 80) << "it never fell";
        EXPECT_LT(sink, 6) << "touching down";
        auto upright = [&] { return vz::dot(vz::plane::rotate(a.attitude, vz::V3{0, 0, -1}), vz::normalize(a.position)); };
        EXPECT_GT(upright(), std::cos(5 * vz::geo::deg));
        // The landing tells it is down.
        bool landed = false;
        r.run_until(
            [&] {
                const auto& d = s.screens.drawn;
                landed = landed || std::find(d.begin(), d.end(), "LANDED") != d.end();
                return s.crashed;
            },
            5);
        ASSERT_FALSE(s.crashed) << a.crash_cause;
        EXPECT_TRUE(landed);
        EXPECT_TRUE(a.on_ground);
        EXPECT_FALSE(a.auto_land_armed);
        EXPECT_LT(a.throttle, 0.02) << "the engines shut down";
        EXPECT_GT(upright(), std::cos(5 * vz::geo::deg)) << "it fell over";
        EXPECT_LT(vz::length(a.velocity), 0.5);
    }
}

}  // namespace
