// Sampling the nose's cross-section for the flight deck: the lining's roof, points and normals
// of the skin and lining seen from the deck axis, the right-hand window openings, and the
// outlines of those openings traced on the skin.
#include <array>
#include <cmath>

#include "aircraft/b747/deck/deck.h"
#include "airframe/detail.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::b747::deck {

namespace {

constexpr float pi = 3.1415927f;
float sgn(float v) { return std::isnan(v) ? v : (std::signbit(v) ? -1.0f : 1.0f); }

Section lining(float z) {
    Section c = section(z + 31.6f);
    c.half_width -= 0.1f;
    c.top -= 0.1f;
    c.bottom += 0.1f;
    return c;
}

float height_at(const Section& c, float th) {
    const float co = std::cos(th);
    const bool up = co > 0.0f;
    const float e = up ? c.upper_n : c.lower_n, s = up ? c.top - c.waist : c.waist - c.bottom;
    return c.waist + s * sgn(co) * std::pow(std::fabs(co), 2.0f / e);
}
float width_at(const Section& c, float th) {
    const float e = std::cos(th) > 0.0f ? c.upper_n : c.lower_n, si = std::sin(th);
    return c.half_width * sgn(si) * std::pow(std::fabs(si), 2.0f / e);
}

constexpr airframe::Vec2 windshield[5] = {{0.13f, 3.18f}, {1.08f, 2.94f}, {1.2f, 3.05f}, {0.84f, 3.49f}, {0.13f, 3.81f}};
struct Bay {
    float s0, s1, a0, a1;
};
// Indexed by window number; row 0 is the windshield, which is a polygon.
constexpr std::array<Bay, 3> bays{{{0, 0, 0, 0}, {5.3f, 5.86f, 0.3f, 0.55f}, {5.98f, 6.4f, 0.36f, 0.55f}}};

float bay_sd(const Bay& b, Vec3 p) {
    const float s = p.z + 31.6f, phi = std::atan2(p.x, p.y - 0.3f);
    const float a = std::fabs(s - (b.s0 + b.s1) / 2.0f) - (b.s1 - b.s0) / 2.0f;
    const float bb = 3.4f * (std::fabs(phi - (b.a0 + b.a1) / 2.0f) - (b.a1 - b.a0) / 2.0f);
    const float qa = a + 0.06f, qb = bb + 0.06f;
    return std::min(std::max(qa, qb), 0.0f) + std::sqrt(std::max(qa, 0.0f) * std::max(qa, 0.0f) + std::max(qb, 0.0f) * std::max(qb, 0.0f)) -
           0.06f;
}

}  // namespace

float lining_roof_height(float z, float x) {
    const Section c = lining(z);
    const float a = std::min(std::fabs(x), 0.999f * c.half_width);
    float lo = 0.0f, hi = pi / 2.0f;
    for (int i = 0; i < 30; ++i) {
        const float mid = (lo + hi) / 2.0f;
        if (a > width_at(c, mid)) lo = mid;
        else hi = mid;
    }
    return height_at(c, (lo + hi) / 2.0f);
}

Vec3 section_point(float z, float phi, bool inner) {
    const Section c = inner ? lining(z) : section(z + 31.6f);
    const float sp = std::sin(phi), cp = std::cos(phi);
    float lo = 0.0f, hi = 6.0f;
    for (int i = 0; i < 40; ++i) {
        const float mid = (lo + hi) / 2.0f;
        const float x = mid * sp, y = 0.3f + mid * cp;
        const bool up = y > c.waist;
        const float e = up ? c.upper_n : c.lower_n, s = up ? c.top - c.waist : c.waist - c.bottom;
        const bool inside = std::pow(std::fabs(x / c.half_width), e) + std::pow(std::fabs((y - c.waist) / s), e) < 1.0f;
        if (inside) lo = mid;
        else hi = mid;
    }
    const float r = (lo + hi) / 2.0f;
    return {r * sp, 0.3f + r * cp, z};
}

