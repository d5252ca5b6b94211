// The mesh of the instrument panel part: the pilot's panel with its flight and engine
// instruments, lights, gear block, T-handle, switches and the lower autopilot panel; the
// glareshield that closes the opening at the windscreen; and the rear crew member's panel
// with the sensor view under its hood, the map display, gauges and switch panels.
#include <cmath>

#include "aircraft/sr71/pit.h"

namespace vz::aircraft::sr71::pit {

using namespace airframe;
using fighter_pit::lathe;
using fighter_pit::tube;

namespace {

constexpr Finish frame_black = fighter_pit::PLATE;
constexpr Finish tub_satin{M_SATIN, P_PIT, {0.046f, 0.047f, 0.051f}, 0};
constexpr Finish tub_deep{M_SATIN, P_PIT, {0.026f, 0.027f, 0.03f}, 0};
constexpr Finish slot_black{M_BLACK, 0, {0.004f, 0.004f, 0.004f}, 0};
constexpr Finish black{M_BLACK, 0, {0.028f, 0.028f, 0.03f}, 0};
constexpr Finish glareshield_black{M_BLACK, P_PIT, {0.028f, 0.028f, 0.03f}, 0};
constexpr Finish hood_rubber{M_RUBBER, 0, {0.02f, 0.02f, 0.022f}, 0};
constexpr Finish lamp_red{M_LAMP, 0, {1, 0.08f, 0.04f}, 8};
constexpr Finish lamp_amber{M_LAMP, 0, {1, 0.55f, 0.05f}, 8};
constexpr Finish lamp_green{M_LAMP, 0, {0.2f, 1, 0.25f}, 6};

// The pilot's panel, tilted back 15 degrees; its lower centre panel 12 mm behind its face.
const PanelFrame panel{{0, 0.555f, -15}, {1, 0, 0}, {0, 0.9659258f, -0.25881907f}};
const PanelFrame lower{{0, 0.2988216f, -14.94378f}, {1, 0, 0}, {0, 0.9659258f, -0.25881907f}};
// The rear panel, tilted back 10 degrees.
const PanelFrame rear{{0, 0.7f, -13.6f}, {1, 0, 0}, {0, 0.98480785f, -0.1736482f}};

struct Gauge {
    float a, b, r, dial, seed;
};

void gauges(PartMesh& m, const PanelFrame& f, std::span<const Gauge> list) {
    for (const Gauge& g : list) round_gauge(m, f, g.a, g.b, g.r, g.dial, g.seed);
}

// A legend beside the pilot's instruments, laid from the face lifted 0.4 mm: 0.8 mm proud.
void print(PartMesh& m, float a, float b, std::string_view text) {
    fighter_pit::legend(m, panel.raised(0.0004f), a, b, 0.0024f, text);
}

void face(PartMesh& m, const PanelFrame& f, std::initializer_list<Vec2> outline, const Finish& finish) {
    extruded_polygon(m, finish, std::span<const Vec2>(outline.begin(), outline.size()), {}, f.origin, f.u, f.v, 0.03f);
}

}  // namespace

void front_panel(PartMesh& m) {
    face(m, panel, {{0.33f, -0.17f}, {-0.33f, -0.17f}, {-0.33f, 0.09f}, {-0.295f, 0.15f}, {0.295f, 0.15f}, {0.33f, 0.09f}}, frame_black);
    // Attitude and heading in the middle, Mach, airspeed and clock left, fuel, altimeter and
    // climb right.
    constexpr Gauge flight[8] = {
        {0, 0.07f, 0.048f, 1, 1},          {0, -0.082f, 0.044f, 4, 2},        {-0.112f, 0.1f, 0.03f, 27, 3},
        {-0.112f, 0.014f, 0.036f, 0, 4},   {-0.112f, -0.078f, 0.028f, 14, 5}, {0.112f, 0.1f, 0.03f, 26, 6},
        {0.112f, 0.014f, 0.036f, 2, 7},    {0.112f, -0.078f, 0.03f, 5, 8},
    };
    gauges(m, panel, flight);
    // Two columns of engine gauges: speed, exhaust temperature, nozzle, fuel flow, each row
    // named beside it.
    constexpr float engine_dials[4] = {22, 23, 25, 24};
    constexpr std::string_view engine_legends[4] = {"RPM", "TEMP", "NOZ", "FF"};
    for (int k = 0; k < 4; ++k) {
        const float b = 0.1f - 0.062f * static_cast<float>(k), seed = 11 + 2 * static_cast<float>(k);
        round_gauge(m, panel, 0.196f, b, 0.022f, engine_dials[k], seed);
        round_gauge(m, panel, 0.258f, b, 0.022f, engine_dials[k], seed + 1);
        print(m, 0.308f, b, engine_legends[k]);
    }

    fighter_pit::caption_light(m, panel, -0.212f, 0.122f, 0.016f, 0.009f, "FIRE", lamp_red);
    fighter_pit::caption_light(m, panel, -0.17f, 0.122f, 0.016f, 0.009f, "FIRE", lamp_red);
    fighter_pit::caption_light(m, panel, -0.191f, 0.096f, 0.034f, 0.008f, "MASTER CAUTION", lamp_amber);
    // The inlet and systems annunciators, three across, filled row by row.
    constexpr std::string_view annunciators[12] = {"SPIKE",     "FWD BYPASS", "AFT BYPASS", "L UNSTART", "R UNSTART",  "CIT",
                                                   "FUEL LOW",  "CG",         "SAS",        "PITOT HEAT", "CANOPY", "OIL PRESS"};
    for (int k = 0; k < 12; ++k)
        fighter_pit::caption_light(m, panel, -0.236f + 0.03f * static_cast<float>(k % 3), 0.072f - 0.018f * static_cast<float>(k / 3),
                                   0.0115f, 0.0065f, annunciators[k], lamp_amber);
    // The inlet spikes' positions and the compressor inlet temperature.
    print(m, -0.205f, 0, "SPIKE");
    round_gauge(m, panel, -0.229f, -0.03f, 0.015f, 28, 21);
    print(m, -0.229f, -0.058f, "L");
    round_gauge(m, panel, -0.181f, -0.03f, 0.015f, 28, 22);
    print(m, -0.181f, -0.058f, "R");
    round_gauge(m, panel, -0.205f, -0.094f, 0.018f, 29, 23);
    print(m, -0.205f, -0.126f, "CIT");
    // The gear position lights and the slot the gear handle stands in.
    print(m, -0.285f, 0.062f, "LDG GEAR");
    const std::pair<float, std::string_view> gear[3] = {{0.042f, "NOSE"}, {0.024f, "LEFT"}, {0.006000001f, "RIGHT"}};
    for (const auto& [b, text] : gear) fighter_pit::caption_light(m, panel, -0.285f, b, 0.012f, 0.0065f, text, lamp_green);
    rounded_box(m, slot_black, panel.point(-0.292f, -0.075f), {0.005f, 0.034f, 0.002f}, 0.002f, panel.rotation());

    // The striped T-handle: a stem out of the face and a bar across its tip.
    const Vec3 n = panel.normal(), t = panel.point(-0.272f, 0.108f);
    tube(m, fighter_pit::STEEL, {t, t + 0.028f * n}, 0.0035f, 8, false);
    const Vec3 bar = t + 0.03f * n;
    tube(m, fighter_pit::stripe(-0.01f), {bar - 0.024f * panel.u, bar + 0.024f * panel.u}, 0.0062f, 10, true);

    fighter_pit::screwed_plate(m, panel, 0.065f, -0.166f, 0.325f, -0.124f, 33);
    const PanelFrame switches = panel.raised(0.0043f);
    bool up = true;
    for (float a : {0.095f, 0.127f, 0.159f, 0.191f, 0.223f, 0.255f}) {
        fighter_pit::toggle_switch(m, switches, a, -0.147f, up);
        up = !up;
    }
    fighter_pit::toggle_switch(m, switches, 0.295f, -0.144f, false);
    fighter_pit::switch_guard(m, switches, 0.295f, -0.146f, fighter_pit::stripe(0.005f));

    // The lower centre panel: the autopilot's switch panel and the stability switches.
    const auto outline = fighter_pit::rounded_rect(0.1f, 0.086f, 0.008f);
    extruded_polygon(m, tub_satin, outline, {}, lower.origin, lower.u, lower.v, 0.03f);
    fighter_pit::screwed_plate(m, lower, -0.092f, -0.078f, 0.092f, 0.012f, 35);
    fighter_pit::switch_panel(m, lower, -0.088f, -0.074f, 0.088f, 0.008f, 35, "AUTOPILOT");
    fighter_pit::screwed_plate(m, lower, -0.092f, 0.016f, 0.092f, 0.078f, 36);
    const PanelFrame lower_switches = lower.raised(0.0043f);
    for (auto [a, on] : {std::pair{-0.057f, true}, {-0.019f, true}, {0.019f, true}, {0.05699999f, false}})
        fighter_pit::toggle_switch(m, lower_switches, a, 0.04f, on);
    fighter_pit::legend(m, lower_switches, 0, 0.068f, 0.0026f, "SAS");
}

void glareshield(PartMesh& m) {
    // The arch 8 mm inside the usable half-width, its half-widths capped.
    constexpr float arch[5][3] = {
        {-14.93f, 0.4f, 0.345f}, {-14.945f, 0.52f, 0.345f}, {-14.96f, 0.64f, 0.335f}, {-14.97f, 0.725f, 0.29f}, {-14.975f, 0.748f, 0.14f},
    };
    std::vector<Vec3> points;
    for (const auto& [z, y, cap] : arch) points.push_back({-std::min(inner_half_width(z, y) - 0.008f, cap), y, z});
    points.push_back({0, 0.752f, -14.975f});
    for (std::size_t i = 5; i-- > 0;) points.push_back({-points[i].x, points[i].y, points[i].z});
    const std::vector<Vec3> curve = fighter_pit::catmull_rom(points, 5);

    // The deck runs forward from the arch, narrowing with the canopy's rail and blending down
    // to 2 mm under the skin at z = -15.32.
    const BodySection nose = body_section(-15.32f);
    std::vector<std::vector<LoftPoint>> deck;
    for (int j = 0; j <= 12; ++j) {
        const float d = static_cast<float>(j) / 12, f = (3 - 2 * d) * d * d;
        std::vector<LoftPoint> row;
        for (const Vec3& c : curve) {
            const float z = c.z + (-15.32f - c.z) * d;
            const float x = (1 - (1 - canopy_at(z).rail_half_width / canopy_at(c.z).rail_half_width) * d) * c.x;
            const float g = (nose.y_chine + upper_offset(nose, x) - 0.002f - c.y) * f + c.y;
            const float y = std::min(g, canopy_height(z, x) - 0.02f);
            const float k = std::max(inner_half_width(z, y) - 0.004f, 0.02f);
            row.push_back({{c.x, z}, {std::clamp(x, -k, k), y, z}, 0});
        }
        deck.push_back(std::move(row));
    }
    loft(m, glareshield_black, deck, false, true);

    // A lip reaching 8 cm forward under the arch, and the padded roll along its edge.
    std::vector<std::vector<LoftPoint>> lip;
    for (float e : {0.0f, 0.026666667f, 0.053333335f, 0.08f}) {
        std::vector<LoftPoint> row;
        for (const Vec3& c : curve) row.push_back({{c.x, e}, {0.985f * c.x, c.y - 0.016f, c.z - e}, 0});
        lip.push_back(std::move(row));
    }
    loft(m, black, lip, false, false);
    std::vector<Vec3> pad;
    for (const Vec3& c : curve) pad.push_back(c + Vec3{0, -0.007f, 0.004f});
    tube(m, black, pad, 0.0085f, 10, true);
}

void rear_panel(PartMesh& m) {
    face(m, rear, {{0.34f, -0.17f}, {-0.34f, -0.17f}, {-0.34f, 0.06f}, {-0.3f, 0.14f}, {0.3f, 0.14f}, {0.34f, 0.06f}}, frame_black);
    const Vec3 n = rear.normal();
    const Quat q = rear.rotation();
    rounded_box(m, tub_deep, rear.point(0, -0.02f) - 0.07f * n, {0.2f, 0.12f, 0.04f}, 0.01f, q);
    rounded_box(m, black, rear.point(0, 0.148f) + 0.012f * n, {0.295f, 0.006f, 0.045f}, 0.004f, q);

    // The sensor's view screen under its rubber viewing hood.
    const Vec3 view = rear.point(0, 0.015f);
    lathe(m, fighter_pit::BEZEL, view, n, {{0.092f, 0}, {0.092f, 0.014f}, {0.082f, 0.016f}, {0.082f, 0.004f}}, 40, false);
    disc(m, {M_DISPLAY, 0, {0, 0, 0}, 41}, view + 0.004f * n, n, rear.v, 0.082f, 40);
    lathe(m, hood_rubber, view + 0.014f * n, n, {{0.09f, 0}, {0.095f, 0.055f}, {0.09f, 0.057f}, {0.084f, 0}}, 40, true);

    // The map display to the upper left.
    const Vec3 map = rear.point(-0.215f, 0.058f);
    rounded_box(m, fighter_pit::BEZEL, map + 0.006f * n, {0.07f, 0.058f, 0.006f}, 0.006f, q);
    fighter_pit::panel_quad(m, {M_DISPLAY, 0, {0, 0, 0}, 42}, map + 0.0124f * n, rear.u, rear.v, 0.058f, 0.048f);

    fighter_pit::knob(m, rear, -0.262f, -0.008f, 0.0042f, 70);
    fighter_pit::knob(m, rear, -0.168f, -0.008f, 0.0042f, 71);
    constexpr Gauge rear_gauges[6] = {
        {-0.258f, -0.068f, 0.028f, 27, 51}, {-0.172f, -0.068f, 0.028f, 0, 52}, {0.165f, 0.072f, 0.032f, 1, 53},
        {0.165f, -0.02f, 0.032f, 2, 54},    {0.262f, 0.066f, 0.026f, 4, 55},   {0.262f, -0.02f, 0.026f, 14, 56},
    };
    gauges(m, rear, rear_gauges);
    fighter_pit::screwed_plate(m, rear, -0.33f, -0.166f, -0.1f, -0.108f, 57);
    fighter_pit::switch_panel(m, rear, -0.326f, -0.162f, -0.104f, -0.112f, 57, {});
    fighter_pit::screwed_plate(m, rear, 0.1f, -0.166f, 0.33f, -0.064f, 58);
    fighter_pit::switch_panel(m, rear, 0.104f, -0.162f, 0.326f, -0.068f, 58, "VIEWSIGHT");
}

}  // namespace vz::aircraft::sr71::pit
