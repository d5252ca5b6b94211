// The stealth fighter's instrument panel: the plate with its three upper displays, the
// up-front control panel with keypad and two small displays, the standby gauges, the warning
// lights, the gear and armament groups, the pedestal with the fourth display, the glareshield
// hood and the HUD housing with its control strip and combiner posts.
#include <cmath>

#include "aircraft/f22/pit.h"
#include "airframe/legends.h"

namespace vz::aircraft::f22::pit {

using namespace airframe;

namespace {

constexpr Finish slot_black{M_BLACK, 0, {0.004f, 0.004f, 0.004f}, 0};
constexpr Finish caution_lamp{M_LAMP, 0, {1, 0.55f, 0.05f}, 8};
constexpr Finish amber_lamp{M_LAMP, 0, {1, 0.85f, 0.1f}, 7};
constexpr Finish black_pit{M_BLACK, P_PIT, {0.028f, 0.028f, 0.03f}, 0};

PanelFrame at(const PanelFrame& f, float a, float b) { return {f.point(a, b), f.u, f.v}; }

void display(PartMesh& mesh, Vec3 centre, Vec3 u, Vec3 v, float id, float hu, float hv) {
    fighter_pit::panel_quad(mesh, {M_DISPLAY, 0, {0, 0, 0}, id}, centre, u, v, hu, hv);
}

void up_front_panel(PartMesh& mesh, const PanelFrame& P) {
    const PanelFrame U = at(P, 0, 0.115f), S = U.raised(0.01f);
    const Vec3 n = P.normal();
    rounded_box(mesh, fighter_pit::BEZEL, U.origin + 0.005f * n, {0.068f, 0.048f, 0.005f}, 0.004f, U.rotation());
    rounded_box(mesh, FRAME_BLACK, S.origin + 0.034f * P.v + 0.0004f * n, {0.037f, 0.0105f, 0.0012f}, 0.0012f, S.rotation());
    display(mesh, S.origin + 0.034f * P.v + 0.0018f * n, P.u, P.v, 43, 0.034f, 0.0085f);
    fighter_pit::knob(mesh, S, -0.054f, 0.034f, 0.0045f, 3);
    fighter_pit::knob(mesh, S, 0.054f, 0.034f, 0.0045f, 4);
    // Three rows of six keys, each with its printed face.
    constexpr std::string_view keys[3][6] = {{"1", "2", "3", "4", "5", "6"},
                                             {"7", "8", "9", "0", "CLR", "ENT"},
                                             {"A/P", "IFF", "TCN", "ILS", "D/L", "BCN"}};
    constexpr float rows[3] = {0.01f, -0.009f, -0.028f};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            const float a = -0.05f + 0.02f * static_cast<float>(c), b = rows[r];
            rounded_box(mesh, fighter_pit::BEZEL, S.point(a, b) + 0.0035f * n, {0.0092f, 0.008f, 0.0035f}, 0.0011f, S.rotation());
            const Finish face{M_PLASTIC, P_LEGEND, {0.02f, 0.02f, 0.021f}, static_cast<float>(8 + 16 * airframe::legend_index(keys[r][c]))};
            fighter_pit::legend_quad(mesh, face, S.point(a, b) + 0.0072f * n, P.u, P.v, 0.0078f, 0.0066f);
        }
    for (auto [a, id] : {std::pair{-0.125f, 51.0f}, {0.125f, 52.0f}}) {
        const PanelFrame F = at(P, a, 0.112f);
        rounded_box(mesh, fighter_pit::BEZEL, F.origin + 0.004f * n, {0.044f, 0.051f, 0.004f}, 0.003f, F.rotation());
        rounded_box(mesh, FRAME_BLACK, F.origin + 0.0084f * n, {0.039f, 0.046f, 0.0012f}, 0.0015f, F.rotation());
        display(mesh, F.origin + 0.0098f * n, P.u, P.v, id, 0.036f, 0.043f);
    }
}

void side_groups(PartMesh& mesh, const PanelFrame& P) {
    fighter_pit::caption_light(mesh, P, 0.36f, 0.008f, 0.022f, 0.01f, "MASTER CAUTION", caution_lamp);
    fighter_pit::toggle_switch(mesh, P, 0.345f, -0.125f, false);
    fighter_pit::toggle_switch(mesh, P, 0.378f, -0.125f, false);
    fighter_pit::switch_guard(mesh, P, 0.378f, -0.127f, fighter_pit::stripe(0.005f));
    fighter_pit::legend(mesh, P, 0.36f, -0.103f, 0.0026f, "MASTER ARM");
    fighter_pit::legend(mesh, P, 0.36f, -0.15f, 0.0026f, "EMERG JETT");

    fighter_pit::caption_light(mesh, P, -0.36f, 0.008f, 0.022f, 0.01f, "FIRE", RED_LAMP);
    fighter_pit::legend(mesh, P, -0.36f, -0.006f, 0.0026f, "LDG GEAR");
    const std::pair<float, std::string_view> gear[3] = {{-0.022f, "NOSE"}, {-0.04f, "LEFT"}, {-0.058f, "RIGHT"}};
    for (const auto& [b, text] : gear) fighter_pit::caption_light(mesh, P, -0.342f, b, 0.012f, 0.0065f, text, GREEN_LAMP);
    // The gear handle slides in this slot, level with the middle light.
    rounded_box(mesh, slot_black, P.point(-0.372f, -0.04f), {0.005f, 0.034f, 0.002f}, 0.002f, P.rotation());
    fighter_pit::toggle_switch(mesh, P, -0.36f, -0.125f, true);
    fighter_pit::legend(mesh, P, -0.36f, -0.103f, 0.0026f, "FLAPS");
    fighter_pit::legend(mesh, P, -0.36f, -0.15f, 0.0024f, "AUTO");
}

void pedestal(PartMesh& mesh) {
    const PanelFrame L{{0, 0.35918817f, -6.081722f}, {1, 0, 0}, {0, 0.76604456f, -0.6427876f}};
    extruded_polygon(mesh, FRAME_BLACK, fighter_pit::rounded_rect(0.095f, 0.1f, 0.008f), {}, L.origin, L.u, L.v, 0.06f);
    display_unit(mesh, {L.origin + 0.01f * L.v, L.u, L.v}, 53, 0.068f, 0.012f);
    rounded_box(mesh, TUB_DARK, {0, 0.21165f, -6.070425f}, {0.085f, 0.06165f, 0.03f}, 0.008f, {});
}

void glareshield(PartMesh& mesh) {
    const Vec3 line[11] = {{-0.425f, 0.46f, -6.1f},  {-0.43f, 0.58f, -6.105f}, {-0.415f, 0.66f, -6.115f}, {-0.33f, 0.735f, -6.14f},
                           {-0.21f, 0.79f, -6.165f}, {0, 0.798f, -6.175f},     {0.21f, 0.79f, -6.165f},   {0.33f, 0.735f, -6.14f},
                           {0.415f, 0.66f, -6.115f}, {0.43f, 0.58f, -6.105f},  {0.425f, 0.46f, -6.1f}};
    const std::vector<Vec3> K = fighter_pit::catmull_rom(line, 5);
    std::vector<std::vector<LoftPoint>> hood;
    for (int k = 0; k <= 14; ++k) {
        const float t = static_cast<float>(k) / 14;
        std::vector<LoftPoint> row;
        for (const Vec3& c : K) {
            // Each row is pulled forward to the windscreen base, narrowing with the canopy and
            // dropping toward the sill, always 20 mm under the glass.
            const float z = c.z + (-7.06f - c.z) * t;
            const float f = std::min((canopy_at(z).rail_half_width - 0.035f) / 0.43f, 1.0f);
            const float x = f * c.x;
            const float lim = canopy_height(z, x) - 0.02f;
            const float y0 = min_or(c.y, lim);
            const float y1 = y0 + (min_or(y0, sill_height(z) + 0.025f) - y0) * (3 - 2 * t) * t * t * 0.85f;
            row.push_back({{c.x, z}, {x, min_or(y1, lim), z}, 0});
        }
        hood.push_back(std::move(row));
    }
    loft(mesh, black_pit, hood, false, true);

    std::vector<std::vector<LoftPoint>> lip;
    for (int r = 0; r < 4; ++r) {
        const float back = 0.03f * static_cast<float>(r);
        std::vector<LoftPoint> row;
        for (const Vec3& c : K) row.push_back({{c.x, back}, {0.985f * c.x, c.y - 0.016f, c.z - back}, 0});
        lip.push_back(std::move(row));
    }
    loft(mesh, BLACK, lip, false, false);

    std::vector<Vec3> edge;
    for (const Vec3& c : K) edge.push_back({c.x, c.y - 0.007f, c.z + 0.004f});
    fighter_pit::tube(mesh, BLACK, edge, 0.0095f, 12, true);
}

void hud(PartMesh& mesh) {
    rounded_box(mesh, FRAME_BLACK, {0, 0.805f, -6.275f}, {0.125f, 0.052f, 0.125f}, 0.012f, {0.0249974f, 0, 0, 0.999687f});
    const PanelFrame H{{0, 0.828f, -6.142f}, {1, 0, 0}, {0, 0.970143f, 0.2425356f}};
    const PanelFrame G = H.raised(0.006f);
    const Vec3 nH = H.normal();
    rounded_box(mesh, fighter_pit::BEZEL, H.origin, {0.118f, 0.026f, 0.006f}, 0.004f, H.rotation());
    const std::initializer_list<Vec2> lens{{0.0045f, 0}, {0.0045f, 0.002f}, {0, 0.003f}};
    fighter_pit::lathe(mesh, GREEN_LAMP, G.origin - 0.012f * H.u, nH, lens, 12, true);
    fighter_pit::lathe(mesh, amber_lamp, G.origin + 0.012f * H.u, nH, lens, 12, true);
    fighter_pit::legend(mesh, G, -0.04f, 0, 0.0026f, "LOCK");
    fighter_pit::legend(mesh, G, 0.042f, 0, 0.0026f, "SHOOT");
    fighter_pit::knob(mesh, G, -0.085f, 0, 0.004f, 7);
    fighter_pit::knob(mesh, G, 0.085f, 0, 0.004f, 8);

    // The posts lean back with the combiner glass between them.
    const Quat Q = turn_from_y({0, 0.95782626f, 0.2873479f});
    for (float x : {-0.118f, 0.118f}) rounded_box(mesh, HUD_GREY, {x, 0.9313852f, -6.144185f}, {0.004f, 0.068f, 0.01f}, 0.002f, Q);
    rounded_box(mesh, HUD_GREY, {0, 0.866f, -6.174f}, {0.124f, 0.007f, 0.012f}, 0.004f, {});
}

}  // namespace

