// The carrier fighter's cockpit assembly and the shape functions its builders share: the
// canopy stations, the tub's half-width, the fuselage skin over the cockpit, canted frames,
// round gauges and display units.
#include "aircraft/fa18/pit.h"

#include <cmath>

#include "aircraft/types.h"

namespace vz::aircraft::fa18::pit {

using namespace airframe;
using fighter_pit::lathe;

namespace {

// Station (s = -z), half-width, height.
constexpr float canopy_stations[10][3] = {
    {6.25f, 0.4f, 0.64f}, {6, 0.45f, 0.8f},  {5.7f, 0.5f, 1},     {5.4f, 0.52f, 1.12f}, {5, 0.53f, 1.2f},
    {4.5f, 0.53f, 1.22f}, {4, 0.52f, 1.2f},  {3.5f, 0.48f, 1.12f}, {3.1f, 0.42f, 0.98f}, {2.7f, 0.34f, 0.8f},
};

constexpr Finish combiner_glass{M_GLASS, 0, {0.1f, 0.1f, 0.1f}, 0};
constexpr Finish rubber{M_RUBBER, 0, {0.045f, 0.045f, 0.047f}, 0};

// The tub wall's half-width from the canopy's plan less an inset, held beyond the stations.
float table_width(float z, float inset) {
    if (z <= -6.25f) return 0.4f - inset;
    if (!(z <= -2.7f)) return 0.34f - inset;
    return std::fabs(canopy_at(z).half_width - inset);
}

// min that falls back to the first value when the result is NaN.
float min_or(float a, float b) {
    const float m = std::min(a, b);
    return std::isnan(m) ? a : m;
}

}  // namespace

CanopyStation canopy_at(float z) {
    const auto v = lerp_table_desc<2>(canopy_stations, 10, -z);
    return {v[0], v[1]};
}

float tub_half_width(float z, float y) {
    const BodySection b = body_section(-z);
    const float A = b.half_width, T = b.top, M = b.middle, L = b.bottom, e = b.exponent;
    const float r1 = min_or(table_width(z, 0.025f), A) / std::max(A, 0.000001f);
    const float y_lim = M + (T - M) * std::pow(std::max(0.0f, 1 - std::pow(r1, e)), 1 / e) - 0.04f;
    const float yc = min_or(y, y_lim);
    const float r2 = std::clamp(yc >= M ? (yc - M) / (T - M) : (M - yc) / (M - L), 0.0f, 1.0f);
    const float skin = A * std::pow(std::max(0.0f, 1 - std::pow(r2, e)), 1 / e) - 0.035f;
    return std::max(min_or(table_width(z, 0.029f), skin), 0.26f);
}

float top_at(float z) { return body_section(-z).top; }

float skin_top(float x, float z) {
    const BodySection b = body_section(-z);
    const float w = b.half_width, e = b.exponent;
    const float r = std::min(std::fabs(x), w) / std::max(w, 0.000001f);
    return b.middle + (b.top - b.middle) * std::pow(std::max(0.0f, 1 - std::pow(r, e)), 1 / e);
}

PanelFrame canted_frame(const PanelFrame& frame, float a, float b, float w) {
    return fighter_pit::canted_toward(frame, a, b, w, {eye[0], eye[1], eye[2]});
}

void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed) {
    // A thicker plate, the face higher on it, and a ring that ends at its outer top edge.
    static const fighter_pit::GaugeStyle style{.plate_lift = 0.006f,
                                               .half_thickness = 0.006f,
                                               .face_height = 0.0125f,
                                               .bezel_profile = fighter_pit::rolled_bezel,
                                               .bezel_points = 4,
                                               .screw_height = 0.012f};
    fighter_pit::round_gauge(mesh, frame, a, b, r, dial, seed, style);
}

void knurled_knob(PartMesh& mesh, const PanelFrame& frame, float a) {
    const Vec3 p = frame.point(a, -0.066f), n = frame.normal();
    lathe(mesh, {M_ALU, P_KNURL, {0.4f, 0.41f, 0.43f}, 0}, p, n,
          {{0.009350001f, 0}, {0.009350001f, 0.002125f}, {0.0085f, 0.0025500003f}, {0.0085f, 0.009350001f},
           {0.00765f, 0.010625001f}, {0, 0.01088f}},
          18, false);
    disc(mesh, fighter_pit::BLACK_PLASTIC, p + 0.0109225f * n, n, frame.v, 0.0046750004f, 14);
}

