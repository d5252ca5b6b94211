// The flight deck's moving parts: four thrust levers, each pilot's control column with its
// yoke and pedals, the gear and nose levers on the main panel and the nosewheel tiller.
#include <algorithm>
#include <cmath>

#include "aircraft/concorde/pit.h"

namespace vz::aircraft::concorde::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

enum : std::uint8_t { PITCH = 3, ROLL = 4, YAW = 5, FLAP_DETENT = 7, GEAR_SELECTOR = 11, STEERING = 14, THROTTLE = 16 };

constexpr Finish shaft{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish dark{M_PLASTIC, 0, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish grip{M_PLASTIC, 0, {0.035f, 0.035f, 0.037f}, 0};
constexpr Finish blade{M_PLASTIC, 0, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish gaiter{M_RUBBER, 0, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish emblem{M_ALU, 0, {0.6f, 0.6f, 0.62f}, 0};
constexpr Finish yoke_button{M_PLASTIC, 0, {0.35f, 0.03f, 0.03f}, 0};
constexpr const Finish& steel = fighter_pit::STEEL;
constexpr Finish pedal_pad{M_ALU, 0, {0.35f, 0.35f, 0.36f}, 0};
constexpr Finish pedal_tread{M_RUBBER, P_KNURL, {0.018f, 0.018f, 0.02f}, 0};
constexpr Finish gear_knob{M_PLASTIC, 0, {0.75f, 0.74f, 0.7f}, 0};
constexpr Finish nose_knob{M_PLASTIC, 0, {0.72f, 0.7f, 0.66f}, 0};
constexpr Quat identity{};

using fighter_pit::inert;
using fighter_pit::moving_part;

PartMesh thrust_lever(float x) {
    PartMesh m;
    tube(m, shaft, {{x, -0.18f, -23.55f}, {x, -0.050000012f, -23.539999f}, {x, -0.01000002f, -23.553999f}}, 0.005f, 8, false);
    lathe(m, grip, {x - 0.017f, -0.003000021f, -23.557999f}, {1, 0, 0},
          {{0, 0}, {0.014f, 0}, {0.016f, 0.004f}, {0.013f, 0.01f}, {0.013f, 0.024f}, {0.016f, 0.03f}, {0.014f, 0.034f}, {0, 0.034f}},
          16, true);
    rounded_box(m, blade, {x, -0.050000012f, -23.571999f}, {0.005f, 0.028f, 0.005f}, 0.002f, {-0.07492971f, 0, 0, 0.9971888f});
    return m;
}

PartMesh column(float x) {
    PartMesh m;
    lathe(m, dark, {x, floor_y, -23.789999f}, {0, 1, 0}, {{0.06f, 0}, {0.06f, 0.02f}, {0.046f, 0.04f}, {0.042f, 0.06f}}, 16, false);
    const Vec3 path[2] = {{x, -0.6499999f, -23.789999f}, {x, -0.03f, -23.67f}};
    sweep_tube(m, dark, path, [](float t) { return 0.038f - 0.008f * t; }, 14, false);
    lathe(m, gaiter, {x, -0.6399999f, -23.789999f}, {0, 1, 0},
          {{0.044f, 0}, {0.048f, 0.03f}, {0.042f, 0.06f}, {0.046f, 0.09f}, {0.04f, 0.1f}}, 16, false);
    rounded_box(m, dark, {x, 0, -23.67f}, {0.035f, 0.03f, 0.04f}, 0.018f, identity);
    return m;
}

PartMesh yoke(float x) {
    PartMesh m;
    const Vec3 hub{x, 0.025f, -23.635f};
    const Quat q{-0.122183256f, 0, 0, 0.9925075f};
    rounded_box(m, dark, hub, {0.045f, 0.035f, 0.028f}, 0.016f, q);
    disc(m, emblem, {x, 0.032033533f, -23.606867f}, {0, 0.24253564f, 0.97014254f}, {0, 0.9701424f, -0.2425356f}, 0.014f, 16);
    const Vec2 horn[7] = {{0.03f, -0.015f}, {0.075f, -0.068f}, {0.125f, -0.082f}, {0.162f, -0.05f},
                          {0.172f, 0.01f},  {0.168f, 0.075f},  {0.158f, 0.125f}};
    for (float s : {-1.0f, 1.0f}) {
        Vec3 points[7];
        for (int i = 0; i < 7; ++i) points[i] = hub + rotate(q, {s * horn[i].x, horn[i].y, 0});
        const std::vector<Vec3> path = fighter_pit::catmull_rom(points, 4);
        sweep_tube(m, dark, path,
                   [](float t) {
                       const float f = std::clamp((t - 0.55f) * 4, 0.0f, 1.0f);
                       return 0.013f + 0.005f * f * f * (3 - 2 * f);
                   },
                   12, true);
        dome(m, yoke_button, hub + rotate(q, {s * 0.158f, 0.128f, 0.01f}), {0, 1.0671567f, 0.14552136f}, 0.006f, 0.005f, 10, 0);
        rounded_box(m, fighter_pit::PLATE, hub + rotate(q, {s * 0.166f, 0.085f, 0.017f}), {0.005f, 0.009f, 0.004f}, 0.002f, q);
    }
    return m;
}

PartMesh pedal(float x) {
    PartMesh m;
    tube(m, steel, {{x, -0.27999994f, -24.189999f}, {x, -0.5199999f, -24.119999f}}, 0.011f, 8, true);
    const Quat lean{-0.17410813f, 0, 0, 0.98472655f};
    rounded_box(m, pedal_pad, {x, -0.5199999f, -24.109999f}, {0.045f, 0.085f, 0.008f}, 0.006f, lean);
    rounded_box(m, pedal_tread, {x, -0.5199999f, -24.101f}, {0.04f, 0.075f, 0.0025f}, 0.002f, lean);
    return m;
}

}  // namespace

void flight_controls(std::vector<ModelPart>& parts) {
    for (float x : {-0.066f, -0.022f, 0.022f, 0.066f})
        parts.push_back(moving_part("thrust lever", thrust_lever(x), {x, -0.3f, -23.55f}, {1, 0, 0}, linear_drive(THROTTLE, -0.55f, 0.28f)));

    for (float side : {-0.42f, 0.42f}) {
        const std::size_t col = parts.size();
        parts.push_back(moving_part("control column", column(side), {side, floor_y, -23.789999f}, {1, 0, 0}, linear_drive(PITCH, 0.09f)));
        ModelPart y = moving_part("yoke", yoke(side), {side, 0.025f, -23.635f}, {0, 0.24253564f, 0.97014254f}, linear_drive(ROLL, -0.8f));
        y.parent = col;
        parts.push_back(std::move(y));
        // The two pedals of a side turn in opposite senses for one rudder input.
        for (float dx : {-0.1f, 0.1f})
            parts.push_back(moving_part("rudder pedal", pedal(side + dx), {side + dx, -0.27999994f, -24.189999f}, {1, 0, 0},
                                   linear_drive(YAW, dx < 0 ? -0.18f : 0.18f)));
    }

    const PanelFrame& f = main_panel_frame;
    const Vec3 n = f.normal();
    const Vec3 g = f.point(0.172f, 0.105f), nb = f.point(0.172f, -0.055f);
    PartMesh gear;
    tube(gear, steel, {g - 0.01f * n, g + 0.05f * n}, 0.0045f, 10, false);
    lathe(gear, gear_knob, g + 0.054f * n - 0.012f * f.u, f.u,
          {{0, 0}, {0.016f, 0}, {0.019f, 0.003f}, {0.019f, 0.021f}, {0.016f, 0.024f}, {0, 0.024f}}, 20, false);
    lathe(gear, LAMP_RED, g + 0.054f * n - 0.013f * f.u, f.u, {{0, 0}, {0.009f, 0}, {0.009f, 0.026f}, {0, 0.026f}}, 12, false);
    // Selected down the lever slides down its slot to the "DN" mark, up to "UP".
    parts.push_back(moving_part("gear lever", std::move(gear), g, {1, 0, 0}, inert(), fighter_pit::gear_handle_slide(0.028f), f.v));

    PartMesh nose;
    tube(nose, steel, {nb - 0.075f * n, nb + 0.035f * n}, 0.004f, 8, false);
    rounded_box(nose, nose_knob, nb + 0.043f * n, {0.014f, 0.009f, 0.01f}, 0.004f, f.rotation());
    // Pivoted behind the panel face, so the knob sweeps from the "UP" mark to "DN".
    parts.push_back(moving_part("nose lever", std::move(nose), nb - 0.075f * n, {1, 0, 0}, linear_drive(FLAP_DETENT, 0.8f, -0.4f)));

    PartMesh tiller;
    lathe(tiller, dark, {-0.84000003f, -0.119999945f, -23.529999f}, {0, 1, 0},
          {{0.01f, 0}, {0.01f, 0.025f}, {0.055f, 0.03f}, {0.06f, 0.038f}, {0.055f, 0.044f}, {0, 0.046f}}, 20, false);
    tube(tiller, dark, {{-0.8f, -0.075999945f, -23.529999f}, {-0.8f, -0.039999947f, -23.529999f}}, 0.007f, 8, true);
    parts.push_back(moving_part("tiller", std::move(tiller), {-0.84000003f, -0.119999945f, -23.529999f}, {0, 1, 0},
                           linear_drive(STEERING, -1.8f)));
}

}  // namespace vz::aircraft::concorde::pit