Vec3 section_normal(Vec3 p, bool inner) {
    const float phi = std::atan2(p.x, p.y - 0.3f);
    const Vec3 dz = section_point(p.z + 0.002f, phi, inner) - section_point(p.z - 0.002f, phi, inner);
    const Vec3 dp = section_point(p.z, phi + 0.002f, inner) - section_point(p.z, phi - 0.002f, inner);
    Vec3 n = airframe::unit_or_zero(airframe::cross(dz, dp));
    if (p.x * n.x + (p.y - 0.3f) * n.y < 0.0f) n = n * -1.0f;
    return n;
}

float window_sd(int k, Vec3 p) {
    if (k == 0) return std::max(airframe::sd_poly({p.x, p.y}, windshield) - 0.06f, p.z + 31.6f - 5.26f);
    return bay_sd(bays.at(static_cast<std::size_t>(k)), p);
}

float lining_window(int k, Vec3 p) {
    const Vec3 r = airframe::unit_or_zero(Vec3{p.x, p.y - 0.3f, 0.0f});
    return window_sd(k, p + r * 0.1f) - 0.03f;
}

void window_inset_point(std::vector<Vec3>& out, Vec3 p) {
    const Vec3 n = section_normal(p, false);
    auto d = [](Vec3 q) { return bay_sd(bays[1], q); };
    const float h = 0.002f;
    const Vec3 g{d(p + Vec3{h, 0, 0}) - d(p - Vec3{h, 0, 0}), d(p + Vec3{0, h, 0}) - d(p - Vec3{0, h, 0}),
                 d(p + Vec3{0, 0, h}) - d(p - Vec3{0, 0, h})};
    const Vec3 t = airframe::unit_or_zero(g - n * airframe::dot(g, n));
    out.push_back(p - n * 0.022f - t * 0.006f);
}

void smooth_121(std::vector<float>& v, int passes) {
    if (v.size() < 3) return;
    for (int p = 0; p < passes; ++p) {
        const std::vector<float> c = v;
        for (std::size_t j = 1; j + 1 < c.size(); ++j) v[j] = 0.25f * c[j + 1] + (0.5f * c[j] + 0.25f * c[j - 1]);
    }
}

Vec3 surface_offset_point(Vec3 start, bool inner, const std::function<float(Vec3)>& d, float target) {
    const Vec3 n = section_normal(start, inner);
    const float f0 = d(start);
    const float h = 0.002f;
    Vec3 g{d(start + Vec3{h, 0, 0}) - d(start - Vec3{h, 0, 0}), d(start + Vec3{0, h, 0}) - d(start - Vec3{0, h, 0}),
           d(start + Vec3{0, 0, h}) - d(start - Vec3{0, 0, h})};
    g = airframe::unit_or_zero(g - n * airframe::dot(g, n));
    auto at = [&](float s) {
        const Vec3 q = start + g * s;
        return section_point(q.z, std::atan2(q.x, q.y - 0.3f), inner);
    };
    float s_prev = 0.0f, f_prev = f0, s = target - f0, f = d(at(s));
    for (int i = 0; i < 10; ++i) {
        if (std::fabs(f - target) < 2e-5f || std::fabs(f - f_prev) < 1e-7f) break;
        const float s_new = s + std::clamp((s - s_prev) * (target - f) / (f - f_prev), -0.05f, 0.05f);
        s_prev = s, f_prev = f, s = s_new, f = d(at(s));
    }
    return at(s);
}

namespace {

// The skin's half-width at model height y and station s (0 above the crown).
float skin_half_width(float s, float y) {
    const Section c = section(s);
    if (y >= c.top) return 0.0f;
    float lo = 0.0f, hi = pi;
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2.0f;
        if (height_at(c, mid) > y) lo = mid;
        else hi = mid;
    }
    return width_at(c, (lo + hi) / 2.0f);
}

