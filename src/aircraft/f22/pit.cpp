// The stealth fighter's cockpit assembly and the shapes its builders share: the canopy
// stations, the tub's half-width, the skin and sill, the canted display frames, the square
// displays and the standby gauges.
#include "aircraft/f22/pit.h"

#include <algorithm>
#include <cmath>

#include "aircraft/types.h"

namespace vz::aircraft::f22::pit {

using namespace airframe;

namespace {

// Station (s = -z), rail half-width, apex height, nose to tail.
constexpr float canopy_stations[10][3] = {
    {7.3f, 0.2f, 0.52f},  {7.0f, 0.33f, 0.74f}, {6.6f, 0.42f, 0.98f}, {6.2f, 0.46f, 1.14f}, {5.7f, 0.48f, 1.23f},
    {5.2f, 0.48f, 1.25f}, {4.7f, 0.46f, 1.18f}, {4.3f, 0.4f, 1.04f},  {3.95f, 0.3f, 0.86f}, {3.7f, 0.18f, 0.72f},
};

constexpr Finish key_rubber{M_RUBBER, 0, {0.045f, 0.045f, 0.047f}, 0};
constexpr Finish combiner_glass{M_GLASS, 0, {0.1f, 0.1f, 0.1f}, 0};

}  // namespace

float min_or(float a, float b) {
    if (std::isnan(a)) return b;
    if (std::isnan(b)) return a;
    return std::min(a, b);
}

CanopyStation canopy_at(float z) {
    const float s = -z;
    if (s > canopy_stations[0][0]) return {canopy_stations[0][1], canopy_stations[0][2]};
    for (int i = 0; i + 1 < 10; ++i) {
        const float* a = canopy_stations[i];
        const float* b = canopy_stations[i + 1];
        if (a[0] >= s && s >= b[0]) {
            const float t = (a[0] - s) / (a[0] - b[0]);
            return {a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
        }
    }
    return {canopy_stations[9][1], canopy_stations[9][2]};
}

float tub_half_width(float z) { return std::max(canopy_at(z).rail_half_width - 0.034f, 0.2f); }

float skin(float x, float z) {
    const BodySection sec = body_section(-z);
    const float W = sec.half_width, flat = sec.top_flat;
    const float a = min_or(std::fabs(x), W);
    if (a > flat && W - flat >= 0.000001f)
        return sec.middle + (sec.top - sec.middle) * (1 - std::pow((a - flat) / (W - flat), sec.top_exponent));
    return sec.top;
}

float sill_height(float z) { return skin(canopy_at(z).rail_half_width, z) - 0.02f; }

float canopy_height(float z, float x) {
    const CanopyStation c = canopy_at(z);
    const float sill = sill_height(z);
    const float r = std::min(std::fabs(x) / c.rail_half_width, 1.0f);
    return sill + std::sqrt(1 - r * r) * (c.apex_height - sill) - 0.006f;
}

PanelFrame canted_frame(const PanelFrame& frame, float a) {
    return fighter_pit::canted_toward(frame, a, -0.07f, 0.25f, {eye[0], eye[1], eye[2]});
}

void display_unit(PartMesh& mesh, const PanelFrame& frame, float k, float s, float t) {
    const Vec3 O = frame.origin, u = frame.u, v = frame.v, n = frame.normal();
    const Vec3 F = O + 0.012f * n;
    const float e = s + 0.008f, c = s + 0.011f;
    std::vector<Vec2> window = fighter_pit::rounded_rect(s + 0.002f, s + 0.002f, 0.003f);
    std::reverse(window.begin(), window.end());
    extruded_polygon(mesh, fighter_pit::BEZEL, fighter_pit::rounded_rect(s + 0.016f, s + 0.016f, 0.006f), {window}, F, u, v, t);
    fighter_pit::panel_quad(mesh, {M_DISPLAY, 0, {0, 0, 0}, k}, O + 0.004f * n, u, v, s, s);

    const Quat q = frame.rotation(), q_side = quat_mul(q, Quat{0, 0, 0.70710677f, 0.70710677f});
    const Vec3 half{0.0056f, 0.0042f, 0.002f}, lift = 0.0018f * n;
    for (int i = -2; i <= 2; ++i) {
        const float d = 0.36f * s * static_cast<float>(i);
        rounded_box(mesh, key_rubber, F + d * u + e * v + lift, half, 0.0014f, q);
        rounded_box(mesh, key_rubber, F + d * u - e * v + lift, half, 0.0014f, q);
        rounded_box(mesh, key_rubber, F - e * u + d * v + lift, half, 0.0014f, q_side);
        rounded_box(mesh, key_rubber, F + e * u + d * v + lift, half, 0.0014f, q_side);
    }
    // Each corner's screw is turned by its own seed near the id, so displays differ.
    const float corners[4][3] = {{-1, -1, -3}, {1, -1, -1}, {1, 1, 3}, {-1, 1, 1}};
    for (const auto& cr : corners)
        dome(mesh, fighter_pit::BLACK_SCREW, F + (cr[0] * c) * u + (cr[1] * c) * v, n, 0.0016f, 0.000512f, 8,
             6.2831855f * fighter_pit::hash(k + cr[2]));
}

void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float dial, float seed) {
    // One size of face, 0.024 m, with a lower ring.
    static const fighter_pit::GaugeStyle style{
        .face_height = 0.0104f, .bezel_profile = {{{0, 0}, {0, 0.004f}, {0.003f, 0.0055f}, {0.006f, 0.005f}}}, .bezel_points = 4};
    fighter_pit::round_gauge(mesh, frame, a, b, 0.024f, dial, seed, style);
}

void build_combiner(PartMesh& mesh) {
    const Vec3 rim[6] = {{-0.112f, 0.872f, -6.162f},           {0.112f, 0.872f, -6.162f},
                         {0.114f, 0.9965174f, -6.1246448f},    {0.082f, 1.0444087f, -6.1102777f},
                         {-0.082f, 1.0444087f, -6.1102777f},   {-0.114f, 0.9965174f, -6.1246448f}};
    fan(mesh, combiner_glass, {0, 0.9709754f, -6.132307f}, rim, {0, -0.28734788f, 0.9578263f});
}

void build(std::vector<ModelPart>& parts) {
    PartMesh tub, panel, consoles, seat, combiner;
    build_tub(tub);
    parts.push_back(fighter_pit::static_part("cockpit tub", std::move(tub)));
    build_instrument_panel(panel);
    parts.push_back(fighter_pit::static_part("instrument panel", std::move(panel)));
    build_consoles(consoles);
    parts.push_back(fighter_pit::static_part("consoles", std::move(consoles)));
    build_seat(seat);
    parts.push_back(fighter_pit::static_part("ejection seat", std::move(seat)));
    build_combiner(combiner);
    parts.push_back(fighter_pit::glass_part("hud combiner", std::move(combiner)));
    flight_controls(parts);
}

}  // namespace vz::aircraft::f22::pit
