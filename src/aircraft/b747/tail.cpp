// The airliner's tail: the stabiliser with four elevators, the fin with its dorsal fillet and
// a split rudder, the static wicks and the inner structure.
#include <array>
#include <cmath>

#include "aircraft/b747/mod.h"
#include "aircraft/b747/parts.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747 {

using namespace airframe;
using airframe::WingStation;

namespace {

constexpr Finish STABILISER{M_LIVERY, P_WING, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish ELEVATOR{M_LIVERY, P_CTRL, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish FIN{M_LIVERY, P_TAIL, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish RUDDER{M_LIVERY, P_CTRL, {0.8f, 0.8f, 0.78f}, 0};
constexpr Finish CUT = SATIN_CUT;

// The elevators' hinge line as a chord fraction of the stabiliser.
float hinge_fraction(float s) { return 0.707f + 0.093f * std::clamp((std::fabs(s) - 3.4f) / 5.6f, 0.0f, 1.3f); }

ChordFn hinge_shift(float d) {
    return [d](float s) { return hinge_fraction(s) + d; };
}

ModelPart tail_part(const char* name, PartMesh mesh, std::uint8_t role) { return part(name, std::move(mesh), 1, role); }

// The round tip of a tail surface, `past` metres into a rounding `length` long: the leading
// edge moves aft, the chord shrinks and the section thins.
void round_tip(WingStation& w, float past, float length, float aft, float shrink) {
    if (past <= 0.0f) return;
    float u = std::min(past / length, 1.0f);
    float q = 1.0f - u * u;
    float r = 1.0f - std::sqrt(std::max(q, 0.0f));
    float c = w.chord;
    w.leading_edge.z += aft * c * r;
    w.chord = c - shrink * c * r;
    w.thickness_scale *= std::sqrt(std::max(q, 0.05f));
}

}  // namespace

WingStation stabiliser_station(float s) {
    float a = std::fabs(s), t = a - 3.4f;
    float le = 60.3f + 0.92f * t, te = 67.95f + 0.27f * t;
    float sign = s > 0.0f ? 1.0f : (s < 0.0f ? -1.0f : 0.0f);
    WingStation w{{s, 2.65f + 0.1228f * t, le - 31.6f}, te - le, {0, 0, 1}, {-0.122f * sign, 0.992f, 0}, 1.0f - 0.2f * a / 11.085f};
    round_tip(w, a - 10.885f, 0.2f, 0.25f, 0.3f);
    return w;
}

WingStation fin_station(float s) {
    float u = std::clamp(s / 10.16f, 0.0f, 1.0f);
    float le = 23.04f + 12.36f * u, te = 35.07f + 4.03f * u;
    WingStation w{{0, s + 4.2f, le}, te - le, {0, 0, 1}, {1, 0, 0}, 1.0f - 0.1f * u};
    round_tip(w, s - 10.01f, 0.15f, 0.08f, 0.1f);
    return w;
}

WingStation dorsal_fillet_station(float s) {
    float v = 3.534881591796875f * std::sqrt(std::clamp(s / 0.9f, 0.0f, 1.0f));
    return {{0, s + 3.9f, 20.6f + v}, 28.4f - (20.6f + v), {0, 0, 1}, {1, 0, 0}, 1.0f};
}

void build_tail(std::vector<ModelPart>& parts) {
    const Wing stab{[](float s) { return stabiliser_station(s); }, 0.1f, 0.0f};
    const Wing fin{[](float s) { return fin_station(s); }, 0.1f, 0.0f};
    const Wing fillet{[](float s) { return dorsal_fillet_station(s); }, 0.13f, 0.0f};

    PartMesh stabiliser;
    for (Vec2 range : {Vec2{0.0f, 11.085f}, Vec2{-11.085f, 0.0f}}) {
        wing_skin(stab, stabiliser, STABILISER, range.x, range.y, 40, constant(0), hinge_shift(-0.004f), 24, false);
        wing_strip(stab, stabiliser, CUT, range.x, range.y, 20, hinge_shift(-0.004f));
    }

    struct Surface {
        PartMesh mesh;
        Vec3 pivot, axis;
    };
    std::vector<Surface> elevators;
    for (Vec2 range : {Vec2{1.1f, 6.5f}, Vec2{6.55f, 10.9f}}) {
        float s0 = range.x, s1 = range.y;
        Surface e;
        wing_skin(stab, e.mesh, ELEVATOR, s0, s1, 16, hinge_shift(0.004f), constant(1), 12, true);
        wing_section_cap(stab, e.mesh, ELEVATOR, s0, hinge_fraction(s0) + 0.004f, 1.0f, true, cap_faces_toward(stab, s0, s1));
        wing_section_cap(stab, e.mesh, ELEVATOR, s1, hinge_fraction(s1) + 0.004f, 1.0f, true, cap_faces_toward(stab, s1, s0));
        if (s1 > 10.0f)
            for (float s : {8.0f, 9.3f, 10.5f}) static_wick(e.mesh, trailing_edge(stabiliser_station(s)), {0, 0, 1});
        auto H = [](float s) {
            WingStation w = stabiliser_station(s);
            return w.leading_edge + w.chord_dir * (hinge_fraction(s) * w.chord);
        };
        e.pivot = H(s0);
        e.axis = unit_or_zero(H(s1) - H(s0));
        elevators.push_back(std::move(e));
    }

    PartMesh fin_mesh;
    wing_skin(fin, fin_mesh, FIN, -0.6f, 0.9f, 4, constant(0), constant(1), 26, false);
    wing_skin(fin, fin_mesh, FIN, 0.9f, 9.7f, 36, constant(0), constant(0.703f), 26, false);
    wing_skin(fin, fin_mesh, FIN, 9.7f, 10.16f, 4, constant(0), constant(1), 26, false);
    wing_strip(fin, fin_mesh, CUT, 0.9f, 9.7f, 20, constant(0.703f));
    wing_section_cap(fin, fin_mesh, CUT, 0.9f, 0.703f, 1.0f, false, cap_faces_toward(fin, 0.9f, 0.5f));
    wing_section_cap(fin, fin_mesh, CUT, 9.7f, 0.703f, 1.0f, false, cap_faces_toward(fin, 9.7f, 10.0f));
    wing_section_cap(fin, fin_mesh, FIN, 10.16f, 0.0f, 1.0f, false, cap_faces_toward(fin, 10.16f, 9.0f));
    static_wick(fin_mesh, {0, 14.11f, 39.000835f}, {0, 0, 1});
    wing_skin(fillet, fin_mesh, FIN, 0.0f, 0.9f, 8, constant(0), constant(1), 16, false);

    PartMesh structure;
    const std::array<RibStation, 6> stab_ribs{{{-9, 0.03f, 0.66f}, {-6, 0.03f, 0.66f}, {-3, 0.03f, 0.66f},
                                               {3, 0.03f, 0.66f}, {6, 0.03f, 0.66f}, {9, 0.03f, 0.66f}}};
    span_strips(stab, structure, -10.5f, 10.5f, 0.15f, 0.62f, stab_ribs);
    const std::array<RibStation, 3> fin_ribs{{{2.0f, 0.03f, 0.68f}, {4.5f, 0.03f, 0.68f}, {7.0f, 0.03f, 0.68f}}};
    span_strips(fin, structure, 0.2f, 9.8f, 0.15f, 0.6f, fin_ribs);

    parts.push_back(tail_part("tail structure", std::move(structure), ROLE_TAIL_STRUCTURE));
    parts.push_back(tail_part("stabiliser", std::move(stabiliser), ROLE_FIN));
    parts.push_back(tail_part("fin", std::move(fin_mesh), ROLE_FIN));

    static constexpr const char* names[2][2] = {{"left inboard elevator", "right inboard elevator"},
                                                {"left outboard elevator", "right outboard elevator"}};
    for (std::size_t i = 0; i < elevators.size(); ++i) {
        const Surface& e = elevators[i];
        // The elevators' damage role (3) is the code's "stabiliser" role number.
        ModelPart l = tail_part(names[i][0], mirror_x(e.mesh), ROLE_STABILISER);
        l.pivot = mirror_point(e.pivot);
        l.axis = mirror_axis(e.axis);
        l.motion = driven(linear_drive(1, -0.4f));
        parts.push_back(std::move(l));
        ModelPart r = tail_part(names[i][1], e.mesh, ROLE_STABILISER);
        r.pivot = e.pivot;
        r.axis = e.axis;
        r.motion = driven(linear_drive(1, -0.4f));
        parts.push_back(std::move(r));
    }

    for (int k = 0; k < 2; ++k) {
        float s0 = k == 0 ? 0.9f : 5.05f, s1 = k == 0 ? 5.0f : 9.65f;
        PartMesh mesh;
        wing_skin(fin, mesh, RUDDER, s0, s1, 16, constant(0.711f), constant(1), 12, true);
        wing_section_cap(fin, mesh, RUDDER, s0, 0.711f, 1.0f, true, cap_faces_toward(fin, s0, s1));
        wing_section_cap(fin, mesh, RUDDER, s1, 0.711f, 1.0f, true, cap_faces_toward(fin, s1, s0));
        if (s1 > 9.0f)
            for (float s : {6.6f, 7.9f, 9.2f}) static_wick(mesh, trailing_edge(fin_station(s)), {0, 0, 1});
        auto G = [](float s) {
            WingStation w = fin_station(s);
            return Vec3{0, s + 4.2f, w.leading_edge.z + 0.707f * w.chord};
        };
        ModelPart p = tail_part(k == 0 ? "lower rudder" : "upper rudder", std::move(mesh), ROLE_RUDDER);
        p.pivot = G(s0);
        p.axis = unit_or_zero(G(s1) - G(s0));
        p.motion = driven(linear_drive(2, 0.45f));
        parts.push_back(std::move(p));
    }
}

}  // namespace vz::aircraft::b747
