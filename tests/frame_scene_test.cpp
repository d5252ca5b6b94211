// The frame after the fixed steps: the aircraft's event lists, the weather at the camera and the
// thunder hand-over.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "core/lang.h"
#include "i18n.h"
#include "main/app.h"
#include "main/frame/sound_frame.h"
#include "main/frame/weather_frame.h"
#include "test_env.h"

using vz::main::AppState;
using vz::main::Clock;

namespace {

void start(AppState& s, double agl) {
    vz::main::StartConfig c;
    c.lat = 39.6453, c.lon = 27.8833, c.heading = 0;
    c.agl = agl;
    vz::main::start_aircraft(s, c);
    s.flying = true;
}

// The clock, the simulated step, the fixed steps and the event hand-over of one 1/60 s frame.
void frame(AppState& s) {
    vz::main::advance_frame_time(s, s.last_frame_instant + std::chrono::microseconds(16667));
    vz::main::simulated_step(s);
    vz::main::fixed_step_loop(s);
}

std::size_t event_count(const vz::plane::AircraftState& a) {
    return a.messages.size() + a.detached_parts.size() + a.broken_trees.size() + a.dust_puffs.size() +
           a.sparks.size() + a.spray.size();
}

}  // namespace

TEST(FrameEvents, HalfAnHourOfTaxiingKeepsTheEventListsEmpty) {
    AppState s;
    start(s, 0);
    s.flight.controls.throttle_mode = 1;
    s.flight.controls.throttle = 0.2;
    std::size_t made = 0, most_in_a_frame = 0;
    for (int i = 0; i < 30 * 60 * 60; ++i) {
        frame(s);
        std::size_t n = event_count(*s.flight.aircraft);
        made += n;
        most_in_a_frame = std::max(most_in_a_frame, n);
        vz::main::take_aircraft_events(s);
        ASSERT_EQ(event_count(*s.flight.aircraft), 0u) << "frame " << i;
    }
    const auto& a = *s.flight.aircraft;
    EXPECT_TRUE(a.on_ground);
    EXPECT_GT(made, 500000u);  // the wheels kicked up dust all the way
    // The storage is what one frame needs, not what the whole run made.
    EXPECT_LE(a.dust_puffs.capacity(), 2 * most_in_a_frame);
    EXPECT_LE(a.sparks.capacity() + a.spray.capacity(), 2 * most_in_a_frame);
}

TEST(FrameEvents, EveryDamageMessageOfAFrameBecomesANotice) {
    vz::test::TempHome home;  // the frame's autosave writes the settings
    AppState s;
    start(s, 500);
    auto& a = *s.flight.aircraft;
    a.messages = {"WINDSHIELD CRACKED (BIRD STRIKE)", "TAIL BROKEN OFF (GROUND STRIKE)"};
    a.dust_puffs.resize(40);
    a.detached_parts.resize(2);
    vz::main::run_frame(s);
    EXPECT_EQ(event_count(*s.flight.aircraft), 0u);
    // Both reports stand, in their order, as notices of this frame (none replaces another).
    const auto& n = s.screens.flash_notices;
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].text, "WINDSHIELD CRACKED (BIRD STRIKE)");
    EXPECT_EQ(n[1].text, "TAIL BROKEN OFF (GROUND STRIKE)");
    EXPECT_EQ(n[1].posted, s.real_clock);
    // They fade out and leave the list after 4 s.
    s.real_clock += 4.1;
    vz::main::run_flight_screen(s);
    EXPECT_TRUE(s.screens.flash_notices.empty());
}

// --- Weather at the aircraft ---

// The wind profile stands on the ground under the aircraft: on a runway 1,000 m up the wind is
// the ground wind (about 0.79 of the 10 m value at 2 m), not the wind 1,000 m over the sea.
TEST(FrameAircraftWeather, TheWindIsMeasuredFromTheGroundUnderTheAircraft) {
    struct Case {
        double ground;
        double factor;
    } cases[] = {{1000, std::pow(0.2, 1.0 / 7)}, {0, std::pow(100.2, 1.0 / 7)}};
    for (const Case& c : cases) {
        AppState s;
        vz::main::StartConfig config;
        config.lat = 39.6453, config.lon = 27.8833, config.heading = 0;
        config.alt = 1002;
        vz::main::start_aircraft(s, config);
        s.flying = true;
        s.flight.world = std::make_unique<vz::plane::FlatWorld>(c.ground);
        s.weather.wind_speed = 10;
        s.weather.wind_from = 270;
        s.weather.gustiness = 0;
        vz::main::weather_frame(s);
        const auto& a = *s.flight.aircraft;
        const vz::V3 up = vz::normalize(a.position);
        const vz::V3 level = a.wind - up * vz::dot(a.wind, up);
        EXPECT_NEAR(vz::length(level), 10 * c.factor, 1e-6) << c.ground;
    }
}

// --- Weather at the camera ---

// Distance (m) from a point to the nearest start of a main-channel segment of a flash.
double nearest_channel(const vz::storm::Flash& f, vz::V3 p) {
    double d = std::numeric_limits<double>::infinity();
    for (const auto& seg : f.segments)
        if (seg.generation == 0) d = std::min(d, length(seg.from - p));
    return d;
}

vz::V3 camera_position(const AppState& s) {
    const auto& c = s.render_frame.flight_camera->position;
    return {c[0], c[1], c[2]};
}

