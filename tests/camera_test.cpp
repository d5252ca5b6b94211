// The frame's camera: the cockpit's smoothed look and leaning head, the chase boom that follows
// the flight and swings round buildings and hills, the crash-site orbit and the globe's sky.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "main/app.h"
#include "main/frame/camera.h"
#include "main/frame/crash_frame.h"
#include "main/frame/render_handoff.h"
#include "tile_fixture.h"
#include "world/world.h"

namespace {

using namespace vz;
constexpr double pi = std::numbers::pi;
constexpr double frame_dt = 1.0 / 60.0;

V3 camera_position(const main::AppState& s) {
    const auto& p = s.render_frame.flight_camera->position;
    return {p[0], p[1], p[2]};
}
V3 camera_forward(const main::AppState& s) {
    const auto& f = s.render_frame.flight_camera->forward;
    return {f[0], f[1], f[2]};
}

// A flight of the light single at (lat, lon) in radians, `height` m above the sphere.
void fly(main::AppState& s, double lat, double lon, double height, double heading_rad, std::uint8_t camera) {
    s.flying = true;
    s.camera = camera;
    s.flight.spec = aircraft::find_spec("c172");
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, lat, lon, height, heading_rad, 50);
}

// One frame of the camera phase; the render hand-off takes the camera's jump with the frame.
void camera_frame(main::AppState& s) {
    main::place_camera(s, frame_dt);
    s.render_frame.camera_jumped = false;
}
// Frames of the camera phase alone for `seconds` on the wall clock.
void run_camera(main::AppState& s, double seconds) {
    for (int i = 0; i < static_cast<int>(std::lround(seconds / frame_dt)); ++i) {
        s.wall_clock += frame_dt;
        camera_frame(s);
    }
}

// --- Cockpit ---

