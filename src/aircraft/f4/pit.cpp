// The two-seat fighter's cockpit assembly and the section functions every piece of it is
// fitted by: the fuselage's cross-section over the cockpit, the canopy's plan and the room
// left inside both; its round gauge and the seats.
#include "aircraft/f4/pit.h"

#include <cmath>

#include "aircraft/fa18/pit.h"
#include "airframe/mesh_ops.h"

namespace vz::aircraft::f4::pit {

using namespace airframe;

namespace {

// z, exponent n, keel, widest line, crown, half-breadth at the widest line.
constexpr int section_count = 23;
constexpr float sections[section_count][6] = {
    {-9.8f, 2, -0.33f, -0.33f, -0.33f, 0},        {-9.55f, 2, -0.44f, -0.32f, -0.2f, 0.11f},
    {-9.1f, 2, -0.55f, -0.31f, -0.06f, 0.22f},    {-8.5f, 2, -0.66f, -0.3f, 0.08f, 0.32f},
    {-7.9f, 2, -0.76f, -0.29f, 0.19f, 0.4f},      {-7.2f, 2.1f, -0.83f, -0.27f, 0.31f, 0.455f},
    {-6.5f, 2.2f, -0.88f, -0.25f, 0.42f, 0.5f},   {-5.8f, 2.3f, -0.92f, -0.22f, 0.52f, 0.54f},
    {-5, 2.4f, -0.95f, -0.2f, 0.6f, 0.58f},       {-4.2f, 2.5f, -0.96f, -0.18f, 0.66f, 0.62f},
    {-3.4f, 2.6f, -0.96f, -0.16f, 0.72f, 0.66f},  {-2.6f, 2.8f, -0.96f, -0.15f, 0.78f, 0.72f},
    {-1.8f, 3.2f, -0.96f, -0.15f, 0.84f, 1},      {-0.8f, 3.6f, -0.96f, -0.15f, 0.9f, 1.3f},
    {0.5f, 3.8f, -0.95f, -0.15f, 0.93f, 1.34f},   {1.8f, 3.6f, -0.92f, -0.15f, 0.94f, 1.28f},
    {3, 3.2f, -0.86f, -0.12f, 0.95f, 1.12f},      {3.7f, 3, -0.8f, -0.05f, 0.95f, 1.02f},
    {4.05f, 2.6f, 0.1f, 0.5f, 0.95f, 0.6f},       {5, 2.4f, 0.16f, 0.54f, 0.95f, 0.52f},
    {6.5f, 2.2f, 0.26f, 0.58f, 0.93f, 0.42f},     {8, 2, 0.4f, 0.62f, 0.86f, 0.27f},
    {8.9f, 2, 0.62f, 0.64f, 0.66f, 0.03f},
};

// Forward station (-z), rail half-width, apex height, nose first.
constexpr int canopy_count = 11;
constexpr float canopy_rows[canopy_count][3] = {
    {6.55f, 0.36f, 0.48f}, {6.25f, 0.42f, 0.8f}, {5.9f, 0.47f, 1.06f}, {5.55f, 0.5f, 1.22f},
    {5.1f, 0.52f, 1.31f},  {4.6f, 0.53f, 1.35f}, {4.1f, 0.54f, 1.38f}, {3.6f, 0.54f, 1.39f},
    {3.1f, 0.53f, 1.38f},  {2.7f, 0.5f, 1.36f},  {2.4f, 0.46f, 1.34f},
};

struct Section {
    float n, keel, beam, crown, half_beam;
};

// The first interval holding z wins, so a station on a breakpoint takes the interval that
// ends there; outside the table (and for NaN) the end rows are held.
Section section_at(float z) {
    auto row = [](int k) {
        const float* r = sections[k];
        return Section{r[1], r[2], r[3], r[4], r[5]};
    };
    if (z <= sections[0][0]) return row(0);
    for (int k = 0; k + 1 < section_count; ++k) {
        const float z0 = sections[k][0], z1 = sections[k + 1][0];
        if (z0 <= z && z <= z1) {
            const float t = (z - z0) / (z1 - z0);
            float v[5];
            for (int j = 0; j < 5; ++j) v[j] = sections[k][j + 1] + t * (sections[k + 1][j + 1] - sections[k][j + 1]);
            return {v[0], v[1], v[2], v[3], v[4]};
        }
    }
    return row(section_count - 1);
}

// (max(1 - r^n, 0))^(1/n): the superellipse's height share at the breadth share r.
float superellipse(float r, float n) { return pow_wide(std::max(1 - pow_wide(r, n), 0.0f), 1 / n); }

constexpr Finish wheel_white{M_PLASTIC, 0, {0.75f, 0.74f, 0.7f}, 0};
constexpr Vec3 front_seat{0, 0.08f, -0.55f}, rear_seat{0, 0.1f, 0.9f};

// Every vertex moved; normals made unit again (a zero normal stays zero).
void translate(PartMesh& m, Vec3 by) {
    for (ModelVertex& v : m.vertices) {
        v.pos = v.pos + by;
        v.nrm = unit_or_zero(v.nrm);
    }
}

ControlTerm inert() {
    ControlTerm t;
    t.channel = 10;
    return t;
}

// The gear handle on the front panel's left edge, over the slot the panel cuts for it.
ModelPart gear_handle() {
    const PanelFrame panel{{0, 0.665f, -5.82f}, {1, 0, 0}, {0, 0.96592593f, -0.25881907f}};
    const Vec3 u = panel.u, v = panel.v, n = panel.normal();
    const Vec3 p = panel.origin - 0.345f * u - 0.015f * v;
    PartMesh m;
    fighter_pit::tube(m, fighter_pit::STEEL, {p - 0.01f * n, p + 0.05f * n}, 0.0045f, 10, false);
    fighter_pit::lathe(m, wheel_white, p + 0.054f * n - 0.012f * u, u,
                       {{0, 0}, {0.016f, 0}, {0.019f, 0.003f}, {0.019f, 0.021f}, {0.016f, 0.024f}, {0, 0.024f}}, 22, false);
    fighter_pit::lathe(m, fa18::pit::RED_LAMP, p + 0.054f * n - 0.013f * u, u, {{0, 0}, {0.009f, 0}, {0.009f, 0.026f}, {0, 0.026f}}, 14,
                       false);
    ModelPart part = fighter_pit::static_part("gear handle", std::move(m));
    // The gear selector slides the handle 28 mm down the panel face or up it.
    part.motion = Driven{inert(), inert(), fighter_pit::gear_handle_slide(0.028f), v};
    part.pivot = p;
    return part;
}

}  // namespace

const std::array<ConsolePanel, 6> front_left_panels{{
    {-5.8f, -5.63f, "ELEC"}, {-5.63f, -5.47f, "FUEL"}, {-5.47f, -5.03f, ""},
    {-5.03f, -4.85f, "COMM"}, {-4.85f, -4.65f, "FCS"}, {-4.65f, -4.43f, "OIL"},
}};
const std::array<ConsolePanel, 6> front_right_panels{{
    {-5.8f, -5.6f, "INTR LT"}, {-5.6f, -5.38f, "IFF"}, {-5.38f, -5.16f, "NAV"},
    {-5.16f, -4.92f, "TCN"},   {-4.92f, -4.68f, "ILS"}, {-4.68f, -4.43f, "DEFOG"},
}};
const std::array<ConsolePanel, 3> rear_left_panels{{{-4.18f, -3.9f, "COMM"}, {-3.9f, -3.58f, "SNSR"}, {-3.58f, -3.06f, "-"}}};
const std::array<ConsolePanel, 3> rear_right_panels{{{-4.18f, -3.88f, "NAV"}, {-3.88f, -3.56f, "INS"}, {-3.56f, -3.06f, "-"}}};

float pow_wide(float x, float e) { return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(e))); }

