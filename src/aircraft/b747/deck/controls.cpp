// The flight deck's twenty moving controls, each built where it stands at rest and pushed
// with its hinge and drives: the thrust and reverse levers, the speed-brake, flap and gear
// levers, both pilots' columns, yokes and pedals, and the captain's tiller.
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

namespace {

using airframe::ControlTerm;
using airframe::ModelPart;

constexpr Finish LEVER_ALU{airframe::M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish LEVER_BLACK{airframe::M_PLASTIC, 0, {0.03f, 0.03f, 0.032f}, 0};
constexpr Finish BLACK_KNURL{airframe::M_PLASTIC, airframe::P_KNURL, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish THRUST_KNOB{airframe::M_PLASTIC, 0, {0.7f, 0.67f, 0.58f}, 0};
constexpr Finish HANDLE_GREY{airframe::M_PLASTIC, 0, {0.72f, 0.7f, 0.66f}, 0};
constexpr Finish GEAR_WHEEL{airframe::M_PLASTIC, 0, {0.08f, 0.075f, 0.07f}, 0};
constexpr Finish COLUMN{airframe::M_PLASTIC, 0, {0.048f, 0.037f, 0.031f}, 0};
constexpr Finish COLLAR{airframe::M_PLASTIC, airframe::P_KNURL, {0.06f, 0.06f, 0.06f}, 0};
constexpr Finish BUTTON_RED{airframe::M_PLASTIC, 0, {0.35f, 0.03f, 0.03f}, 0};
constexpr Finish YOKE_PLATE{airframe::M_ALU, 0, {0.55f, 0.55f, 0.56f}, 0};
constexpr Finish CARD{airframe::M_PLASTIC, 0, {0.78f, 0.77f, 0.72f}, 0};
constexpr Finish CARD_PRINT{airframe::M_PLASTIC, airframe::P_LEGEND, {0.78f, 0.77f, 0.72f}, 7};
constexpr Finish EMBLEM{airframe::M_ALU, 0, {0.6f, 0.6f, 0.62f}, 0};
constexpr Finish PEDAL_STEEL{airframe::M_STEEL, 0, {0.55f, 0.56f, 0.58f}, 0};
constexpr Finish PEDAL_PLATE{airframe::M_ALU, 0, {0.35f, 0.35f, 0.36f}, 0};
constexpr Finish PEDAL_TREAD{airframe::M_RUBBER, airframe::P_KNURL, {0.018f, 0.018f, 0.02f}, 0};
constexpr Finish TILLER{airframe::M_PLASTIC, 0, {0.05f, 0.045f, 0.04f}, 0};

// Channels of the drives.
enum : std::uint8_t { PITCH = 3, ROLL = 4, YAW = 5, FLAP_DETENT = 7, SPEEDBRAKE = 9, EMPTY = 10, GEAR_HANDLE = 11,
                      STEERING = 14, THROTTLE = 16, REVERSER = 18 };

constexpr float lever_y = 2.44f, lever_z = -26.458626f;
// The yoke's turn: its local y runs up the column's upper shaft, its local z along its hinge.
const Quat yoke_turn{-0.122183f, 0, 0, 0.992508f};
constexpr Vec3 yoke_axis{0, 0.242536f, 0.970143f};

ControlTerm empty() {
    ControlTerm t;
    t.channel = EMPTY;
    return t;
}
ControlTerm drive(std::uint8_t channel, float gain, float scale, float offset) {
    ControlTerm t = airframe::linear_drive(channel, scale, offset);
    t.k = gain;
    return t;
}

ModelPart hinged(const char* name, PartMesh mesh, Vec3 pivot, Vec3 axis, ControlTerm a, ControlTerm b = empty()) {
    ModelPart p = part(name, std::move(mesh), 4);
    p.motion = airframe::Driven{a, b, empty(), {}};
    p.pivot = pivot;
    p.axis = axis;
    return p;
}

void tube(PartMesh& m, const Finish& f, std::initializer_list<Vec3> path, float r, std::uint32_t seg, bool caps) {
    fighter_pit::tube(m, f, path, r, seg, caps);
}

PartMesh thrust_lever(float x) {
    PartMesh m;
    airframe::rounded_box(m, LEVER_BLACK, {x, 2.69f, -26.452625f}, {0.007f, 0.06f, 0.03f}, 0.004f, turn_x(0.1f));
    tube(m, LEVER_ALU, {{x, 2.64f, -26.458626f}, {x, 2.74f, -26.446627f}, {x, 2.785f, -26.463625f}}, 0.0055f, 8, false);
    fighter_pit::lathe(m, THRUST_KNOB, {x - 0.024f, 2.792f, -26.468626f}, {1, 0, 0},
                       {{0, 0}, {0.016f, 0}, {0.018f, 0.004f}, {0.014f, 0.012f}, {0.013f, 0.024f}, {0.014f, 0.036f}, {0.018f, 0.044f},
                        {0.016f, 0.048f}, {0, 0.048f}},
                       18, true);
    return m;
}

PartMesh reverse_lever(float x) {
    PartMesh m;
    airframe::rounded_box(m, airframe::Finish{airframe::M_PLASTIC, 0, {0.02f, 0.02f, 0.022f}, 0}, {x, 2.73f, -26.493626f},
                          {0.006f, 0.03f, 0.006f}, 0.003f, {});
    airframe::rounded_box(m, BLACK_KNURL, {x, 2.76f, -26.500626f}, {0.012f, 0.01f, 0.008f}, 0.004f, {});
    return m;
}

PartMesh speedbrake_lever() {
    PartMesh m;
    tube(m, LEVER_ALU, {{-0.125f, 2.64f, lever_z}, {-0.125f, 2.76f, lever_z}}, 0.004f, 8, false);
    airframe::rounded_box(m, HANDLE_GREY, {-0.125f, 2.775f, -26.462626f}, {0.008f, 0.032f, 0.008f}, 0.006f, turn_x(-0.2f));
    return m;
}

PartMesh flap_lever() {
    PartMesh m;
    tube(m, LEVER_ALU, {{0.125f, 2.64f, lever_z}, {0.125f, 2.75f, lever_z}}, 0.0045f, 8, false);
    airframe::rounded_box(m, HANDLE_GREY, {0.125f, 2.762f, lever_z}, {0.016f, 0.012f, 0.022f}, 0.006f, {});
    return m;
}

PartMesh gear_lever() {
    PartMesh m;
    tube(m, LEVER_ALU, {{0.15f, 2.931692f, -26.760145f}, {0.15f, 2.940151f, -26.710865f}}, 0.005f, 8, false);
    fighter_pit::lathe(m, GEAR_WHEEL, {0.136f, 2.940151f, -26.710865f}, {1, 0, 0},
                       {{0, 0}, {0.016f, 0}, {0.02f, 0.004f}, {0.02f, 0.024f}, {0.016f, 0.028f}, {0, 0.028f}}, 20, false);
    return m;
}

PartMesh column(float x) {
    PartMesh m;
    fighter_pit::lathe(m, COLUMN, {x, 2.1f, -26.57f}, {0, 1, 0}, {{0.065f, 0}, {0.065f, 0.02f}, {0.05f, 0.04f}, {0.045f, 0.06f}}, 18, false);
    const std::vector<Vec3> shaft{{x, 2.15f, -26.57f}, {x, 2.79f, -26.45f}};
    airframe::sweep_tube(m, COLUMN, shaft, [](float t) { return 0.042f - 0.006f * t; }, 16, false);
    fighter_pit::lathe(m, COLLAR, {x, 2.16f, -26.57f}, {0, 1, 0}, {{0.047f, 0}, {0.047f, 0.08f}, {0.044f, 0.09f}}, 18, false);
    airframe::rounded_box(m, COLUMN, {x, 2.82f, -26.45f}, {0.04f, 0.035f, 0.045f}, 0.02f, {});
    return m;
}

PartMesh yoke(float x) {
    PartMesh m;
    const Vec3 c{x, 2.85f, -26.41f};
    auto local = [&](float a, float b, float d) { return c + airframe::rotate(yoke_turn, {a, b, d}); };
    airframe::rounded_box(m, COLUMN, c, {0.06f, 0.05f, 0.03f}, 0.02f, yoke_turn);
    for (float s : {-1.0f, 1.0f}) {
        const std::vector<Vec3> horn{local(0.03f * s, -0.035f, 0), local(0.1f * s, -0.05f, 0), local(0.15f * s, -0.035f, 0),
                                     local(0.172f * s, 0.01f, 0),  local(0.168f * s, 0.06f, 0), local(0.152f * s, 0.095f, 0)};
        airframe::sweep_tube(m, COLUMN, horn, [](float t) { return 0.017f + 0.004f * std::sin(3.1415927f * t); }, 12, true);
        airframe::dome(m, BUTTON_RED, local(0.156f * s, 0.098f, 0.012f), airframe::rotate(yoke_turn, {0, 1, 0.4f}), 0.006f, 0.005f, 10, 0);
        airframe::rounded_box(m, BLACK_PLASTIC, local(0.152f * s, 0.06f, 0.018f), {0.005f, 0.009f, 0.004f}, 0.002f, yoke_turn);
    }
    airframe::rounded_box(m, YOKE_PLATE, {x, 2.915485f, -26.395447f}, {0.04f, 0.008f, 0.006f}, 0.003f, yoke_turn);
    airframe::rounded_box(m, CARD, {x, 2.955746f, -26.399328f}, {0.038f, 0.055f, 0.0012f}, 0.001f, yoke_turn);
    fighter_pit::legend_quad(m, CARD_PRINT, {x, 2.95611f, -26.397873f}, {1, 0, 0}, {0, 0.970142f, -0.242536f}, 0.036f, 0.053f);
    airframe::disc(m, EMBLEM, {x, 2.857519f, -26.379925f}, yoke_axis, {0, 0.970142f, -0.242536f}, 0.016f, 18);
    return m;
}

PartMesh pedal(float x) {
    PartMesh m;
    tube(m, PEDAL_STEEL, {{x, 2.52f, -26.97f}, {x, 2.28f, -26.9f}}, 0.011f, 8, true);
    airframe::rounded_box(m, PEDAL_PLATE, {x, 2.28f, -26.89f}, {0.045f, 0.085f, 0.008f}, 0.006f, turn_x(-0.35f));
    airframe::rounded_box(m, PEDAL_TREAD, {x, 2.28f, -26.881f}, {0.04f, 0.075f, 0.0025f}, 0.002f, turn_x(-0.35f));
    return m;
}

PartMesh tiller() {
    PartMesh m;
    fighter_pit::lathe(m, TILLER, {-0.93f, 2.72f, -26.25f}, {0, 1, 0},
                       {{0.012f, 0}, {0.012f, 0.03f}, {0.07f, 0.035f}, {0.075f, 0.045f}, {0.07f, 0.05f}, {0, 0.052f}}, 24, false);
    tube(m, TILLER, {{-0.88f, 2.77f, -26.25f}, {-0.88f, 2.81f, -26.25f}}, 0.008f, 8, true);
    return m;
}

}  // namespace

void append_controls(std::vector<ModelPart>& parts) {
    const Vec3 X{1, 0, 0};
    for (int j = 0; j < 4; ++j) {
        const float x = -0.075f + 0.05f * static_cast<float>(j);
        const Vec3 pivot{x, lever_y, lever_z};
        parts.push_back(hinged("thrust lever", thrust_lever(x), pivot, X, drive(THROTTLE, 0, -0.55f, 0.28f)));
        // The reverse lever rides on its thrust lever and lifts further as the reversers open,
        // as far as its slot lets it: from idle (0.28 rad) its grip, which leans 0.12 rad ahead
        // of the lever's line, reaches the slot's aft end (0.475 rad) 0.28 rad later.
        parts.push_back(hinged("reverse lever", reverse_lever(x), pivot, X, drive(THROTTLE, 0, -0.55f, 0.28f), drive(REVERSER, 0, 0.28f, 0)));
    }
    parts.push_back(hinged("speedbrake lever", speedbrake_lever(), {-0.125f, lever_y, lever_z}, X, drive(SPEEDBRAKE, -1, 0.75f, -0.38f)));
    parts.push_back(hinged("flap lever", flap_lever(), {0.125f, lever_y, lever_z}, X, drive(FLAP_DETENT, -1, 0.78f, -0.38f)));
    // The gear lever slides down the panel with the handle down, up with it up.
    ModelPart gear = hinged("gear lever", gear_lever(), {0.15f, 2.935076f, -26.740433f}, X, empty());
    std::get<airframe::Driven>(gear.motion).slide = drive(GEAR_HANDLE, 0, -0.055f, 0);
    std::get<airframe::Driven>(gear.motion).slide_axis = forward_panel.v;
    parts.push_back(std::move(gear));
    for (float c : {-1.0f, 1.0f}) {
        const float x = 0.53f * c;
        parts.push_back(hinged("control column", column(x), {x, 2.1f, -26.57f}, X, drive(PITCH, 0, 0.09f, 0)));
        ModelPart y = hinged("yoke", yoke(x), {x, 2.85f, -26.41f}, yoke_axis, drive(ROLL, 0, -0.8f, 0));
        y.parent = parts.size() - 1;
        parts.push_back(std::move(y));
        parts.push_back(hinged("rudder pedal", pedal(x - 0.1f), {x - 0.1f, 2.52f, -26.97f}, X, drive(YAW, 0, -0.18f, 0)));
        parts.push_back(hinged("rudder pedal", pedal(x + 0.1f), {x + 0.1f, 2.52f, -26.97f}, X, drive(YAW, 0, 0.18f, 0)));
    }
    parts.push_back(hinged("tiller", tiller(), {-0.93f, 2.72f, -26.25f}, {0, 1, 0}, drive(STEERING, 0, -1.8f, 0)));
}

}  // namespace vz::aircraft::b747::deck
