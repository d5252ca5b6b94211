// The carrier fighter's moving controls; the other fighters build them here and move them
// to their own seats.
#include <cmath>

#include "aircraft/fa18/pit.h"

namespace vz::aircraft::fa18::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::inert;
using fighter_pit::moving_part;
using fighter_pit::tube;

namespace {

enum : std::uint8_t { PITCH = 3, ROLL = 4, YAW = 5, GEAR_SELECTOR = 11, THROTTLE = 16 };

constexpr Finish boot_rubber{M_RUBBER, 0, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish stick_black{M_BLACK, 0, {0.025f, 0.025f, 0.027f}, 0};
constexpr Finish grip_knurl{M_PLASTIC, P_KNURL, {0.022f, 0.022f, 0.024f}, 0};
constexpr Finish button_red{M_PLASTIC, 0, {0.4f, 0.025f, 0.02f}, 0};
constexpr Finish lever_steel{M_STEEL, 0, {0.25f, 0.25f, 0.26f}, 0};
constexpr Finish grip_plastic{M_PLASTIC, 0, {0.024f, 0.024f, 0.026f}, 0};
constexpr Finish button_grey{M_PLASTIC, 0, {0.06f, 0.06f, 0.062f}, 0};
constexpr Finish button_rubber{M_RUBBER, 0, {0.05f, 0.05f, 0.05f}, 0};
constexpr Finish wheel_white{M_PLASTIC, 0, {0.75f, 0.74f, 0.7f}, 0};
constexpr Finish tread{M_RUBBER, P_KNURL, {0.03f, 0.03f, 0.032f}, 0};
constexpr Quat identity{};

float smooth01(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return (3 - 2 * x) * x * x;
}

PartMesh gimbal_mesh() {
    PartMesh m;
    std::vector<Vec2> bellows;
    for (int k = 0; k <= 12; ++k)
        bellows.push_back({0.055f - 0.035f * static_cast<float>(k) / 12 + (k % 2 ? 0.006f : 0.0f), 0.01f * static_cast<float>(k)});
    airframe::lathe(m, boot_rubber, {0, 0.17999999f, -4.99f}, {0, 1, 0}, bellows, 20, true);
    lathe(m, fighter_pit::SATIN_LIGHT, {0, 0.16499999f, -4.99f}, {0, 1, 0}, {{0.075f, 0}, {0.075f, 0.012f}, {0.062f, 0.018f}, {0, 0.018f}},
          24, false);
    return m;
}

PartMesh stick_mesh() {
    PartMesh m;
    tube(m, stick_black, {{0, 0.19999999f, -4.99f}, {0, 0.26f, -4.99f}, {0, 0.41f, -4.9799995f}}, 0.0135f, 14, false);
    const Vec3 line[5] = {{0, 0.41f, -4.9799995f}, {0, 0.45f, -4.9839997f}, {0, 0.51f, -4.9959993f}, {0, 0.555f, -5.0219994f},
                          {0, 0.568f, -5.0499997f}};
    const std::vector<Vec3> c = fighter_pit::catmull_rom(line, 6);
    std::vector<std::vector<LoftPoint>> rings;
    const float pi = 3.14159265f;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const float f = static_cast<float>(k) / 24;
        const float r1 = 0.016f + 0.01f * std::sin(0.9f * pi * f) + 0.006f * smooth01((f - 0.7f) / 0.2f);
        const float r2 = 0.0145f + 0.006f * std::sin(pi * f) + 0.004f * smooth01((f - 0.75f) / 0.15f);
        const float g = k == 24 ? 0.3f : 1.0f;
        const Vec3 t = normalized(c[std::min<std::size_t>(k + 1, 24)] - c[k == 0 ? 0 : k - 1]);
        const Vec3 e = normalized(cross({1, 0, 0}, t));
        std::vector<LoftPoint> ring;
        for (int j = 0; j <= 16; ++j) {
            const float th = static_cast<float>(j) * pi / 8;
            const float cj = j == 16 ? 1.0f : std::cos(th), sj = j == 16 ? 0.0f : std::sin(th);
            ring.push_back({{r2 * th, 0.16f * f}, c[k] + g * (r2 * cj * Vec3{1, 0, 0} + r1 * sj * e), 0});
        }
        rings.push_back(std::move(ring));
    }
    loft(m, grip_knurl, rings, true, false);
    dome(m, grip_knurl, c[24], {0, 0.3713907f, -0.92847675f}, 0.012f, 0.008f, 14, 0);
    dome(m, button_red, {-0.012f, 0.572f, -5.0099998f}, {-0.2860388f, 0.9534626f, 0.095346265f}, 0.0055f, 0.004f, 12, 0);
    lathe(m, fighter_pit::PLATE, {0.002f, 0.576f, -5.014f}, {0, 1, 0}, {{0.0045f, 0}, {0.0045f, 0.003f}, {0.0025f, 0.0045f}, {0, 0.0048f}},
          10, false);
    rounded_box(m, fighter_pit::PLATE, {0.016f, 0.564f, -5.016f}, {0.004f, 0.006f, 0.006f}, 0.002f, identity);
    const Vec3 trigger[3] = {{0, 0.525f, -5.005999f}, {0, 0.515f, -5.0259995f}, {0, 0.493f, -5.0219994f}};
    tube(m, fighter_pit::PLATE, fighter_pit::catmull_rom(trigger, 4), 0.0045f, 8, true);
    const Vec3 guard[4] = {{0, 0.53499997f, -5.003999f}, {0, 0.53f, -5.0459995f}, {0, 0.48f, -5.037999f}, {0, 0.47f, -5.0079994f}};
    tube(m, fighter_pit::PLATE, fighter_pit::catmull_rom(guard, 4), 0.0025f, 6, true);
    rounded_box(m, fighter_pit::PLATE, {0, 0.45499998f, -5.0079994f}, {0.012f, 0.01f, 0.004f}, 0.002f, {0.14943814f, 0, 0, 0.9887711f});
    dome(m, fighter_pit::PLATE, {0.022f, 0.49f, -4.9839997f}, {1, 0, 0}, 0.004f, 0.003f, 10, 0);
    return m;
}

PartMesh throttle_mesh(bool outer) {
    PartMesh m;
    const float xl = outer ? -0.352f : -0.318f, xg = outer ? -0.358f : -0.31399998f;
    rounded_box(m, lever_steel, {xl, 0.415f, -4.7f}, {0.005f, 0.08f, 0.012f}, 0.003f, identity);
    rounded_box(m, grip_plastic, {xg, 0.515f, -4.7079997f}, {outer ? 0.020000001f : 0.016f, 0.042f, 0.034f}, 0.014f,
                {-0.07492971f, 0, 0, 0.9971888f});
    rounded_box(m, grip_plastic, {xg, 0.547f, -4.7299995f}, {0.016f, 0.016f, 0.022f}, 0.012f, {-0.24740396f, 0, 0, 0.9689124f});
    if (outer) {
        rounded_box(m, fighter_pit::PLATE, {-0.379f, 0.53499997f, -4.7279997f}, {0.003f, 0.012f, 0.004f}, 0.0015f, identity);
        lathe(m, fighter_pit::PLATE, {-0.358f, 0.555f, -4.7479997f}, {0, 0.4472136f, -0.8944272f}, {{0.004f, 0}, {0.004f, 0.003f}, {0, 0.004f}},
              10, false);
        rounded_box(m, button_grey, {-0.38f, 0.50699997f, -4.738f}, {0.002f, 0.005f, 0.005f}, 0.0015f, identity);
    } else {
        lathe(m, button_rubber, {-0.31399998f, 0.565f, -4.7299995f}, {0, 0.92847675f, -0.3713907f},
              {{0.0065f, 0}, {0.0065f, 0.003f}, {0.005f, 0.005f}, {0, 0.0055f}}, 12, false);
        rounded_box(m, fighter_pit::PLATE, {-0.29599997f, 0.53f, -4.718f}, {0.003f, 0.006f, 0.006f}, 0.0015f, identity);
    }
    return m;
}

PartMesh pedal_mesh(float xp) {
    PartMesh m;
    const Finish& satin = fighter_pit::SATIN_LIGHT;
    tube(m, satin, {{xp, 0.4f, -5.66f}, {xp, 0.235f, -5.6f}}, 0.011f, 10, true);
    const Quat lean{-0.2084599f, 0, 0, 0.9780309f};
    rounded_box(m, satin, {xp, 0.235f, -5.588f}, {0.048f, 0.075f, 0.009f}, 0.006f, lean);
    rounded_box(m, tread, {xp, 0.238f, -5.579f}, {0.042f, 0.066f, 0.002f}, 0.0015f, lean);
    rounded_box(m, satin, {xp, 0.16f, -5.565f}, {0.05f, 0.012f, 0.006f}, 0.004f, {0.29552022f, 0, 0, 0.9553365f});
    return m;
}

}  // namespace