TEST(CameraCockpit, HeadPoseWeightsRiseWithTheLook) {
    struct Case {
        const char* what;
        double yaw, pitch;
        main::LookWeights want;
    };
    const Case cases[] = {
        {"straight ahead", 0, 0, {0, 0, 0, 0}},
        {"the side weight starts at 0.9 rad", 0.9, 0, {0, 0, 0, 0}},
        {"fully sideways at 1.8 rad", -1.8, 0, {0, 1, 0, 0}},
        {"straight behind", pi, 0, {1, 1, 0, 0}},
        {"down at the panel", 0, -0.7, {0, 0, 1, 0}},
        {"up through the roof", 0, 0.9, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const main::LookWeights w = main::look_weights(c.yaw, c.pitch);
        EXPECT_NEAR(w.behind, c.want.behind, 1e-12);
        EXPECT_NEAR(w.side, c.want.side, 1e-12);
        EXPECT_NEAR(w.down, c.want.down, 1e-12);
        EXPECT_NEAR(w.up, c.want.up, 1e-12);
    }
    EXPECT_GT(main::look_weights(0.95, 0).side, 0.0);
    // Behind: the head rises and leans forward, toward the side looked at; left and right differ.
    const V3 left = main::head_offset_target(-pi, 0), right = main::head_offset_target(pi, 0);
    EXPECT_LT(left.x, 0);
    EXPECT_GT(right.x, 0);
    EXPECT_NE(-left.x, right.x);
    EXPECT_GT(right.y, 0);
    EXPECT_LT(right.z, 0);
    EXPECT_LT(main::head_offset_target(0, 0.9).y, 0) << "ducks to look up";
    for (const V3 v : {left, right, main::head_offset_target(0, -0.7), main::head_offset_target(0, 0.9)})
        EXPECT_LE(length(v), 0.15);
}

TEST(CameraCockpit, TheLookFollowsTheShorterWayAndTheHeadLeansIntoIt) {
    main::AppState s;
    fly(s, 0, 0, 1000, 0, 1);
    s.chase_yaw = 3.0;
    s.chase_pitch = 0;
    camera_frame(s);
    EXPECT_DOUBLE_EQ(s.camera_state.look_yaw, 3.0) << "the first cockpit frame seeds the look";
    // Across the back of the seat: the shorter way, 0.283 rad, of which a frame covers 1 - e^(-22/60).
    s.chase_yaw = -3.0;
    camera_frame(s);
    const double share = 1 - std::exp(-22.0 / 60.0);
    EXPECT_NEAR(s.camera_state.look_yaw, 3.0 + (2 * pi - 6.0) * share, 1e-9);
    // Looking behind for two seconds: the eye stands at the seat plus the behind pose.
    s.chase_yaw = pi;
    run_camera(s, 2);
    const plane::AircraftState& a = *s.flight.aircraft;
    const auto& e = *s.flight.spec->eye_point;
    const V3 eye = plane::unrotate(a.attitude, camera_position(s) - a.position);
    const V3 pose = main::head_offset_target(pi, 0);
    EXPECT_NEAR(eye.x, e[0] + pose.x, 1e-4);
    EXPECT_NEAR(eye.y, e[1] + pose.y, 1e-4);
    EXPECT_NEAR(eye.z, e[2] + pose.z, 1e-4);
    // The zoom eases toward its target too.
    s.cockpit_zoom_target = 0.5;
    camera_frame(s);
    EXPECT_NEAR(s.cockpit_zoom, 1 - 0.5 * (1 - std::exp(-10.0 / 60.0)), 1e-9);
}

TEST(CameraCockpit, TheHeadRollsPartWayIntoABankedView) {
    const V3 up{0, 0, 1}, forward{1, 0, 0};
    // The view's up rolled 0.5 rad about the forward axis.
    const V3 rolled = normalize(V3{0, -std::sin(0.5), std::cos(0.5)});
    const double t = main::head_tilt_target(forward, rolled, up);
    EXPECT_NEAR(std::abs(t), 0.09, 1e-9);  // 0.18 of the bank
    EXPECT_NEAR(std::abs(main::head_tilt_target(forward, normalize(V3{0, -std::sin(1.2), std::cos(1.2)}), up)), 0.14, 1e-9);
    EXPECT_EQ(main::head_tilt_target(forward, up, up), 0.0) << "a level view";
    EXPECT_EQ(main::head_tilt_target(normalize(V3{0.2, 0, -1}), V3{1, 0, 0.2}, up), 0.0) << "looking nearly straight down";
}

// --- Chase ---

TEST(CameraChase, TheBoomFollowsATurnSmoothlyFromAboveTheAircraft) {
    main::AppState s;
    fly(s, 0, 0, 1000, 0, 0);
    s.chase_yaw = 0;
    s.chase_pitch = 0;
    s.chase_distance = 40;
    camera_frame(s);
    const plane::AircraftState& a = *s.flight.aircraft;
    V3 up, east, north;
    plane::local_axes(a.position, up, east, north);
    // The pivot stands 1.5 x size / 16 m above the aircraft (1.5 m for the light single).
    const V3 pivot = a.position + up * 1.5;
    EXPECT_NEAR(length(camera_position(s) - pivot), 40, 1e-6);
    EXPECT_GT(dot(normalize(camera_position(s) - pivot), -north), 0.999);
    EXPECT_NEAR(dot(camera_forward(s), normalize(a.position - camera_position(s))), 1, 1e-9) << "looking at the aircraft";
    // A turn to the east: a frame later the camera has hardly moved; seconds later it is behind again.
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 1000, pi / 2, 50);
    run_camera(s, frame_dt);
    const V3 boom = normalize(camera_position(s) - pivot);
    EXPECT_GT(dot(boom, -north), 0.99);
    run_camera(s, 4);
    EXPECT_GT(dot(normalize(camera_position(s) - pivot), -east), 0.999);
}

