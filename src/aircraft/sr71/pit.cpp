// The reconnaissance jet's cockpit assembly and the section functions every builder of it
// places its walls, sills and glareshield by: the fuselage's upper surface round the cockpit,
// the canopy over both seats, the sill and the tub's and canopy's usable half-widths.
#include "aircraft/sr71/pit.h"

#include <cmath>
#include <string_view>

#include "aircraft/fa18/pit.h"
#include "airframe/embedded_build.h"

namespace vz::aircraft::sr71::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

// Station (forward of z = -3.3), chine half-span, crown, keel, half-breadth of the crown.
constexpr float body_rows[22][5] = {
    {16.7f, 0, -0.1f, -0.1f, 0},           {16.4f, 0.1f, -0.02f, -0.17f, 0.07f},  {15.8f, 0.24f, 0.1f, -0.27f, 0.17f},
    {15, 0.4f, 0.24f, -0.38f, 0.28f},      {14, 0.58f, 0.38f, -0.48f, 0.4f},      {13, 0.74f, 0.5f, -0.56f, 0.5f},
    {12, 0.88f, 0.6f, -0.63f, 0.58f},      {11, 0.98f, 0.68f, -0.69f, 0.64f},     {10, 1.06f, 0.74f, -0.74f, 0.7f},
    {9, 1.14f, 0.78f, -0.78f, 0.75f},      {8, 1.22f, 0.8f, -0.8f, 0.79f},        {6.5f, 1.36f, 0.81f, -0.81f, 0.81f},
    {5, 1.52f, 0.81f, -0.81f, 0.81f},      {3.2f, 1.66f, 0.81f, -0.81f, 0.81f},   {1.2f, 1.72f, 0.81f, -0.81f, 0.81f},
    {-2, 1.72f, 0.81f, -0.83f, 0.86f},     {-4.2f, 1.72f, 0.82f, -0.86f, 0.9f},   {-6.4f, 1.72f, 0.81f, -0.83f, 0.86f},
    {-9, 1.68f, 0.72f, -0.7f, 0.76f},      {-11, 1.5f, 0.54f, -0.48f, 0.58f},     {-13, 0.9f, 0.28f, -0.28f, 0.32f},
    {-14.74f, 0.04f, -0.07f, -0.13f, 0.02f},
};
// Station, rail half-width, apex height: one canopy over both seats.
constexpr float canopy_rows[10][3] = {
    {12.35f, 0.2f, 0.6f}, {12, 0.32f, 0.86f},   {11.6f, 0.4f, 1.06f}, {11.2f, 0.43f, 1.14f}, {10.7f, 0.44f, 1.16f},
    {10.2f, 0.44f, 1.16f}, {9.7f, 0.44f, 1.15f}, {9.2f, 0.42f, 1.1f},  {8.8f, 0.34f, 0.98f},  {8.5f, 0.22f, 0.86f},
};
constexpr float y_chine = -0.1f;

float station(float z) { return -3.3f - z; }

// The first pair of rows (from the top) that brackets s, as the upper row's index and the
// fraction toward the next row; false when s lies below the last row (or is not a number).
template <std::size_t Cols, std::size_t Rows>
bool find_pair(const float (&rows)[Rows][Cols], float s, std::size_t& i, float& t) {
    for (i = 0; i + 1 < Rows; ++i) {
        const float hi = rows[i][0], lo = rows[i + 1][0];
        if (hi >= s && s >= lo) {
            t = (hi - s) / (hi - lo);
            return true;
        }
    }
    return false;
}

float cube(float x) { return x * x * x; }

// The arm of the canopy's quarter circle, linear between the circle's points at 90, 60, 30
// and 0 degrees.
float quarter_circle(float r) {
    constexpr float c30 = 0.8660254f;
    if (r >= c30) return 0.5f + (0 - 0.5f) * (r - c30) / (1 - c30);
    if (r >= 0.5f) return c30 + (0.5f - c30) * (r - 0.5f) / (c30 - 0.5f);
    return 1 + (c30 - 1) * r / 0.5f;
}

constexpr Finish satin_dark{M_SATIN, P_PIT, {0.055f, 0.057f, 0.06f}, 0};
constexpr Finish head_fabric{M_FABRIC, 0, {0.03f, 0.031f, 0.034f}, 0};
constexpr Finish wheel_white{M_PLASTIC, 0, {0.75f, 0.74f, 0.7f}, 0};
constexpr Quat back_tilt{0.11750042f, 0, 0, 0.99307287f};