void flight_controls(std::vector<ModelPart>& parts) {
    const std::size_t gimbal = parts.size();
    parts.push_back(moving_part("stick gimbal", gimbal_mesh(), {0, 0.18f, -4.99f}, {1, 0, 0}, linear_drive(PITCH, 0.2f)));
    ModelPart stick = moving_part("stick", stick_mesh(), {0, 0.18f, -4.99f}, {0, 0, 1}, linear_drive(ROLL, -0.22f));
    stick.parent = gimbal;
    parts.push_back(std::move(stick));
    for (bool outer : {true, false})
        parts.push_back(moving_part("throttle", throttle_mesh(outer), {outer ? -0.352f : -0.318f, 0.24499999f, -4.7f}, {1, 0, 0},
                               linear_drive(THROTTLE, -0.55f, 0.3f)));

    // The gear handle stands on the left wall's panel, which runs in plan from the wall to
    // x = -0.372 over 0.07 m forward.
    const float w = tub_half_width(-5.4305673f, 0.4246107f) + 0.004f;
    const Vec3 t = normalized({w - 0.372f, 0, -0.07000017f});
    const Vec3 k{0, 0.9902682f, -0.13917312f};
    const Vec3 v = normalized(k - dot(k, t) * t);
    const Vec3 u = normalized(cross(t, v));
    const Vec3 c = Vec3{(-0.372f - w) / 2, 0.4246107f, -5.395567f} + 0.03f * v - 0.022f * t;
    PartMesh gear;
    tube(gear, fighter_pit::STEEL, {c - 0.01f * u, c + 0.05f * u}, 0.0045f, 10, false);
    lathe(gear, wheel_white, c + 0.054f * u - 0.012f * t, t,
          {{0, 0}, {0.016f, 0}, {0.019f, 0.003f}, {0.019f, 0.021f}, {0.016f, 0.024f}, {0, 0.024f}}, 22, false);
    lathe(gear, RED_LAMP, c + 0.054f * u - 0.013f * t, t, {{0, 0}, {0.009f, 0}, {0.009f, 0.026f}, {0, 0.026f}}, 14, false);
    parts.push_back(moving_part("gear handle", std::move(gear), c, {1, 0, 0}, inert(), fighter_pit::gear_handle_slide(0.028f), v));

    for (float xp : {-0.125f, 0.125f})
        parts.push_back(moving_part("rudder pedal", pedal_mesh(xp), {xp, 0.4f, -5.66f}, {1, 0, 0},
                               linear_drive(YAW, xp < 0 ? -0.16f : 0.16f)));

    PartMesh box;
    tube(box, fighter_pit::SATIN_LIGHT, {{-0.2f, 0.4f, -5.66f}, {0.2f, 0.4f, -5.66f}}, 0.014f, 12, true);
    rounded_box(box, fighter_pit::SATIN_LIGHT, {0, 0.42f, -5.75f}, {0.22f, 0.04f, 0.1f}, 0.01f, identity);
    parts.push_back(fighter_pit::static_part("pedal box", std::move(box)));
}

}  // namespace vz::aircraft::fa18::pit
