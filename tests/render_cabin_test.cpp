// The cockpit views of the types with a cabin drawn in this process: the drawing values of
// the cabin's parts follow the flown state (the instrument readings, the yoke's or stick's
// turn, the throttle), and the picture shows the control, the airspeed needle and the
// attitude indicator move with them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "aircraft/dr400/cabin.h"
#include "core/geo.h"
#include "cabin_view.h"
#include "gl_fixture.h"
#include "kept_bakes.h"
#include "main/scene/aircraft_draw.h"
#include "main/scene/aircraft_models.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/scene/instruments.h"
#include "main/frame/render_handoff.h"
#include "gpu/gpu.h"
#include "plane/plane.h"
#include "plane/state.h"
#include "plane/vec.h"
#include "render/render.h"
#include "render/scene.h"
#include "settings.h"

namespace {

using namespace vz;
using namespace vz::test;

class CabinGl : public test::RendererSuite {
    test::KeptBakes kept_bakes_;
};

// The draw of the first part of that name.
const render::ObjDraw* draw_of(const main::AppState& s, const std::vector<render::ObjDraw>& draws, const char* name) {
    const auto& meshes = *s.render_frame.aircraft;
    for (std::size_t i = 0; i < meshes.model->parts.size(); ++i)
        if (meshes.model->parts[i].name == name)
            for (const render::ObjDraw& d : draws)
                if (d.slot == meshes.part_slots[i]) return &d;
    return nullptr;
}

// What a type's cabin shows and where (body frame): the airspeed and attitude faces, a grip
// point of the pilot's control, the control's roll axis (along z through that x, y) and its
// turn at full roll, a point where the picture shows the control, and a point of the throttle.
struct CabinType {
    const char* alias;
    const char* control;
    airframe::Vec3 eye, airspeed, attitude, grip;
    airframe::Vec2 roll_axis;
    float roll;
    airframe::Vec3 grip_seen, throttle_knob;
};
const CabinType cabin_types[] = {
    {"c172", "yoke", aircraft::c172::cabin::pilot_eye, {-0.365f, 0.09f, -1.31f}, {-0.27f, 0.09f, -1.31f}, {-0.13f, 0.02f, -1.048f},
     {-0.27f, -0.06f}, 0.6f, {-0.39f, -0.03f, -1.048f}, {0, -0.195f, -1.27f}},
    {"dr400", "stick", aircraft::dr400::cabin::pilot_eye, {-0.44f, 0.035f, -0.54f}, {-0.33f, 0.035f, -0.54f}, {-0.27f, 0.035361f, -0.18339f},
     {-0.27f, -0.5f}, 0.3f, {-0.27f, -0.022f, -0.2006f}, {-0.025f, -0.235f, -0.395f}},
};

}  // namespace

