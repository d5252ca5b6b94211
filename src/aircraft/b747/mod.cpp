// The airliner: its record, fuselage sections (stations from the nose tip, heights above the
// ground; the body origin lies 31.6 m behind the nose and 5 m up), wing planform and profile.
#include "aircraft/b747/mod.h"
#include "aircraft/b747/parts.h"

#include <algorithm>
#include <cmath>

#include "airframe/detail.h"
#include "airframe/mesh_ops.h"
#include "airframe/primitives.h"

namespace vz::aircraft::b747 {
namespace {

constexpr float rows[62][7] = {
    {0, 0.06f, 5.36f, 5.3f, 5.24f, 2, 2},          {0.1f, 0.33f, 5.62f, 5.3f, 4.98f, 2, 2},
    {0.25f, 0.58f, 5.96f, 5.3f, 4.71f, 2, 2},      {0.5f, 0.86f, 6.14f, 5.3f, 4.48f, 2, 2},
    {0.75f, 1.07f, 6.33f, 5.3f, 4.33f, 2, 2},      {1, 1.22f, 6.49f, 5.3f, 4.14f, 2, 2},
    {1.5f, 1.4f, 6.77f, 5.3f, 3.92f, 1.95f, 2},    {2, 1.54f, 7.02f, 5.3f, 3.7f, 1.9f, 2},
    {2.5f, 1.67f, 7.3f, 5.3f, 3.51f, 1.85f, 2},    {3, 1.81f, 7.55f, 5.3f, 3.32f, 1.8f, 2},
    {3.5f, 1.93f, 7.8f, 5.3f, 3.17f, 1.75f, 2},    {4, 2.03f, 8.08f, 5.3f, 3.04f, 1.7f, 2},
    {5, 2.24f, 8.86f, 5.3f, 2.79f, 1.62f, 2},      {5.5f, 2.37f, 9.17f, 5.3f, 2.68f, 1.62f, 1.98f},
    {6, 2.47f, 9.43f, 5.35f, 2.6f, 1.65f, 1.96f},  {7, 2.61f, 9.65f, 5.45f, 2.45f, 1.72f, 1.94f},
    {8, 2.79f, 9.8f, 5.55f, 2.32f, 1.78f, 1.92f},  {9, 2.91f, 9.93f, 5.62f, 2.23f, 1.82f, 1.9f},
    {10, 3, 9.99f, 5.66f, 2.14f, 1.85f, 1.88f},    {11, 3.09f, 10.05f, 5.7f, 2.07f, 1.88f, 1.86f},
    {12, 3.18f, 10.05f, 5.7f, 2.01f, 1.9f, 1.85f}, {13, 3.22f, 10.05f, 5.7f, 1.98f, 1.9f, 1.85f},
    {14, 3.25f, 10.05f, 5.7f, 1.95f, 1.9f, 1.85f}, {17, 3.25f, 10.05f, 5.7f, 1.95f, 1.9f, 1.85f},
    {20, 3.25f, 10.05f, 5.7f, 1.92f, 1.9f, 2.6f},  {22, 3.25f, 10.02f, 5.7f, 1.9f, 1.9f, 3.1f},
    {23, 3.25f, 9.96f, 5.7f, 1.89f, 1.92f, 3.2f},  {24, 3.25f, 9.9f, 5.7f, 1.88f, 1.94f, 3.2f},
    {25, 3.25f, 9.83f, 5.7f, 1.88f, 1.96f, 3.2f},  {26, 3.25f, 9.74f, 5.7f, 1.88f, 1.98f, 3.2f},
    {27, 3.25f, 9.62f, 5.7f, 1.88f, 2, 3.2f},      {28, 3.25f, 9.49f, 5.7f, 1.88f, 2.03f, 3.2f},
    {29, 3.25f, 9.34f, 5.7f, 1.88f, 2.06f, 3.2f},  {30, 3.25f, 9.24f, 5.7f, 1.88f, 2.08f, 3.2f},
    {31, 3.25f, 9.21f, 5.7f, 1.88f, 2.1f, 3.2f},   {36, 3.25f, 9.21f, 5.7f, 1.92f, 2.1f, 3.1f},
    {38, 3.25f, 9.21f, 5.7f, 2, 2.1f, 2.6f},       {40, 3.25f, 9.21f, 5.7f, 2.12f, 2.1f, 2},
    {42, 3.25f, 9.21f, 5.72f, 2.16f, 2.1f, 1.85f}, {44, 3.25f, 9.21f, 5.75f, 2.18f, 2.1f, 1.85f},
    {46, 3.24f, 9.21f, 5.82f, 2.25f, 2.1f, 1.85f}, {48, 3.19f, 9.21f, 5.98f, 2.53f, 2.1f, 1.88f},
    {50, 3.11f, 9.21f, 6.19f, 2.97f, 2.1f, 1.9f},  {52, 3.01f, 9.2f, 6.4f, 3.41f, 2.1f, 1.95f},
    {54, 2.82f, 9.2f, 6.63f, 3.85f, 2.1f, 2},      {56, 2.57f, 9.19f, 6.86f, 4.29f, 2.1f, 2},
    {58, 2.23f, 9.17f, 7.09f, 4.69f, 2.1f, 2},     {60, 1.84f, 9.15f, 7.34f, 5.13f, 2.1f, 2},
    {62, 1.5f, 9.12f, 7.58f, 5.57f, 2.1f, 2},      {64, 1.14f, 9.08f, 7.83f, 6.01f, 2.1f, 2},
    {66, 0.79f, 9.03f, 8.08f, 6.44f, 2.1f, 2},     {67, 0.62f, 8.98f, 8.16f, 6.66f, 2.1f, 2},
    {68, 0.45f, 8.92f, 8.25f, 6.88f, 2, 2},        {68.6f, 0.32f, 8.86f, 8.35f, 7.4f, 2, 2},
    {69, 0.24f, 8.85f, 8.48f, 7.95f, 2, 2},        {69.2f, 0.2f, 8.85f, 8.55f, 8.15f, 2, 2},
    {69.4f, 0.15f, 8.84f, 8.63f, 8.35f, 2, 2},     {69.55f, 0.11f, 8.84f, 8.7f, 8.5f, 2, 2},
    {69.7f, 0.08f, 8.83f, 8.75f, 8.62f, 2, 2},     {69.8f, 0.05f, 8.82f, 8.78f, 8.71f, 2, 2},
    {69.86f, 0.03f, 8.82f, 8.79f, 8.76f, 2, 2},    {69.9f, 0.01f, 8.82f, 8.8f, 8.79f, 2, 2},
};
constexpr SectionTable table{rows, 62};

}  // namespace

float section_at(int column, float station) { return table.section_at(column, station); }
float station_slope(int column, int k) { return table.station_slope(column, k); }

WingStation wing_station(float s) {
    s = std::max(s, 0.0f);
    float le = s < 21.0f ? 0.906f * s + 18.06f : 0.841f * (s - 21.0f) + 37.086f;
    float te = s < 13.4f ? 0.315f * s + 34.93f : 0.58f * (s - 13.4f) + 39.151f;
    float tau, t;
    if (s <= 3.3f) {
        tau = 2.0f, t = 0.134f;
    } else if (s < 13.4f) {
        tau = 2.0f - 1.5f * (s - 3.3f) / 10.1f;
        t = 0.134f - 0.041f * (s - 3.3f) / 10.1f;
    } else {
        float u = std::min((s - 13.4f) / 18.2f, 1.0f);
        tau = 0.5f - 2.0f * u;
        t = 0.093f - 0.013f * u;
    }
    float y = s < 15.0f ? (s - 3.25f) * 0.1f + 3.72f : (s - 15.0f) * 0.083f + 4.895f;
    y -= 5.0f;
    float r = tau * 0.017453292f;
    float st = std::sin(r), ct = std::cos(r);
    float chord = te - le;
    float len = std::sqrt(ct * ct + 0.008649f + st * st);
    WingStation w;
    w.leading_edge = {s, y + 0.5f * chord * st, le - 31.6f};
    w.chord = chord;
    w.chord_dir = {0, -st, ct};
    w.up = {-0.093f / len, ct / len, st / len};
    w.thickness_scale = t / 0.134f;
    return w;
}

BodyProfile body_profile(float z) {
    float d = z + 31.6f;
    return {section_at(2, d) - 5.0f, section_at(3, d) - 5.0f, section_at(4, d) - 5.0f};
}

namespace {


float sign1(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

Vec3 outline3(float z, float th) {
    Vec2 p = outline(section(z + 31.6f), th);
    return {p.x, p.y, z};
}

// The angle on [0, pi] at which the outline's height is y, by halving.
float angle_at_height(const Section& c, float y, int halvings) {
    float lo = 0.0f, hi = pi;
    for (int i = 0; i < halvings; ++i) {
        float m = (lo + hi) / 2.0f;
        if (outline(c, m).y > y) lo = m;
        else hi = m;
    }
    return (lo + hi) / 2.0f;
}

float rounded_rect(Vec2 q, Vec2 h, float r) {
    float qx = std::fabs(q.x) - h.x + r, qy = std::fabs(q.y) - h.y + r;
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

}  // namespace

Section section(float s) {
    return {section_at(1, s),        section_at(2, s) - 5.0f, section_at(3, s) - 5.0f,
            section_at(4, s) - 5.0f, section_at(5, s),        section_at(6, s)};
}

Vec2 outline(const Section& c, float th) {
    float s = std::sin(th), co = std::cos(th);
    bool upper = co > 0.0f;
    float n = upper ? c.upper_n : c.lower_n;
    float h = upper ? c.top - c.waist : c.waist - c.bottom;
    return {c.half_width * sign1(s) * std::pow(std::fabs(s), 2.0f / n),
            c.waist + sign1(co) * std::pow(std::fabs(co), 2.0f / n) * h};
}

Vec3 surface_normal(float z, float th) {
    Vec3 along = outline3(z + 0.001f, th) - outline3(z - 0.001f, th);
    Vec3 around = outline3(z, th + 0.001f) - outline3(z, th - 0.001f);
    return airframe::normal_rule(airframe::cross(along, around));
}

std::pair<Vec3, Vec3> surface_point(float z, float y, float side) {
    Section c = section(z + 31.6f);
    float th = angle_at_height(c, y, 30);
    Vec2 o = outline(c, th);
    Vec3 n = surface_normal(z, th);
    n.x *= side;
    return {{side * o.x, o.y, z}, n};
}

Vec3 windscreen_point(float a, float b, float c, float d, float e, float f) {
    float xt = (1.0f - e) * a + e * c;
    float ht = (1.0f - e) * b + e * d - 0.085f;
    float lo = -28.6f, hi = -26.0f;
    for (int i = 0; i < 32; ++i) {
        float z = (lo + hi) / 2.0f;
        Section sec = section(z + 31.6f);
        float r = 0.0f;
        if (sec.top > ht) r = outline(sec, angle_at_height(sec, ht, 24)).x;
        if (r < xt) lo = z;
        else hi = z;
    }
    float z = (lo + hi) / 2.0f;
    float th = angle_at_height(section(z + 31.6f), ht, 24);
    return Vec3{xt, ht, z} + surface_normal(z, th) * f;
}

float underside_height(float z, float x) {
    float a = std::fabs(x);
    Section c = section(z + 31.6f);
    bool inside = a < 0.999f * c.half_width;
    float body = c.bottom;
    if (inside) {
        float lo = pi, hi = pi / 2.0f;
        for (int i = 0; i < 30; ++i) {
            float m = (lo + hi) / 2.0f;
            if (outline(c, m).x > a) hi = m;
            else lo = m;
        }
        body = outline(c, (lo + hi) / 2.0f).y;
    }
    bool on_wing = false;
    float wing = 0.0f;
    if (inside || a <= 31.4f) {
        WingStation s = wing_station(a);
        float p = (z - s.leading_edge[2]) / s.chord;
        if (p >= 0.0f && p <= 1.0f) {
            on_wing = true;
            float yc = p < 0.4f ? 0.1125f * (0.8f * p - p * p) : 0.05f * (0.2f + 0.8f * p - p * p);
            float yt = std::max(0.0f, 0.67f * (0.2969f * std::sqrt(p) - 0.126f * p - 0.3516f * p * p +
                                               0.2843f * p * p * p - 0.1036f * p * p * p * p));
            float yl = yc - yt * s.thickness_scale;
            wing = s.leading_edge[1] + p * s.chord * s.chord_dir[1] + yl * s.chord * s.up[1];
        }
    }
    if (inside) return on_wing && wing < body ? wing : body;
    return on_wing ? wing : c.bottom;
}

float window(Vec3 p) {
    float d = p.z + 31.6f;
    if (d < 3.9f || d > 6.7f || p.y < 2.0f) return 1.0f;
    float best = 1.0f;
    if (d < 5.45f) {
        static constexpr std::array<Vec2, 5> screen{
            {{0.13f, 3.18f}, {1.08f, 2.94f}, {1.20f, 3.05f}, {0.84f, 3.49f}, {0.13f, 3.81f}}};
        best = std::max(airframe::sd_poly(Vec2{std::fabs(p.x), p.y}, screen) - 0.06f, d - 5.26f);
    }
    float th = std::atan2(std::fabs(p.x), p.y - 0.3f);
    struct Pane {
        float s0, s1, t0, t1;
    };
    static constexpr Pane panes[] = {{5.30f, 5.86f, 0.30f, 0.55f}, {5.98f, 6.40f, 0.36f, 0.55f}};
    for (const Pane& w : panes) {
        Vec2 q{d - (w.s0 + w.s1) / 2.0f, (th - (w.t0 + w.t1) / 2.0f) * 3.4f};
        Vec2 h{(w.s1 - w.s0) / 2.0f, (w.t1 - w.t0) / 2.0f * 3.4f};
        best = std::min(best, rounded_rect(q, h, 0.06f));
    }
    return best;
}

bool skin_mask(Vec3 p, float pattern) {
    if (window(p) < 0.0f) return true;
    if (pattern == 7.0f || p.y > -1.2f) return false;
    Vec2 q{p.z, std::fabs(p.x)};
    struct Box {
        float z0, z1, x0, x1;
    };
    static constexpr Box wells[] = {
        {-27.35f, -22.95f, -0.78f, 0.78f}, {-0.95f, 0.45f, 1.15f, 4.0f}, {0.15f, 3.05f, 1.05f, 2.8f}, {3.0f, 5.75f, 1.6f, 2.24f}};
    float best = 1e30f;
    for (const Box& b : wells)
        best = std::min(best, rounded_rect(Vec2{q.x - (b.z0 + b.z1) / 2.0f, q.y - (b.x0 + b.x1) / 2.0f},
                                           Vec2{(b.z1 - b.z0) / 2.0f, (b.x1 - b.x0) / 2.0f}, 0.0f));
    // The slanted well of the wing gear: a capsule of radius 0.36.
    Vec2 a{0.85f, 5.75f}, b{-0.30f, 2.75f};
    Vec2 ab{b.x - a.x, b.y - a.y}, aq{q.x - a.x, q.y - a.y};
    float t = std::clamp((aq.x * ab.x + aq.y * ab.y) / (ab.x * ab.x + ab.y * ab.y), 0.0f, 1.0f);
    float dx = aq.x - t * ab.x, dy = aq.y - t * ab.y;
    best = std::min(best, std::sqrt(dx * dx + dy * dy) - 0.36f);
    return best + 0.005f < 0.0f;
}

bool deck_mask(Vec3 p, float pattern) {
    if (pattern != 7.0f) return window(p) < 0.0f;
    Vec3 v{p.x, p.y - 0.3f, 0.0f};
    Vec3 n = airframe::unit_or_zero(v);
    return window(Vec3{p.x + 0.1f * n.x, p.y + 0.1f * n.y, p.z}) - 0.03f < 0.0f;
}

airframe::Wing main_wing() {
    return {[](float s) { return airframe::to_wing_station(wing_station(s)); }, 0.134f, 0.018f};
}

std::pair<Vec3, Vec3> wing_surface_point(const airframe::Wing& wing, float s, float x, float side) {
    auto q = [&](float span, float xu) {
        airframe::WingStation w = wing.station(span);
        float yt = airframe::naca_half_thickness(wing.thickness, xu);
        float yc = airframe::naca_camber(wing.camber, xu);
        return w.leading_edge + w.chord_dir * (xu * w.chord) + w.up * ((w.thickness_scale * side * yt + yc) * w.chord);
    };
    Vec3 p = q(s, x);
    Vec3 ts = q(s + 0.01f, x) - q(s - 0.01f, x);
    Vec3 tc = q(s, x + 0.002f) - q(s, std::max(x - 0.002f, 0.0f));
    return {p, airframe::normal_rule(airframe::cross(tc, ts)) * side};
}

void static_wick(PartMesh& mesh, Vec3 p, Vec3 d) {
    using namespace airframe;
    static constexpr Finish block{M_SATIN, 0, {0.5f, 0.5f, 0.5f}, 0};
    static constexpr Finish rod{M_BLACK, 0, {0.02f, 0.02f, 0.022f}, 0};
    static constexpr Finish tip{M_SATIN, 0, {0.35f, 0.35f, 0.36f}, 0};
    Vec3 n = normalized(d);
    Quat q;
    if (n.z > 0.9999998f) q = Quat{};
    else if (n.z < -0.9999998f) q = Quat{0, 1, 0, 0};
    else {
        float x = -n.y, y = n.x, w = 1.0f + n.z;
        float r = 1.0f / std::sqrt(x * x + y * y + w * w);
        q = Quat{x * r, y * r, 0.0f, w * r};
    }
    rounded_box(mesh, block, p + n * 0.01f, {0.012f, 0.006f, 0.03f}, 0.004f, q);
    const std::array<Vec3, 2> body{p - n * 0.02f, p + n * 0.17f};
    sweep_tube(mesh, rod, body, [](float f) { return 0.0065f * (1.0f - 0.45f * f); }, 6, true);
    const std::array<Vec3, 2> end{p + n * 0.17f, p + n * 0.205f};
    sweep_tube(mesh, tip, end, [](float) { return 0.0022f; }, 4, true);
}

Spec make_spec() {
    Spec s;
    s.name = "Boeing 747-400";
    s.aliases = {"747", "b747", "747-400", "jumbo"};
    s.description =
        "Four-engine wide-body airliner, 290 t. Heavy and slow to answer the controls; Mach 0.85 cruise, 150 kt approach. / speedbrake, Z reversers.";
    s.id = 1;
    s.build = &build;
    s.view_blocked = &deck::view_blocked;
    s.eye_point = F3{deck::captain_eye.x, deck::captain_eye.y, deck::captain_eye.z};
    s.wing_station = &wing_station;
    s.body_profile = &body_profile;
    s.damage_zones = zones({"fuselage", "tail", "left wing", "right wing", "flight deck", "radome", "gear"},
                           {120000, 12000, 40000, 40000, 8000, 300, 14000});
    s.contact_points = {
        {{0, 0.3, -31.6}, 0},      {{0, -1.8, -29.5}, 0},     {{0, 2.5, -28.5}, 0},     {{-1.7, 0.3, -29.2}, 0},
        {{1.7, 0.3, -29.2}, 0},    {{0, -3.1, -15}, 3},       {{0, -3.12, 0}, 3},       {{0, -2.9, 15}, 3},
        {{-3.25, 0.7, -15}, 4},    {{3.25, 0.7, -15}, 4},     {{-3.25, 0.7, 10}, 4},    {{3.25, 0.7, 10}, 4},
        {{-3.3, -2.0, -5}, 4},     {{3.3, -2.0, -5}, 4},      {{-3.3, -2.0, 5}, 4},     {{3.3, -2.0, 5}, 4},
        {{0, 5.05, -20}, 5},       {{0, 4.2, 10}, 5},         {{-21.0, -1.9, 2.5}, 2, 0}, {{-11.68, -2.9, -5.0}, 2, 0},
        {{11.68, -2.9, -5.0}, 2, 1}, {{21.0, -1.9, 2.5}, 2, 1},
    };
    s.hull_points = {{0, -1.6, 25}, {0, 1.6, 33}, {0, 3.8, 38.3}, {0, 4.1, 30}};
    s.gear_legs = {
        {"NOSE GEAR", {0, -5.15, -23.85}, 0.622, 0.4, 1.5e6, 260000, 4e6, 1, 300000, 0.8, {10000, 0.015}, {0, 0}, 3.8, {-0.4, 0, 0}, 0},
        {"LEFT WING GEAR", {-5.5, -5.27, 0.22}, 0.622, 0.5, 2.6e6, 450000, 8e6, 0, 800000, 0.8, {15000, 0.015}, {400000, 0.5}, 5, {0.3, 0, 0.3}, 1},
        {"RIGHT WING GEAR", {5.5, -5.27, 0.22}, 0.622, 0.5, 2.6e6, 450000, 8e6, 0, 800000, 0.8, {15000, 0.015}, {400000, 0.5}, 5, {0.3, 0, -0.3}, 1},
        {"LEFT BODY GEAR", {-1.92, -5.27, 3.29}, 0.622, 0.5, 2.6e6, 450000, 8e6, 0, 800000, 0.8, {15000, 0.015}, {400000, 0.5}, 5, {0.3, 0, 0.2}, 1},
        {"RIGHT BODY GEAR", {1.92, -5.27, 3.29}, 0.622, 0.5, 2.6e6, 450000, 8e6, 0, 800000, 0.8, {15000, 0.015}, {400000, 0.5}, 5, {0.3, 0, -0.2}, 1},
    };
    s.flap_detents = {0, 1, 5, 10, 20, 25, 30};
    s.flap_limit_speeds = limit_speeds({280, 260, 240, 230, 205, 180});
    s.powerplant = JetEngine{0.78, 0.38, 4, 252000, 0.25, 0.035, 3600, 0.6, 0.5, 0.35, 2, 1.08};
    s.engine_sound = 1;

    s.aileron_inner = 11, s.aileron_outer = 30.5f, s.fuel_tank_station = 29;
    s.tail_break_min = 22, s.tail_break_max = 30;
    s.tail_points = {{{0, 4.2, 34}, {0, 14.36, 37.5}}};
    s.stabiliser_tip = {11, 3.6, 37};
    s.fin_cut_base = 4.2f, s.fin_cut_height = 10.16f;
    s.rudder_cut_base = 5.1f, s.rudder_cut_height = 8.75f;
    s.stabiliser_cut = 1.5f, s.elevator_cut = 1.1f;
    s.impact_points = {{{0, 0.3, -31.7}, {-31.6, 1.2, 16}, {31.6, 1.2, 16}, {0, 3.8, 38.3}, {0, 14.36, 37.5},
                        {0, -3.12, 0}, {0, -3.3, -23.85}}};
    // Seen from ahead: the upper deck within the body's height, four underwing engines.
    s.frontal_profile = {3.25f, 4.08f, 0.96f, 2.5f,
                         -1.3f, 0.08f, 0.9f, 0.25f,
                         4.2f, 10.16f, 0.6f, 0.15f,
                         11.68f, -2.1f, 1.29f, 21, -1.17f, 1.29f,
                         2.7f, 0.5f, 11};

    s.contact_stiffness = 1.6e7, s.contact_damping = 2.4e6, s.contact_max_force = 3.2e7, s.contact_drag = 800000;
    s.reference_mass = 290000, s.fuel_capacity = 174000;
    s.fuel_flow_idle = 0.65, s.fuel_flow_max = 11, s.fuel_flow_boost = 12;
    s.reference_payload = 40000, s.payload_max = 110000;
    s.cg_payload_arm = 0.5, s.mac = 8.32, s.cg_ref = 0.24, s.cg_fuel_arm = 1;
    // CG limits: the weight and balance manual's take-off envelope, 11 to 33 % MAC.
    s.cg_forward = 0.11, s.cg_aft = 0.33;
    s.inertia = {4.49e7, 6.74e7, 2.47e7};

    s.wing_area = 541.2, s.wingspan = 64.4;
    s.cl0 = 0.22, s.cl_a = 5.5, s.cd0 = 0.0175, s.k_ind = 0.052, s.cd_gear = 0.012, s.cd_flap = 0.03, s.cd_flap2 = 0.045;
    s.flap_cl = 0.85, s.stall_alpha = 0.2, s.stall_flap = 0.055, s.stall_slat = 0.035, s.max_trim_alpha = 0.2;
    s.mach_crit = 0.78, s.mach_drag = 0, s.cd_spoiler = 0.06, s.cl_spoiler = 0.45;
    s.flap_rate = 0.025, s.gear_rate = 0.0625;
    s.flutter_eas = 187.773, s.flutter_mach = 0.92, s.flutter_eas_max = 216.067;
    s.steer_gain = 1, s.steer_fade_speed = 12, s.q_ref = 11000;
    s.ctrl_max = 1.6, s.damp_gain = 68, s.damp_min = 0.3, s.damp_max = 1.6;
    s.pitch_stab = 3, s.pitch_unstab = 1, s.pitch_rate_ctrl = 0.25, s.alpha_per_stick = 0.2, s.pitch_damp = 5.5;
    s.roll_ctrl = 0.6, s.roll_damp = 2.75, s.roll_beta = 0.25, s.roll_ctrl_clean = 0.5;
    s.yaw_ctrl = 0.18, s.yaw_beta = 1.2, s.yaw_damp = 2.5, s.roll_level = 0.08, s.yaw_adverse = 0.1;
    s.stall_pitch = 0.3, s.stall_roll_noise = 0.5, s.stall_roll_yaw = 0.8;
    s.cruise_speed = 128.6, s.approach_speed = 80, s.approach_flap_notch = 6, s.chase_distance = 85;

    s.semispan = 31.4f;
    s.limit_g = 2.6f, s.ultimate_g = 3.8f;
    s.slat_notch = 1;
    return s;
}

}  // namespace vz::aircraft::b747
