// The frame globals the frame step decides: the graphics entries, the simulated clock and the
// exposure, the NAV 1 needles the cockpit faces read, the flown aircraft's body frame that
// the anti-aliasing reprojects it with, and the landing lights.
#include <cmath>

#include <gtest/gtest.h>

#include "core/geo.h"
#include "main/scene/aircraft_lights.h"
#include "main/scene/cockpit_view.h"
#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "nav/nav.h"
#include "render/view.h"
#include "settings.h"

namespace {

using namespace vz;

void fly(main::AppState& s, double lat_deg, double lon_deg, double height) {
    s.flying = true;
    s.camera = 0;
    s.flight.spec = aircraft::find_spec("c172");
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, lat_deg * geo::deg, lon_deg * geo::deg, height, 0, 50);
}

render::CameraView behind(const main::AppState& s) {
    const V3 p = s.flight.aircraft->position;
    const V3 up = normalize(p);
    const V3 north = cross(up, normalize(cross(V3{0, 0, 1}, up)));
    render::CameraView cam;
    const V3 eye = p - north * 30 + up * 5;
    cam.position = {eye.x, eye.y, eye.z};
    const V3 f = normalize(p - eye);
    cam.forward = {f.x, f.y, f.z};
    cam.up = {up.x, up.y, up.z};
    return cam;
}