TEST_F(CabinGl, ControlsNeedlesAndHorizonFollowTheFlight) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    constexpr double look_down = 0.5;
    for (const CabinType& type : cabin_types) {
        SCOPED_TRACE(type.alias);
        main::AppState s;
        s.flying = true;
        s.time_of_day = 12;
        s.day_of_year = 172;
        s.camera = 1;
        settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
        s.graphics.taa = false;
        s.flight.spec = aircraft::find_spec(type.alias);
        ASSERT_NE(s.flight.spec, nullptr);
        s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 450, 0, 50);
        s.flight.model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*s.flight.spec));
        plane::AircraftState& a = *s.flight.aircraft;
        main::reset_instruments(s.screens.instruments, a);
        const plane::Quat level = a.attitude;
        s.chase_pitch = look_down;  // the panel and the controls in the middle of the view
        s.renderer = std::move(renderer);
        struct Shot {
            std::vector<std::uint8_t> picture;
            std::vector<render::ObjDraw> draws;
        };
        auto shoot = [&] {
            main::place_camera(s, s.frame_dt);
            main::render_handoff(s, nullptr);
            return Shot{render::read_final_image(*s.renderer), main::aircraft_draws(s, *s.render_frame.flight_camera)};
        };
        s.screens.instruments.airspeed_kt = 60;
        a.throttle_lever = 0;
        const Shot before = shoot();
        // Full right roll, full power, a 30 degree bank and more speed.
        a.roll_cmd = 1;
        a.throttle_lever = 1;
        const plane::V3 nose = plane::rotate(level, plane::V3{0, 0, -1});
        a.attitude = plane::axis_angle(nose * (30 * geo::deg)) * level;  // the right wing down
        s.screens.instruments.airspeed_kt = 110;
        a.flaps = 0.5;
        s.weapons.state.master_arm = true;
        const Shot after = shoot();
        // From the seat every record is of an aircraft whose cabin holds the eye (its glass seen
        // from within); from the chase camera none is.
        std::size_t glass = 0;
        for (const render::ObjDraw& d : after.draws) {
            glass += d.glass;
            EXPECT_EQ(d.from_cabin, 1);
        }
        EXPECT_GT(glass, 0u);
        s.camera = 0;
        main::place_camera(s, s.frame_dt);
        for (const render::ObjDraw& d : main::aircraft_draws(s, *s.render_frame.flight_camera)) EXPECT_EQ(d.from_cabin, 0) << "chase";
        s.camera = 1;
        renderer = std::move(s.renderer);

        // The drawing values: every cabin part carries the gauge readings.
        const render::ObjDraw* cabin0 = draw_of(s, before.draws, "cabin");
        const render::ObjDraw* cabin1 = draw_of(s, after.draws, "cabin");
        const render::ObjDraw* control0 = draw_of(s, before.draws, type.control);
        const render::ObjDraw* control1 = draw_of(s, after.draws, type.control);
        const render::ObjDraw* throttle0 = draw_of(s, before.draws, "throttle");
        const render::ObjDraw* throttle1 = draw_of(s, after.draws, "throttle");
        ASSERT_TRUE(cabin0 && cabin1 && control0 && control1 && throttle0 && throttle1);
        EXPECT_FLOAT_EQ(cabin0->params[0][0], 60);
        EXPECT_FLOAT_EQ(cabin1->params[0][0], 110);
        EXPECT_NEAR(cabin0->params[1][1], 0, 0.5);
        EXPECT_NEAR(cabin1->params[1][1], 30, 0.5) << "the attitude indicator's bank";
        EXPECT_EQ(control1->params, cabin1->params);
        // The lamps' readings: the flaps' share of full travel and the master arm.
        EXPECT_EQ(cabin0->glow[2], 0.0f);
        EXPECT_EQ(cabin0->glow[3], 0.0f);
        EXPECT_FLOAT_EQ(cabin1->glow[2], 0.5f);
        EXPECT_EQ(cabin1->glow[3], 1.0f);
        EXPECT_EQ(control1->glow, cabin1->glow);
        // The control and the throttle moved relative to the cabin: compare a point of each.
        auto apply = [](const render::Mat4& m, airframe::Vec3 p) {
            return airframe::Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                                  m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
        };
        auto moved = [&](const render::ObjDraw* part, const render::ObjDraw* cabin, airframe::Vec3 p) {
            return airframe::length(apply(part->model, p) - apply(cabin->model, p));
        };
        const float radius = std::hypot(type.grip.x - type.roll_axis.x, type.grip.y - type.roll_axis.y);
        const float turn = 2 * radius * std::sin(type.roll / 2);
        EXPECT_LT(moved(control0, cabin0, type.grip), 1e-4f);
        EXPECT_NEAR(moved(control1, cabin1, type.grip), turn, 2e-3f) << "the control's roll";
        EXPECT_GT(airframe::length(apply(throttle1->model, type.throttle_knob) - apply(throttle0->model, type.throttle_knob)), 0.02f)
            << "the throttle moved";

        // The picture: the airspeed and attitude faces and the control changed.
        const int W = kW, H = kH;
        auto pixel = [&](airframe::Vec3 p) { return cabin_pixel(p, W, H, look_down, 58, type.eye); };
        EXPECT_GT(changed_around(before.picture, after.picture, W, H, pixel(type.airspeed), 6), 4) << "airspeed needle";
        EXPECT_GT(changed_around(before.picture, after.picture, W, H, pixel(type.attitude), 6), 8) << "attitude indicator";
        EXPECT_GT(changed_around(before.picture, after.picture, W, H, pixel(type.grip_seen), 6), 4) << "the pilot's control";
    }
}