void display_unit(PartMesh& mesh, const PanelFrame& frame, float id, float s, float seed) {
    const Vec3 n = frame.normal();
    auto reversed = [](std::vector<Vec2> v) {
        std::reverse(v.begin(), v.end());
        return v;
    };
    const Vec2 octagon[8] = {{0.74f * s, -s}, {-0.74f * s, -s}, {-s, -0.74f * s}, {-s, 0.74f * s},
                             {-0.74f * s, s}, {0.74f * s, s},   {s, 0.74f * s},   {s, -0.74f * s}};
    extruded_polygon(mesh, fighter_pit::BEZEL, octagon, {reversed(fighter_pit::rounded_rect(0.71f * s + 0.003f, 0.71f * s + 0.003f, 0.004f))},
                     frame.origin + 0.018f * n, frame.u, frame.v, 0.018f);
    const auto surround = fighter_pit::rounded_rect(0.71f * s + 0.003f, 0.71f * s + 0.003f, 0.004f);
    extruded_polygon(mesh, FRAME_BLACK, surround, {reversed(fighter_pit::rounded_rect(0.71f * s, 0.71f * s, 0.002f))},
                     frame.origin + 0.009f * n, frame.u, frame.v, 0.002f);
    fighter_pit::panel_quad(mesh, {M_DISPLAY, 0, {0, 0, 0}, id}, frame.origin + 0.0085f * n, frame.u, frame.v, 0.71f * s, 0.71f * s);

    const PanelFrame face = frame.raised(0.018f);
    const float e = s - 0.0125f;
    const Quat q = frame.rotation(), q_side = quat_mul(q, Quat{0, 0, 0.70710677f, 0.70710677f});
    for (int k = -2; k <= 2; ++k) {
        const float t = 0.024f * static_cast<float>(k);
        const Vec3 half{0.0062f, 0.005f, 0.0024f};
        rounded_box(mesh, rubber, face.point(t, e) + 0.0022f * n, half, 0.0016f, q);
        rounded_box(mesh, rubber, face.point(t, -e) + 0.0022f * n, half, 0.0016f, q);
        rounded_box(mesh, rubber, face.point(-e, t) + 0.0022f * n, half, 0.0016f, q_side);
        rounded_box(mesh, rubber, face.point(e, t) + 0.0022f * n, half, 0.0016f, q_side);
    }
    const float c = 0.87f * s - 0.004f;
    fighter_pit::knob(mesh, face, -c, c, 0.0055f, seed);
    fighter_pit::knob(mesh, face, -c, -c, 0.005f, seed + 1);
    fighter_pit::knob(mesh, face, c, -c, 0.005f, seed + 2);
    fighter_pit::legend(mesh, face, 0.003f - c, 0.011f + c, 0.003f, "NIGHT");
    fighter_pit::legend(mesh, face, -0.001f - c, -0.01f - c, 0.0028f, "BRT");
    fighter_pit::legend(mesh, face, c, -0.01f - c, 0.0028f, "CONT");
    for (auto [sg, tau] : {std::pair{-1.0f, 1.0f}, {1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, -1.0f}})
        dome(mesh, fighter_pit::BLACK_SCREW, face.point(sg * (s - 0.004f), tau * 0.62f * (s - 0.03f)), n, 0.0018f, 0.00057599996f,
             8, 6.2831855f * fighter_pit::hash(seed + sg + 0.62f * tau));
}

void build_combiner(PartMesh& mesh) {
    const Vec3 rim[6] = {{-0.09f, 0.872f, -5.262f},           {0.09f, 0.872f, -5.262f},
                         {0.092f, 0.9965174f, -5.2246447f},   {0.062f, 1.0444087f, -5.2102776f},
                         {-0.062f, 1.0444087f, -5.2102776f},  {-0.092f, 0.9965174f, -5.2246447f}};
    fan(mesh, combiner_glass, {0, 0.9709754f, -5.2323074f}, rim, {0, -0.28734788f, 0.95782626f});
}

void build(std::vector<ModelPart>& parts) {
    PartMesh tub, panel, consoles, seat, combiner;
    build_tub(tub);
    parts.push_back(fighter_pit::static_part("cockpit tub", std::move(tub)));
    build_instrument_panel(panel);
    parts.push_back(fighter_pit::static_part("instrument panel", std::move(panel)));
    build_consoles(consoles);
    parts.push_back(fighter_pit::static_part("consoles", std::move(consoles)));
    fighter_pit::ejection_seat(seat);
    parts.push_back(fighter_pit::static_part("ejection seat", std::move(seat)));
    build_combiner(combiner);
    parts.push_back(fighter_pit::glass_part("hud combiner", std::move(combiner)));
    flight_controls(parts);
}

}  // namespace vz::aircraft::fa18::pit