float top_height(float z, float x) {
    const Section s = section_at(z);
    const float r = std::min(std::fabs(x), s.half_beam) / std::max(s.half_beam, 0.000001f);
    return s.beam + superellipse(r, s.n) * (s.crown - s.beam);
}

float crown(float z) { return section_at(z).crown; }

CanopySection canopy_section(float z) {
    const float* first = canopy_rows[0];
    const float* last = canopy_rows[canopy_count - 1];
    if (z <= -6.55f) return {first[0], first[1], first[2]};
    if (z > -2.4f) return {last[0], last[1], last[2]};
    const float f = -z;
    for (int k = 0; k + 1 < canopy_count; ++k) {
        const float* a = canopy_rows[k];
        const float* b = canopy_rows[k + 1];
        if (a[0] >= f && f >= b[0]) {
            const float t = (f - a[0]) / (b[0] - a[0]);
            return {f, a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2])};
        }
    }
    // Only a NaN station gets here.
    return {last[0], last[1], last[2]};
}

float inner_half_width(float z, float y) {
    const CanopySection c = canopy_section(z);
    const float sill = top_height(z, c.rail_half_width - 0.025f) - 0.04f;
    const float h = std::min(y, sill);
    const Section s = section_at(z);
    const float r = std::clamp(h >= s.beam ? (h - s.beam) / (s.crown - s.beam) : (s.beam - h) / (s.beam - s.keel), 0.0f, 1.0f);
    const float skin = s.half_beam * superellipse(r, s.n) - 0.035f;
    const float rail = c.rail_half_width - 0.025f - 0.004f;
    return std::max(std::min(rail, skin), 0.26f);
}