// With a software rasteriser's near bound, the flown type's G-buffer programs come in a second
// set made without it, drawn once it is made and only while no cabin part holds the eye: the
// bound pays from the seat, where the walls and the panel hide most of what is drawn, and costs
// from outside, where hardly a fragment covers its pixel whole. The rule is the cabin's spheres,
// so an eye beside the door, outside the skin but within them, keeps the bound. The set is made
// for the low graphics level only.
TEST_F(CabinGl, TheProgramsWithoutTheNearBoundDrawOnlyWhileNoCabinPartHoldsTheEye) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    main::AppState s;
    s.flying = true;
    s.time_of_day = 12;
    s.day_of_year = 172;
    s.camera = 0;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.graphics.taa = false;
    s.flight.spec = aircraft::find_spec("c172");
    ASSERT_NE(s.flight.spec, nullptr);
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 450, 0, 50);
    s.flight.model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*s.flight.spec));
    main::reset_instruments(s.screens.instruments, *s.flight.aircraft);
    main::place_camera(s, s.frame_dt);
    s.renderer = std::move(renderer);
    main::compile_first_frames(s);  // as the start does: the unseen frames wait for the variant
    const render::Scene& scene = render::scene_of(*s.renderer);
    if (!scene.near_bound) {
        renderer = std::move(s.renderer);
        GTEST_SKIP() << "the renderer keeps no near bound";
    }
    ASSERT_TRUE(scene.variant);
    // Which set a frame drew the airframe's skin and the cabin with.
    auto frame_set = [&]() -> std::string {
        gpu::record_programs(true);
        main::render_handoff(s, nullptr);
        const std::vector<gpu::GLuint_t> used = gpu::recorded_programs();
        gpu::record_programs(false);
        auto drew = [&](const gpu::Pipeline& p) { return std::find(used.begin(), used.end(), p.program.get()) != used.end(); };
        const render::Variant& v = *scene.variant;
        const bool bound = drew(v.fs) || drew(v.cabin);
        const bool unbound = v.unbound && (drew(v.unbound->fs) || drew(v.unbound->cabin));
        EXPECT_TRUE(bound || unbound) << "the frame drew the aircraft with neither set";
        return bound && unbound ? "both" : bound ? "bound" : "unbound";
    };
    // The first frames shown, from the chase camera: the bound's programs, the other set not
    // yet made (it is not asked for before a frame shown has drawn the aircraft).
    EXPECT_EQ(frame_set(), "bound");
    EXPECT_FALSE(scene.unbound_pending || scene.variant->unbound) << "asked for before a frame shown drew the aircraft";
    EXPECT_EQ(frame_set(), "bound");
    EXPECT_TRUE(scene.unbound_pending || scene.variant->unbound) << "not asked for after the first frame shown";
    // Until they are made, the bound's programs draw; from the frame that takes them in, they do.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!scene.variant->unbound && std::chrono::steady_clock::now() < limit) {
        const std::string drawn = frame_set();
        EXPECT_EQ(drawn, scene.variant->unbound ? "unbound" : "bound");
    }
    ASSERT_TRUE(scene.variant->unbound) << "the programs without the near bound were never made";

    const plane::AircraftState& a = *s.flight.aircraft;
    const plane::V3 origin = plane::model_origin(a);
    auto body_point = [&](airframe::Vec3 p) { return origin + plane::rotate(a.attitude, plane::V3{p.x, p.y, p.z}); };
    const airframe::Vec3 eye = aircraft::c172::cabin::pilot_eye;
    struct Case {
        const char* eye;
        int camera;            // 1: the cockpit's own camera
        airframe::Vec3 at;     // else the eye's place in the body frame, looking at the origin
        const char* drawn;
    };
    const Case cases[] = {
        {"the chase camera", 0, {0, 3, 20}, "unbound"},
        {"the pilot's seat", 1, {}, "bound"},
        {"beside the door, outside the skin", 0, {eye.x - 1.0f, eye.y, eye.z}, "bound"},
        {"far behind", 0, {0, 30, 400}, "unbound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eye);
        s.camera = c.camera;
        if (c.camera == 1) {
            main::place_camera(s, s.frame_dt);
        } else {
            const plane::V3 p = body_point(c.at), forward = plane::normalize(origin - p), up = plane::body_y_axis(a);
            render::CameraView cam;
            cam.position = {p.x, p.y, p.z};
            cam.forward = {forward.x, forward.y, forward.z};
            cam.up = {up.x, up.y, up.z};
            cam.fov_y = 58.0 * geo::deg;
            cam.near = 0.05;
            s.render_frame.flight_camera = cam;
        }
        EXPECT_EQ(frame_set(), c.drawn);
    }
    // At the higher levels the bound pays for itself from outside too: their variant has no
    // second set, and none is asked for.
    settings::apply_preset(s.graphics, settings::GraphicsLevel::High);
    s.graphics.taa = false;
    s.camera = 0;
    main::place_camera(s, s.frame_dt);
    const auto high_limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    do main::render_handoff(s, nullptr);
    while (scene.variant && scene.variant->key.low && std::chrono::steady_clock::now() < high_limit);
    ASSERT_TRUE(scene.variant);
    ASSERT_FALSE(scene.variant->key.low) << "the High level's variant was never made";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame_set(), "bound") << "frame " << i << " at High";
    EXPECT_FALSE(scene.variant->unbound);
    EXPECT_FALSE(scene.unbound_pending);
    renderer = std::move(s.renderer);
}
