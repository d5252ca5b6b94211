#include "airframe/wing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "airframe/primitives.h"

namespace vz::airframe {
namespace {

float smoothstep01(float q) {
    q = std::clamp(q, 0.0f, 1.0f);
    return q * q * (3.0f - 2.0f * q);
}

// Cosine-spaced chord position i of 2N+1 points between a and b, and its side.
struct OutlinePoint {
    float sigma, u;
};
OutlinePoint outline_point(std::uint32_t i, std::uint32_t n, float h, float a, float b) {
    float sigma = i <= n ? 1.0f : -1.0f;
    return {sigma, (1.0f - std::cos(h * 1.5707964f)) * (b - a) + a};
}

Vec3 toward(Vec3 p, Vec3 target, float d) { return p + normal_rule(target - p) * d; }

}  // namespace

float naca_half_thickness(float t, float u) {
    float x = std::min(std::max(u, 0.0f), 1.0f);
    float poly = 0.2969f * std::sqrt(x) - 0.126f * x - 0.3516f * x * x + 0.2843f * x * x * x - 0.1036f * x * x * x * x;
    return std::max(5.0f * t * poly, 0.0f);
}

float naca_camber(float m, float u) {
    float x = std::min(std::max(u, 0.0f), 1.0f);
    if (x < 0.4f) return m / 0.16000001f * (0.8f * x - x * x);
    return m / 0.36f * ((0.8f * x + 0.19999999f) - x * x);
}

float nose_taper(float u, float from) { return 0.88f * std::sqrt(std::min(std::max(u - from, 0.0f) / 0.07f, 1.0f)); }

Vec3 section_point(const Wing& wing, const WingStation& w, float sigma, float u, bool nose, float taper_from) {
    float yt = naca_half_thickness(wing.thickness, u);
    if (nose) yt *= nose_taper(u, taper_from);
    float yc = naca_camber(wing.camber, u);
    return w.leading_edge + w.chord_dir * (u * w.chord) + w.up * ((sigma * yt * w.thickness_scale + yc) * w.chord);
}

void wing_section_cap(const Wing& wing, PartMesh& mesh, const Finish& f, float span, float a, float b, bool nose,
                      bool flip) {
    WingStation w = wing.station(span);
    std::vector<Vec3> rim;
    rim.reserve(33);
    for (std::uint32_t i = 0; i <= 32; ++i) {
        float h = i <= 16 ? 1.0f - static_cast<float>(i) * 0.0625f : static_cast<float>(i - 16) * 0.0625f;
        OutlinePoint op = outline_point(i, 16, h, a, b);
        rim.push_back(section_point(wing, w, op.sigma, op.u, nose, a));
    }
    Vec3 centre = section_point(wing, w, 0.0f, (a + b) / 2.0f, false, 0.0f);
    WingStation w2 = wing.station(span);
    Vec3 n = normalized(cross(w2.chord_dir, w2.up));
    if (flip) {
        std::reverse(rim.begin(), rim.end());
        n = -n;
    }
    fan(mesh, f, centre, rim, n);
}

bool cap_faces_toward(const Wing& wing, float span, float inside) {
    const WingStation w = wing.station(span);
    return dot(cross(w.chord_dir, w.up), wing.station(inside).leading_edge - w.leading_edge) > 0.0f;
}

void wing_strip(const Wing& wing, PartMesh& mesh, const Finish& f, float s0, float s1, std::uint32_t n,
                const ChordFn& fraction) {
    if (n < 1) throw Fault("wing_strip: no span steps");
    std::vector<std::vector<LoftPoint>> rows;
    rows.reserve(n + 1);
    for (std::uint32_t i = 0; i <= n; ++i) {
        float s = (static_cast<float>(i) / static_cast<float>(n)) * (s1 - s0) + s0;
        float u = fraction(s);
        WingStation w = wing.station(s);
        Vec3 A = section_point(wing, w, 1.0f, u, false, 0.0f);
        Vec3 B = section_point(wing, w, -1.0f, u, false, 0.0f);
        auto& row = rows.emplace_back();
        for (int j = 0; j < 3; ++j) {
            float P = static_cast<float>(j) / 2.0f;
            row.push_back(LoftPoint{{s, P}, A * (1.0f - P) + B * P, 0.0f});
        }
    }
    loft(mesh, f, rows, false, false);
}

void wing_skin(const Wing& wing, PartMesh& mesh, const Finish& f, float s0, float s1, std::uint32_t n,
               const ChordFn& leading, const ChordFn& trailing, std::uint32_t m, bool nose) {
    if (n < 1 || m < 1) throw Fault("wing_skin: no steps");
    WingStation w0 = wing.station(s0), w1 = wing.station(s1), wm = wing.station((s0 + s1) / 2.0f);
    bool flip = dot(cross(wm.chord_dir, w1.leading_edge - w0.leading_edge), wm.up) < 0.0f;
    std::vector<std::vector<LoftPoint>> rows;
    rows.reserve(n + 1);
    for (std::uint32_t i = 0; i <= n; ++i) {
        float s = (static_cast<float>(i) * (s1 - s0)) / static_cast<float>(n) + s0;
        float f1 = leading(s), f2 = trailing(s);
        WingStation w = wing.station(s);
        auto& row = rows.emplace_back();
        row.reserve(2 * m + 1);
        for (std::uint32_t k = 0; k <= 2 * m; ++k) {
            float h = k <= m ? 1.0f - static_cast<float>(k) / static_cast<float>(m)
                             : static_cast<float>(k - m) / static_cast<float>(m);
            OutlinePoint op = outline_point(k, m, h, f1, f2);
            Vec3 p = section_point(wing, w, op.sigma, op.u, nose, f1);
            float wear = nose ? 0.2f * (1.0f - smoothstep01((op.u - f1) / 0.08f)) : 1.0f - smoothstep01(op.u / 0.1f);
            row.push_back(LoftPoint{{s, op.sigma * op.u * w.chord}, p, wear});
        }
    }
    loft(mesh, f, rows, false, flip);
}

void span_strips(const Wing& wing, PartMesh& mesh, float s0, float s1, float chord_a, float chord_b,
                 std::span<const RibStation> ribs) {
    auto n = static_cast<std::uint32_t>(std::max(std::ceil((s1 - s0) / 0.15f), 2.0f));
    for (float c : {chord_a, chord_b}) {
        std::vector<std::vector<LoftPoint>> rows;
        for (std::uint32_t i = 0; i <= n; ++i) {
            float s = (s1 - s0) * (static_cast<float>(i) / static_cast<float>(n)) + s0;
            WingStation w = wing.station(s);
            Vec3 U = section_point(wing, w, 1.0f, c, false, 0.0f);
            Vec3 L = section_point(wing, w, -1.0f, c, false, 0.0f);
            Vec3 M = (U + L) * 0.5f;
            rows.push_back({LoftPoint{{s, 0.0f}, toward(U, M, 0.004f), 0.0f},
                            LoftPoint{{s, 1.0f}, toward(L, M, 0.004f), 0.0f}});
        }
        loft(mesh, DARK_SATIN, rows, false, false);
        for (float sigma : {1.0f, -1.0f}) {
            std::vector<Vec3> path;
            for (std::uint32_t i = 0; i <= n; ++i) {
                float s = s0 + ((s1 - s0) * static_cast<float>(i)) / static_cast<float>(n);
                WingStation w = wing.station(s);
                Vec3 S = section_point(wing, w, sigma, c, false, 0.0f);
                Vec3 O = section_point(wing, w, -sigma, c, false, 0.0f);
                path.push_back(toward(S, O, 0.004f));
            }
            sweep_tube(mesh, ALUMINIUM, path, rod_radius, 6, true);
        }
    }
    for (const RibStation& rib : ribs) {
        WingStation w = wing.station(rib.span);
        std::vector<Vec3> rim;
        for (std::uint32_t i = 0; i <= 28; ++i) {
            float h = i <= 14 ? 1.0f - static_cast<float>(i) / 14.0f : static_cast<float>(i - 14) / 14.0f;
            OutlinePoint op = outline_point(i, 14, h, rib.from, rib.to);
            Vec3 S = section_point(wing, w, op.sigma, op.u, false, 0.0f);
            Vec3 O = section_point(wing, w, -op.sigma, op.u, false, 0.0f);
            rim.push_back(toward(S, O, 0.004f));
        }
        Vec3 centre = section_point(wing, w, 0.0f, (rib.from + rib.to) / 2.0f, false, 0.0f);
        fan(mesh, DARK_SATIN, centre, rim, normalized(cross(w.chord_dir, w.up)));
    }
}

}  // namespace vz::airframe