constexpr Vec3 front_seat_shift{0, -0.13f, -9.75f};
constexpr Vec3 rear_seat_shift{0, -0.13f, -8.4f};

void move_mesh(PartMesh& m, Vec3 t) {
    for (ModelVertex& v : m.vertices) {
        v.pos = v.pos + t;
        v.nrm = normal_rule(v.nrm);
    }
}

// The type's own gear handle: a stem out of the slot on the front panel's left side, a white
// wheel and the warning lamp through it, sliding up or down the panel face.
ModelPart gear_handle() {
    const PanelFrame panel{{0, 0.555f, -15}, {1, 0, 0}, {0, 0.9659258f, -0.25881907f}};
    const Vec3 n = panel.normal(), u = panel.u;
    const Vec3 p = panel.origin - 0.292f * u - 0.075f * panel.v;
    PartMesh m;
    tube(m, fighter_pit::STEEL, {p - 0.01f * n, p + 0.045f * n}, 0.0045f, 10, false);
    lathe(m, wheel_white, p + 0.049f * n - 0.011f * u, u,
          {{0, 0}, {0.015f, 0}, {0.018f, 0.003f}, {0.018f, 0.019f}, {0.015f, 0.022f}, {0, 0.022f}}, 22, false);
    lathe(m, fa18::pit::RED_LAMP, p + 0.049f * n - 0.012f * u, u, {{0, 0}, {0.0085f, 0}, {0.0085f, 0.024f}, {0, 0.024f}}, 14, false);
    ModelPart part = fighter_pit::static_part("gear handle", std::move(m));
    part.motion = Driven{idle_term(), idle_term(), fighter_pit::gear_handle_slide(0.028f), {0, 0.9659258f, -0.2588191f}};
    part.pivot = p;
    part.axis = {1, 0, 0};
    return part;
}

}  // namespace

BodySection body_section(float z) {
    const float s = station(z);
    auto row = [](const float (&r)[5]) { return BodySection{r[0], r[1], r[2], y_chine, r[3], r[4]}; };
    if (s >= body_rows[0][0]) return row(body_rows[0]);
    std::size_t i = 0;
    float t = 0;
    if (!find_pair(body_rows, s, i, t)) return row(body_rows[21]);
    const float(&hi)[5] = body_rows[i];
    const float(&lo)[5] = body_rows[i + 1];
    float c[5];
    for (int k = 0; k < 5; ++k) c[k] = hi[k] + (lo[k] - hi[k]) * t;
    return {c[0], c[1], c[2], y_chine, c[3], c[4]};
}

CanopyStation canopy_at(float z) {
    const float s = station(z);
    if (s >= canopy_rows[0][0]) return {0.2f, 0.6f};
    std::size_t i = 0;
    float t = 0;
    if (!find_pair(canopy_rows, s, i, t)) return {0.22f, 0.86f};
    const float(&hi)[3] = canopy_rows[i];
    const float(&lo)[3] = canopy_rows[i + 1];
    return {hi[1] + (lo[1] - hi[1]) * t, hi[2] + (lo[2] - hi[2]) * t};
}

float upper_offset(const BodySection& sec, float x) {
    if (sec.chine_half_span < 1e-6f) return 0;
    const float X = std::min(std::fabs(x), sec.chine_half_span);
    const float d = sec.y_crown - sec.y_chine;
    float body = 0;
    if (sec.half_breadth > 1e-6f && X < sec.half_breadth) {
        const float r = X / sec.half_breadth;
        body = cube(d * std::sqrt(std::max(1 - r * r, 0.0f)));
    }
    // The thin wedge out to the chine edge, blended with the crown by the sum of cubes.
    const float chine = cube(std::min(d, 0.15f) * std::pow(1 - X / sec.chine_half_span, 0.75f));
    return std::cbrt(body + chine);
}

float upper_surface(float z, float x) { return y_chine + upper_offset(body_section(z), x); }

float sill_height(float z) {
    const float w = std::fabs(canopy_at(z).rail_half_width);
    return y_chine + upper_offset(body_section(z), w) - 0.02f;
}