// The rocket's boom hangs from the middle of what flies: midway between the centres of the
// booster and the ship on the whole stack, the ship's own centre once it flies alone (on half
// the boom), and the camera looks there.
TEST(CameraChase, TheRocketsBoomHangsFromTheMiddleOfItsStages) {
    const aircraft::Spec& rocket = *aircraft::find_spec("starship");
    const aircraft::RocketData& rk = *rocket.rocket();
    auto centre = [&](int i) { return 0.5 * (rk.stages[i].forward_station + rk.stages[i].aft_station); };
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "the ship alone" : "the whole stack");
        main::AppState s;
        s.flying = true;
        s.camera = 0;
        s.flight.spec = &rocket;
        plane::AircraftState a = plane::new_aircraft_state(rocket, 0.3, 0.2, 2000, 0, 100);
        if (alone) plane::rocket::start_as_ship(a);
        s.flight.aircraft = a;
        s.chase_yaw = 0;
        s.chase_pitch = 0.2;
        s.chase_distance = 230;
        camera_frame(s);
        const double station = alone ? centre(1) : 0.5 * (centre(0) + centre(1));
        const V3 pivot = s.flight.aircraft->position + plane::rotate(a.attitude, V3{0, 0, station - a.reference_station});
        if (!alone) { EXPECT_GT(length(pivot - a.position), 15) << "the stack's middle is not its reference point"; }
        EXPECT_NEAR(length(camera_position(s) - pivot), alone ? 115 : 230, 1e-6);
        EXPECT_NEAR(dot(camera_forward(s), normalize(pivot - camera_position(s))), 1, 1e-9) << "looking at the middle";
    }
}

// A light single 25 m north of the 12 m building of the fixture, heading north, so that its
// chase boom of 25 m ends inside the building.
struct BehindTheBuilding {
    test::BuildingTileFixture tile;
    main::AppState s;
    geo::LatLonH building = tile.inside(0);
    BehindTheBuilding() {
        s.world = std::make_unique<world::World>(std::move(tile.w));
        fly(s, building.lat + 25.0 / geo::earth_radius, building.lon, 3, 0, 0);
        s.chase_yaw = 0;
        s.chase_pitch = 0.1;
        s.chase_distance = 25;
    }
    V3 pivot() const {
        const V3 p = s.flight.aircraft->position;
        return p + normalize(p) * 1.5;
    }
    bool inside_a_building(V3 p) const {
        const geo::LatLonH g = geo::lat_lon_h(p);
        const auto b = world::building_at(*s.world, g.lat, g.lon);
        return b && g.h < b->top;
    }
    bool seen(V3 p) const { return world::line_of_sight(*s.world, p, pivot() + normalize(pivot()) * 6); }
};

TEST(CameraChase, ACameraBehindABuildingSwingsClearOfItAndWaitsBeforeSearchingAgain) {
    BehindTheBuilding f;
    main::AppState& s = f.s;
    ASSERT_TRUE(f.inside_a_building(geo::ecef(f.building.lat, f.building.lon, 5))) << "the fixture's building";
    camera_frame(s);
    const V3 cam = camera_position(s);
    EXPECT_FALSE(f.inside_a_building(cam));
    EXPECT_TRUE(f.seen(cam)) << "nothing stands between the aircraft and the camera";
    ASSERT_TRUE(s.camera_state.swing_set);
    const double swing = s.camera_state.swing_yaw;
    EXPECT_NE(swing, 0.0);
    EXPECT_NEAR(length(cam - f.pivot()), 25 * std::hypot(1.0, s.camera_state.raise), 0.5) << "on the boom, swung";
    // The aircraft turns so that the swung boom points at the building again: the camera keeps
    // its swing (and the blocked view) until 1.5 s after the search, then swings anew.
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, f.building.lat + 25.0 / geo::earth_radius, f.building.lon, 3,
                                                  -swing, 50);
    s.render_frame.camera_jumped = true;
    run_camera(s, 0.5);
    EXPECT_EQ(s.camera_state.swing_yaw, swing);
    EXPECT_FALSE(f.seen(camera_position(s)));
    run_camera(s, 1.2);
    EXPECT_NE(s.camera_state.swing_yaw, swing);
    run_camera(s, 4);
    EXPECT_TRUE(f.seen(camera_position(s)));
    EXPECT_FALSE(f.inside_a_building(camera_position(s)));
}

TEST(CameraChase, ACameraDownInTheGroundIsLiftedClearOfIt) {
    main::AppState s;
    s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    s.world->fallback_height = 100;  // the ground everywhere
    fly(s, 0, 0, 104, 0, 0);
    s.chase_yaw = 0;
    s.chase_pitch = -0.3;  // from below, where the hillside is
    s.chase_distance = 40;
    camera_frame(s);
    EXPECT_GT(s.camera_state.raise, 0.0);
    run_camera(s, 4);
    EXPECT_GT(geo::lat_lon_h(camera_position(s)).h, 102);
}

