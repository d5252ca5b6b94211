// The light single's moving cockpit controls, each a part of its own drawn at rest: both
// seats' yokes with their collars and rudder pedals, the throttle, gear handle, flap lever
// and trim wheel, with the drives that move them with the flown state.
#include <cmath>

#include "aircraft/c172/cabin_parts.h"

namespace vz::aircraft::c172::cabin {

namespace {

// Fills the motion a part does not have: the channel is set and the other fields keep their
// defaults. It is the default slide of hinged, and the throttle passes it as its turn.
airframe::ControlTerm empty_drive() {
    airframe::ControlTerm t;
    t.channel = 10;
    return t;
}

// Channels of the shake-free commands and the lever values.
enum : std::uint8_t { PITCH = 3, ROLL = 4, YAW = 5, FLAP_DETENT = 7, GEAR_HANDLE = 11, THROTTLE = 16, TRIM_ALPHA = 17 };

// The mesh is moved in, so the caller's copy is spent. Collars stay as this leaves them, while
// hinged adds a motion on top.
ModelPart fixed_part(const char* name, PartMesh mesh) { return light::part(name, std::move(mesh), 0); }

// Takes a fixed part and gives it a turn about axis through pivot, plus an optional slide along
// slide_dir. Pivot and axes are in the model frame, like the mesh, so they must match the
// coordinates the part was drawn at.
ModelPart hinged(const char* name, PartMesh mesh, Vec3 pivot, Vec3 axis, airframe::ControlTerm turn,
                 airframe::ControlTerm slide = empty_drive(), Vec3 slide_dir = {}) {
    ModelPart p = fixed_part(name, std::move(mesh));
    // The turning helper is given an empty second drive, and the real slide and its direction are
    // written over it next.
    airframe::Driven d = light::turning(turn, empty_drive());
    d.slide = slide;
    d.slide_axis = slide_dir;
    p.motion = d;
    p.pivot = pivot;
    p.axis = axis;
    return p;
}

PartMesh yoke(float xs) {
    PartMesh m;
    // The shaft starts 14 cm forward of the panel face at z = -1.3, so a 6 cm slide aft leaves its
    // end at -1.38, still hidden behind the plate.
    tube(m, STEEL_F, {{xs, -0.06f, -1.44f}, {xs, -0.06f, -1.08f}}, 0.0115f, 14, false);
    static constexpr float horn[10][2] = {{-0.132f, 0.025f}, {-0.142f, -0.02f}, {-0.135f, -0.06f}, {-0.105f, -0.09f}, {-0.05f, -0.102f},
                                          {0.05f, -0.102f},  {0.105f, -0.09f},  {0.135f, -0.06f},  {0.142f, -0.02f},  {0.132f, 0.025f}};
    std::vector<Vec3> path;
    for (const auto& p : horn) path.push_back({xs + p[0], p[1], -1.048f});
    // The grips thicken toward both ends.
    airframe::sweep_tube(m, BLACK_PLASTIC, path, [](float t) { return 0.0155f + 0.004f * (1 - std::sin(light::pi * t)); }, 14, true);
    box(m, BLACK_PLASTIC, {xs, -0.09f, -1.054f}, {0.055f, 0.032f, 0.022f}, 0.014f);
    airframe::disc(m, {M_ALU, 0, {0.6f, 0.6f, 0.62f}, 0}, {xs, -0.09f, -1.0315f}, AFT, UP, 0.014f, 20);
    box(m, PLACARD, {xs, -0.065f, -1.0315f}, {0.02f, 0.005f, 0.0004f}, 0.0002f);
    airframe::dome(m, {M_PLASTIC, 0, {0.35f, 0.03f, 0.03f}, 0}, {xs - 0.13f, 0.035f, -1.048f}, {0, 1, 0.2f}, 0.006f, 0.004f, 10, 0);
    box(m, {M_PLASTIC, 0, {0.08f, 0.08f, 0.08f}, 0}, {xs - 0.115f, 0, -1.032f}, {0.004f, 0.008f, 0.004f}, 0.002f);
    // The seeds xs and xs + 1 give the two screws different rolls, the same on each build.
    screw_head(m, {xs + 0.04f, -0.115f, -1.0315f}, 0.0022f, 0.000704f, 2.0f * light::pi * frac_hash(xs));
    screw_head(m, {xs - 0.04f, -0.115f, -1.0315f}, 0.0022f, 0.000704f, 2.0f * light::pi * frac_hash(xs + 1));
    return m;
}

// The profile stops at a radius of 13 mm, leaving 1.5 mm around the 11.5 mm yoke shaft that slides
// and turns through it. It sits on the panel face and does not move.
PartMesh collar(float xs) {
    PartMesh m;
    lathe(m, BLACK, {xs, -0.06f, -1.3f}, AFT, {{0.03f, 0}, {0.03f, 0.004f}, {0.016f, 0.008f}, {0.013f, 0.008f}}, 24, false);
    return m;
}

PartMesh pedal(float xp) {
    PartMesh m;
    tube(m, SATIN, {{xp, -0.27f, -1.66f}, {xp, -0.47f, -1.585f}}, 0.009f, 8, true);
    // The negative angle leans the pad's top forward so its face looks up and aft. The rubber
    // takes the same tilt to lie flat on the plate.
    const airframe::Quat tilt = about_x(-0.45f);
    box(m, ALU, {xp, -0.47f, -1.577f}, {0.034f, 0.06f, 0.005f}, 0.004f, tilt);
    box(m, {M_RUBBER, airframe::P_KNURL, {0.018f, 0.018f, 0.02f}, 0}, {xp, -0.475f, -1.5705f}, {0.03f, 0.04f, 0.0025f}, 0.002f, tilt);
    tube(m, STEEL_F, {{xp, -0.42f, -1.585f}, {xp, -0.37f, -1.665f}}, 0.005f, 8, true);
    return m;
}

}  // namespace

// Adds twelve parts in a fixed order: yoke, collar and two pedals for each seat, then the four
// levers. Adding or removing one must be matched in part_count.
void append_controls(std::vector<ModelPart>& parts) {
    for (float xs : {-0.27f, 0.27f}) {
        parts.push_back(hinged("yoke", yoke(xs), {xs, -0.06f, -1.06f}, AFT, airframe::linear_drive(ROLL, -0.6f),
                               airframe::linear_drive(PITCH, 0.06f), AFT));
        parts.push_back(fixed_part("yoke collar", collar(xs)));
        // The pivot is the top of the pedal's arm. The two pedals of a seat have opposite gains,
        // so one goes forward as the other comes back.
        parts.push_back(hinged("pedal", pedal(xs - 0.085f), {xs - 0.085f, -0.27f, -1.66f}, RIGHT, airframe::linear_drive(YAW, -0.2f)));
        parts.push_back(hinged("pedal", pedal(xs + 0.085f), {xs + 0.085f, -0.27f, -1.66f}, RIGHT, airframe::linear_drive(YAW, 0.2f)));
    }
    {
        PartMesh m;
        tube(m, STEEL_F, {{0, -0.195f, -1.39f}, {0, -0.195f, -1.28f}}, 0.005f, 12, false);
        lathe(m, BLACK_PLASTIC, {0, -0.195f, -1.28f}, AFT, {{0.005f, 0}, {0.017f, 0.006f}, {0.019f, 0.02f}, {0.017f, 0.027f}, {0, 0.028f}}, 22, true);
        // Pulled 6 cm out at idle, in at full power.
        parts.push_back(hinged("throttle", std::move(m), {}, AFT, empty_drive(), airframe::linear_drive(THROTTLE, -0.06f, 0.06f), AFT));
    }
    {
        PartMesh m;
        // The drawn shaft ends at the pivot, z = -1.3, so the handle swings about its forward end.
        // The wheel is 14 mm thick and starts 7 mm below the shaft line, which centres it.
        tube(m, STEEL_F, {{-0.09f, -0.185f, -1.3f}, {-0.09f, -0.185f, -1.25f}}, 0.004f, 8, false);
        lathe(m, {M_PLASTIC, 0, {0.85f, 0.85f, 0.83f}, 0}, {-0.09f, -0.192f, -1.25f}, UP,
              {{0, 0}, {0.013f, 0}, {0.015f, 0.003f}, {0.015f, 0.011f}, {0.013f, 0.014f}, {0, 0.014f}}, 20, false);
        parts.push_back(hinged("gear handle", std::move(m), {-0.09f, -0.185f, -1.3f}, RIGHT, airframe::linear_drive(GEAR_HANDLE, 0.45f)));
    }
    {
        PartMesh m;
        tube(m, STEEL_F, {{0.15f, -0.195f, -1.31f}, {0.15f, -0.195f, -1.275f}}, 0.0035f, 8, false);
        std::vector<Vec2> aerofoil;
        for (int k = 0; k < 20; ++k) {
            const float t = 2.0f * light::pi * static_cast<float>(k) / 20.0f;
            // A closed teardrop: the half-thickness factor is 3 mm at t = 0 and 9 mm at t = pi, so
            // the section is fuller on its -x side. The loop stops at k = 19 because k = 20 would
            // repeat the first point.
            aerofoil.push_back({0.016f * std::cos(t), (0.006f - 0.003f * std::cos(t)) * std::sin(t)});
        }
        airframe::extruded_polygon(m, WHITE_PAINT, aerofoil, {}, {0.15f, -0.195f, -1.265f}, RIGHT, UP, 0.01f);
        // Gain and offset as for the throttle: a channel value of 0 gives -0.35 rad and 1 gives
        // +0.35 rad.
        parts.push_back(hinged("flap lever", std::move(m), {0.15f, -0.195f, -1.31f}, RIGHT, airframe::linear_drive(FLAP_DETENT, 0.7f, -0.35f)));
    }
    {
        PartMesh m;
        // The wheel runs from x = -0.008 to 0.008, centred in the pedestal's slot, and its 62 mm
        // radius brings the rim aft to z = -1.238, clear of the slot's face.
        lathe(m, {M_BLACK, airframe::P_KNURL, {0.025f, 0.025f, 0.027f}, 0}, {-0.008f, -0.4f, -1.3f}, RIGHT,
              {{0, 0}, {0.058f, 0}, {0.062f, 0.004f}, {0.062f, 0.012f}, {0.058f, 0.016f}, {0, 0.016f}}, 40, false);
        parts.push_back(hinged("trim wheel", std::move(m), {0, -0.4f, -1.3f}, RIGHT, airframe::linear_drive(TRIM_ALPHA, 9.0f)));
    }
}

}  // namespace vz::aircraft::c172::cabin