const PanelFrame panel_frame{{0, 0.6f, -6.19f}, {1, 0, 0}, {0, 0.96592593f, -0.25881907f}};

void build_instrument_panel(PartMesh& mesh) {
    const PanelFrame& P = panel_frame;
    const Vec2 outline[8] = {{-0.405f, -0.17f}, {-0.405f, 0.03f}, {-0.3f, 0.1f},   {-0.19f, 0.17f},
                             {0.19f, 0.17f},    {0.3f, 0.1f},     {0.405f, 0.03f}, {0.405f, -0.17f}};
    extruded_polygon(mesh, FRAME_BLACK, outline, {}, P.origin, P.u, P.v, 0.03f);
    display_unit(mesh, at(P, 0, -0.052f), 42, 0.095f, 0.012f);
    const PanelFrame B = P.raised(0.02f);
    display_unit(mesh, canted_frame(B, -0.215f), 40, 0.072f, 0.05f);
    display_unit(mesh, canted_frame(B, 0.215f), 41, 0.072f, 0.05f);
    up_front_panel(mesh, P);
    round_gauge(mesh, P, -0.235f, 0.058f, 1, 5);
    round_gauge(mesh, P, 0.235f, 0.058f, 0, 6);
    round_gauge(mesh, P, 0.36f, -0.055f, 2, 7);
    side_groups(mesh, P);
    pedestal(mesh);
    glareshield(mesh);
    hud(mesh);
}

}  // namespace vz::aircraft::f22::pit
