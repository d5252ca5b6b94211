#include "aircraft/fighter_pit/kit.h"

#include <algorithm>
#include <cmath>

#include "airframe/legends.h"

namespace vz::aircraft::fighter_pit {

using namespace airframe;

float hash(float x) {
    const float t = std::sin(x * 127.1f + 311.7f) * 43758.547f;
    return std::fabs(t - std::trunc(t));
}

Quat turn_z(float angle) { return {0, 0, std::sin(angle / 2), std::cos(angle / 2)}; }
Quat turn_x(float angle) { return {std::sin(angle / 2), 0, 0, std::cos(angle / 2)}; }

void panel_quad(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 u, Vec3 v, float hu, float hv) {
    const Vec3 n = normal_rule(cross(u, v));
    const std::uint32_t b = mesh.base();
    const Vec2 uv[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Vec2& c : uv) mesh.push(make_vertex(f, centre + (c.x * hu) * u + (c.y * hv) * v, n, c));
    mesh.tri(b, b + 1, b + 2);
    mesh.tri(b, b + 2, b + 3);
}

float legend_seed(Vec3 c) {
    const float t = (17.3f * c.x + 31.1f * c.y + 7.7f * c.z) * 127.1f + 311.7f;
    const float s = static_cast<float>(std::sin(static_cast<double>(t))) * 43758.547f;
    return std::fabs(s - std::trunc(s));
}

void legend_quad(PartMesh& mesh, const Finish& f, Vec3 centre, Vec3 u, Vec3 v, float hu, float hv) {
    const float asp = hu / hv;
    Finish g = f;
    // The legend code stays in the integer part; the fraction is this quad's own seed.
    if (f.pattern == static_cast<float>(P_LEGEND)) g.detail = std::floor(f.detail) + 0.05f + 0.9f * legend_seed(centre);
    const Vec3 n = normal_rule(cross(u, v));
    const std::uint32_t b = mesh.base();
    const Vec2 uv[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Vec2& c : uv)
        mesh.push(make_vertex(g, centre + (c.x * hu) * u + (c.y * hv) * v, n, {c.x * asp, c.y}, asp));
    mesh.tri(b, b + 1, b + 2);
    mesh.tri(b, b + 2, b + 3);
}

std::size_t legend_chars(std::string_view text) {
    std::size_t c = 0;
    for (const char ch : text) c += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
    return std::max<std::size_t>(c, 1);
}

void legend(PartMesh& mesh, const PanelFrame& frame, float a, float b, float h, std::string_view text) {
    const float c = static_cast<float>(legend_chars(text));
    Finish f = LABEL;
    f.detail = static_cast<float>(16 * legend_index(text));
    // 1.45 h/2 is the shader's glyph advance and 0.45 of it the gap after the last glyph.
    const float half_u = 0.3f * h + 0.25f * h * (1.45f * c - 0.45f), half_v = 0.72f * h;
    legend_quad(mesh, f, frame.point(a, b) + 0.0004f * frame.normal(), frame.u, frame.v, half_u, half_v);
}

void printed_card(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1) {
    legend_quad(mesh, CARD, frame.point((a0 + a1) / 2, (b0 + b1) / 2) + 0.0047f * frame.normal(), frame.u, frame.v,
                0.32f * (a1 - a0), 0.3f * (b1 - b0));
}

void danger_placard(PartMesh& mesh, Vec3 centre, Vec3 ground) {
    const Finish f{M_PLASTIC, P_LEGEND, ground, static_cast<float>(9 + 16 * legend_index("DANGER"))};
    legend_quad(mesh, f, centre, {-1, 0, 0}, {0, 1, 0}, 0.035f, 0.012f);
}

void tube(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, float radius, std::uint32_t segments, bool caps) {
    sweep_tube(mesh, f, path, [radius](float) { return radius; }, segments, caps);
}

void tube(PartMesh& mesh, const Finish& f, std::initializer_list<Vec3> path, float radius, std::uint32_t segments,
          bool caps) {
    tube(mesh, f, std::span<const Vec3>(path.begin(), path.size()), radius, segments, caps);
}

void lathe(PartMesh& mesh, const Finish& f, Vec3 origin, Vec3 axis, std::initializer_list<Vec2> profile,
           std::uint32_t segments, bool smooth) {
    airframe::lathe(mesh, f, origin, axis, std::span<const Vec2>(profile.begin(), profile.size()), segments, smooth);
}

void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed,
                 const GaugeStyle& s) {
    const Vec3 p = frame.point(a, b), n = frame.normal();
    rounded_box(mesh, s.plate, p + s.plate_lift * n, {r + s.margin, r + s.margin, s.half_thickness}, s.corner, frame.rotation());
    const Finish face{airframe::M_GAUGE, 0, {0.02f, 0.02f, 0.02f}, dial};
    disc(mesh, face, p + s.face_height * n, n, frame.v, r, s.segments);
    std::array<Vec2, 5> profile{};
    for (std::uint32_t k = 0; k < s.bezel_points; ++k) profile[k] = {r + s.bezel_profile[k].x, s.bezel_profile[k].y};
    airframe::lathe(mesh, s.bezel, p + s.face_height * n, n, std::span<const Vec2>(profile.data(), s.bezel_points), s.segments,
                    s.smooth_bezel);
    if (!s.screws) return;
    const float k = r + s.screw_inset;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
        dome(mesh, s.screw, p + (corners[i][0] * k) * frame.u + (corners[i][1] * k) * frame.v + s.screw_height * n, n,
             s.screw_radius, s.screw_dome, 8, 6.2831855f * hash(seed + static_cast<float>(i)));
}

