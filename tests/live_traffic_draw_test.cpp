// The live aircraft in the scene: the models and lights each track adds to the frame, the
// labels beside them on the flight screen, and both through the running frame and screen.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/screens/flight_screen.h"
#include "main/scene/live_traffic_draw.h"
#include "main/frame/world_frame.h"
#include "render/view.h"
#include "screen_fixture.h"
#include "test_env.h"
#include "traffic.h"

namespace {

using vz::V3;
using vz::live::LiveTrack;
constexpr double R = 6371008.8;

// A track `ahead` metres along +y from the camera at (R, 0, 0), flying that way.
LiveTrack ahead_of_camera(double ahead, double ft = 3000) {
    LiveTrack t;
    t.callsign = "THY4KM";
    t.type = "B738";
    t.shown = V3{R, ahead, 0};
    t.heading = V3{0, 1, 0};
    t.altitude_ft = ft;
    t.speed_kt = 250.4;
    t.size_class = 3;
    t.colour_a = 5, t.colour_b = 1;
    return t;
}

TEST(LiveTrafficDraw, ModelsWithinSixtyKilometresGearLowDown) {
    const V3 camera{R, 0, 0};
    std::vector<vz::ObjectInstance> out;
    std::vector<LiveTrack> tracks = {ahead_of_camera(59999, 2400), ahead_of_camera(60001), ahead_of_camera(1000, 4000)};
    tracks[2].vertical_fpm = -200;  // level-ish at 4,000 ft: no gear
    vz::main::push_live_traffic_instances(tracks, camera, out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].kind, 35u);  // 26 + 3 x 3
    EXPECT_EQ(out[1].kind, 36u);
    EXPECT_EQ(out[2].kind, 37u);  // the gear at 2,400 ft
    EXPECT_EQ(out[3].kind, 35u);  // the third track; the second is too far
    EXPECT_FLOAT_EQ(out[0].rows[1][3], 59999.0f);  // camera-relative
    EXPECT_FLOAT_EQ(out[0].tint[0], vz::traffic::BODY_PAINTS[5][0]);
    EXPECT_FLOAT_EQ(out[1].tint[0], vz::traffic::TRIM_PAINTS[1][0]);
    EXPECT_EQ(out[0].tint[3], 0.0f);
    // The model's z axis points backwards: column 2 of the rotation is -y.
    EXPECT_NEAR(out[0].rows[1][2], -1.0f, 1e-4);  // the far track's up leans with the Earth's curve
    // Straight up has no forward direction: not drawn.
    tracks = {ahead_of_camera(500)};
    tracks[0].heading = normalize(tracks[0].shown);
    out.clear();
    vz::main::push_live_traffic_instances(tracks, camera, out);
    EXPECT_TRUE(out.empty());
}

TEST(LiveTrafficDraw, LightsWithinTwentyKilometresAndTheBudget) {
    const V3 camera{R, 0, 0};
    std::vector<LiveTrack> tracks = {ahead_of_camera(20001), ahead_of_camera(30000), ahead_of_camera(1000)};
    std::vector<vz::airfield::Light> out;
    vz::main::push_live_traffic_lights(tracks, camera, out);
    ASSERT_EQ(out.size(), 6u);  // only the third track is near enough
    // The third of the list blinks with phase 106 (beacon) and 166 (strobes).
    EXPECT_EQ(out[3].fx, (std::array<std::uint8_t, 4>{12, 106, 25, 1}));
    EXPECT_EQ(out[4].fx, (std::array<std::uint8_t, 4>{11, 166, 7, 1}));
    EXPECT_EQ(out[0].colk, (std::array<std::uint8_t, 4>{255, 28, 20, 0}));
    EXPECT_FLOAT_EQ(out[4].inten, 1600);
    // Flying along +y with +x up, the right wing points along -z: the left tip lies at +z.
    const vz::traffic::TrafficType k = vz::traffic::traffic_type(3);
    EXPECT_NEAR(out[0].pos[2], k.tip_span, 1e-3);
    EXPECT_NEAR(out[0].pos[0], k.tip_height, 1e-3);
    EXPECT_NEAR(out[0].pos[1], 1000 - k.tip_setback, 1e-3);
    EXPECT_NEAR(out[2].pos[1], 1000 - k.tail_distance, 1e-3);
    EXPECT_NEAR(out[3].pos[0], k.beacon_height + 0.1, 1e-3);
    EXPECT_EQ(out[0].dir, (std::array<float, 3>{0, 0, 0}));

    // With 8,190 lights listed only the two wing-tip lights fit.
    out.assign(8190, vz::airfield::Light{});
    vz::main::push_live_traffic_lights(tracks, camera, out);
    ASSERT_EQ(out.size(), vz::live::light_budget);
    EXPECT_FLOAT_EQ(out[8191].inten, 40);
}