void round_gauge(PartMesh& mesh, const PanelFrame& frame, float a, float b, float r, float dial, float seed) {
    // The ring's last point dips under the face to close the gap to the plate.
    static const fighter_pit::GaugeStyle style{.bezel_profile = fighter_pit::rolled_bezel, .bezel_points = 5};
    fighter_pit::round_gauge(mesh, frame, a, b, r, dial, seed, style);
}

PartMesh seat(Vec3 translation) {
    PartMesh m;
    fighter_pit::ejection_seat(m);
    for (float ox : {-0.055f, 0.055f}) {
        const Vec3 o{ox, 1.1333631f, -4.225134f};
        std::vector<Vec3> loop;
        for (int k = 0; k <= 12; ++k) {
            const float th = static_cast<float>(k) * 3.14159265f / 12;
            loop.push_back(o + Vec3{0.036f * std::cos(th), 0, 0} + std::sin(th) * Vec3{0, 0.0233374f, -0.0458187f});
        }
        fighter_pit::tube(m, fighter_pit::stripe(-0.014f), loop, 0.006f, 8, true);
    }
    translate(m, translation);
    return m;
}

void build(std::vector<ModelPart>& parts) {
    PartMesh tub, panel, console_mesh, glass;
    build_tub(tub);
    parts.push_back(fighter_pit::static_part("cockpit tub", std::move(tub)));
    build_front_panel(panel);
    build_glareshield(panel);
    build_rear_panel(panel);
    parts.push_back(fighter_pit::static_part("instrument panel", std::move(panel)));
    consoles(console_mesh, 0.495f, 0.24f, -5.8f, -4.42f, 60, front_left_panels, front_right_panels);
    consoles(console_mesh, 0.515f, 0.26f, -4.18f, -3.05f, 160, rear_left_panels, rear_right_panels);
    parts.push_back(fighter_pit::static_part("consoles", std::move(console_mesh)));
    parts.push_back(fighter_pit::static_part("ejection seat", seat(front_seat)));
    parts.push_back(fighter_pit::static_part("rear ejection seat", seat(rear_seat)));
    build_sight_glass(glass);
    ModelPart sight = fighter_pit::static_part("sight glass", std::move(glass));
    // Glass is left out of the occlusion bake and drawn in the glass pass.
    sight.apart = true;
    sight.occludes = false;
    parts.push_back(std::move(sight));

    // The kit builds the controls at the carrier fighter's seat; the front seat here sits
    // 8 cm higher and 55 cm further forward. Its gear handle stands on that type's wall
    // panel, so this cockpit brings its own.
    std::vector<ModelPart> kit;
    fa18::pit::flight_controls(kit);
    std::vector<std::optional<std::size_t>> moved_to(kit.size());
    for (std::size_t i = 0; i < kit.size(); ++i) {
        ModelPart& p = kit[i];
        if (p.name == "gear handle") continue;
        moved_to[i] = parts.size();
        translate(p.mesh, front_seat);
        p.pivot = p.pivot + front_seat;
        if (p.parent) p.parent = *p.parent < i ? moved_to[*p.parent] : std::nullopt;
        parts.push_back(std::move(p));
    }
    parts.push_back(gear_handle());
}

}  // namespace vz::aircraft::f4::pit