float canopy_height(float z, float x) {
    const CanopyStation c = canopy_at(z);
    const float sill = sill_height(z);
    const float r = std::min(std::fabs(x) / c.rail_half_width, 1.0f);
    return sill + (c.apex_height - sill) * quarter_circle(r) - 0.006f;
}

float tub_half_width(float z, float y) {
    const float sill = sill_height(z);
    const BodySection sec = body_section(z);
    float b = 0;
    if (sec.chine_half_span >= 1e-6f) {
        // The height above the chine line, held 4 cm under the sill.
        const float l = std::max(std::min(y, sill - 0.04f) - sec.y_chine, 0.0f);
        if (l < upper_offset(sec, 0)) {
            // The largest offset at which the surface still stands at least l above the chines.
            float lo = 0, hi = sec.chine_half_span;
            for (int k = 0; k < 24; ++k) {
                const float m = (lo + hi) / 2;
                if (l <= upper_offset(sec, std::min(std::fabs(m), sec.chine_half_span))) lo = m;
                else hi = m;
            }
            b = lo;
        }
    }
    const float f = b - 0.035f;
    // Under the canopy openings the tub keeps inside the canopy's rail.
    if (-15.3f < z && z < -12.3f) return std::min(canopy_at(z).rail_half_width - 0.034f, f);
    return std::min(f, 0.3f);
}

float inner_half_width(float z, float y) {
    if (sill_height(z) >= y) return tub_half_width(z, y);
    float lo = 0, hi = canopy_at(z).rail_half_width;
    for (int k = 0; k < 20; ++k) {
        const float m = (lo + hi) / 2;
        if (canopy_height(z, m) >= y) lo = m;
        else hi = m;
    }
    return lo - 0.015f;
}

PartMesh seat(Vec3 t) {
    PartMesh m;
    fighter_pit::ejection_seat(m);
    rounded_box(m, satin_dark, {0, 0.9891776f, -4.1599836f}, {0.17f, 0.155f, 0.098f}, 0.006f, back_tilt);
    rounded_box(m, head_fabric, {0, 0.9965677f, -4.2764754f}, {0.12f, 0.095f, 0.034f}, 0.006f, back_tilt);
    move_mesh(m, t);
    // The kit's seat stands taller than this canopy allows over the rear seat.
    for (ModelVertex& v : m.vertices) v.pos.y = std::min(v.pos.y, canopy_height(v.pos.z, v.pos.x) - 0.03f);
    return m;
}

void build(std::vector<ModelPart>& parts) {
    const std::size_t first = parts.size();
    PartMesh tub, panel, side;
    build_tub(tub);
    parts.push_back(fighter_pit::static_part("cockpit tub", std::move(tub)));
    front_panel(panel);
    glareshield(panel);
    rear_panel(panel);
    parts.push_back(fighter_pit::static_part("instrument panel", std::move(panel)));
    consoles(side, -15.13f, -13.93f, 60, front_left_panels, front_right_panels);
    consoles(side, -13.85f, -12.5f, 160, rear_left_panels, rear_right_panels);
    parts.push_back(fighter_pit::static_part("consoles", std::move(side)));
    parts.push_back(fighter_pit::static_part("ejection seat", seat(front_seat_shift)));
    parts.push_back(fighter_pit::static_part("rear ejection seat", seat(rear_seat_shift)));

    // The kit's controls, moved to the front seat; this type has its own gear handle on the
    // panel, so the kit's is dropped and its children lose their parent.
    std::vector<ModelPart> kit;
    fa18::pit::flight_controls(kit);
    std::vector<std::optional<std::size_t>> moved_to(kit.size());
    for (std::size_t i = 0; i < kit.size(); ++i) {
        ModelPart& p = kit[i];
        if (p.name == "gear handle") continue;
        if (p.parent) {
            if (*p.parent >= i) throw Fault("a cockpit control's parent must come before it");
            p.parent = moved_to[*p.parent] ? std::optional<std::size_t>(*moved_to[*p.parent]) : std::nullopt;
        }
        move_mesh(p.mesh, front_seat_shift);
        p.pivot = p.pivot + front_seat_shift;
        moved_to[i] = parts.size() - first;
        if (p.parent) *p.parent += first;
        parts.push_back(std::move(p));
    }
    parts.push_back(gear_handle());
}

}  // namespace vz::aircraft::sr71::pit