// A camera at (R, 0, 0) looking along +y, 1280 x 720.
struct AheadView {
    vz::render::Mat4 vp{};
    vz::main::ScreenRect screen{0, 0, 1280, 720};
    AheadView() {
        vz::render::Globals g{};
        vz::render::PreviousView prev;
        vz::render::ViewInputs vi;
        vi.camera.position = {R, 0, 0};
        vi.camera.forward = {0, 1, 0};
        vi.camera.up = {1, 0, 0};
        vi.render_w = 1280, vi.render_h = 720, vi.taa = false;
        vz::render::fill_view(g, vi, prev);
        vp = g.view_proj;
    }
};

TEST(LiveTrafficDraw, LabelsFadeWithDistanceAndSkipWhatIsNotInView) {
    AheadView v;
    const V3 camera{R, 0, 0};
    std::vector<LiveTrack> tracks = {ahead_of_camera(20000), ahead_of_camera(30000), ahead_of_camera(25), ahead_of_camera(-5000),
                                     ahead_of_camera(10000), ahead_of_camera(40001), ahead_of_camera(5000)};
    tracks[4].falling = 2;  // shot down: no label
    tracks[6].type.clear();
    tracks[6].shown = V3{R, 5000, 20000};  // far off to the side: off screen by more than 40 points
    auto labels = vz::main::traffic_labels(tracks, v.vp, camera, v.screen);
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].alpha, 127);
    EXPECT_EQ(labels[1].alpha, 89);
    EXPECT_NEAR(labels[0].x, 640, 0.5);
    EXPECT_NEAR(labels[0].y, 360, 0.5);
    EXPECT_EQ(labels[0].callsign, "THY4KM");
    EXPECT_EQ(labels[0].detail, "B738  3000 ft  250 kt  20.0 km");
    // An empty type reads "?".
    tracks = {ahead_of_camera(1234)};
    tracks[0].type.clear();
    labels = vz::main::traffic_labels(tracks, v.vp, camera, v.screen);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].detail, "?  3000 ft  250 kt  1.2 km");
}

// Through the frame and the flight screen: a live aircraft ahead of the light single is a model
// in the frame's instances and a label on screen, with the HUD; hidden with it; gone with the
// live-traffic switch, which also forgets the position the link was to send.
TEST(LiveTrafficDraw, TheRunningFrameDrawsAndLabelsTheTracks) {
    vz::test::TempHome home;
    vz::set_language(vz::Language::English);
    vz::test::GuiScreen screen;
    vz::main::AppState s;
    vz::test::start_flight(s, "c172", 900);
    s.hud = true;
    const vz::render::CameraView cam = vz::main::frame_camera(s);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]}, fwd{cam.forward[0], cam.forward[1], cam.forward[2]};
    LiveTrack t = ahead_of_camera(0);
    t.shown = t.base = eye + fwd * 3000.0;
    t.heading = fwd;
    t.last_update = vz::main::Clock::now();
    t.position_time = t.last_update;
    s.traffic.tracks = {t};

    vz::main::live_traffic_frame(s);
    ASSERT_EQ(s.traffic.tracks.size(), 1u);
    EXPECT_EQ(std::count_if(s.frame_instances.begin(), s.frame_instances.end(), [](const vz::ObjectInstance& o) { return o.kind == 35; }), 1);
    {
        std::lock_guard lock(s.traffic_link->mutex);
        EXPECT_TRUE(s.traffic_link->request);
    }
    auto frame = [&] {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        return s.screens.drawn;
    };
    auto d = frame();
    EXPECT_TRUE(std::find(d.begin(), d.end(), "THY4KM") != d.end());
    EXPECT_TRUE(std::any_of(d.begin(), d.end(), [](const std::string& x) { return x.starts_with("B738  3000 ft  250 kt  3.0 km"); }));
    s.hud = false;
    d = frame();
    EXPECT_TRUE(std::find(d.begin(), d.end(), "THY4KM") == d.end());

    s.hud = true;
    vz::live::set_enabled(s.traffic, *s.traffic_link, *s.live_traffic_enabled, false);
    d = frame();
    EXPECT_TRUE(std::find(d.begin(), d.end(), "THY4KM") == d.end());
    s.frame_instances.clear();
    vz::main::live_traffic_frame(s);
    EXPECT_TRUE(s.frame_instances.empty());
    std::lock_guard lock(s.traffic_link->mutex);
    EXPECT_FALSE(s.traffic_link->request);
}

