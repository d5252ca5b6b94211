// The touring aircraft's low wing with its cranked outer panels (skin, fittings, lights,
// structure, flaps and ailerons) and its tail (the all-moving stabilator with its anti-servo
// tab, the fin, the rudder and the tail structure).
#include "aircraft/c172/mod.h"
#include "aircraft/dr400/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::dr400 {

using namespace airframe;
using namespace light;
using airframe::WingStation;

namespace {

std::pair<Vec3, Vec3> on_wing(const Wing& w, float s, float x, float side) {
    return c172::wing_surface_point(w, s, x, side);
}

// The tip rounding of the tail surfaces: the leading edge moves aft by `share` of the chord
// times the rounding, and the thickness falls with it.
struct Rounded {
    float le_shift, chord, scale;
};
Rounded round_tip(float u, float c, float share, float floor) {
    float r = 1.0f - std::sqrt(std::max(1.0f - u * u, 0.0f));
    return {share * c * r, c - share * c * r, std::sqrt(std::max(1.0f - u * u, floor))};
}

float tab_cove(float s) {
    WingStation st = stabilator_station(s);
    return std::min(std::max((4.2f - st.leading_edge.z) / st.chord, 0.0f), 0.95f);
}

float rudder_line(float s) {
    WingStation st = fin_station(s);
    return (4.0f + 0.02f * s - st.leading_edge.z) / st.chord;
}

}  // namespace

void hinge_fitting(const Wing& wing, PartMesh& mesh, float s, float x) {
    auto [p, n] = on_wing(wing, s, x, -1);
    Quat q = turn_from_y(n);
    rounded_box(mesh, WHITE, p + n * 0.012f, {0.0035f, 0.016f, 0.03f}, 0.002f, q);
    Vec3 X = rotate(q, {1, 0, 0});
    bolt_head(mesh, p + n * 0.02f + X * 0.0035f, normalized(X), 0.75f);
}

