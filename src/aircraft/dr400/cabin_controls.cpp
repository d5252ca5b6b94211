// The touring aircraft's moving cockpit controls, each a part of its own drawn at rest: for
// each front seat a stick on a two-axis gimbal with its boot, a rudder bar and two pedals;
// on the centre line the throttle, the trim wheel and the flap lever.
#include <cmath>

#include "aircraft/dr400/cabin_parts.h"

namespace vz::aircraft::dr400::cabin {

namespace {

// Channels of the shake-free commands and the lever values.
enum : std::uint8_t { PITCH = 3, ROLL = 4, YAW = 5, FLAP_DETENT = 7, EMPTY = 10, THROTTLE = 16, TRIM_ALPHA = 17 };

// The stick's grip leans aft; the pedestal's face under the panel leans 0.6725 rad.
constexpr Vec3 GRIP{0, 0.95783f, 0.28735f};
// Repeated in cabin_panel.cpp. The two must agree, because the throttle drawn here rises through
// the face tilted there.
constexpr Vec3 PEDESTAL{0, 0.62293f, 0.78228f};

// Only the turn reads a real channel; the second turning term and the slide both read EMPTY. The
// mesh is already drawn in its place in the cabin, so the pivot has to be the same cabin point the
// mesh was built around.
ModelPart hinged(const char* name, PartMesh mesh, Vec3 pivot, Vec3 axis, airframe::ControlTerm turn) {
    ModelPart p = light::part(name, std::move(mesh), 0);
    airframe::ControlTerm empty;
    empty.channel = EMPTY;
    airframe::Driven d = light::turning(turn, empty);
    d.slide = empty;
    p.motion = d;
    p.pivot = pivot;
    p.axis = axis;
    return p;
}

ModelPart fixed(const char* name, PartMesh mesh) { return light::part(name, std::move(mesh), 0); }

// The profile is symmetric about the gimbal point, 0.02 m up and down, so tilting it hardly
// changes its outline.
PartMesh gimbal(float xs) {
    PartMesh m;
    lathe(m, BLACK, {xs, -0.5f, -0.8f}, UP, {{0, -0.02f}, {0.02f, -0.015f}, {0.026f, 0}, {0.02f, 0.015f}, {0, 0.02f}}, 14, true);
    return m;
}

PartMesh stick(float xs) {
    PartMesh m;
    const std::vector<Vec3> shaft{{xs, -0.5f, -0.8f}, {xs, -0.2f, -0.8f}, {xs, -0.16f, -0.8f}, {xs, -0.12f, -0.788f}, {xs, -0.07f, -0.765f}};
    airframe::sweep_tube(m, BLACK, shaft, light::fixed_radius(0.0105f), 12, false);
    // The grip starts 0.01 m below the shaft's end, so the shaft's open end is buried inside it.
    const Vec3 o = Vec3{xs, -0.07f, -0.765f} - GRIP * 0.01f;
    lathe(m, KNURLED_BLACK, o, GRIP,
          {{0.012f, 0}, {0.0165f, 0.012f}, {0.0175f, 0.03f}, {0.0155f, 0.045f}, {0.0175f, 0.06f}, {0.0185f, 0.08f}, {0.0175f, 0.1f},
           {0.013f, 0.114f}, {0, 0.12f}},
          18, true);
    lathe(m, {M_PLASTIC, 0, {0.015f, 0.015f, 0.016f}, 0}, o, GRIP, {{0.012f, -0.006f}, {0.0125f, 0}, {0, 0}}, 18, false);
    box(m, RED_PLASTIC, o + GRIP * 0.1f + Vec3{0, 0, -0.016f}, {0.006f, 0.006f, 0.004f}, 0.003f, {-0.14944f, 0, 0, 0.98877f});
    airframe::dome(m, BLACK, o + GRIP * 0.12f, GRIP, 0.006f, 0.004f, 10, 0);
    return m;
}

// The boot is fixed while the stick moves through it. Its neck closes to 0.0115 m round a shaft of
// 0.0105 m, which leaves 0.001 m at rest.
PartMesh boot(float xs) {
    PartMesh m;
    lathe(m, {M_PLASTIC, 0, {0.03f, 0.028f, 0.026f}, 0}, {xs, -0.5f, -0.8f}, UP,
          {{0.07f, -0.015f}, {0.065f, 0}, {0.05f, 0.022f}, {0.032f, 0.04f}, {0.022f, 0.055f}, {0.013f, 0.075f}, {0.0115f, 0.08f}}, 18, true);
    lathe(m, ALU, {xs, -0.514f, -0.8f}, UP, {{0.082f, 0}, {0.082f, 0.004f}, {0.07f, 0.006f}}, 24, false);
    return m;
}

// The tube lies on the line y = -0.4214, z = -1.33, which is also the pedals' hinge line in
// append_controls. Its half-length of 0.14 covers pedals set 0.085 either side of the seat line.
PartMesh rudder_bar(float xs) {
    PartMesh m;
    tube(m, GREY_SATIN, {{xs - 0.14f, -0.4214f, -1.33f}, {xs + 0.14f, -0.4214f, -1.33f}}, 0.011f, 10, true);
    for (float dx : {-0.135f, 0.0f, 0.135f}) box(m, GREY_SATIN, {xs + dx, -0.4374f, -1.33f}, {0.012f, 0.02f, 0.018f}, 0.004f);
    return m;
}

PartMesh pedal(float xp) {
    PartMesh m;
    const Quat q{-0.2474f, 0, 0, 0.96891f};
    // The plate's own up and face directions after the turn q, which is 0.5 rad about x. They must
    // follow q, or the treads below leave the plate.
    const Vec3 y1{0, 0.87758f, -0.47943f}, z1{0, 0.47943f, 0.87758f};
    tube(m, GREY_SATIN, {{xp, -0.4214f, -1.33f}, {xp, -0.3214f, -1.285f}}, 0.008f, 8, true);
    const Vec3 c{xp, -0.2914f, -1.285f};
    box(m, ALU, c, {0.036f, 0.062f, 0.005f}, 0.004f, q);
    // Treads sit at -0.045, -0.017, 0.011 and 0.039 along the plate. Each spans 0.004 to 0.007 off
    // its centre, so it is sunk 0.001 into the face at 0.005 and stands 0.002 proud.
    for (int k = 0; k < 4; ++k)
        box(m, RUBBER, c + y1 * (-0.045f + 0.028f * static_cast<float>(k)) + z1 * 0.0055f, {0.03f, 0.0045f, 0.0015f}, 0.001f, q);
    tube(m, BLACK, {{xp, -0.27673f, -1.2999f}, {xp, -0.29384f, -1.352f}}, 0.008f, 8, true);
    return m;
}

PartMesh throttle() {
    PartMesh m;
    const Vec3 pivot{-0.025f, -0.33483f, -1.07072f};
    const Vec3 end = pivot + PEDESTAL * 0.13f;
    tube(m, STEEL, {pivot, end}, 0.0045f, 10, false);
    lathe(m, BLACK_PLASTIC, end, PEDESTAL, {{0.0045f, 0}, {0.014f, 0.004f}, {0.019f, 0.016f}, {0.018f, 0.028f}, {0.01f, 0.036f}, {0, 0.038f}},
          20, true);
    return m;
}

PartMesh trim_wheel() {
    PartMesh m;
    lathe(m, {M_PLASTIC, airframe::P_KNURL, {0.06f, 0.06f, 0.062f}, 0}, {-0.009f, -0.435f, -0.66f}, RIGHT,
          {{0, 0}, {0.062f, 0}, {0.067f, 0.004f}, {0.067f, 0.014f}, {0.062f, 0.018f}, {0, 0.018f}}, 40, false);
    // The painted mark makes the turning visible. It reaches 0.0672 m from the axle against a rim
    // of 0.067, and 0.0092 m to each side against the wheel's 0.009, so it shows just above the
    // surface.
    box(m, WHITE_PAINT, {0, -0.435f, -0.726f}, {0.0092f, 0.003f, 0.0012f}, 0.0008f);
    return m;
}

// Bar, handle and end cap share one tilt of 0.1448 rad, and the pivot in append_controls lies on
// the same line, 0.121 m from the bar's centre. The bar's half-length of 0.13 therefore carries it
// slightly past the pivot.
PartMesh flap_lever() {
    PartMesh m;
    box(m, STEEL, {0, -0.3675f, -0.39f}, {0.006f, 0.012f, 0.13f}, 0.004f, {0.072343f, 0, 0, 0.99738f});
    const std::vector<Vec3> handle{{0, -0.36335f, -0.41843f}, {0, -0.34711f, -0.52979f}};
    // The handle is thickest at mid-length.
    airframe::sweep_tube(m, BLACK, handle, [](float t) { return 0.013f + 0.002f * std::sin(light::pi * t); }, 14, true);
    lathe(m, RED_PLASTIC, handle[1], {0, 0.14431f, -0.98953f}, {{0.007f, 0}, {0.007f, 0.006f}, {0, 0.008f}}, 12, true);
    return m;
}

}  // namespace

// Adds six parts for each seat and three shared ones, 15 in all; with the five that build() pushes
// itself this makes part_count's 20.
void append_controls(std::vector<ModelPart>& parts) {
    for (float xs : {-0.27f, 0.27f}) {
        const Vec3 gimbal_point{xs, -0.5f, -0.8f};
        // Taken before the push, so it is the gimbal's index in the whole list. The stick stores
        // it as its parent, so putting parts in front of it later would break the link.
        const std::size_t gimbal_index = parts.size();
        parts.push_back(hinged("stick gimbal", gimbal(xs), gimbal_point, RIGHT, airframe::linear_drive(PITCH, -0.22f)));
        // The stick rolls inside its gimbal's tilt.
        ModelPart s = hinged("stick", stick(xs), gimbal_point, AFT, airframe::linear_drive(ROLL, -0.3f));
        s.parent = gimbal_index;
        parts.push_back(std::move(s));
        parts.push_back(fixed("stick boot", boot(xs)));
        parts.push_back(fixed("rudder bar", rudder_bar(xs)));
        for (float side : {-1.0f, 1.0f}) {
            const float xp = xs + side * 0.085f;
            // The sign of side gives the two pedals opposite turns, 0.18 for the left and -0.18
            // for the right, so one goes forward as the other comes back.
            parts.push_back(hinged("pedal", pedal(xp), {xp, -0.4214f, -1.33f}, RIGHT, airframe::linear_drive(YAW, -side * 0.18f)));
        }
    }
    parts.push_back(hinged("throttle", throttle(), {-0.025f, -0.33483f, -1.07072f}, RIGHT, airframe::linear_drive(THROTTLE, -0.5f, 0.25f)));
    parts.push_back(hinged("trim wheel", trim_wheel(), {0, -0.435f, -0.66f}, RIGHT, airframe::linear_drive(TRIM_ALPHA, 18.0f)));
    // The pivot falls between the two mount plates that build_console places at x = -0.016 and
    // 0.016.
    parts.push_back(hinged("flap lever", flap_lever(), {0, -0.385f, -0.27f}, RIGHT, airframe::linear_drive(FLAP_DETENT, 0.6f)));
}

}  // namespace vz::aircraft::dr400::cabin
