// The tandem cockpit's instrument panels: the pilot's panel with its radar scope, flight and
// engine instruments, warning, gear and flap lights, switches and the stores panel under it;
// the glareshield hood and gunsight over it; and the rear seat's panel on the arch.
// The legends beside the instruments are laid from the face lifted 0.4 mm, so that with their
// own lift they stand 0.8 mm proud.
#include <cmath>

#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"

namespace vz::aircraft::f4::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

using fa18::pit::FRAME_BLACK;
using fa18::pit::GREEN_LAMP;
using fa18::pit::RED_LAMP;
using fa18::pit::TUB_GREY;
constexpr Finish strut_grey{M_PLASTIC, 0, {0.022f, 0.022f, 0.024f}, 0};
constexpr Finish scope_screen{M_GLASS, 0, {0.015f, 0.035f, 0.02f}, 0};
constexpr Finish hood_rubber{M_RUBBER, 0, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish lamp_amber{M_LAMP, 0, {1, 0.55f, 0.05f}, 8};
constexpr Finish slot_black{M_BLACK, 0, {0.004f, 0.004f, 0.004f}, 0};
constexpr Finish guard_red{M_PAINT, 0, {0.34f, 0.03f, 0.02f}, 0};
constexpr Finish lens_glass{M_GLASS, 0, {0.03f, 0.03f, 0.04f}, 0};
constexpr Finish sight_glass{M_GLASS, 0, {0.1f, 0.1f, 0.1f}, 0};

// The pilot's panel leans back 15 degrees; the rear one 10.
const PanelFrame panel{{0, 0.665f, -5.82f}, {1, 0, 0}, {0, 0.96592593f, -0.25881907f}};
const PanelFrame rear{{0, 0.8f, -4.3f}, {1, 0, 0}, {0, 0.98480785f, -0.1736482f}};

struct Gauge {
    float a, b, r, dial, seed;
};

void scope(PartMesh& m, const PanelFrame& f, float rim, float screen, float depth_top, float hood_at,
           std::initializer_list<Vec2> hood, std::uint32_t segments) {
    const Vec3 s = f.origin, n = f.normal();
    lathe(m, fighter_pit::BEZEL, s, n, {{rim, 0}, {rim, depth_top}, {screen, depth_top + 0.002f}, {screen, 0.004f}}, segments, false);
    disc(m, scope_screen, s + 0.004f * n, n, f.v, screen, segments);
    lathe(m, hood_rubber, s + hood_at * n, n, hood, segments, true);
}

std::vector<Vec3> glareshield_edge() {
    const Vec3 points[11] = {{-0.448f, 0.47f, -5.74f}, {-0.452f, 0.6f, -5.75f}, {-0.415f, 0.725f, -5.77f}, {-0.315f, 0.842f, -5.79f},
                             {-0.15f, 0.868f, -5.8f},  {0, 0.872f, -5.8f},      {0.15f, 0.868f, -5.8f},    {0.315f, 0.842f, -5.79f},
                             {0.415f, 0.725f, -5.77f}, {0.452f, 0.6f, -5.75f},  {0.448f, 0.47f, -5.74f}};
    return fighter_pit::catmull_rom(points, 5);
}

}  // namespace