void build_wings(std::vector<ModelPart>& parts) {
    const Wing W{model_wing_station, 0.15f, 0.02f};
    auto PN = [&](float s, float x, float side) { return on_wing(W, s, x, side); };

    PartMesh main;
    struct Band {
        float from, to;
        std::uint32_t steps;
        float back;
    };
    for (const Band& b : {Band{0, 0.6f, 6, 1}, Band{0.6f, 1.9f, 16, 0.75f}, Band{1.9f, 2.1f, 8, 1},
                          Band{2.1f, 4.05f, 22, 0.76f}, Band{4.05f, 4.44f, 14, 1}})
        wing_skin(W, main, WING_SKIN, b.from, b.to, b.steps, constant(0), constant(b.back), 28, false);
    wing_strip(W, main, BAY, 0.6f, 1.9f, 10, constant(0.75f));
    wing_strip(W, main, BAY, 2.1f, 4.05f, 12, constant(0.76f));
    wing_section_cap(W, main, BAY, 0.6f, 0.75f, 1.0f, false, cap_faces_toward(W, 0.6f, 0.5f));
    wing_section_cap(W, main, BAY, 1.9f, 0.75f, 1.0f, false, cap_faces_toward(W, 1.9f, 2.0f));
    wing_section_cap(W, main, BAY, 2.1f, 0.76f, 1.0f, false, cap_faces_toward(W, 2.1f, 2.0f));
    wing_section_cap(W, main, BAY, 4.05f, 0.76f, 1.0f, false, cap_faces_toward(W, 4.05f, 4.2f));

    {
        auto [p, n] = PN(1.2f, 0.3f, 1);
        static constexpr std::array<Vec2, 4> filler{{{0.045f, -0.002f}, {0.045f, 0.002f}, {0.038f, 0.004f}, {0, 0.004f}}};
        lathe(main, ALUMINIUM, p, n, filler, 24, false);
    }
    for (auto [s, x] : {std::pair{0.9f, 0.4f}, std::pair{2.6f, 0.4f}, std::pair{3.5f, 0.38f}}) {
        auto [p, n] = PN(s, x, -1);
        screwed_cover(main, p + n * 0.0012f, n, {0, 0, 1}, 0.05f, 6);
    }
    for (auto [s, x] : {std::pair{0.8f, 0.75f}, std::pair{1.25f, 0.75f}, std::pair{1.75f, 0.75f}, std::pair{2.25f, 0.76f},
                        std::pair{3.05f, 0.76f}, std::pair{3.9f, 0.76f}})
        hinge_fitting(W, main, s, x);
    {
        // The bead over the dihedral joint, from the upper trailing edge round the nose.
        std::vector<Vec3> bead;
        for (int k = 0; k <= 40; ++k) {
            float t = static_cast<float>(k) / 40.0f;
            bool upper = t < 0.5f;
            float f = upper ? 1.0f - 2.0f * t : 2.0f * t - 1.0f;
            auto [p, n] = PN(1.95f, std::max(0.97f * f * f, 0.002f), upper ? 1.0f : -1.0f);
            bead.push_back(p + n * 0.0015f);
        }
        sweep_tube(main, WING_SKIN, bead, fixed_radius(0.004f), 6, true);
    }
    {
        auto [p, n] = PN(1.1f, 0.45f, -1);
        static constexpr std::array<Vec2, 5> drain{
            {{0.008f, -0.002f}, {0.008f, 0.006f}, {0.004f, 0.009f}, {0.004f, 0.016f}, {0, 0.016f}}};
        lathe(main, ALUMINIUM, p, n, drain, 10, false);
    }
    {
        Vec3 L = PN(4.41f, 0.06f, 0).first;
        static constexpr std::array<Vec2, 4> pos{{{0.015f, 0}, {0.015f, 0.014f}, {0.011f, 0.028f}, {0, 0.032f}}};
        static constexpr std::array<Vec2, 4> nav{{{0.019f, 0}, {0.019f, 0.011f}, {0.012f, 0.026f}, {0, 0.03f}}};
        lathe(main, POSITION_LIGHT, L + Vec3{0, 0, 0.05f}, {1, 0, 0}, pos, 14, true);
        lathe(main, NAV_LIGHT, L + Vec3{0, 0, -0.01f}, {0.6f, 0, -0.8f}, nav, 16, true);
    }

    // What only the left wing carries, built on the right and mirrored with it.
    PartMesh extras;
    {
        auto [p, n] = PN(1.5f, 0.004f, 0);
        disc(extras, LANDING_LIGHT, p + n * 0.002f + Vec3{0, 0, -0.004f}, {0, 0, -1}, {0, 1, 0}, 0.05f, 20);
    }
    {
        auto [p, n] = PN(0.95f, 0.012f, -1);
        const Vec3 F{0, 0, -1};
        Vec3 T = normalized(F - n * dot(F, n));
        Quat q = quat_from_columns(cross(n, -T), n, -T);
        rounded_box(extras, ALUMINIUM, p + n * 0.0008f, {0.022f, 0.0008f, 0.016f}, 0.0006f, q);
        rounded_box(extras, ALUMINIUM, p + n * 0.003f + T * 0.012f, {0.008f, 0.0006f, 0.009f}, 0.0004f, q);
    }
    {
        auto [p, n] = PN(3.2f, 0.2f, -1);
        std::array<Vec3, 3> pitot{p, p + n * 0.09f, p + n * 0.09f + Vec3{0, 0, -0.17f}};
        sweep_tube(extras, STEEL, pitot, [](float f) { return f < 0.9f ? 0.0075f : 0.006f; }, 10, true);
    }

    PartMesh structure;
    std::vector<RibStation> ribs;
    for (int i = 0; i < 14; ++i) {
        float s = 0.45f + 0.29f * static_cast<float>(i);
        float to = (s >= 0.6f && s < 1.9f) ? 0.73f : ((s >= 2.1f && s < 4.05f) ? 0.74f : 0.97f);
        ribs.push_back({s, 0.03f, to});
    }
    span_strips(W, structure, 0.4f, 4.34f, 0.25f, 0.62f, ribs);
    append_wings(parts, std::move(main), extras, std::move(structure));

    PartMesh flap;
    wing_skin(W, flap, CONTROL_SKIN, 0.61f, 1.89f, 16, constant(0.755f), constant(1), 14, true);
    wing_section_cap(W, flap, CONTROL_SKIN, 0.61f, 0.755f, 1.0f, true, cap_faces_toward(W, 0.61f, 1.89f));
    wing_section_cap(W, flap, CONTROL_SKIN, 1.89f, 0.755f, 1.0f, true, cap_faces_toward(W, 1.89f, 0.61f));
    append_mirrored(parts, "left flap", "right flap", flap, 2, 3, {1.25f, -0.7061579f, 0.2989644f}, {1, 0, 0},
                    linear_drive(6, 1.047198f), ROLE_FLAP, 0, 1, false);

    PartMesh aileron;
    wing_skin(W, aileron, CONTROL_SKIN, 2.11f, 4.04f, 20, constant(0.765f), constant(1), 14, true);
    wing_section_cap(W, aileron, CONTROL_SKIN, 2.11f, 0.765f, 1.0f, true, cap_faces_toward(W, 2.11f, 4.04f));
    wing_section_cap(W, aileron, CONTROL_SKIN, 4.04f, 0.765f, 1.0f, true, cap_faces_toward(W, 4.04f, 2.11f));
    append_mirrored(parts, "left aileron", "right aileron", aileron, 2, 3, {3.035766f, -0.4059849f, 0.1488989f},
                    {0.9539815f, 0.2617536f, -0.1463021f}, linear_drive(0, 0.35f), ROLE_AILERON, 0, 1, true);
}

