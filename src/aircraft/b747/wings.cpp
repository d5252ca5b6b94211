// The airliner's wings: the skin in nine spanwise segments, the flaps with their track
// fairings, ailerons, spoilers and Krueger flaps, the fittings, the winglet and the inner
// structure. Everything is built on the right wing; the left is its mirror image.
#include <array>
#include <cmath>

#include "aircraft/b747/mod.h"
#include "aircraft/b747/parts.h"
#include "airframe/detail.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747 {

using namespace airframe;
using airframe::WingStation;

namespace {

constexpr Finish WING_SKIN{M_LIVERY, P_WING, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish CUT = SATIN_CUT;
constexpr Finish CONTROL{M_LIVERY, P_CTRL, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish SLOT = FLAT_BLACK;
constexpr Finish FAIRING{M_LIVERY, 0, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish BARE{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish LENS{M_LAMP, 0, {0.95f, 0.92f, 0.85f}, 5};
constexpr Finish FASTENER{M_SCREW, 0, {0.78f, 0.78f, 0.76f}, 1};
constexpr Finish WINGLET_SKIN{M_LIVERY, P_TAIL, {0.45f, 0.47f, 0.5f}, 0};
constexpr Finish GREEN_LIGHT{M_LAMP, 0, {0.1f, 0.9f, 0.2f}, 1};
constexpr Finish STROBE{M_LAMP, 0, {0.9f, 0.9f, 0.9f}, 3};
constexpr Finish TAIL_LIGHT{M_LAMP, 0, {0.95f, 0.95f, 0.95f}, 2};
constexpr Finish PIPE{M_ALU, 0, {0.62f, 0.63f, 0.65f}, 0};
constexpr Finish PIPE_OPENING = FLAT_BLACK;

struct Segment {
    float from, to, back;
};
constexpr Segment segments[] = {{0.0f, 3.3f, 1.0f},     {3.3f, 10.95f, 0.70f},  {10.95f, 11.0f, 1.0f},
                                {11.0f, 13.35f, 0.76f}, {13.35f, 13.4f, 1.0f},  {13.4f, 24.0f, 0.73f},
                                {24.0f, 24.05f, 1.0f},  {24.05f, 30.5f, 0.77f}, {30.5f, 31.4f, 1.0f}};

std::uint32_t steps(float per_metre, float length) {
    return static_cast<std::uint32_t>(std::max(std::ceil(per_metre * length), 1.0f));
}

Vec3 upper(const Wing& w, float s, float x) { return wing_surface_point(w, s, x, 1.0f).first; }
Vec3 lower(const Wing& w, float s, float x) { return wing_surface_point(w, s, x, -1.0f).first; }
Vec3 mean(const Wing& w, float s, float x) { return wing_surface_point(w, s, x, 0.0f).first; }

// The axis from one hinge point to the other, or zero where it has no direction.
Vec3 hinge_axis(Vec3 a, Vec3 b) { return unit_or_zero(unit_or_zero(b - a)); }

// A right-side moving surface and its left twin, left first; a sided drive reads the
// control by side (-1 left, +1 right).
void push_pair(std::vector<ModelPart>& parts, const char* left, const char* right, const PartMesh& mesh, Vec3 pivot,
               Vec3 axis, std::uint8_t channel, float gain, bool sided, std::uint8_t role) {
    for (int side = 0; side < 2; ++side) {
        bool l = side == 0;
        ModelPart p = part(l ? left : right, l ? mirror_x(mesh) : mesh, l ? 2 : 3, role,
                           role == ROLE_NONE ? 0 : static_cast<std::uint8_t>(side));
        p.pivot = l ? mirror_point(pivot) : pivot;
        p.axis = l ? mirror_axis(axis) : axis;
        p.motion = driven(linear_drive(channel, gain, 0, 0, sided ? (l ? -1.0f : 1.0f) : 0.0f));
        parts.push_back(std::move(p));
    }
}

// Points along a span at evenly spaced chord fractions, each moved along the outward normal.
std::vector<std::vector<LoftPoint>> surface_grid(const Wing& w, float s0, float s1, int rows, float x0, float x1,
                                                 int points, float side, float lift, bool chord_uv, float wear) {
    std::vector<std::vector<LoftPoint>> grid;
    for (int i = 0; i <= rows; ++i) {
        float s = s0 + (s1 - s0) * static_cast<float>(i) / static_cast<float>(rows);
        float c = w.station(s).chord;
        auto& row = grid.emplace_back();
        for (int j = 0; j <= points; ++j) {
            float x = x0 + (x1 - x0) * static_cast<float>(j) / static_cast<float>(points);
            auto [p, n] = wing_surface_point(w, s, x, side);
            float v = chord_uv ? x * c : static_cast<float>(j) / static_cast<float>(points);
            row.push_back({{s, v}, p + n * lift, wear});
        }
    }
    return grid;
}

void skin(const Wing& W, PartMesh& wing) {
    for (const Segment& g : segments) {
        std::uint32_t n = steps(2.5f, g.to - g.from);
        wing_skin(W, wing, WING_SKIN, g.from, g.to, n, constant(0), constant(g.back), 34, false);
        if (g.back < 1.0f) {
            wing_strip(W, wing, CUT, g.from, g.to, n, constant(g.back));
            wing_section_cap(W, wing, CUT, g.from, g.back, 1.0f, false, cap_faces_toward(W, g.from, g.from - 0.05f));
            wing_section_cap(W, wing, CUT, g.to, g.back, 1.0f, false, cap_faces_toward(W, g.to, g.to + 0.05f));
        }
    }
    wing_section_cap(W, wing, WING_SKIN, 31.4f, 0.0f, 1.0f, false, cap_faces_toward(W, 31.4f, 30.0f));
}

void lenses_fasteners_covers(const Wing& W, PartMesh& wing) {
    for (float c : {3.9f, 4.6f}) {
        std::vector<std::vector<LoftPoint>> rows;
        for (int i = 0; i <= 8; ++i) {
            float s = c + 0.5f * (static_cast<float>(i) / 8.0f - 0.5f);
            auto& row = rows.emplace_back();
            for (int j = 0; j <= 10; ++j) {
                float b = static_cast<float>(j) / 10.0f - 0.5f;
                float x = std::max(0.024f * std::fabs(b), 0.0004f);
                auto [p, n] = wing_surface_point(W, s, x, j < 5 ? 1.0f : -1.0f);
                row.push_back({{static_cast<float>(i) / 4.0f - 1.0f, static_cast<float>(j) / 5.0f - 1.0f}, p + n * 0.006f, 0});
            }
        }
        loft(wing, LENS, rows, false, false);
    }
    for (int k = 0; k <= 88; ++k) {
        float s = 3.5f + 0.31f * static_cast<float>(k);
        for (float side : {1.0f, -1.0f}) {
            auto [p, n] = wing_surface_point(W, s, 0.13f, side);
            dome(wing, FASTENER, p + n * 0.001f, n, 0.011f, 0.00352f, 8, hash_angle(7.0f * s + side));
        }
    }
    static constexpr Vec2 covers[] = {{6, 0.40f}, {9, 0.42f}, {15, 0.40f}, {18.5f, 0.41f}, {25, 0.40f}, {28.5f, 0.42f}};
    for (Vec2 c : covers) {
        auto [p, n] = wing_surface_point(W, c.x, c.y, -1.0f);
        screwed_cover(wing, p + n * 0.003f, n, {0, 0, 1}, 0.13f, 8);
    }
}

void fairing_tube(PartMesh& mesh, const FairingProfile& f, bool capped) {
    const auto radii = f.radius;
    sweep_tube(mesh, FAIRING, f.centre,
               [radii](float t) {
                   auto i = static_cast<std::size_t>(std::min(std::round(12.0f * t), 12.0f));
                   return radii[i];
               },
               14, capped);
}

void flaps(const Wing& W, PartMesh& wing, std::vector<ModelPart>& parts) {
    struct Flap {
        const char *left, *right;
        float from, to, cut, fairing_a, fairing_b;
    };
    static constexpr Flap rows[] = {{"left inboard flap", "right inboard flap", 3.3f, 10.95f, 0.70f, 5.8f, 9.6f},
                                    {"left outboard flap", "right outboard flap", 13.4f, 24.0f, 0.73f, 16.0f, 22.5f}};
    for (const Flap& r : rows) {
        float s0 = r.from + 0.03f, s1 = r.to - 0.03f, f = r.cut;
        std::uint32_t n = steps(2.0f, s1 - s0);
        PartMesh flap;
        wing_skin(W, flap, CONTROL, s0, s1, n, constant(f + 0.004f), constant(1.0f), 16, true);
        wing_section_cap(W, flap, CONTROL, s0, f + 0.004f, 1.0f, true, cap_faces_toward(W, s0, s1));
        wing_section_cap(W, flap, CONTROL, s1, f + 0.004f, 1.0f, true, cap_faces_toward(W, s1, s0));
        for (float x0 : {f + 0.07f, f + 0.17f})
            loft(flap, SLOT, surface_grid(W, s0, s1, static_cast<int>(n), x0, x0 + 0.006f, 1, 1.0f, 0.004f, false, 0), false,
                 false);
        for (float a : {r.fairing_a, r.fairing_b}) flap_fairing(W, wing, flap, a, f);
        float sm = (s0 + s1) / 2.0f;
        WingStation m = W.station(sm);
        Vec3 pivot = lower(W, sm, f + 0.05f) - m.up * (0.11f * m.chord);
        Vec3 axis = hinge_axis(mean(W, s0, f), mean(W, s1, f));
        push_pair(parts, r.left, r.right, flap, pivot, axis, 6, 0.5235988f, false, ROLE_FLAP);
    }
}

void ailerons(const Wing& W, std::vector<ModelPart>& parts) {
    struct Aileron {
        const char *left, *right;
        float from, to, cut;
    };
    static constexpr Aileron rows[] = {{"left inboard aileron", "right inboard aileron", 11.0f, 13.35f, 0.76f},
                                       {"left outboard aileron", "right outboard aileron", 24.05f, 30.5f, 0.77f}};
    for (const Aileron& r : rows) {
        float s0 = r.from + 0.02f, s1 = r.to - 0.02f, sm = (s0 + s1) / 2.0f, f = r.cut;
        std::uint32_t n = steps(2.0f, s1 - s0);
        PartMesh mesh;
        wing_skin(W, mesh, CONTROL, s0, s1, n, constant(f + 0.005f), constant(1.0f), 14, true);
        wing_section_cap(W, mesh, CONTROL, s0, f + 0.005f, 1.0f, true, cap_faces_toward(W, s0, s1));
        wing_section_cap(W, mesh, CONTROL, s1, f + 0.005f, 1.0f, true, cap_faces_toward(W, s1, s0));
        auto wick = [&](float s) {
            WingStation st = W.station(s);
            static_wick(mesh, trailing_edge(st), st.chord_dir);
        };
        if (r.from == 24.05f && r.to == 30.5f) {
            for (int k = 0; k <= 3; ++k) wick(s0 + 0.5f + static_cast<float>(k) * (s1 - s0 - 1.0f) / 3.0f);
        } else {
            wick(sm);
        }
        float xh = f + 0.02f;
        push_pair(parts, r.left, r.right, mesh, mean(W, sm, xh), hinge_axis(mean(W, s0, xh), mean(W, s1, xh)), 0, 0.35f,
                  true, ROLE_AILERON);
    }
}

void spoilers(const Wing& W, std::vector<ModelPart>& parts) {
    struct Panel {
        float from, to, cut;
    };
    static constexpr Panel rows[] = {{4.2f, 7.4f, 0.70f},   {7.4f, 10.6f, 0.70f},  {13.6f, 16.1f, 0.73f},
                                     {16.1f, 18.6f, 0.73f}, {18.6f, 21.1f, 0.73f}, {21.1f, 23.6f, 0.73f}};
    static constexpr const char* left[] = {"left spoiler 1", "left spoiler 2", "left spoiler 3",
                                           "left spoiler 4", "left spoiler 5", "left spoiler 6"};
    static constexpr const char* right[] = {"right spoiler 1", "right spoiler 2", "right spoiler 3",
                                            "right spoiler 4", "right spoiler 5", "right spoiler 6"};
    for (std::size_t k = 0; k < 6; ++k) {
        const Panel& r = rows[k];
        float xe = r.cut - 0.003f, sm = (r.from + r.to) / 2.0f;
        PartMesh mesh;
        loft(mesh, WING_SKIN, surface_grid(W, r.from, r.to, 10, 0.585f, xe, 6, 1.0f, 0.009f, true, 0), false, false);
        loft(mesh, CUT, surface_grid(W, r.from, r.to, 10, 0.585f, xe, 6, 1.0f, 0.003f, false, 0), false, true);
        push_pair(parts, left[k], right[k], mesh, upper(W, sm, 0.585f),
                  hinge_axis(upper(W, r.from, 0.585f), upper(W, r.to, 0.585f)), 9, -0.95f, true, ROLE_NONE);
    }
}

void kruegers(const Wing& W, std::vector<ModelPart>& parts) {
    static constexpr Vec2 rows[] = {{4.0f, 6.3f},   {6.3f, 8.6f},   {8.6f, 10.9f},  {12.3f, 14.4f},
                                    {14.4f, 16.4f}, {16.4f, 18.4f}, {18.4f, 20.4f}, {21.6f, 23.4f},
                                    {23.4f, 25.2f}, {25.2f, 27.0f}, {27.0f, 28.8f}, {28.8f, 30.6f}};
    static constexpr const char* left[] = {"left krueger 1", "left krueger 2",  "left krueger 3",  "left krueger 4",
                                           "left krueger 5", "left krueger 6",  "left krueger 7",  "left krueger 8",
                                           "left krueger 9", "left krueger 10", "left krueger 11", "left krueger 12"};
    static constexpr const char* right[] = {"right krueger 1", "right krueger 2",  "right krueger 3",  "right krueger 4",
                                            "right krueger 5", "right krueger 6",  "right krueger 7",  "right krueger 8",
                                            "right krueger 9", "right krueger 10", "right krueger 11", "right krueger 12"};
    for (std::size_t k = 0; k < 12; ++k) {
        float s0 = rows[k].x, s1 = rows[k].y, sm = (s0 + s1) / 2.0f;
        PartMesh mesh;
        loft(mesh, BARE, surface_grid(W, s0, s1, 8, 0.006f, 0.115f, 5, -1.0f, 0.008f, false, 0.2f), false, true);
        loft(mesh, CUT, surface_grid(W, s0, s1, 8, 0.006f, 0.115f, 5, -1.0f, 0.003f, false, 0), false, false);
        push_pair(parts, left[k], right[k], mesh, lower(W, sm, 0.006f), hinge_axis(lower(W, s0, 0.006f), lower(W, s1, 0.006f)),
                  8, 2.1f, false, ROLE_NONE);
    }
}

void winglet_and_tip(const Wing& W, PartMesh& wing) {
    Wing winglet{[](float s) { return winglet_station(s); }, 0.09f, 0.0f};
    PartMesh m;
    wing_skin(winglet, m, WINGLET_SKIN, -0.25f, 1.83f, 16, constant(0), constant(1), 20, false);
    Vec3 P = mean(W, 31.28f, 0.02f);
    const std::array<Vec2, 4> nav{{{0.07f, 0}, {0.07f, 0.04f}, {0.05f, 0.10f}, {0, 0.12f}}};
    lathe(m, GREEN_LIGHT, P + Vec3{0, 0, -0.06f}, normalized(Vec3{0.5f, 0, -0.86f}), nav, 16, true);
    const std::array<Vec2, 3> strobe{{{0.05f, 0}, {0.05f, 0.05f}, {0, 0.08f}}};
    lathe(m, STROBE, P + Vec3{0.05f, 0.08f, 0.12f}, {1, 0, 0}, strobe, 12, true);
    const std::array<Vec2, 3> tail{{{0.04f, 0}, {0.04f, 0.03f}, {0, 0.05f}}};
    lathe(m, TAIL_LIGHT, trailing_edge(winglet_station(0.15f)), {0, 0, 1}, tail, 10, true);
    for (float s : {0.55f, 1.1f, 1.6f}) static_wick(m, trailing_edge(winglet_station(s)), {0, 0, 1});
    append_mesh(wing, m);

    for (float s : {30.75f, 31.15f}) {
        WingStation st = W.station(s);
        static_wick(wing, trailing_edge(st), st.chord_dir);
    }
    Vec3 p = lower(W, 30.6f, 0.95f);
    Vec3 d = W.station(30.6f).chord_dir;
    const std::array<Vec3, 2> pipe{p + Vec3{0, 0.03f, 0}, p + d * 0.32f - Vec3{0, 0.02f, 0}};
    sweep_tube(wing, PIPE, pipe, [](float f) { return 0.028f - 0.008f * f; }, 10, true);
    disc(wing, PIPE_OPENING, p + d * 0.322f - Vec3{0, 0.02f, 0}, d, {0, 1, 0}, 0.018f, 10);

    for (int k = 0; k < 20; ++k) {
        float s = 21.8f + 0.42f * static_cast<float>(k);
        auto [q, n] = wing_surface_point(W, s, 0.10f, 1.0f);
        float toe = k % 2 == 0 ? 0.26f : -0.26f;
        Vec3 u = rotate(quat_axis_angle(n, toe), -W.station(s).chord_dir);
        const std::array<Vec2, 4> vane{{{-0.05f, 0}, {0.05f, 0}, {-0.03f, 0.045f}, {-0.05f, 0.045f}}};
        extruded_polygon(wing, FAIRING, vane, {}, q - n * 0.004f - normal_rule(cross(u, n)) * 0.0015f, u, n, 0.003f);
    }
}

void structure(const Wing& W, std::vector<ModelPart>& parts) {
    std::vector<RibStation> ribs;
    for (int k = 0; k <= 30; ++k) {
        float s = 3.4f + 0.9f * static_cast<float>(k);
        float to = 0.97f;
        for (const Segment& g : segments)
            if (s >= g.from && s < g.to) {
                to = std::min(g.back - 0.03f, 0.97f);
                break;
            }
        ribs.push_back({s, 0.03f, to});
    }
    PartMesh mesh;
    span_strips(W, mesh, 2.0f, 31.1f, 0.15f, 0.62f, ribs);
    parts.push_back(part("left wing structure", mirror_x(mesh), 2, ROLE_WING_STRUCTURE, 0));
    parts.push_back(part("right wing structure", std::move(mesh), 3, ROLE_WING_STRUCTURE, 1));
}

}  // namespace

WingStation winglet_station(float s) {
    constexpr float c0 = 3.758602f, x0 = 31.4f, y0 = 1.207726f, z0 = 14.2324f;
    constexpr float sin25 = 0.42261826f, cos25 = 0.90630779f;
    float q = std::clamp(s / 1.83f, 0.0f, 1.0f);
    float c = c0 + (1.25f - c0) * q;
    Vec3 le{x0 + s * sin25, y0 + s * cos25, z0 + 1.880726f * std::max(s, 0.0f)};
    float chord = c, k = 1.0f;
    if (s > 1.72f) {
        float w = std::min((s - 1.72f) / 0.11f, 1.0f);
        float r = 1.0f - std::sqrt(std::max(1.0f - w * w, 0.0f));
        le.z += 0.2f * c * r;
        chord = c - 0.3f * c * r;
        k = std::sqrt(std::max(1.0f - w * w, 0.05f));
    }
    return {le, chord, {0, 0, 1}, {cos25, -sin25, 0}, k};
}

FairingProfile fairing_profile(const Wing& wing, float a, const WingStation& S, float x0, float x1) {
    FairingProfile out;
    for (int k = 0; k <= 12; ++k) {
        float x = x0 + (x1 - x0) * static_cast<float>(k) / 12.0f;
        Vec3 q = x <= 1.0f ? lower(wing, a, std::max(x, 0.0f)) : trailing_edge(S) + S.chord_dir * ((x - 1.0f) * S.chord);
        float w = std::clamp((x - 0.45f) / 0.77f, 0.0f, 1.0f);
        float h = 0.52f * (1.0f - 0.3f * w) * std::pow(std::max(std::sin(pi * w), 0.0f), 0.4f);
        out.centre[static_cast<std::size_t>(k)] = q - S.up * (0.55f * h);
        out.radius[static_cast<std::size_t>(k)] = std::max(h, 0.02f);
    }
    return out;
}

void flap_fairing(const Wing& wing, PartMesh& fixed, PartMesh& moving, float a, float f) {
    WingStation S = wing.station(a);
    fairing_tube(fixed, fairing_profile(wing, a, S, 0.45f, f), false);
    fairing_tube(moving, fairing_profile(wing, a, S, f, 1.22f), true);
}

void build_wings(std::vector<ModelPart>& parts) {
    const Wing W = main_wing();
    PartMesh wing;
    skin(W, wing);
    lenses_fasteners_covers(W, wing);
    flaps(W, wing, parts);
    for (Vec2 at : {Vec2{11.68f, 0.95f}, Vec2{21.0f, 0.95f}, Vec2{27.5f, 0.98f}})
        fairing_tube(wing, fairing_profile(W, at.x, W.station(at.x), 0.45f, at.y), false);
    ailerons(W, parts);
    spoilers(W, parts);
    kruegers(W, parts);
    winglet_and_tip(W, wing);

    PartMesh left = mirror_x(wing);
    for (ModelVertex& v : left.vertices)
        if (v.mat.x == static_cast<float>(M_LAMP) && v.mat.w == 1.0f) {
            v.mat.w = 0.0f;
            v.col.x = 0.95f, v.col.y = 0.1f, v.col.z = 0.05f;
        }
    parts.push_back(part("left wing", std::move(left), 2));
    parts.push_back(part("right wing", std::move(wing), 3));
    structure(W, parts);
}

}  // namespace vz::aircraft::b747