void build_front_panel(PartMesh& m) {
    const Vec3 n = panel.normal();
    const Vec2 outline[6] = {{0.385f, -0.2f}, {-0.385f, -0.2f}, {-0.385f, 0.06f}, {-0.29f, 0.18f}, {0.29f, 0.18f}, {0.385f, 0.06f}};
    extruded_polygon(m, FRAME_BLACK, outline, {}, panel.origin, panel.u, panel.v, 0.03f);

    const PanelFrame scope_frame{panel.point(0, 0.108f), panel.u, panel.v};
    scope(m, scope_frame, 0.066f, 0.058f, 0.012f, 0.012f, {{0.064f, 0}, {0.068f, 0.03f}, {0.064f, 0.032f}, {0.059f, 0}}, 36);
    fighter_pit::knob(m, scope_frame, -0.085f, -0.045f, 0.0045f, 20);
    fighter_pit::knob(m, scope_frame, 0.085f, -0.045f, 0.0045f, 21);

    // Attitude and heading in the middle, Mach, airspeed and turn to the left, fuel,
    // altimeter and climb to the right, clock and course deviation outboard.
    const Gauge flight[10] = {{0, -0.022f, 0.052f, 1, 1},       {0, -0.137f, 0.045f, 4, 2},       {-0.125f, 0.095f, 0.033f, 27, 3},
                              {-0.125f, 0, 0.041f, 0, 4},        {-0.125f, -0.1f, 0.036f, 3, 5},   {0.125f, 0.095f, 0.033f, 26, 6},
                              {0.125f, 0, 0.041f, 2, 7},         {0.125f, -0.1f, 0.036f, 5, 8},    {-0.215f, 0.012f, 0.029f, 14, 9},
                              {-0.215f, -0.085f, 0.031f, 15, 10}};
    for (const Gauge& g : flight) round_gauge(m, panel, g.a, g.b, g.r, g.dial, g.seed);
    const PanelFrame lifted = panel.raised(0.0004f);
    fighter_pit::legend(m, lifted, 0.125f, 0.139f, 0.0028f, "FUEL");

    fighter_pit::caption_light(m, panel, -0.215f, 0.105f, 0.022f, 0.011f, "FIRE", RED_LAMP);
    fighter_pit::caption_light(m, panel, -0.215f, 0.073f, 0.022f, 0.009f, "MASTER CAUTION", lamp_amber);

    // Engine speed, exhaust temperature, nozzle and fuel flow, left engine inboard.
    struct EngineRow {
        float b, dial;
        std::string_view legend;
    };
    const EngineRow engine_rows[4] = {{0.092f, 22, "RPM"}, {0.026f, 23, "TEMP"}, {-0.04f, 25, "NOZ"}, {-0.106f, 24, "FF"}};
    float seed = 11;
    for (const EngineRow& row : engine_rows) {
        round_gauge(m, panel, 0.222f, row.b, 0.026f, row.dial, seed);
        round_gauge(m, panel, 0.292f, row.b, 0.026f, row.dial, seed + 1);
        fighter_pit::legend(m, lifted, 0.354f, row.b, 0.0028f, row.legend);
        seed += 2;
    }

    fighter_pit::legend(m, lifted, -0.318f, 0.045f, 0.0028f, "LDG GEAR");
    const std::pair<float, std::string_view> gear[3] = {{0.022f, "NOSE"}, {0.004000001f, "LEFT"}, {-0.014f, "RIGHT"}};
    for (const auto& [b, text] : gear) fighter_pit::caption_light(m, panel, -0.298f, b, 0.012f, 0.0065f, text, GREEN_LAMP);
    rounded_box(m, slot_black, panel.point(-0.345f, -0.015f), {0.005f, 0.034f, 0.002f}, 0.002f, panel.rotation());
    fighter_pit::legend(m, lifted, -0.318f, -0.105f, 0.0026f, "FLAPS");
    fighter_pit::caption_light(m, panel, -0.318f, -0.125f, 0.012f, 0.0065f, "HALF", fighter_pit::flaps_half(GREEN_LAMP));
    fighter_pit::caption_light(m, panel, -0.318f, -0.143f, 0.012f, 0.0065f, "FULL", fighter_pit::flaps_full(GREEN_LAMP));

    fighter_pit::screwed_plate(m, panel, 0.085f, -0.196f, 0.33f, -0.148f, 33);
    const PanelFrame switches = panel.raised(0.0043f);
    const std::pair<float, bool> toggles[5] = {{0.115f, true}, {0.145f, false}, {0.175f, true}, {0.205f, false}, {0.235f, true}};
    for (auto [a, up] : toggles) fighter_pit::toggle_switch(m, switches, a, -0.176f, up);
    fighter_pit::toggle_switch(m, switches, 0.285f, -0.172f, false);
    fighter_pit::switch_guard(m, switches, 0.285f, -0.174f, guard_red);
    fighter_pit::legend(m, switches, 0.305f, -0.155f, 0.0026f, "GUN");

    const PanelFrame lower{panel.point(0, -0.305f) - 0.012f * n, panel.u, panel.v};
    extruded_polygon(m, TUB_GREY, fighter_pit::rounded_rect(0.118f, 0.105f, 0.008f), {}, lower.origin, lower.u, lower.v, 0.03f);
    fighter_pit::screwed_plate(m, lower, -0.108f, -0.095f, 0.108f, 0.02f, 35);
    fighter_pit::switch_panel(m, lower, -0.104f, -0.091f, 0.104f, 0.016f, 35, "STORES");
    fighter_pit::screwed_plate(m, lower, -0.108f, 0.024f, 0.108f, 0.097f, 36);
    const PanelFrame lower_lifted = lower.raised(0.0043f);
    for (float a : {-0.076f, -0.038f, 0.0f, 0.038f, 0.076f}) fighter_pit::lit_button(m, lower_lifted, a, 0.052f, 0.013f, 0.011f, 2);
    fighter_pit::legend(m, lower_lifted, 0, 0.086f, 0.0028f, "MASTER ARM");
}