WingStation stabilator_station(float s) {
    float a = std::fabs(s), q = 0.1f * a / 1.6f;
    float le = 3.58f + q, c = 0.8f - 2.0f * q, k = 1.0f;
    if (a > 1.5f) {
        Rounded r = round_tip(std::min((a - 1.5f) / 0.1f, 1.0f), c, 0.25f, 0.0f);
        le += r.le_shift, c = r.chord, k = r.scale;
    }
    return {{s, 0.06f, le}, c, {0, 0, 1}, {0, 1, 0}, k};
}

WingStation fin_station(float s) {
    float t = s / 0.97f;
    float le = 3.15f + 0.62f * t, c = 1.19f - 0.66f * t, k = 1.0f;
    if (s > 0.9f) {
        Rounded r = round_tip(std::min((s - 0.9f) / 0.07f, 1.0f), c, 0.15f, 0.05f);
        le += r.le_shift, c = r.chord, k = r.scale;
    }
    return {{0, s + 0.06f, le}, c, {0, 0, 1}, {1, 0, 0}, k};
}

void build_tail(std::vector<ModelPart>& parts) {
    const Wing stab{stabilator_station, 0.1f, 0.0f};
    const Wing fin{fin_station, 0.1f, 0.0f};
    const ChordFn cove = tab_cove;
    const ChordFn tab_front = [](float s) { return tab_cove(s) + 0.006f; };

    PartMesh stabilator;
    wing_skin(stab, stabilator, CONTROL_SKIN, -1.6f, -0.12f, 26, constant(0), cove, 22, false);
    wing_skin(stab, stabilator, CONTROL_SKIN, -0.12f, 0.12f, 6, constant(0), constant(1), 22, false);
    wing_skin(stab, stabilator, CONTROL_SKIN, 0.12f, 1.6f, 26, constant(0), cove, 22, false);
    wing_strip(stab, stabilator, BAY, -1.48f, -0.12f, 10, cove);
    wing_strip(stab, stabilator, BAY, 0.12f, 1.48f, 10, cove);
    wing_section_cap(stab, stabilator, CONTROL_SKIN, -1.6f, 0.0f, 1.0f, false, cap_faces_toward(stab, -1.6f, 0.0f));
    wing_section_cap(stab, stabilator, CONTROL_SKIN, 1.6f, 0.0f, 1.0f, false, cap_faces_toward(stab, 1.6f, 0.0f));
    wing_skin(stab, stabilator, CONTROL_SKIN, -1.6f, -1.48f, 4, cove, constant(1), 8, true);
    wing_skin(stab, stabilator, CONTROL_SKIN, 1.48f, 1.6f, 4, cove, constant(1), 8, true);
    wing_section_cap(stab, stabilator, CONTROL_SKIN, -0.12f, tab_cove(-0.12f), 1.0f, false, cap_faces_toward(stab, -0.12f, 0.0f));
    wing_section_cap(stab, stabilator, CONTROL_SKIN, 0.12f, tab_cove(0.12f), 1.0f, false, cap_faces_toward(stab, 0.12f, 0.0f));
    {
        std::array<Vec3, 2> tube{Vec3{-0.2f, 0.06f, 3.78f}, Vec3{0.2f, 0.06f, 3.78f}};
        sweep_tube(stabilator, STEEL, tube, fixed_radius(0.02f), 12, true);
    }

    PartMesh tab;
    for (auto [from, to] : {std::pair{-1.475f, -0.125f}, std::pair{0.125f, 1.475f}}) {
        wing_skin(stab, tab, CONTROL_SKIN, from, to, 18, tab_front, constant(1), 10, true);
        wing_section_cap(stab, tab, CONTROL_SKIN, from, tab_front(from), 1.0f, true, cap_faces_toward(stab, from, to));
        wing_section_cap(stab, tab, CONTROL_SKIN, to, tab_front(to), 1.0f, true, cap_faces_toward(stab, to, from));
        float sb = from < 0 ? to - 0.06f : from + 0.06f;
        WingStation S = stabilator_station(sb);
        float x = std::min(tab_front(sb) + 0.03f, 1.0f);
        Vec3 horn = S.leading_edge + S.chord_dir * (x * S.chord) -
                    S.up * (S.thickness_scale * naca_half_thickness(0.1f, x) * S.chord) + Vec3{0, -0.018f, -0.005f};
        rounded_box(tab, WHITE, horn, {0.003f, 0.02f, 0.018f}, 0.002f, Quat{});
    }

    ModelPart st = part("stabilator", std::move(stabilator), 1, ROLE_STABILISER);
    st.pivot = {0, 0.06f, 3.78f};
    st.motion = turning(linear_drive(1, -0.3f), linear_drive(17, -0.4f, 0.02f));
    parts.push_back(std::move(st));
    ModelPart tb = part("anti-servo tab", std::move(tab), 1);
    tb.parent = parts.size() - 1;
    tb.pivot = {0, 0.06f, 4.2f};
    tb.motion = turning(linear_drive(1, -0.25f), linear_drive(17, 0.35f));
    parts.push_back(std::move(tb));

    const ChordFn fin_back = [](float s) { return rudder_line(s) - 0.004f; };
    PartMesh fixed;
    wing_skin(fin, fixed, TAIL_SKIN, 0.0f, 0.97f, 30, constant(0), fin_back, 22, false);
    wing_strip(fin, fixed, BAY, 0.0f, 0.97f, 16, fin_back);
    {
        Vec3 L = fin_station(0).leading_edge;
        std::array<Vec3, 2> dorsal{L + Vec3{0, -0.01f, -0.35f}, L + Vec3{0, 0.02f, 0}};
        sweep_tube(fixed, TAIL_SKIN, dorsal, [](float f) { return 0.002f + 0.03f * std::sin(pi * f); }, 10, true);
        static constexpr std::array<Vec2, 3> light{{{0.012f, 0}, {0.012f, 0.01f}, {0, 0.016f}}};
        lathe(fixed, TAIL_LIGHT, {0, 0.04f, 4.354f}, {0, 0, 1}, light, 12, true);
    }
    PartMesh rudder;
    wing_skin(fin, rudder, CONTROL_SKIN, -0.05f, 0.96f, 30, [](float s) { return rudder_line(s) + 0.004f; }, constant(1), 12,
              true);
    {
        WingStation s0 = fin_station(-0.05f);
        wing_section_cap(fin, rudder, CONTROL_SKIN, -0.05f, (3.999f - s0.leading_edge.z) / s0.chord + 0.004f, 1.0f, true,
                         cap_faces_toward(fin, -0.05f, 0.96f));
    }
    PartMesh structure;
    {
        std::array<RibStation, 4> stab_ribs{{{-1.1f, 0.03f, 0.9f}, {-0.6f, 0.03f, 0.9f}, {0.6f, 0.03f, 0.9f}, {1.1f, 0.03f, 0.9f}}};
        span_strips(stab, structure, -1.5f, 1.5f, 0.22f, 0.6f, stab_ribs);
        std::array<RibStation, 2> fin_ribs{{{0.3f, 0.03f, 0.72f}, {0.65f, 0.03f, 0.72f}}};
        span_strips(fin, structure, 0.05f, 0.9f, 0.3f, 0.6f, fin_ribs);
    }
    parts.push_back(part("tail structure", std::move(structure), 1, ROLE_TAIL_STRUCTURE));
    parts.push_back(part("fin", std::move(fixed), 1, ROLE_FIN));
    ModelPart r = part("rudder", std::move(rudder), 1, ROLE_RUDDER);
    r.pivot = {0, 0.06f, 4.0f};
    r.axis = {0, 0.9997876f, 0.02061418f};
    r.motion = turning(linear_drive(2, 0.45f));
    parts.push_back(std::move(r));
}

}  // namespace vz::aircraft::dr400
