// The stealth fighter's moving controls: the side-stick (a boot that tilts fore and aft and a
// grip that leans sideways on it), the single throttle, the gear handle sliding in its panel
// slot, and the kit's pedals and pedal box moved forward to this seat.
#include <cmath>

#include "aircraft/f22/pit.h"

namespace vz::aircraft::f22::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::inert;
using fighter_pit::moving_part;
using fighter_pit::tube;

namespace {

enum : std::uint8_t { PITCH = 3, ROLL = 4, GEAR_SELECTOR = 11, THROTTLE = 16 };

constexpr Finish boot_rubber{M_RUBBER, 0, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish shaft_black{M_BLACK, 0, {0.025f, 0.025f, 0.027f}, 0};
constexpr Finish grip_plastic{M_PLASTIC, P_KNURL, {0.022f, 0.022f, 0.024f}, 0};
constexpr Finish throttle_plastic{M_PLASTIC, 0, {0.024f, 0.024f, 0.026f}, 0};
constexpr Finish red_button{M_PLASTIC, 0, {0.4f, 0.025f, 0.02f}, 0};
constexpr Finish rail_steel{M_STEEL, 0, {0.25f, 0.25f, 0.26f}, 0};
constexpr Finish thumb_rubber{M_RUBBER, 0, {0.05f, 0.05f, 0.05f}, 0};
constexpr Finish white_plastic{M_PLASTIC, 0, {0.75f, 0.74f, 0.7f}, 0};

PartMesh gimbal_mesh() {
    PartMesh m;
    lathe(m, boot_rubber, {0.345f, 0.427f, -5.74f}, {0, 1, 0},
          {{0.04f, 0}, {0.0415f, 0.005625f}, {0.035f, 0.01125f}, {0.0365f, 0.016875f}, {0.03f, 0.0225f}, {0.0315f, 0.028125f},
           {0.025f, 0.03375f}, {0.0265f, 0.039375f}, {0.02f, 0.045f}},
          18, true);
    return m;
}

PartMesh stick_mesh() {
    PartMesh m;
    tube(m, shaft_black, {{0.345f, 0.437f, -5.74f}, {0.345f, 0.462f, -5.74f}}, 0.012f, 12, false);
    const Vec3 line[4] = {{0.345f, 0.462f, -5.74f}, {0.341f, 0.497f, -5.742f}, {0.335f, 0.542f, -5.75f}, {0.331f, 0.574f, -5.766f}};
    const std::vector<Vec3> K = fighter_pit::catmull_rom(line, 6);
    sweep_tube(m, grip_plastic, K, grip_radius, 16, true);
    const Vec3 T = K.back();
    dome(m, grip_plastic, T, {-0.089087084f, 0.4454354f, -0.8908708f}, 0.018f, 0.01f, 14, 0);
    dome(m, red_button, T + Vec3{-0.01f, 0.014f, 0.004f}, {-0.2860388f, 0.9534626f, 0.09534626f}, 0.005f, 0.0036f, 12, 0);
    lathe(m, FRAME_BLACK, T + Vec3{0.006f, 0.016f, 0}, {0, 1, 0}, {{0.0042f, 0}, {0.0042f, 0.003f}, {0.0024f, 0.0044f}, {0, 0.0046f}}, 10,
          false);
    const Vec3 trigger[3] = {{0.337f, 0.547f, -5.76f}, {0.337f, 0.532f, -5.774f}, {0.339f, 0.51f, -5.768f}};
    tube(m, FRAME_BLACK, fighter_pit::catmull_rom(trigger, 4), 0.004f, 8, true);
    rounded_box(m, FRAME_BLACK, {0.343f, 0.492f, -5.76f}, {0.01f, 0.009f, 0.004f}, 0.002f, {0.149438f, 0, 0, 0.988771f});
    return m;
}

PartMesh throttle_mesh() {
    PartMesh m;
    // The side plates reach down through the gate to the pivot's quadrant.
    for (float x : {-0.352f, -0.318f}) rounded_box(m, rail_steel, {x, 0.415f, -5.6f}, {0.005f, 0.08f, 0.012f}, 0.003f, {});
    rounded_box(m, throttle_plastic, {-0.335f, 0.515f, -5.608f}, {0.038f, 0.04f, 0.034f}, 0.016f, {-0.0749297f, 0, 0, 0.997189f});
    rounded_box(m, throttle_plastic, {-0.335f, 0.545f, -5.632f}, {0.034f, 0.016f, 0.022f}, 0.012f, {-0.247404f, 0, 0, 0.968912f});
    rounded_box(m, FRAME_BLACK, {-0.295f, 0.529f, -5.62f}, {0.003f, 0.012f, 0.004f}, 0.0015f, {});
    lathe(m, FRAME_BLACK, {-0.297f, 0.505f, -5.602f}, {1, 0, 0}, {{0.004f, 0}, {0.004f, 0.003f}, {0, 0.004f}}, 10, false);
    lathe(m, thumb_rubber, {-0.343f, 0.561f, -5.638f}, {0, 0.92847675f, -0.3713907f},
          {{0.0065f, 0}, {0.0065f, 0.003f}, {0.005f, 0.005f}, {0, 0.0055f}}, 12, false);
    return m;
}

}  // namespace

float grip_radius(float t) {
    const float x = std::clamp((t - 0.7f) * 4, 0.0f, 1.0f);
    return 0.0155f + 0.0065f * std::sin(3.14159265f * t) + 0.004f * (x * x * (3 - 2 * x));
}

void flight_controls(std::vector<ModelPart>& parts) {
    const Vec3 stick_pivot{0.345f, 0.427f, -5.74f};
    const std::size_t gimbal = parts.size();
    parts.push_back(moving_part("stick gimbal", gimbal_mesh(), stick_pivot, {1, 0, 0}, linear_drive(PITCH, 0.09f)));
    // The grip rides on the gimbal: its roll lean adds to the boot's pitch.
    ModelPart stick = moving_part("stick", stick_mesh(), stick_pivot, {0, 0, 1}, linear_drive(ROLL, -0.1f));
    stick.parent = gimbal;
    parts.push_back(std::move(stick));
    parts.push_back(moving_part("throttle", throttle_mesh(), {-0.335f, 0.245f, -5.6f}, {1, 0, 0}, linear_drive(THROTTLE, -0.55f, 0.3f)));

    const PanelFrame& P = panel_frame;
    const Vec3 n = P.normal(), base = P.origin - 0.372f * P.u - 0.04f * P.v;
    PartMesh gear;
    tube(gear, fighter_pit::STEEL, {base - 0.01f * n, base + 0.05f * n}, 0.0045f, 10, false);
    lathe(gear, white_plastic, base + 0.054f * n - 0.012f * P.u, P.u,
          {{0, 0}, {0.016f, 0}, {0.019f, 0.003f}, {0.019f, 0.021f}, {0.016f, 0.024f}, {0, 0.024f}}, 22, false);
    lathe(gear, RED_LAMP, base + 0.054f * n - 0.013f * P.u, P.u, {{0, 0}, {0.009f, 0}, {0.009f, 0.026f}, {0, 0.026f}}, 14, false);
    parts.push_back(moving_part("gear handle", std::move(gear), base, {1, 0, 0}, inert(), fighter_pit::gear_handle_slide(0.028f), P.v));

    // The kit's pedals and pedal box, 0.9 m forward; its stick, throttles and gear handle
    // give way to this cockpit's own.
    std::vector<ModelPart> kit;
    fa18::pit::flight_controls(kit);
    for (ModelPart& p : kit) {
        if (p.name != "rudder pedal" && p.name != "pedal box") continue;
        for (ModelVertex& v : p.mesh.vertices) {
            v.pos.z -= 0.9f;
            v.nrm = normal_rule(v.nrm);
        }
        p.pivot.z -= 0.9f;
        p.parent.reset();
        parts.push_back(std::move(p));
    }
}

}  // namespace vz::aircraft::f22::pit