std::vector<Vec3> windshield_raw() {
    std::vector<airframe::Vec2> flat;
    for (int k = 0; k < 5; ++k) {
        const airframe::Vec2 v = windshield[k], p = windshield[(k + 4) % 5], u = windshield[(k + 1) % 5];
        float a0 = std::atan2(-(v.x - p.x), v.y - p.y), a1 = std::atan2(-(u.x - v.x), u.y - v.y);
        while (a1 < a0) a1 += 2.0f * pi;
        for (int j = 0; j <= 6; ++j) {
            const float t = a0 + static_cast<float>(j) * (a1 - a0) / 6.0f;
            flat.push_back({v.x + 0.06f * std::cos(t), v.y + 0.06f * std::sin(t)});
        }
        const airframe::Vec2 e{u.x - v.x, u.y - v.y};
        const float len = std::sqrt(e.x * e.x + e.y * e.y);
        const airframe::Vec2 o{0.06f * e.y / len, -0.06f * e.x / len};
        const int n = static_cast<int>(std::ceil(len / 0.04f));
        for (int l = 1; l < n; ++l) {
            const float f = static_cast<float>(l) / static_cast<float>(n);
            flat.push_back({v.x + o.x + f * e.x, v.y + o.y + f * e.y});
        }
    }
    std::vector<Vec3> raw;
    for (const airframe::Vec2& q : flat) {
        float lo = -28.6f, hi = -26.0f;
        for (int i = 0; i < 32; ++i) {
            const float mid = (lo + hi) / 2.0f;
            if (q.x > skin_half_width(mid + 31.6f, q.y)) lo = mid;
            else hi = mid;
        }
        raw.push_back({q.x, q.y, std::min((lo + hi) / 2.0f, -26.34f)});
    }
    return raw;
}

std::vector<Vec3> side_raw(int k) {
    const Bay& b = bays.at(static_cast<std::size_t>(k));
    const float r = 0.06f;
    const airframe::Vec2 centres[4] = {
        {b.s1 - r, 3.4f * b.a1 - r}, {b.s0 + r, 3.4f * b.a1 - r}, {b.s0 + r, 3.4f * b.a0 + r}, {b.s1 - r, 3.4f * b.a0 + r}};
    std::vector<airframe::Vec2> ring;
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j <= 6; ++j) {
            const float t = (static_cast<float>(j) / 6.0f + static_cast<float>(c)) * pi / 2.0f;
            ring.push_back({centres[c].x + r * std::cos(t), centres[c].y + r * std::sin(t)});
        }
    std::vector<Vec3> raw;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const airframe::Vec2 p = ring[i], q = ring[(i + 1) % ring.size()];
        const float len = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
        const int n = std::max(static_cast<int>(std::ceil(len / 0.04f)), 1);
        for (int l = 0; l < n; ++l) {
            const float f = static_cast<float>(l) / static_cast<float>(n);
            const float u = p.x + f * (q.x - p.x), v = p.y + f * (q.y - p.y);
            raw.push_back(section_point(u - 31.6f, v / 3.4f, false));
        }
    }
    return raw;
}

std::vector<Vec3> resample_and_snap(const std::vector<Vec3>& raw, int k) {
    std::vector<float> ends;
    float total = 0.0f;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        total += airframe::length(raw[(i + 1) % raw.size()] - raw[i]);
        ends.push_back(total);
    }
    const int n = std::max(static_cast<int>(std::round(total / 0.01f)), 3);
    std::vector<Vec3> out;
    std::size_t seg = 0;
    for (int l = 0; l < n; ++l) {
        const float target = static_cast<float>(l) * total / static_cast<float>(n);
        while (seg + 1 < ends.size() && ends[seg] < target) ++seg;
        const float start = seg == 0 ? 0.0f : ends[seg - 1];
        const float f = (target - start) / std::max(ends[seg] - start, 1e-9f);
        const Vec3 q = raw[seg] + (raw[(seg + 1) % raw.size()] - raw[seg]) * f;
        const Vec3 s = section_point(q.z, std::atan2(q.x, q.y - 0.3f), false);
        out.push_back(surface_offset_point(s, false, [k](Vec3 p) { return window_sd(k, p); }, 0.0f));
    }
    return out;
}

}  // namespace

std::vector<std::vector<Vec3>> window_outlines() {
    std::vector<std::vector<Vec3>> outlines;
    outlines.push_back(resample_and_snap(windshield_raw(), 0));
    for (int k = 1; k <= 2; ++k) outlines.push_back(resample_and_snap(side_raw(k), k));
    return outlines;
}

}  // namespace vz::aircraft::b747::deck