void screw(PartMesh& mesh, const PanelFrame& frame, float a, float b, float seed) {
    const Vec3 p = frame.point(a, b), n = frame.normal();
    lathe(mesh, SCREW_STEEL, p, n, {{0.0036f, 0}, {0.0036f, 0.0006f}, {0.0029f, 0.0013f}, {0, 0.0014f}}, 10, true);
    const float turn = hash(seed) * 3.14159265f;
    rounded_box(mesh, BLACK_PLASTIC, p + 0.0013f * n, {0.0028f, 0.00045f, 0.00025f}, 0.0001f,
                quat_mul(frame.rotation(), turn_z(turn)));
}

void screwed_plate(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed) {
    const float cu = (a0 + a1) / 2, cv = (b0 + b1) / 2;
    const float hu = (a1 - a0) / 2 - 0.0007f, hv = (b1 - b0) / 2 - 0.0007f;
    const Vec3 n = frame.normal();
    rounded_box(mesh, PLATE, frame.point(cu, cv) + 0.0015f * n, {hu, hv, 0.0028f}, 0.0012f, frame.rotation());
    const PanelFrame top = frame.raised(0.0043f);
    const float in = 0.0055f;
    screw(mesh, top, cu - hu + in, cv - hv + in, seed);
    screw(mesh, top, cu + hu - in, cv - hv + in, seed + 1);
    screw(mesh, top, cu + hu - in, cv + hv - in, seed + 2);
    screw(mesh, top, cu - hu + in, cv + hv - in, seed + 3);
}

void knob(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float seed, bool ring) {
    const Vec3 p = frame.point(a, b), n = frame.normal();
    lathe(mesh, BLACK_PLASTIC, p, n,
          {{1.35f * r, 0}, {1.35f * r, 0.32f * r}, {1.12f * r, 0.45f * r}, {0.92f * r, 0.5f * r},
           {0.92f * r, 1.45f * r}, {0.82f * r, 1.62f * r}, {0, 1.65f * r}},
          16, false);
    const Quat q = quat_mul(frame.rotation(), turn_z((hash(seed) - 0.5f) * 2.6f));
    rounded_box(mesh, WHITE_PLASTIC, p + (1.65f * r) * n + rotate(q, {0, 0.42f * r, 0}), {0.11f * r, 0.42f * r, 0.0003f},
                0.0001f, q);
    rounded_box(mesh, WHITE_PLASTIC, p + (0.42f * r) * n + rotate(q, {0, 1.25f * r, 0}), {0.08f * r, 0.12f * r, 0.0003f},
                0.0001f, q);
    if (!ring) return;
    const float k = std::trunc(hash(seed + 3) * 9);
    const Finish scale{M_PLASTIC, P_LEGEND, {0.028f, 0.028f, 0.03f}, 16 * k + 5};
    legend_quad(mesh, scale, p + 0.0004f * n, frame.u, frame.v, 2.7f * r, 2.7f * r);
}

