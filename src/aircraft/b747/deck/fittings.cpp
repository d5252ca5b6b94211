// The small fittings round the right-hand flight deck windows, placed on the lining by their
// distance from the openings' trim: four spot lamps over the windshield aimed at the panel, the
// sun visor hung from its rail over the first side window, the two handle rails along that
// window, the window latch with its placard on the post ahead of it, and a knob on each post
// beside it. The left side is their mirror image.
#include <algorithm>
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

namespace {

using airframe::Vec2;

constexpr Finish BLACK{airframe::M_PLASTIC, 0, {0.035f, 0.034f, 0.033f}, 0};
constexpr Finish LAMP_LENS{airframe::M_PLASTIC, 0, {0.16f, 0.15f, 0.13f}, 0};
constexpr Finish VISOR_PANEL{airframe::M_PAINT, 0, {0.075f, 0.068f, 0.058f}, 0};
constexpr Finish VISOR_RAIL{airframe::M_ALU, 0, {0.36f, 0.36f, 0.37f}, 0};
constexpr Finish HANDLE_RAIL{airframe::M_ALU, 0, {0.42f, 0.42f, 0.43f}, 0};
constexpr Finish STEEL{airframe::M_STEEL, 0, {0.85f, 0.86f, 0.88f}, 1};
constexpr Finish SCREW{airframe::M_SCREW, 0, {0.55f, 0.56f, 0.58f}, 0};
constexpr Finish LATCH_BUTTON{airframe::M_PAINT, 0, {0.55f, 0.05f, 0.04f}, 0};
constexpr Finish KNOB_BODY{airframe::M_PLASTIC, 0, {0.2f, 0.19f, 0.17f}, 0};
constexpr Finish KNOB_CAP{airframe::M_PLASTIC, 0, {0.16f, 0.155f, 0.14f}, 0};
constexpr Finish PLACARD{airframe::M_PLASTIC, airframe::P_LEGEND, {0.8f, 0.79f, 0.74f}, 7};

// Where both pilots' eyes look from: the knobs' caps lean toward the captain's.
constexpr Vec3 captain_eye{-0.53f, 3.4f, -25.95f};

float angle_of(Vec3 p) { return std::atan2(p.x, p.y - 0.3f); }
Vec3 lining_at(Vec3 p) { return section_point(p.z, angle_of(p), true); }
// The lining point near s at trim distance d from opening k.
Vec3 off_trim(Vec3 s, int k, float d) {
    return surface_offset_point(s, true, [k](Vec3 p) { return lining_window(k, p); }, d);
}
// The fuselage's axis laid on the lining where its outward normal is n.
Vec3 along_lining(Vec3 n) {
    const Vec3 z{0, 0, 1};
    return airframe::unit_or_zero(z - n * airframe::dot(z, n));
}
float sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

void lathe(PartMesh& m, const Finish& f, Vec3 origin, Vec3 axis, std::initializer_list<Vec2> profile, std::uint32_t segments,
           bool smooth) {
    fighter_pit::lathe(m, f, origin, axis, profile, segments, smooth);
}
void tube(PartMesh& m, const Finish& f, std::span<const Vec3> path, float radius) {
    airframe::sweep_tube(m, f, path, [radius](float) { return radius; }, 8, true);
}

void spot_lamps(PartMesh& m, const std::vector<Vec3>& windshield) {
    for (int i = 0; i < 4; ++i) {
        const float x = 0.5f + 0.1f * static_cast<float>(i);
        // The highest outline point at that x (the later of equals).
        const Vec3* anchor = nullptr;
        for (const Vec3& p : windshield)
            if (std::fabs(p.x - x) < 0.012f && (anchor == nullptr || p.y >= anchor->y)) anchor = &p;
        if (anchor == nullptr) continue;
        const Vec3 p = off_trim(lining_at(*anchor), 0, 0.062f), n = section_normal(p, true);
        lathe(m, BLACK, p, n * -1.0f, {{0.016f, -0.002f}, {0.016f, 0.002f}, {0.012f, 0.005f}, {0, 0.006f}}, 16, false);
        airframe::dome(m, BLACK, p - n * 0.005f, n * -1.0f, 0.0075f, 0.0075f, 10, 0);
        // Each lamp aims at its own place on the glareshield.
        const Vec3 c = p - n * 0.008f;
        const Vec3 a = airframe::unit_or_zero(Vec3{0.55f * x, 3.1f, -26.75f + 0.05f * static_cast<float>(i)} - c);
        lathe(m, BLACK, c + a * 0.007f, a,
              {{0, 0}, {0.01f, 0}, {0.012f, 0.008f}, {0.012f, 0.027f}, {0.0125f, 0.0285f}, {0.0125f, 0.031f}, {0.0102f, 0.031f}}, 16, false);
        airframe::disc(m, LAMP_LENS, c + a * 0.0295f, a, {0, 1, 0}, 0.0103f, 16);
        for (float d : {0.01f, 0.015f, 0.02f}) lathe(m, BLACK, c + a * d, a, {{0.0121f, 0}, {0.0129f, 0.001f}, {0.0121f, 0.002f}}, 16, true);
    }
}

void sun_visor(PartMesh& m, const std::vector<Vec3>& side, Vec3 centroid) {
    // The lining over the middle of the window's top edge.
    const Vec3* top = nullptr;
    for (const Vec3& p : side)
        if (std::fabs(p.z - centroid.z) < 0.02f && p.y > centroid.y && (top == nullptr || p.y >= top->y)) top = &p;
    if (top == nullptr) return;
    const Vec3 S = lining_at(*top);
    const Vec3 p = off_trim(S, 1, 0.13f), n = section_normal(p, true);
    const Vec3 u = along_lining(n), v = airframe::unit_or_zero(airframe::cross(u, n)), e = airframe::cross(u, v);
    const Vec3 o = p - n * 0.016f;
    const std::vector<Vec2> outer = rounded_rect(0.156f, 0.086f, 0.029f), inner = rounded_rect(0.15f, 0.08f, 0.025f);
    airframe::extruded_polygon(m, BLACK, outer, {inner}, o + e * 0.0025f, u, v, 0.006f);
    airframe::extruded_polygon(m, VISOR_PANEL, inner, {}, o + e * 0.001f, u, v, 0.003f);

    // Its rail, following the lining 6 mm off it, screwed on at three points.
    const Vec3 r = off_trim(S, 1, 0.225f), nr = section_normal(r, true);
    const Vec3 ur = along_lining(nr), vr = airframe::unit_or_zero(airframe::cross(ur, nr)), fr = airframe::cross(ur, vr);
    std::vector<Vec3> rail;
    for (int k = 0; k < 9; ++k) {
        const Vec3 q = lining_at(r + ur * (-0.13f + 0.04f * static_cast<float>(k)));
        rail.push_back(q - section_normal(q, true) * 0.006f);
    }
    tube(m, VISOR_RAIL, rail, 0.005f);
    const std::pair<std::size_t, float> screws[3] = {{1, 3.01887f}, {4, 1.0339f}, {7, 1.22718f}};
    for (const auto& [k, roll] : screws) airframe::dome(m, SCREW, rail[k] + fr * 0.0048f, fr, 0.0018f, 0.000576f, 8, roll);
    // The bracket on the rail, and the arm down to the visor's pivot on its upper edge.
    const Vec3 bracket = r - ur * 0.07f + fr * 0.01f;
    airframe::rounded_box(m, BLACK, bracket, {0.02f, 0.011f, 0.009f}, 0.004f, PanelFrame{bracket, ur, vr}.rotation());
    const Vec3 hinge = o - u * 0.07f + v * 0.083f + e * 0.004f;
    const Vec3 arm[2] = {bracket, hinge};
    tube(m, BLACK, arm, 0.004f);
    lathe(m, STEEL, hinge, u, {{0.0055f, -0.018f}, {0.0055f, 0.018f}}, 10, false);
}

// A rail along the middle of one edge of the first side window, through every third outline
// point of the stretch, moved in off the skin and into the opening.
void handle_rail(PartMesh& m, const std::vector<Vec3>& side, Vec3 centroid, bool upper) {
    std::vector<Vec3> stretch;
    for (const Vec3& p : side)
        if ((p.y > centroid.y) == upper && std::fabs(p.z - centroid.z) < 0.2f) stretch.push_back(p);
    std::stable_sort(stretch.begin(), stretch.end(), [](Vec3 a, Vec3 b) { return std::isless(a.z, b.z); });
    std::vector<Vec3> path;
    for (std::size_t i = 0; i < stretch.size(); i += 3) window_inset_point(path, stretch[i]);
    if (path.size() > 2) tube(m, HANDLE_RAIL, path, 0.0045f);
}

void latch(PartMesh& m, const WindowPost& post_a, Vec3 centroid) {
    const PostAnchor A = post_point(post_a, 0.3f);
    const Vec3 w = A.side, t = A.up, f = airframe::cross(w, t);
    // The latch stands toward the side window.
    const float s = sign(airframe::dot(w, centroid - A.pos));
    const Vec3 a = A.pos + w * (0.004f * s);
    airframe::rounded_box(m, BLACK, a + f * 0.01f, {0.026f, 0.045f, 0.012f}, 0.008f, PanelFrame{a, w, t}.rotation());
    lathe(m, STEEL, a + t * 0.012f + f * 0.02f, f, {{0.013f, 0}, {0.013f, 0.006f}, {0.01f, 0.009f}, {0, 0.009f}}, 14, false);
    const Vec3 lever[3] = {a + t * 0.012f + f * 0.024f, a + w * (0.004f * s) - t * 0.04f + f * 0.03f,
                           a + w * (0.008f * s) - t * 0.085f + f * 0.03f};
    airframe::sweep_tube(m, BLACK, lever, [](float x) { return 0.0058f - 0.0015f * x; }, 8, true);
    lathe(m, BLACK, lever[2], f, {{0.0075f, 0}, {0.0085f, 0.012f}, {0.0078f, 0.026f}, {0, 0.028f}}, 12, true);
    const Vec3 c0 = a - w * (0.012f * s) - t * 0.02f + f * 0.02f, c1 = a - w * (0.026f * s) - t * 0.035f + f * 0.024f;
    const Vec3 catch_arm[2] = {c0, c1};
    tube(m, BLACK, catch_arm, 0.0042f);
    airframe::dome(m, LATCH_BUTTON, c1, airframe::unit_or_zero(c1 - c0), 0.0055f, 0.008f, 10, 0);
    legend_quad(m, PLACARD, a + t * 0.075f + f * 0.0012f, w, t, 0.022f, 0.016f);
}

void post_knob(PartMesh& m, const WindowPost& post, float fraction) {
    const PostAnchor A = post_point(post, fraction);
    const Vec3 f = airframe::cross(A.side, A.up);
    lathe(m, KNOB_BODY, A.pos, f, {{0.026f, -0.001f}, {0.026f, 0.004f}, {0.022f, 0.01f}, {0.016f, 0.012f}}, 18, true);
    const Vec3 k = airframe::unit_or_zero(airframe::unit_or_zero(captain_eye - A.pos) * 0.5f + f * 0.85f);
    airframe::dome(m, KNOB_CAP, A.pos + f * 0.006f, k, 0.0155f, 0.012f, 14, 0);
    lathe(m, STEEL, A.pos + f * 0.006f + k * 0.01f, k, {{0.0065f, 0}, {0.0065f, 0.008f}, {0.0045f, 0.009f}, {0, 0.009f}}, 12, false);
}

}  // namespace

std::vector<Vec2> rounded_rect(float w, float h, float r) {
    std::vector<Vec2> out;
    const Vec2 centres[4] = {{w - r, h - r}, {-(w - r), h - r}, {-(w - r), -(h - r)}, {w - r, -(h - r)}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j <= 6; ++j) {
            const float a = (static_cast<float>(j) / 6.0f + static_cast<float>(k)) * 1.5707964f;
            out.push_back({centres[k].x + r * std::cos(a), centres[k].y + r * std::sin(a)});
        }
    return out;
}

void window_fittings(PartMesh& m, const std::vector<std::vector<Vec3>>& outlines, const WindowPost& post_a, const WindowPost& post_b) {
    const std::vector<Vec3>& side = outlines.at(1);
    Vec3 centroid{};
    for (const Vec3& p : side) centroid = centroid + p;
    centroid = centroid * (1.0f / static_cast<float>(side.size()));
    spot_lamps(m, outlines.at(0));
    sun_visor(m, side, centroid);
    handle_rail(m, side, centroid, false);
    handle_rail(m, side, centroid, true);
    latch(m, post_a, centroid);
    post_knob(m, post_a, 0.42f);
    post_knob(m, post_b, 0.55f);
}

}  // namespace vz::aircraft::b747::deck