TEST(CameraChase, SwingsAreTriedByYawThenLiftInTheirOrder) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> clear;
        std::optional<std::pair<double, double>> want;
    };
    const Case cases[] = {
        {"the boom itself", {{0, 0}, {0.35, 0}}, std::pair{0.0, 0.0}},
        {"lifted before turned", {{0, 0.3}, {0.35, 0}}, std::pair{0.0, 0.3}},
        {"right before left, all lifts first", {{0.35, 0.3}, {-0.35, 0}}, std::pair{0.35, 0.3}},
        {"far round", {{-2.1, 0.15}}, std::pair{-2.1, 0.15}},
        {"nothing clear", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        const auto got = main::find_swing([&](double yaw, double lift) {
            ++asked;
            for (auto [y, l] : c.clear)
                if (y == yaw && l == lift) return true;
            return false;
        });
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->yaw, c.want->first);
            EXPECT_EQ(got->lift, c.want->second);
        } else {
            EXPECT_EQ(asked, 39);
        }
    }
}

// A scripted view (a shot's look and distance) stands where it is asked for on the next frame,
// in either view, instead of easing over from the last one.
TEST(CameraSettle, AScriptedViewStandsInPlaceAtOnce) {
    for (const std::uint8_t camera : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(camera == 1 ? "cockpit" : "chase");
        main::AppState s;
        fly(s, 0, 0, 1000, 0, camera);
        s.chase_distance = 16;
        run_camera(s, 1);
        s.chase_yaw = 1.2;
        s.chase_pitch = camera == 1 ? 0.5 : -0.2;
        s.chase_distance = 40;
        s.cockpit_zoom_target = 2;
        main::settle_camera(s);
        camera_frame(s);
        const plane::AircraftState& a = *s.flight.aircraft;
        if (camera == 0) {
            EXPECT_NEAR(length(camera_position(s) - a.position), 40, 3.0) << "the boom is at its new length";
        } else {
            const V3 want = plane::rotate(a.attitude, V3{std::sin(1.2) * std::cos(0.5), -std::sin(0.5), -std::cos(1.2) * std::cos(0.5)});
            EXPECT_GT(dot(camera_forward(s), want), 0.9999) << "the look is the one asked for";
            const auto& e = *s.flight.spec->eye_point;
            const V3 eye = plane::unrotate(a.attitude, camera_position(s) - a.position);
            const V3 pose = main::head_offset_target(1.2, -0.5);
            EXPECT_NEAR(eye.x, e[0] + pose.x, 1e-4);
            EXPECT_NEAR(eye.y, e[1] + pose.y, 1e-4);
            EXPECT_NEAR(eye.z, e[2] + pose.z, 1e-4);
            EXPECT_DOUBLE_EQ(s.cockpit_zoom, 2.0);
        }
    }
}

// --- Crash site and globe ---

TEST(CameraCrashSite, TheOrbitClosesInFromFourToTwelveSeconds) {
    // Chase distance 20, size scale 4, speed factor 1.
    EXPECT_DOUBLE_EQ(main::crash_view_distance(20, 0, 4, 1, false), 20 + 2 * 104);
    EXPECT_DOUBLE_EQ(main::crash_view_distance(20, 4, 4, 1, false), 20 + 2 * 104);
    EXPECT_NEAR(main::crash_view_distance(20, 8, 4, 1, false), 15 + 2 * 104 * 0.65, 1e-9);
    EXPECT_NEAR(main::crash_view_distance(20, 12, 4, 1, false), 10 + 2 * 104 * 0.3, 1e-9);
    EXPECT_DOUBLE_EQ(main::crash_view_distance(20, 30, 4, 1, false), main::crash_view_distance(20, 12, 4, 1, false));
    EXPECT_DOUBLE_EQ(main::crash_view_distance(20, 0, 4, 1, true), 20 + 2 * 52) << "a crash into water spreads less";

    main::AppState s;
    fly(s, 0, 0, 0, 0, 0);
    s.crashed = true;
    crash::Crash c;
    c.site = geo::ecef(0, 0, 0);
    c.up = normalize(c.site);
    c.intensity = 1;  // size scale
    c.scale = 1;      // speed factor
    main::crash_state(s).site = c;
    s.chase_distance = 20;
    for (double age : {0.0, 12.0}) {
        main::crash_state(s).site->clock = age;
        main::place_camera(s, frame_dt);
        const double d = main::crash_view_distance(20, age, 1, 1, false);
        const V3 off = camera_position(s) - c.site;
        EXPECT_NEAR(dot(off, c.up), 0.24 * d + 18, 1e-6) << age;
        EXPECT_NEAR(length(off - c.up * dot(off, c.up)), d, 1e-6) << age;
        EXPECT_LT(dot(camera_forward(s), c.up), 0) << "looking down at the site";
    }
    EXPECT_TRUE(s.render_frame.camera_jumped) << "the cut to the site's view has no history";
}