TEST(FrameCameraWeather, ThunderIsHeardAtTheCameraNotAtTheAircraft) {
    AppState s;
    start(s, 1000);
    s.camera = 0;
    s.chase_distance = 4000;  // well behind the aircraft
    vz::main::place_camera(s, s.frame_dt);
    s.sim_dt = 0.02;
    s.sim_seconds = 5;
    s.weather.lightning.strikes.push_back({5.0, 6, 0, true});  // 6 km ahead, to the ground
    vz::main::weather_at_camera(s);
    ASSERT_EQ(s.weather.lightning.flashes.size(), 1u);
    ASSERT_EQ(s.weather.lightning.thunder.size(), 1u);
    const auto& flash = s.weather.lightning.flashes[0];
    double from_camera = nearest_channel(flash, camera_position(s));
    double from_aircraft = nearest_channel(flash, s.flight.aircraft->position);
    EXPECT_NEAR(s.weather.lightning.thunder[0].nearest, from_camera, 1e-6);
    EXPECT_GT(from_camera - from_aircraft, 2000);
    // Without a sound output the queue is emptied every frame all the same.
    vz::main::thunder_to_sound(s);
    EXPECT_TRUE(s.weather.lightning.thunder.empty());
}

TEST(FrameCameraWeather, TheCameraStaysClearOfTheGroundAndTheMenuHasNoRain) {
    AppState s;
    start(s, 10);
    s.camera = 0;
    s.chase_distance = 60;
    s.chase_pitch = -0.6;  // looking up from below the ground
    vz::main::place_camera(s, s.frame_dt);
    vz::V3 before = camera_position(s);
    ASSERT_LT(vz::geo::lat_lon_h(before).h, 0);
    vz::main::weather_at_camera(s);
    vz::V3 after = camera_position(s);
    EXPECT_NEAR(vz::geo::lat_lon_h(after).h, 1.5, 1e-6);
    EXPECT_NEAR(length(normalize(after) - normalize(before)), 0, 1e-12);  // straight up from where it was

    // A raining deck over the camera rains on it in flight, never in the start menu.
    s.weather.rain = 1;
    s.weather.rain_deck = normalize(after) * vz::weather::cloud_radius_km;
    s.weather.storm_cells.resize(3);
    vz::main::weather_at_camera(s);
    EXPECT_GT(s.weather.rain_camera, 0.0f);
    s.flying = false;
    vz::main::weather_at_camera(s);
    EXPECT_EQ(s.weather.rain_camera, 0.0f);
    EXPECT_TRUE(s.weather.storm_cells.empty());
}

// --- The view's shake ---

// A missile that reaches the end of its life on the next weapons step, `distance` m above the
// aircraft: it bursts where it is, with the intensity of a spent missile (0.4).
void spent_missile_above(AppState& s, double distance) {
    const auto& a = *s.flight.aircraft;
    vz::weapons::Missile m;
    m.position = a.position + normalize(a.position) * distance;
    m.velocity = a.velocity;
    m.attitude = a.attitude;
    m.time = vz::weapons::life_seconds - vz::weapons::step_seconds / 2;
    s.weapons.state.missiles.push_back(m);
}

TEST(FrameCameraShake, ABlastWithinReachShakesTheViewUntilItDiesAwayOneFartherOffDoesNot) {
    struct Case {
        std::uint8_t camera;
        double distance;
        bool shakes;
        double most_offset;  // m per axis at the spent missile's shake (1.5 x 0.4)
    };
    for (const Case c : {Case{0, 300, true, 0.03 * 0.6}, Case{1, 300, true, 0.006 * 0.6}, Case{0, 900, false, 0},
                         Case{1, 900, false, 0}}) {
        SCOPED_TRACE(testing::Message() << "camera " << int(c.camera) << ", blast " << c.distance << " m away");
        AppState s;
        vz::main::StartConfig sc;
        sc.lat = 39.6453, sc.lon = 27.8833, sc.agl = 3000, sc.aircraft = "fa18";
        vz::main::start_aircraft(s, sc);
        s.flying = true;
        s.camera = c.camera;
        auto view = [&s] {
            vz::main::place_camera(s, s.frame_dt);
            return *s.render_frame.flight_camera;
        };
        // Flying steadily the view of a given moment is always the same.
        const auto still = view();
        EXPECT_EQ(view().position, still.position);
        EXPECT_EQ(s.flight.aircraft->shake, 0.0f);

        spent_missile_above(s, c.distance);
        vz::main::weapons_step(s);
        ASSERT_EQ(s.weapons.events.detonations.size(), 1u);
        EXPECT_FLOAT_EQ(s.flight.aircraft->shake, c.shakes ? 0.6f : 0.0f);
        // Each frame of a shaken view stands somewhere else, never farther than the shake reaches.
        double moved = 0, turned = 0;
        for (int i = 0; i < 20; ++i) {
            const auto v = view();
            for (int k = 0; k < 3; ++k) {
                const double d = std::abs(v.position[k] - still.position[k]);
                EXPECT_LE(d, c.most_offset + 1e-6);
                moved = std::max(moved, d);
                turned = std::max(turned, static_cast<double>(std::abs(v.forward[k] - still.forward[k])));
            }
        }
        if (c.shakes) {
            EXPECT_GT(moved, 0.3 * c.most_offset);
            // The head turns in the cockpit (by at most 1.2 mrad each way); the chase boom only moves.
            if (c.camera == 1) {
                EXPECT_GT(turned, 1e-5);
                EXPECT_LT(turned, 2.5e-3);
            } else {
                EXPECT_LT(turned, 1e-9);
            }
        } else {
            EXPECT_EQ(moved, 0);
            EXPECT_EQ(turned, 0);
        }

        // The shake of a blast dies away within a second of flying on.
        for (int i = 0; i < 180; ++i) vz::main::step_aircraft(s, 1.0 / 180);
        EXPECT_LT(s.flight.aircraft->shake, 0.05f);
    }
}