void toggle_switch(PartMesh& mesh, const PanelFrame& frame, float a, float b, bool up) {
    const Vec3 p = frame.point(a, b), n = frame.normal();
    lathe(mesh, BRIGHT_STEEL, p, n, {{0.0048f, 0}, {0.0048f, 0.0016f}, {0.0036f, 0.002f}, {0.0036f, 0.004f}, {0, 0.0042f}},
          8, false);
    const Vec3 tip = p + 0.0145f * n + (up ? 0.0055f : -0.0055f) * frame.v;
    const Vec3 lever[2] = {p + 0.004f * n, tip};
    sweep_tube(mesh, BRIGHT_STEEL, lever, [](float f) { return 0.0016f + 0.0006f * f; }, 8, true);
    dome(mesh, BRIGHT_STEEL, tip, normalized(tip - p), 0.0023f, 0.0018f, 8, 0);
}

void caption_light(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h,
                   std::string_view text, const Finish& lens) {
    const Vec3 p = frame.point(a, b), n = frame.normal();
    const Quat q = frame.rotation();
    rounded_box(mesh, BEZEL, p + 0.003f * n, {half_w + 0.002f, half_h + 0.002f, 0.003f}, 0.0012f, q);
    rounded_box(mesh, lens, p + 0.0062f * n, {half_w, half_h, 0.0006f}, 0.0004f, q);
    const Finish face{M_PLASTIC, P_LEGEND, {0.03f, 0.02f, 0.02f}, static_cast<float>(2 + 16 * legend_index(text))};
    legend_quad(mesh, face, p + 0.007f * n, frame.u, frame.v, half_w, half_h);
}

void lit_button(PartMesh& mesh, const PanelFrame& frame, float a, float b, float half_w, float half_h, std::uint32_t style,
                std::string_view text) {
    const Vec3 p = frame.point(a, b), n = frame.normal();
    rounded_box(mesh, BEZEL, p + 0.0035f * n, {half_w + 0.0014f, half_h + 0.0014f, 0.0035f}, 0.0011f, frame.rotation());
    const std::uint32_t s = text.empty() ? 0 : legend_index(text);
    const Finish face{M_PLASTIC, P_LEGEND, {0.02f, 0.02f, 0.021f}, static_cast<float>(style + 16 * s)};
    legend_quad(mesh, face, p + 0.0072f * n, frame.u, frame.v, half_w, half_h);
}

void switch_guard(PartMesh& mesh, const PanelFrame& frame, float a, float b, const Finish& f) {
    rounded_box(mesh, f, frame.point(a, b) + 0.011f * frame.normal(), {0.0085f, 0.015f, 0.0085f}, 0.0022f,
                quat_mul(frame.rotation(), Quat{-0.059964005f, 0, 0, 0.99820054f}));
}

std::vector<Vec3> catmull_rom(std::span<const Vec3> p, std::size_t steps) {
    const std::size_t n = p.size();
    if (n == 0) throw Fault("a path needs a point");
    std::vector<Vec3> out;
    out.reserve((n - 1) * steps + 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const Vec3 p0 = p[i == 0 ? 0 : i - 1], p1 = p[i], p2 = p[i + 1], p3 = p[std::min(i + 2, n - 1)];
        for (std::size_t k = 0; k < steps; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(steps), t2 = t * t, t3 = t2 * t;
            out.push_back(0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                  (-1.0f * p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3));
        }
    }
    out.push_back(p[n - 1]);
    return out;
}