// Without the real clock the globe is lit as in the early afternoon under the view, whatever
// hour the menu has chosen for the flight and wherever the start point is: a menu opened at
// night still shows the globe's day side.
TEST(CameraGlobe, TheGlobeIsLitInTheEarlyAfternoonUnderTheView) {
    struct Case {
        const char* what;
        double local_hours;                             // the menu's hour at the chosen place
        std::optional<std::pair<double, double>> start;  // the chosen place
        double globe_lat, globe_lon;                     // where the globe looks
    };
    const Case cases[] = {
        {"half past midnight at the start point", 0.5, std::pair{39.65, 27.88}, 39.65, 27.88},
        {"noon at the start point", 12, std::pair{39.65, 27.88}, 39.65, 27.88},
        {"the start point's night with the globe turned away", 0.5, std::pair{39.65, 27.88}, 30, -120},
        {"the start point's evening with the globe turned to the far side", 21, std::pair{39.65, 27.88}, 30, -150},
        {"without a start point, one in the morning", 1, std::nullopt, 20, 100},
        {"without a start point, nine at night", 21, std::nullopt, -20, 170},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main::AppState s;
        s.flying = false;
        s.weather.real_time = false;
        s.time_of_day = 19.5;  // the last flight's own hour
        s.day_of_year = 80;
        s.menu.time_of_day = c.local_hours;
        s.menu.start_point = c.start;
        s.menu.globe_lat = c.globe_lat;
        s.menu.globe_lon = c.globe_lon;
        main::place_camera(s, frame_dt);
        EXPECT_NEAR(s.camera_state.globe_sky_hour, std::fmod(12.6 - c.globe_lon / 15 + 48, 24.0), 1e-9);
        const render::Globals g = main::frame_globals(s, main::start_screen_camera(s), false);
        const V3 sun{g.sun_dir[0], g.sun_dir[1], g.sun_dir[2]};
        // The sun stands high over the point the globe looks at, a little past its noon.
        const V3 under = geo::unit_at(c.globe_lat * geo::deg, c.globe_lon * geo::deg);
        EXPECT_GT(dot(sun, under), 0.5) << "the sun up under the view";
        EXPECT_DOUBLE_EQ(s.menu.time_of_day, c.local_hours) << "the menu's hour for the flight is kept";
        EXPECT_DOUBLE_EQ(s.time_of_day, 19.5) << "the flight's own hour is kept";
    }
}

TEST(CameraGlobe, TheRealClockSetsTheMenusHourAtTheChosenPlace) {
    main::AppState s;
    s.flying = false;
    s.day_of_year = 80;
    // With the real clock the menu shows the local time of the chosen place.
    s.weather.real_time = true;
    s.utc_now = [] { return std::chrono::system_clock::time_point{} + std::chrono::hours(24 * 100 + 6); };
    s.menu.start_point = std::pair{40.0, 45.0};
    main::place_camera(s, frame_dt);
    EXPECT_NEAR(s.menu.time_of_day, 9.0, 1e-6);
    EXPECT_NEAR(s.day_of_year, weather::real_clock_at(s.utc_now()).second, 1e-9);
    EXPECT_NEAR(s.camera_state.globe_sky_hour, 6.0, 1e-6) << "the globe's sun is the real clock's";
}

}  // namespace
