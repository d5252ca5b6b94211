// The light single's high wing (panels, strut, fittings, lights, structure, flaps and
// ailerons) and its tail (stabiliser, elevator, fin, rudder and structure).
#include "aircraft/c172/mod.h"
#include "aircraft/light_kit.h"

namespace vz::aircraft::c172 {

using namespace airframe;
using namespace light;
using airframe::WingStation;

namespace {

constexpr Finish CAP_ALU{M_ALU, 0, {0.5f, 0.5f, 0.52f}, 0};
constexpr Finish RIVET{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};
constexpr Finish RED_TAB{M_PAINT, 0, {0.5f, 0.04f, 0.03f}, 0};

// A right-side moving surface and its left twin, left first.
void append_pair(std::vector<ModelPart>& parts, const char* left, const char* right, const PartMesh& mesh,
                 Vec3 pivot, Vec3 axis, ControlTerm drive, std::uint8_t role, bool sided) {
    append_mirrored(parts, left, right, mesh, 2, 3, pivot, axis, drive, role, 0, 1, sided);
}

// A washer and a bolt head on both sides of a strut fitting.
void strut_bolts(PartMesh& m, Vec3 centre, Vec3 U) {
    static constexpr std::array<Vec2, 3> washer{{{0.009f, 0}, {0.009f, 0.0009f}, {0, 0.0009f}}};
    static constexpr std::array<Vec2, 4> bolt{{{0.006f, 0}, {0.006f, 0.0039f}, {0.0051f, 0.0045f}, {0, 0.0045f}}};
    for (float sg : {1.0f, -1.0f}) {
        Vec3 a = U * sg;
        Vec3 at = centre + a * 0.03f;
        lathe(m, STEEL, at, a, washer, 12, false);
        lathe(m, STEEL, at + a * 0.0009f, a, bolt, 6, false);
    }
}

struct StrutFrame {
    Vec3 A, D, G, U;
};

}  // namespace

void build_wings(std::vector<ModelPart>& parts) {
    const Wing W{model_wing_station, 0.12f, 0.02f};
    auto P = [&](float s, float x, float side) { return wing_surface_point(W, s, x, side).first; };
    auto PN = [&](float s, float x, float side) { return wing_surface_point(W, s, x, side); };

    PartMesh main;
    wing_skin(W, main, WING_SKIN, 0.0f, 0.62f, 6, constant(0), constant(1), 28, false);
    wing_skin(W, main, WING_SKIN, 0.62f, 3.05f, 24, constant(0), constant(0.7f), 28, false);
    wing_skin(W, main, WING_SKIN, 3.05f, 5.13f, 22, constant(0), constant(0.75f), 28, false);
    wing_skin(W, main, WING_SKIN, 5.13f, 5.5f, 18, constant(0), constant(1), 28, false);
    wing_strip(W, main, BAY, 0.62f, 3.05f, 12, constant(0.7f));
    wing_strip(W, main, BAY, 3.05f, 5.13f, 12, constant(0.75f));
    wing_section_cap(W, main, BAY, 0.62f, 0.7f, 1.0f, false, cap_faces_toward(W, 0.62f, 0.5f));
    wing_section_cap(W, main, BAY, 3.05f, 0.7f, 0.75f, false, cap_faces_toward(W, 3.05f, 3.2f));
    wing_section_cap(W, main, BAY, 5.13f, 0.75f, 1.0f, false, cap_faces_toward(W, 5.13f, 5.3f));

    // Fuel filler with its red tab.
    {
        auto [p, n] = PN(1.55f, 0.3f, 1);
        static constexpr std::array<Vec2, 4> rim{{{0.05f, -0.002f}, {0.05f, 0.002f}, {0.042f, 0.004f}, {0, 0.004f}}};
        static constexpr std::array<Vec2, 4> cap{{{0.036f, 0}, {0.036f, 0.006f}, {0.03f, 0.009f}, {0, 0.009f}}};
        lathe(main, ALUMINIUM, p, n, rim, 28, false);
        lathe(main, CAP_ALU, p + n * 0.004f, n, cap, 24, false);
        float s = std::copysign(1.0f, n.z), k = -1.0f / (s + n.z), b = n.x * n.y * k;
        Vec3 T{b, s + n.y * n.y * k, -n.y};
        Vec3 Z = cross(T, n);
        Quat q = quat_from_columns(T, n, Z);
        rounded_box(main, RED_TAB, p + n * 0.016f, {0.026f, 0.007f, 0.003f}, 0.0025f, q);
    }
    for (auto [s, x] : {std::pair{0.9f, 0.4f}, std::pair{2.2f, 0.42f}, std::pair{3.4f, 0.4f}, std::pair{4.5f, 0.38f}}) {
        auto [p, n] = PN(s, x, -1);
        screwed_cover(main, p + n * 0.0012f, n, {0, 0, 1}, 0.055f, 6);
    }
    {
        auto [p, n] = PN(0.85f, 0.42f, -1);
        std::array<Vec3, 2> drain{p, p + n * 0.025f};
        sweep_tube(main, STEEL, drain, [](float) { return 0.004f; }, 8, true);
    }
    {
        Vec3 p = P(2.75f, 0.3f, -1);
        std::vector<Vec3> ring;
        for (int k = 0; k <= 16; ++k) {
            float th = static_cast<float>(k) * 22.5f * 0.017453292f;
            ring.push_back(p + Vec3{0, 0.03f * (std::cos(th) - 1.0f), 0.03f * std::sin(th)});
        }
        sweep_tube(main, STEEL, ring, [](float) { return 0.005f; }, 6, false);
    }
    for (int i = 0; i < 36; ++i) {
        float s = 0.7f + 0.13f * static_cast<float>(i);
        for (float side : {-1.0f, 1.0f}) {
            auto [p, n] = PN(s, 0.13f, side);
            dome(main, RIVET, p + n * 0.0003f, n, 0.0035f, 0.00112f, 8, hash_angle(7.0f * s + side));
        }
    }
    {
        PartMesh lamps;
        Vec3 L = P(5.47f, 0.05f, 0);
        static constexpr std::array<Vec2, 4> pos{{{0.016f, 0}, {0.016f, 0.015f}, {0.012f, 0.03f}, {0, 0.034f}}};
        static constexpr std::array<Vec2, 4> nav{{{0.02f, 0}, {0.02f, 0.012f}, {0.013f, 0.028f}, {0, 0.032f}}};
        lathe(lamps, POSITION_LIGHT, L + Vec3{0, 0, 0.05f}, {1, 0, 0}, pos, 14, true);
        lathe(lamps, NAV_LIGHT, L + Vec3{0, 0, -0.01f}, {0.6f, 0, -0.8f}, nav, 16, true);
        append_mesh(main, lamps);
    }
    // The strut from the fuselage to the wing.
    {
        PartMesh strut;
        const Vec3 A{0.575f, -0.4f, -0.18f};
        const Vec3 B = P(2.7f, 0.24f, -1);
        const float len = length(B - A);
        const Vec3 D = (B - A) / len;
        const Vec3 G = normalized(Vec3{0, 0, 1} - D * D.z);
        const Vec3 U = normalized(cross(D, G));
        StrutFrame f{A, D, G, U};
        Wing sw{[f](float t) { return WingStation{f.A + f.D * t - f.G * 0.04f, 0.11f, f.G, f.U, 1.0f}; }, 0.34f, 0.0f};
        wing_skin(sw, strut, PLAIN, 0.03f, len - 0.03f, 24, constant(0), constant(1), 14, false);
        Quat q = turn_from_y(D);
        rounded_box(strut, PLAIN, A + D * 0.005f, {0.035f, 0.035f, 0.035f}, 0.015f, q);
        strut_bolts(strut, A - D * 0.015f, U);
        rounded_box(strut, PLAIN, B - D * 0.005f, {0.035f, 0.035f, 0.035f}, 0.015f, q);
        strut_bolts(strut, B + D * 0.015f, U);
        append_mesh(main, strut);
    }
    // What only the left wing carries, built on the right and mirrored with it.
    PartMesh extras;
    for (float s0 : {1.25f, 1.42f}) {
        std::vector<std::vector<LoftPoint>> rows;
        for (int a = 0; a <= 8; ++a) {
            auto& row = rows.emplace_back();
            for (int i = 0; i <= 10; ++i) {
                float fa = static_cast<float>(a) / 8.0f - 0.5f, fi = static_cast<float>(i) / 10.0f - 0.5f;
                float side = static_cast<float>(i) / 10.0f < 0.5f ? 1.0f : -1.0f;
                auto [p, n] = PN(s0 + 0.13f * fa, std::max(0.05f * std::fabs(fi), 0.0005f), side);
                row.push_back(LoftPoint{{fa, fi}, p + n * 0.0015f, 0});
            }
        }
        loft(extras, LANDING_LIGHT, rows, false, false);
    }
    {
        auto [p, n] = PN(3.5f, 0.2f, -1);
        static constexpr std::array<Vec2, 4> mast{{{-0.03f, 0}, {0.03f, 0}, {0.012f, -0.085f}, {-0.012f, -0.085f}}};
        extruded_polygon(extras, PLAIN, mast, {}, p + Vec3{0.003f, 0, 0}, {0, 0, 1}, {0, 1, 0}, 0.006f);
        Vec3 Q = p + n * 0.09f;
        std::array<Vec3, 2> tube{Q + Vec3{0, 0, 0.04f}, Q - Vec3{0, 0, 0.17f}};
        sweep_tube(extras, STEEL, tube, [](float f) { return f < 0.9f ? 0.0075f : 0.006f; }, 10, true);
    }
    {
        auto [p, n] = PN(1.72f, 0.004f, -1);
        rounded_box(extras, ALUMINIUM, p + n * 0.003f, {0.012f, 0.002f, 0.008f}, 0.0015f, Quat{});
    }
    {
        auto [p, n] = PN(2.4f, 0.35f, -1);
        std::array<Vec3, 3> vent{p, p + n * 0.05f, p + n * 0.06f - Vec3{0, 0, 0.06f}};
        sweep_tube(extras, ALUMINIUM, vent, [](float) { return 0.005f; }, 8, true);
    }


    PartMesh structure;
    std::vector<RibStation> ribs;
    for (int i = 0; i < 16; ++i) {
        float s = 0.62f + 0.305f * static_cast<float>(i);
        ribs.push_back({s, 0.03f, s < 3.05f ? 0.68f : (s < 5.13f ? 0.73f : 0.97f)});
    }
    span_strips(W, structure, 0.45f, 5.4f, 0.25f, 0.64f, ribs);
    append_wings(parts, std::move(main), extras, std::move(structure));

    auto mean_point = [&](float s, float x) { return wing_surface_point(W, s, x, 0).first; };
    {
        PartMesh flap;
        wing_skin(W, flap, CONTROL_SKIN, 0.63f, 3.04f, 22, constant(0.7f), constant(1), 14, true);
        wing_section_cap(W, flap, CONTROL_SKIN, 0.63f, 0.7f, 1.0f, true, cap_faces_toward(W, 0.63f, 3.04f));
        wing_section_cap(W, flap, CONTROL_SKIN, 3.04f, 0.7f, 1.0f, true, cap_faces_toward(W, 3.04f, 0.63f));
        const Vec3 c{0, -0.0087107f, 0.9999621f};
        for (float s : {0.97f, 2.7f}) {
            auto [p, n] = PN(s, 0.62f, -1);
            std::array<Vec3, 3> path{p, p + n * 0.05f + c * 0.04f, p + n * 0.07f + c * 0.12f};
            sweep_tube(flap, BRACKET, path, [](float) { return 0.007f; }, 6, true);
        }
        WingStation S = W.station(1.835f);
        float yt = naca_half_thickness(W.thickness, 0.66f), yc = naca_camber(W.camber, 0.66f);
        Vec3 pivot = S.leading_edge + S.chord_dir * (0.66f * S.chord) + S.up * ((yc - S.thickness_scale * yt) * S.chord) -
                     S.up * 0.09f;
        Vec3 axis = unit_or_zero(mean_point(3.05f, 0.7f) - mean_point(0.62f, 0.7f));
        append_pair(parts, "left flap", "right flap", flap, pivot, axis, linear_drive(6, 0.5235988f), ROLE_FLAP, false);
    }
    {
        PartMesh aileron;
        wing_skin(W, aileron, CONTROL_SKIN, 3.07f, 5.13f, 20, constant(0.755f), constant(1), 14, true);
        wing_section_cap(W, aileron, CONTROL_SKIN, 3.07f, 0.755f, 1.0f, true, cap_faces_toward(W, 3.07f, 5.13f));
        wing_section_cap(W, aileron, CONTROL_SKIN, 5.13f, 0.755f, 1.0f, true, cap_faces_toward(W, 5.13f, 3.07f));
        for (float s : {3.37f, 4.73f}) {
            auto [p, n] = PN(s, 0.76f, -1);
            rounded_box(aileron, ALUMINIUM, p + n * 0.012f, {0.004f, 0.012f, 0.03f}, 0.003f, Quat{});
        }
        Vec3 pivot = mean_point(4.1f, 0.78f);
        Vec3 axis = unit_or_zero(mean_point(5.13f, 0.78f) - mean_point(3.07f, 0.78f));
        append_pair(parts, "left aileron", "right aileron", aileron, pivot, axis, linear_drive(0, 0.35f), ROLE_AILERON, true);
    }
}

WingStation stabiliser_station(float s) {
    float a = std::fabs(s);
    float b = 3.5f + 0.38f * a / 1.7f;
    float c = 4.58f - 0.1f * a / 1.7f - b;
    float k = 1.0f;
    if (a > 1.58f) {
        float d = std::min((a - 1.58f) / 0.12f, 1.0f);
        float q = std::sqrt(std::max(1.0f - d * d, 0.0f));
        float e = 0.25f * c * (1.0f - q);
        b += e;
        c -= e;
        k = q;
    }
    return {{s, 0.11f, b}, c, {0, 0, 1}, {0, 1, 0}, k};
}

WingStation fin_station(float h) {
    float u = h / 1.53f;
    float b = 3.98f - 0.98f * std::pow(std::max(1.0f - u, 0.0f), 1.6f);
    float c = 4.66f - 0.04f * u - b;
    float k = 1.0f;
    if (h > 1.43f) {
        float t = std::min((h - 1.43f) / 0.1f, 1.0f);
        float g = 1.0f - t * t;
        float e = 0.15f * c * (1.0f - std::sqrt(std::max(g, 0.0f)));
        b += e;
        c -= e;
        k = std::sqrt(std::max(g, 0.05f));
    }
    return {{0, h + 0.27f, b}, c, {0, 0, 1}, {1, 0, 0}, k};
}

void build_tail(std::vector<ModelPart>& parts) {
    const Wing stab{stabiliser_station, 0.1f, 0.0f};
    const Wing fin{fin_station, 0.09f, 0.0f};
    auto He = [](float s) {
        WingStation w = stabiliser_station(s);
        return (4.16f - w.leading_edge.z) / w.chord;
    };
    auto Hr = [](float h) {
        WingStation w = fin_station(h);
        return (4.3f + 0.12f * h / 1.53f - w.leading_edge.z) / w.chord;
    };
    auto shift = [](auto f, float d) { return ChordFn{[f, d](float s) { return f(s) + d; }}; };

    PartMesh fixed, elevator, rudder, structure;
    wing_skin(stab, fixed, TAIL_SKIN, -1.7f, 1.7f, 60, constant(0), shift(He, -0.004f), 24, false);
    wing_strip(stab, fixed, BAY, -1.7f, 1.7f, 30, shift(He, -0.004f));
    for (float s : {-0.9f, 0.9f}) {
        Vec3 p = wing_surface_point(stab, s, 0.3f, -1).first - Vec3{0, 0.0012f, 0};
        screwed_cover(fixed, p, {0, -1, 0}, {0, 0, 1}, 0.04f, 4);
    }
    wing_skin(stab, elevator, CONTROL_SKIN, -1.68f, 1.68f, 60, shift(He, 0.004f), constant(1), 12, true);
    for (float s : {-1.68f, 1.68f})
        wing_section_cap(stab, elevator, CONTROL_SKIN, s, He(s) + 0.004f, 1.0f, true, cap_faces_toward(stab, s, -s));

    wing_skin(fin, fixed, TAIL_SKIN, 0.0f, 1.53f, 40, constant(0), shift(Hr, -0.004f), 24, false);
    wing_strip(fin, fixed, BAY, 0.0f, 1.53f, 20, shift(Hr, -0.004f));
    {
        Vec3 B = wing_surface_point(fin, 1.5f, 0.35f, 0).first + Vec3{0, 0.01f, 0};
        static constexpr std::array<Vec2, 3> base{{{0.022f, 0}, {0.022f, 0.012f}, {0, 0.012f}}};
        static constexpr std::array<Vec2, 4> lens{{{0.018f, 0}, {0.018f, 0.012f}, {0.013f, 0.028f}, {0, 0.032f}}};
        lathe(fixed, MATTE_BLACK, B, {0, 1, 0}, base, 16, false);
        lathe(fixed, BEACON, B + Vec3{0, 0.012f, 0}, {0, 1, 0}, lens, 16, true);
        Vec3 A = wing_surface_point(fin, 1.2f, 0.08f, 0).first;
        for (float x : {-0.38f, 0.38f}) {
            std::array<Vec3, 2> rod{A, A + Vec3{x, 0.08f, -0.2f}};
            sweep_tube(fixed, MATTE_BLACK, rod, [](float t) { return 0.005f - 0.002f * t; }, 6, true);
        }
        static constexpr std::array<Vec2, 3> light{{{0.012f, 0}, {0.012f, 0.01f}, {0, 0.016f}}};
        lathe(fixed, TAIL_LIGHT, {0, 0.19f, 4.624f}, {0, 0, 1}, light, 12, true);
    }
    wing_skin(fin, rudder, CONTROL_SKIN, -0.05f, 1.52f, 40, shift(Hr, 0.004f), constant(1), 12, true);
    wing_section_cap(fin, rudder, CONTROL_SKIN, -0.05f, Hr(-0.05f) + 0.004f, 1.0f, true, cap_faces_toward(fin, -0.05f, 1.0f));
    rounded_box(rudder, BRACKET, {0, 0.18f, 4.36f}, {0.08f, 0.012f, 0.025f}, 0.004f, Quat{});
    for (float x : {-0.075f, 0.075f}) bolt_head(rudder, {x, 0.192f, 4.36f}, {0, 1, 0}, 1.0f);

    std::vector<RibStation> stab_ribs;
    for (float s : {-1.3f, -0.9f, -0.5f, 0.5f, 0.9f, 1.3f}) stab_ribs.push_back({s, 0.03f, 0.56f});
    span_strips(stab, structure, -1.6f, 1.6f, 0.22f, 0.52f, stab_ribs);
    std::vector<RibStation> fin_ribs;
    for (float h : {0.4f, 0.8f, 1.2f}) fin_ribs.push_back({h, 0.03f, 0.72f});
    span_strips(fin, structure, 0.05f, 1.45f, 0.3f, 0.6f, fin_ribs);

    parts.push_back(part("tail structure", std::move(structure), 1, ROLE_TAIL_STRUCTURE));
    parts.push_back(part("stabiliser", std::move(fixed), 1, ROLE_FIN));
    ModelPart e = part("elevator", std::move(elevator), 1, ROLE_STABILISER);
    e.pivot = {0, 0.11f, 4.16f};
    e.axis = {1, 0, 0};
    Driven de;
    de.swing = linear_drive(1, -0.4f);
    de.swing2 = linear_drive(17, -0.5f, 0.02f);
    e.motion = de;
    parts.push_back(std::move(e));
    ModelPart r = part("rudder", std::move(rudder), 1, ROLE_RUDDER);
    r.pivot = {0, 0.27f, 4.3f};
    r.axis = normalized(Vec3{0, 1.53f, 0.12f});
    Driven dr;
    dr.swing = linear_drive(2, 0.42f);
    r.motion = dr;
    parts.push_back(std::move(r));
}

}  // namespace vz::aircraft::c172