void build_glareshield(PartMesh& m) {
    const std::vector<Vec3> edge = glareshield_edge();
    std::vector<std::vector<LoftPoint>> hood;
    for (int r = 0; r <= 14; ++r) {
        const float d = static_cast<float>(r) / 14, e = (3 - 2 * d) * d * d;
        std::vector<LoftPoint> row;
        for (const Vec3& p : edge) {
            const float z = p.z + (-6.5f - p.z) * d, x = p.x * (1 - 0.22f * d);
            // The hood keeps under the canopy's inner surface and over the skin.
            const CanopySection c = canopy_section(z);
            const float K = crown(z) - 0.04f, q = std::min(std::fabs(x) / c.rail_half_width, 1.0f);
            const float L = K + (c.apex_height - K) * std::sqrt(1 - q * q) - 0.026f;
            const float T = top_height(z, 0.9f * p.x) + 0.005f;
            const float B = std::min(p.y, L);
            const float D = B + 0.9f * e * (std::max(T, 0.4f) - B);
            row.push_back({{p.x, z}, {x, std::max(std::min(D, L), std::min(T, B)), z}, 0});
        }
        hood.push_back(std::move(row));
    }
    loft(m, BLACK_PIT, hood, false, true);

    std::vector<std::vector<LoftPoint>> lip;
    for (int k = 0; k <= 3; ++k) {
        const float back = static_cast<float>(k) / 30;
        std::vector<LoftPoint> row;
        for (const Vec3& p : edge) row.push_back({{p.x, back}, {0.985f * p.x, p.y - 0.016f, p.z - back}, 0});
        lip.push_back(std::move(row));
    }
    loft(m, BLACK, lip, false, false);
    std::vector<Vec3> roll;
    for (const Vec3& p : edge) roll.push_back(p + Vec3{0, -0.007f, 0.004f});
    tube(m, BLACK, roll, 0.0095f, 12, true);

    rounded_box(m, FRAME_BLACK, {0, 0.883f, -5.935f}, {0.055f, 0.03f, 0.075f}, 0.01f, {0.024997396f, 0, 0, 0.9996875f});
    lathe(m, fighter_pit::BEZEL, {0, 0.913f, -5.945f}, {0, 1, 0}, {{0.034f, 0}, {0.034f, 0.006f}, {0.028f, 0.008f}, {0, 0.008f}}, 20,
          false);
    disc(m, lens_glass, {0, 0.92149997f, -5.945f}, {0, 1, 0}, {0, 0, 1}, 0.027f, 20);
    for (float x : {-0.062f, 0.062f}) tube(m, strut_grey, {{x, 0.895f, -5.895f}, {x, 1.0068034f, -5.8390985f}}, 0.004f, 8, true);
    rounded_box(m, strut_grey, {0, 0.899f, -5.894f}, {0.064f, 0.006f, 0.008f}, 0.003f, {});
    fighter_pit::knob(m, {{0, 0.883f, -5.859f}, {1, 0, 0}, {0, 1, 0}}, -0.03f, 0, 0.005f, 41);
}

void build_sight_glass(PartMesh& m) {
    // Between the struts, leaning aft: its plane rises 2 in y for 1 in z.
    const Vec3 rim[6] = {{-0.058f, 0.905f, -5.895f},         {0.058f, 0.905f, -5.895f},         {0.058f, 0.98997056f, -5.8525147f},
                         {0.04f, 1.0141201f, -5.84044f},     {-0.04f, 1.0141201f, -5.84044f},   {-0.058f, 0.98997056f, -5.8525147f}};
    fan(m, sight_glass, {0, 0.96969694f, -5.862652f}, rim, {0, -0.4472136f, 0.8944272f});
}

void build_rear_panel(PartMesh& m) {
    const Vec2 outline[6] = {{0.42f, -0.19f}, {-0.42f, -0.19f}, {-0.42f, 0.02f}, {-0.34f, 0.16f}, {0.34f, 0.16f}, {0.42f, 0.02f}};
    extruded_polygon(m, FRAME_BLACK, outline, {}, rear.origin, rear.u, rear.v, 0.03f);
    // A large scope under a 7 cm deep viewing hood.
    scope(m, rear, 0.092f, 0.082f, 0.014f, 0.014f, {{0.09f, 0}, {0.096f, 0.07f}, {0.091f, 0.072f}, {0.084f, 0}}, 40);
    const Gauge gauges[5] = {{-0.2f, 0.055f, 0.036f, 0, 51}, {-0.2f, -0.05f, 0.036f, 1, 52}, {0.2f, 0.055f, 0.036f, 2, 53},
                             {0.2f, -0.045f, 0.028f, 14, 54}, {-0.31f, 0, 0.028f, 4, 55}};
    for (const Gauge& g : gauges) round_gauge(m, rear, g.a, g.b, g.r, g.dial, g.seed);
    const float blocks[3][5] = {{-0.36f, -0.182f, -0.1f, -0.108f, 56}, {0.1f, -0.182f, 0.36f, -0.108f, 57}, {0.262f, -0.09f, 0.4f, 0.01f, 58}};
    for (const auto& b : blocks) {
        fighter_pit::screwed_plate(m, rear, b[0], b[1], b[2], b[3], b[4]);
        fighter_pit::switch_panel(m, rear, b[0] + 0.004f, b[1] + 0.004f, b[2] - 0.004f, b[3] - 0.004f, b[4], {});
    }
}

}  // namespace vz::aircraft::f4::pit