std::vector<Vec2> rounded_rect(float half_w, float half_h, float r) {
    const float a = half_w - r, b = half_h - r, pi = 3.14159265f;
    const Vec2 centres[4] = {{a, -b}, {-a, -b}, {-a, b}, {a, b}};
    std::vector<Vec2> out;
    out.reserve(20);
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 5; ++j) {
            const float th = -static_cast<float>(c) * pi / 2 - static_cast<float>(j) * pi / 8;
            out.push_back({centres[c].x + r * std::cos(th), centres[c].y + r * std::sin(th)});
        }
    return out;
}

void facing_quad(PartMesh& mesh, const Finish& f, std::array<Vec3, 4> c, Vec3 toward) {
    const Vec3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    if (dot(toward - centre, cross(c[1] - c[0], c[2] - c[0])) < 0) {
        std::swap(c[0], c[3]);
        std::swap(c[1], c[2]);
    }
    const Vec3 n = normal_rule(cross(c[1] - c[0], c[2] - c[0]));
    const float e01 = length(c[1] - c[0]), e12 = length(c[2] - c[1]), e03 = length(c[3] - c[0]);
    const Vec2 uv[4] = {{0, 0}, {e01, 0}, {e01, e12}, {0, e03}};
    const std::uint32_t b = mesh.base();
    for (int i = 0; i < 4; ++i) mesh.push(make_vertex(f, c[i], n, uv[i]));
    mesh.tri(b, b + 1, b + 2);
    mesh.tri(b, b + 2, b + 3);
}

void strap(PartMesh& mesh, const Finish& f, std::span<const Vec3> path, float width, UpFn up) {
    const std::size_t n = path.size();
    std::vector<std::vector<LoftPoint>> upper, lower;
    float along = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) along += length(path[i] - path[i - 1]);
        const Vec3 t = normalized(path[std::min(i + 1, n - 1)] - path[i == 0 ? 0 : i - 1]);
        const Vec3 side = normalized(cross(t, up(path[i])));
        const Vec3 face = normalized(cross(side, t));
        for (int layer = 0; layer < 2; ++layer) {
            const float o = layer == 0 ? 0.0025f : 0.0005f;
            std::vector<LoftPoint> row;
            for (int k = 0; k < 3; ++k) {
                const float x = static_cast<float>(k - 1) * width / 2, fr = 2 * x / width;
                row.push_back({{x, along}, path[i] + x * side + (0.0012f * (1 - fr * fr) + o) * face, 0});
            }
            (layer == 0 ? upper : lower).push_back(std::move(row));
        }
    }
    loft(mesh, f, upper, false, true);
    loft(mesh, f, lower, false, false);
}

ModelPart static_part(const char* name, PartMesh mesh) {
    ModelPart p;
    p.name = name;
    p.mesh = std::move(mesh);
    p.motion = Fixed{};
    p.pivot = {0, 0, 0};
    p.axis = {1, 0, 0};
    p.zone = 4;
    return p;
}

PanelFrame canted_toward(const PanelFrame& frame, float a, float b, float w, Vec3 eye) {
    const Vec3 p = frame.point(a, b);
    const Vec3 n = frame.normal();
    const Vec3 d = normalized(eye - p);
    const Vec3 n2 = normalized((1 - w) * n + w * d);
    const Vec3 u2 = normalized(cross(frame.v, n2));
    const Vec3 c = cross(n2, u2);
    const Vec3 v2 = normalized(c - dot(c, u2) * u2);
    return {p, u2, v2};
}

ControlTerm inert() {
    ControlTerm t;
    t.channel = 10;
    return t;
}

airframe::ControlTerm gear_handle_slide(float travel) { return airframe::linear_drive(11, -travel); }

ModelPart moving_part(const char* name, PartMesh mesh, Vec3 pivot, Vec3 axis, ControlTerm turn, ControlTerm slide,
                      Vec3 slide_axis) {
    ModelPart p = static_part(name, std::move(mesh));
    p.motion = Driven{turn, inert(), slide, slide_axis};
    p.pivot = pivot;
    p.axis = axis;
    return p;
}

ModelPart glass_part(const char* name, PartMesh mesh) {
    ModelPart p = static_part(name, std::move(mesh));
    p.apart = true;
    p.occludes = false;
    return p;
}

}  // namespace vz::aircraft::fighter_pit
