// The light single's cockpit view drawn in this process: the drawing values of the cabin's
// parts follow the flown state (the instrument readings, the yoke's turn), and the picture
// shows the yoke, the airspeed needle and the attitude indicator move with them.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "core/geo.h"
#include "cabin_view.h"
#include "gl_fixture.h"
#include "main/aircraft_draw.h"
#include "main/aircraft_models.h"
#include "main/app.h"
#include "main/flight.h"
#include "main/instruments.h"
#include "main/render_handoff.h"
#include "plane/state.h"
#include "render/render.h"
#include "settings.h"

namespace {

using namespace vz;
using namespace vz::test;

class CabinGl : public test::RendererSuite {};

// The draw of the first part of that name.
const render::ObjDraw* draw_of(const main::AppState& s, const std::vector<render::ObjDraw>& draws, const char* name) {
    const auto& meshes = *s.render_frame.aircraft;
    for (std::size_t i = 0; i < meshes.model->parts.size(); ++i)
        if (meshes.model->parts[i].name == name)
            for (const render::ObjDraw& d : draws)
                if (d.slot == meshes.part_slots[i]) return &d;
    return nullptr;
}

}  // namespace

TEST_F(CabinGl, YokeNeedlesAndHorizonFollowTheFlight) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    constexpr double look_down = 0.5;
    main::AppState s;
    s.flying = true;
    s.time_of_day = 12;
    s.day_of_year = 172;
    s.camera = 1;
    settings::apply_preset(s.graphics, settings::GraphicsLevel::Low);
    s.graphics.taa = false;
    s.flight.spec = aircraft::find_spec("c172");
    ASSERT_NE(s.flight.spec, nullptr);
    s.flight.aircraft = plane::new_aircraft_state(*s.flight.spec, 0, 0, 450, 0, 50);
    s.flight.model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*s.flight.spec));
    plane::AircraftState& a = *s.flight.aircraft;
    main::reset_instruments(s.screens.instruments, a);
    const plane::Quat level = a.attitude;
    s.chase_pitch = look_down;  // the panel and the yokes in the middle of the view
    s.renderer = std::move(renderer);
    struct Shot {
        std::vector<std::uint8_t> picture;
        std::vector<render::ObjDraw> draws;
    };
    auto shoot = [&] {
        main::update_flight_camera(s);
        main::render_handoff(s, nullptr);
        return Shot{render::read_final_image(*s.renderer), main::aircraft_draws(s, *s.render_frame.flight_camera)};
    };
    s.screens.instruments.airspeed_kt = 60;
    const Shot before = shoot();
    // Full right roll on the yoke, a 30 degree bank and more speed.
    a.roll_cmd = 1;
    const plane::V3 nose = plane::rotate(level, plane::V3{0, 0, -1});
    a.attitude = plane::axis_angle(nose * (30 * geo::deg)) * level;  // the right wing down
    s.screens.instruments.airspeed_kt = 110;
    const Shot after = shoot();
    renderer = std::move(s.renderer);

    // The drawing values: every cabin part carries the gauge readings, the yoke its turn.
    const render::ObjDraw* cabin0 = draw_of(s, before.draws, "cabin");
    const render::ObjDraw* cabin1 = draw_of(s, after.draws, "cabin");
    const render::ObjDraw* yoke0 = draw_of(s, before.draws, "yoke");
    const render::ObjDraw* yoke1 = draw_of(s, after.draws, "yoke");
    ASSERT_TRUE(cabin0 && cabin1 && yoke0 && yoke1);
    EXPECT_FLOAT_EQ(cabin0->params[0][0], 60);
    EXPECT_FLOAT_EQ(cabin1->params[0][0], 110);
    EXPECT_NEAR(cabin0->params[1][1], 0, 0.5);
    EXPECT_NEAR(cabin1->params[1][1], 30, 0.5) << "the attitude indicator's bank";
    EXPECT_EQ(yoke1->params, cabin1->params);
    // The yoke turned about its shaft relative to the cabin: compare a grip point in both.
    auto apply = [](const render::Mat4& m, airframe::Vec3 p) {
        return airframe::Vec3{m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                              m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
    };
    const airframe::Vec3 grip{-0.13f, 0.02f, -1.048f}, shaft{-0.27f, -0.06f, -1.048f};
    const float turn0 = airframe::length(apply(yoke0->model, grip) - apply(cabin0->model, grip));
    const float turn1 = airframe::length(apply(yoke1->model, grip) - apply(cabin1->model, grip));
    const float radius = airframe::length(grip - shaft);
    EXPECT_LT(turn0, 1e-4f);
    EXPECT_NEAR(turn1, 2 * radius * std::sin(0.3f), 1e-3f) << "0.6 rad about the shaft";

    // The picture: the airspeed and attitude faces and the yoke changed.
    const int W = kW, H = kH;
    EXPECT_GT(changed_around(before.picture, after.picture, W, H, cabin_pixel({-0.365f, 0.09f, -1.31f}, W, H, look_down), 6), 4)
        << "airspeed needle";
    EXPECT_GT(changed_around(before.picture, after.picture, W, H, cabin_pixel({-0.27f, 0.09f, -1.31f}, W, H, look_down), 6), 8)
        << "attitude indicator";
    EXPECT_GT(changed_around(before.picture, after.picture, W, H, cabin_pixel({-0.39f, -0.03f, -1.048f}, W, H, look_down), 6), 4)
        << "yoke's left horn";
}