// A downed aircraft falls onto the ground the flight flies over: 1 m over a hill 800 m high it
// has landed and is gone; 50 m over it, it still falls.
TEST(LiveTrafficDraw, AFallingTrackLandsOnTheHillUnderIt) {
    for (auto [above, landed] : {std::pair{1.0, true}, std::pair{50.0, false}}) {
        vz::main::AppState s;
        vz::test::start_flight(s, "c172", 900);
        s.flight.world = std::make_unique<vz::plane::FlatWorld>(800);
        LiveTrack t = ahead_of_camera(0);
        t.hex = "a1b2c3";
        t.shown = t.base = V3{R + 800 + above, 0, 0};
        t.falling = 1;
        t.last_update = t.position_time = vz::main::Clock::now();
        s.traffic.tracks = {t};
        vz::main::live_traffic_frame(s);
        EXPECT_EQ(s.traffic.tracks.empty(), landed) << above;
    }
}

}  // namespace

// --- The weapons' target marker ---

namespace {

vz::weapons::WeaponsState tracking(V3 at, double progress) {
    vz::weapons::WeaponsState w;
    vz::weapons::LockTarget l;
    l.name = "bandit";
    l.position = at;
    l.range = 3456;
    l.range_rate = -123.4;  // coming nearer
    w.lock = l;
    w.lock_progress = progress;
    return w;
}

}  // namespace

TEST(TargetMarker, TrackedOrLockedWhereTheTargetStandsAndNotFarOffTheScreen) {
    AheadView v;
    const V3 camera{R, 0, 0};
    auto marker = [&](V3 at, double progress) { return vz::main::target_marker(tracking(at, progress), v.vp, camera, v.screen); };

    auto m = marker(V3{R, 3000, 0}, 0.5);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->x, 640, 0.5);
    EXPECT_NEAR(m->y, 360, 0.5);
    EXPECT_FALSE(m->locked);
    EXPECT_EQ(m->radius, 12);
    EXPECT_EQ(m->text, "TRACK  bandit  3.5 km  +123 m/s");
    m = marker(V3{R, 3000, 0}, 1.0);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->locked);
    EXPECT_EQ(m->radius, 16);
    EXPECT_EQ(m->text, "LOCK  bandit  3.5 km  +123 m/s");

    // Off to the side: 80 points beyond the right edge still marked, 120 points beyond not.
    const float per_metre = (vz::main::project_point(v.vp, camera, V3{R, 3000, -100}, v.screen).x - 640) / 100;
    ASSERT_GT(std::abs(per_metre), 0.1f);
    auto sideways = [&](float beyond) { return V3{R, 3000, -(640 + beyond) / per_metre}; };
    m = marker(sideways(80), 1.0);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->x, 1280 + 80, 1);
    EXPECT_FALSE(marker(sideways(120), 1.0));
    // Behind the camera, or nothing locked: no marker.
    EXPECT_FALSE(marker(V3{R, -3000, 0}, 1.0));
    EXPECT_FALSE(vz::main::target_marker(vz::weapons::WeaponsState{}, v.vp, camera, v.screen));
}

// Through the flight screen: the marker's line with the HUD, none without it.
TEST(TargetMarker, TheFlightScreenMarksTheLockedTargetWithTheHud) {
    vz::test::TempHome home;
    vz::set_language(vz::Language::English);
    vz::test::GuiScreen screen;
    vz::main::AppState s;
    vz::test::start_flight(s, "fa18", 3000);
    s.hud = true;
    const vz::render::CameraView cam = vz::main::frame_camera(s);
    const V3 eye{cam.position[0], cam.position[1], cam.position[2]}, fwd{cam.forward[0], cam.forward[1], cam.forward[2]};
    s.weapons.state = tracking(eye + fwd * 3456.0, 1.0);
    auto frame = [&] {
        ImGui::NewFrame();
        vz::main::run_flight_screen(s);
        ImGui::Render();
        return s.screens.drawn;
    };
    auto d = frame();
    EXPECT_TRUE(std::find(d.begin(), d.end(), "LOCK  bandit  3.5 km  +123 m/s") != d.end());
    s.hud = false;
    d = frame();
    EXPECT_TRUE(std::none_of(d.begin(), d.end(), [](const std::string& x) { return x.starts_with("LOCK  bandit"); }));
}