TEST(FrameGlobals, GraphicsEntriesFollowTheSettings) {
    using settings::GraphicsLevel;
    struct Case {
        const char* what;
        GraphicsLevel preset;
        bool custom;
        float reflections;
    };
    const Case cases[] = {
        {"Low: no scenery in water and glass", GraphicsLevel::Low, false, 0},
        {"Medium", GraphicsLevel::Medium, false, 1},
        {"High", GraphicsLevel::High, false, 1},
        {"Ultra", GraphicsLevel::Ultra, false, 1},
        {"Low with one level raised is no longer Low", GraphicsLevel::Low, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main::AppState s;
        fly(s, 0, 0, 500);
        settings::apply_preset(s.graphics, c.preset);
        if (c.custom) s.graphics.trees = GraphicsLevel::High;
        const render::Globals g = main::frame_globals(s, behind(s), false);
        EXPECT_EQ(g.misc[2], c.reflections);
    }
}

TEST(FrameGlobals, TheClockStepIsTheSimulatedOne) {
    main::AppState s;
    fly(s, 0, 0, 500);
    s.day_of_year = 80;
    s.frame_dt = 0.02;
    s.sim_dt = 0.08;  // four times the time rate
    s.time_of_day = 12;
    EXPECT_FLOAT_EQ(main::frame_globals(s, behind(s), false).time[1], 0.08f);
    s.sim_dt = 0;  // paused
    EXPECT_EQ(main::frame_globals(s, behind(s), false).time[1], 0.0f);
}

// The exposure by daylight, opened up under a storm's shade and, in the cockpit of a flight
// that runs, by the kept cockpit stops; nowhere else.
TEST(FrameGlobals, ExposureFollowsDaylightTheStormShadeAndTheCockpitStops) {
    struct Case {
        const char* what;
        double hour;
        double shade;  // the eased storm shade level kept from the last frame
        std::uint8_t camera;
        float stops;   // the kept cockpit stops
        bool flying, crashed;
        double expected;
    };
    const double storm = std::exp2(1.3);
    const Case cases[] = {
        {"full day", 12, 0, 0, 0.8f, true, false, 0.5},
        {"night", 0, 0, 0, 0.8f, true, false, 6.0},
        {"a full day under a storm's full shade", 12, 1, 0, 0.8f, true, false, 0.5 * storm},
        {"half shade", 12, 0.5, 0, 0.8f, true, false, 0.5 * std::exp2(0.65)},
        {"the cockpit view opens by its stops", 12, 0, 1, 0.8f, true, false, 0.5 * std::exp2(0.8)},
        {"the cockpit stops add to the storm's", 12, 1, 1, 0.8f, true, false, 0.5 * storm * std::exp2(0.8)},
        {"the cockpit at night", 0, 0, 1, 0.3f, true, false, 6.0 * std::exp2(0.3)},
        {"not in the chase view", 12, 0, 0, 0.8f, true, false, 0.5},
        {"not after a crash", 12, 0, 1, 0.8f, true, true, 0.5},
        {"not on the start screen", 12, 0, 1, 0.8f, false, false, 0.5},
        {"the globe's night side is not opened to the night's exposure", 0, 0, 0, 0.8f, false, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main::AppState s;
        fly(s, 0, 0, 500);
        s.day_of_year = 80;
        s.time_of_day = c.hour;
        s.camera_state.globe_sky_hour = c.hour;
        s.frame_dt = 0;  // the kept shade does not move this frame
        s.render_frame.storm_shade = c.shade;
        s.camera = c.camera;
        s.camera_state.exposure = c.stops;
        s.flying = c.flying;
        s.crashed = c.crashed;
        const render::Globals g = main::frame_globals(s, behind(s), false);
        EXPECT_NEAR(g.time[2], c.expected, 1e-4 * c.expected);
        EXPECT_FLOAT_EQ(g.stormfx[3], static_cast<float>(c.shade));
    }
}

// The shade the exposure reads is the eased one: a storm coming over raises it over seconds.
TEST(FrameGlobals, TheExposureReadsTheEasedStormShade) {
    main::AppState s;
    fly(s, 0, 0, 500);
    s.day_of_year = 80;
    s.time_of_day = 12;
    s.frame_dt = 0.5;
    s.render_frame.storm_shade = 1;  // no storm any more: the level decays by 0.4 x 0.5 of itself
    const render::Globals g = main::frame_globals(s, behind(s), false);
    EXPECT_NEAR(g.stormfx[3], 0.8f, 1e-3);
    EXPECT_NEAR(g.time[2], 0.5 * std::exp2(1.3 * g.stormfx[3]), 1e-4);
}

// The cockpit's stops: (1.3 s - 0.12)(0.55 a + 0.45) by daylight a and the share s of the view
// the cabin hides, eased faster down than up.
TEST(FrameGlobals, CockpitStopsFollowDaylightAndTheHiddenShareOfTheView) {
    EXPECT_DOUBLE_EQ(main::cockpit_exposure_target(1, 1), 1.18) << "a view full of panel by day";
    EXPECT_DOUBLE_EQ(main::cockpit_exposure_target(0, 1), 1.18 * 0.45) << "a view full of panel at night";
    EXPECT_DOUBLE_EQ(main::cockpit_exposure_target(1, 0), -0.12) << "all sky by day";
    EXPECT_DOUBLE_EQ(main::cockpit_exposure_target(0, 0), -0.12 * 0.45) << "all sky at night";
    EXPECT_NEAR(main::ease_cockpit_exposure(0, 1, 0.5), 1 - std::exp(-0.7), 1e-12) << "rising";
    EXPECT_NEAR(main::ease_cockpit_exposure(1, 0, 0.5), std::exp(-1.75), 1e-12) << "falling";

    // In the light single's cabin by day: looking down at the floor hides nearly all of the
    // view and opens the exposure by more than a stop; looking ahead, through the windscreen, less.
    main::AppState s;
    fly(s, 0, 0, 500);
    s.day_of_year = 80;
    s.time_of_day = 12;
    s.camera = 1;
    s.cockpit_fov = 60;
    s.cockpit_zoom = 1;
    auto settle = [&](double pitch) {
        s.camera_state.look_yaw = 0;
        s.camera_state.look_pitch = pitch;
        main::update_cockpit_exposure(s, 20.0);
        return std::pair{s.camera_state.blocked_share, s.camera_state.exposure};
    };
    const auto [down_share, down_stops] = settle(1.3);
    const auto [ahead_share, ahead_stops] = settle(-0.05);
    EXPECT_GT(down_share, 0.9f);
    EXPECT_GT(down_stops, 1.0f);
    EXPECT_NEAR(down_stops, main::cockpit_exposure_target(1, down_share), 1e-3);
    EXPECT_LT(ahead_share, down_share - 0.2f);
    EXPECT_NEAR(ahead_stops, main::cockpit_exposure_target(1, ahead_share), 1e-3);
    EXPECT_NEAR(main::frame_globals(s, behind(s), false).time[2], 0.5 * std::exp2(ahead_stops), 1e-4);
}

TEST(FrameGlobals, Nav1NeedlesAndFlagsForTheCockpitFaces) {
    nav::Navaid vor;
    vor.kind = nav::NavKind::Vor;
    vor.lat = 0, vor.lon = 0.1;  // 6 NM east of the aircraft
    nav::Navaid ils;
    ils.kind = nav::NavKind::Ils;
    ils.lat = ils.threshold_lat = 5000.0 / geo::earth_radius / geo::deg;  // 5 km north
    ils.course_deg = 0;
    ils.gs_offset_m = 300;
    struct Case {
        const char* what;
        std::optional<nav::Navaid> station;
        double obs, height, bus;
        float flags;
    };
    const Case cases[] = {
        {"nothing tuned", std::nullopt, 42, 1000, 28, 0},
        {"a VOR on its TO side", vor, 90, 1000, 28, 3},
        {"the same VOR on its FROM side", vor, 270, 1000, 28, 5},
        {"a VOR without power", vor, 90, 1000, 18, 0},
        {"a localiser with its glide slope", ils, 0, 262, 28, 9},
        {"a localiser too high for its glide slope", ils, 0, 1500, 28, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main::AppState s;
        fly(s, 0, 0, c.height);
        s.flight.aircraft->bus_volts = c.bus;
        s.radios.nav1 = c.station;
        s.radios.obs = c.obs;
        const render::Vec4 n = main::frame_globals(s, behind(s), false).nav;
        EXPECT_EQ(n[3], c.flags);
        EXPECT_FLOAT_EQ(n[2], static_cast<float>(c.obs)) << "the OBS in every case";
        if (c.flags == 0) {
            EXPECT_EQ(n[0], 0.0f);
            EXPECT_EQ(n[1], 0.0f);
        }
        if (c.flags == 9) {
            EXPECT_NE(n[1], 0.0f);
        }
    }
    // Off the VOR's course (the TO bearing is 90) the needle says which way to fly.
    main::AppState s;
    fly(s, 0, 0, 1000);
    s.radios.nav1 = vor;
    s.radios.obs = 95;
    EXPECT_LT(main::nav_globals(s)[0], 0.0f);
    s.radios.obs = 85;
    EXPECT_GT(main::nav_globals(s)[0], 0.0f);
}

// Where a point of the aircraft's body frame lands in clip space through a frame's matrices.
std::array<double, 4> clip(const render::Mat4& m, std::array<double, 3> p) { return render::transform(m, {p[0], p[1], p[2], 1}); }

TEST(FrameGlobals, TheAircraftsBodyFrameReprojectsItIntoLastFrameAndStaysAfterACrash) {
    main::AppState s;
    fly(s, 0, 0, 1000);
    s.render_frame.aircraft.emplace();
    s.render_frame.aircraft->box_centre = {0, 0.5f, 1, 0};
    s.render_frame.aircraft->box_half = {6, 2, 5, 0};
    const std::array<double, 3> wingtip{5.5, 0.2, 0.8};
    auto frame = [&] {
        const render::CameraView cam = behind(s);
        render::Globals g = main::frame_globals(s, cam, false);
        main::plane_globals(s, cam, true, g);
        return std::pair{g, cam};
    };
    auto [g1, cam1] = frame();
    const render::Mat4 vp1 = s.render_frame.previous.view_proj;  // last frame's, without its jitter
    // The aircraft moves 3 m east and rolls; the camera follows 30 m behind.
    plane::AircraftState& a = *s.flight.aircraft;
    const V3 east = normalize(cross(V3{0, 0, 1}, normalize(a.position)));
    const V3 before = a.position;
    const plane::Quat att1 = a.attitude;
    a.position = a.position + east * 3;
    a.attitude = plane::axis_angle(normalize(a.position) * 0.1) * a.attitude;
    auto [g2, cam2] = frame();
    // plane_inv takes the camera-relative wingtip into the body frame ...
    const V3 tip_now = a.position + plane::rotate(a.attitude, V3{wingtip[0], wingtip[1], wingtip[2]}) -
                       V3{cam2.position[0], cam2.position[1], cam2.position[2]};
    const auto b = render::transform(g2.plane_inv, {tip_now.x, tip_now.y, tip_now.z, 1});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(b[k], wingtip[k], 1e-3);
    // ... and plane_prev takes it to where last frame's camera saw it.
    const V3 tip_then = before + plane::rotate(att1, V3{wingtip[0], wingtip[1], wingtip[2]}) -
                        V3{cam1.position[0], cam1.position[1], cam1.position[2]};
    const auto want = render::transform(vp1, {tip_then.x, tip_then.y, tip_then.z, 1});
    const auto got = clip(g2.plane_prev, wingtip);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k] / got[3], want[k] / want[3], 1e-5) << k;
    EXPECT_EQ(g2.taa[3], 1.0f);
    EXPECT_EQ(g2.plane_box[0], s.render_frame.aircraft->box_centre);
    EXPECT_EQ(g2.plane_box[1], s.render_frame.aircraft->box_half);
    // Wrecked, it is not reprojected, and the matrices stay those of the last frame before.
    s.crashed = true;
    a.position = a.position + east * 50;
    auto [g3, cam3] = frame();
    (void)cam3;
    EXPECT_EQ(g3.plane_inv, g2.plane_inv);
    EXPECT_EQ(g3.plane_prev, g2.plane_prev);
    EXPECT_EQ(g3.taa[3], 0.0f);
}

TEST(FrameGlobals, TheLandingLampsLightAheadOnlySwitchedOnAndPowered) {
    const std::vector<render::AircraftLight> lamps = {
        {0, {-1.5f, 0.3f, -0.4f}, 0},  // a navigation light
        {0, {-1.2f, 0.2f, -0.5f}, 5},
        {0, {1.2f, 0.2f, -0.5f}, 5},
        {0, {0.0f, -0.5f, -1.0f}, 5},  // a third lamp: only two light the ground
    };
    main::LampFrame f;
    f.axes = {V3{1, 0, 0}, V3{0, 1, 0}, V3{0, 0, 1}};
    f.offset = {10, 20, 30};
    render::Globals g = render::initial_globals();
    g.spot[2][3] = 0.9702957f;
    main::landing_light_globals(lamps, f, {true, true}, g);
    EXPECT_EQ(g.spot[0], (render::Vec4{8.8f, 20.2f, 29.5f, g.spot[0][3]}));
    EXPECT_EQ(g.spot[1], (render::Vec4{11.2f, 20.2f, 29.5f, g.spot[1][3]}));
    EXPECT_GT(g.spot[0][3], 0.0f);
    EXPECT_EQ(g.spot[0][3], g.spot[1][3]);
    // The beam runs ahead (the nose is -z) and a little down.
    EXPECT_LT(g.spot[2][2], -0.95f);
    EXPECT_LT(g.spot[2][1], 0.0f);
    EXPECT_NEAR(std::hypot(g.spot[2][0], g.spot[2][1], g.spot[2][2]), 1.0, 1e-6);
    EXPECT_FLOAT_EQ(g.spot[2][3], 0.9702957f);
    for (main::LampSwitches off : {main::LampSwitches{true, false}, main::LampSwitches{false, true}}) {
        render::Globals dark = render::initial_globals();
        main::landing_light_globals(lamps, f, off, dark);
        EXPECT_EQ(dark.spot[0][3], 0.0f);
        EXPECT_EQ(dark.spot[1][3], 0.0f);
    }
}

}  // namespace
