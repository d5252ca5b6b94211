// The stealth fighter's side consoles: two boxes between the seat and the tub walls, flat
// topped at 0.415 m under screwed switch panels, the left with the throttle gate, the right
// with the side-stick base and armrest, and the canopy switch on the right wall.
#include <array>
#include <cmath>
#include <span>

#include "aircraft/f22/pit.h"

namespace vz::aircraft::f22::pit {

using namespace airframe;

namespace {

constexpr Finish armrest{M_FABRIC, 0, {0.035f, 0.036f, 0.038f}, 0};

// One panel of a console, front to back; an empty label is a panel without switches.
struct ConsolePanel {
    float z_front, z_aft;
    const char* label;
};

constexpr ConsolePanel left_panels[] = {
    {-6.28f, -6.12f, "ELEC"}, {-6.12f, -5.94f, "FUEL"}, {-5.94f, -5.82f, "EXT LT"}, {-5.82f, -5.38f, ""},
    {-5.38f, -5.16f, "APU"},  {-5.16f, -4.94f, "FCS"},  {-4.94f, -4.72f, "COMM"},
};
constexpr ConsolePanel right_panels[] = {
    {-6.28f, -6.08f, "ECS"},  {-6.08f, -5.88f, "INTR LT"}, {-5.88f, -5.36f, ""},
    {-5.36f, -5.14f, "SNSR"}, {-5.14f, -4.92f, "KY-58"},   {-4.92f, -4.72f, "DEFOG"},
};

// Top of the console; its normal is up and b runs forward.
const PanelFrame console_frame{{0, 0.415f, 0}, {1, 0, 0}, {0, 0, -1}};
// The top face of the 5.6 mm panel plates.
const PanelFrame screw_frame{{0, 0.4193f, 0}, {1, 0, 0}, {0, 0, -1}};

// A quad whose corners are reversed when need be so that it faces the point.
void quad_toward(PartMesh& mesh, std::array<Vec3, 4> c, Vec3 toward) {
    const Vec3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
    if (dot(cross(c[1] - c[0], c[2] - c[0]), toward - centre) < 0) std::swap(c[0], c[3]), std::swap(c[1], c[2]);
    quad(mesh, TUB_GREY, c[0], c[1], c[2], c[3]);
}

void shell(PartMesh& mesh, float s) {
    fighter_pit::facing_quad(
        mesh, TUB_GREY,
        {Vec3{0.235f * s, 0.15f, -4.72f}, {0.235f * s, 0.15f, -6.28f}, {0.235f * s, 0.415f, -6.28f}, {0.235f * s, 0.415f, -4.72f}},
        {0, 0.3f, -5.5f});
    // Both end faces look out along z on either side; they reach the tub wall (w + 4 mm).
    quad_toward(mesh,
                {Vec3{0.235f * s, 0.15f, -6.28f}, {0.422f * s, 0.15f, -6.28f}, {0.422f * s, 0.415f, -6.28f}, {0.235f * s, 0.415f, -6.28f}},
                {0, 0.3f, -7.0f});
    quad_toward(mesh,
                {Vec3{0.235f * s, 0.15f, -4.72f}, {0.4308f * s, 0.15f, -4.72f}, {0.4308f * s, 0.415f, -4.72f},
                 {0.235f * s, 0.415f, -4.72f}},
                {0, 0.3f, -4.0f});
    std::vector<std::vector<LoftPoint>> top;
    for (int i = 0; i <= 2; ++i) {
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 16; ++j) {
            const float z = -6.28f + 1.56f * static_cast<float>(j) / 16;
            const float r = 0.235f + (static_cast<float>(i) / 2) * (tub_half_width(z) + 0.004f - 0.235f);
            row.push_back({{s * r, z}, {s * r, 0.415f, z}, 0});
        }
        top.push_back(std::move(row));
    }
    loft(mesh, TUB_GREY, top, false, s > 0);
    fighter_pit::tube(mesh, TUB_GREY, {{0.235f * s, 0.411f, -6.28f}, {0.235f * s, 0.411f, -4.72f}}, 0.006f, 10, true);
}

// A plate flat on the console over z0..z1 at lateral centre ac and half-width hw, with a
// screw in each corner 5.5 mm in; seeds run from the given one round the corners.
void plate(PartMesh& mesh, float ac, float hw, float z0, float z1, std::array<float, 4> screw_a, float seed) {
    const float hv = (z1 - z0) / 2 - 0.0007f, dv = hv - 0.0055f, bc = -(z0 + z1) / 2;
    rounded_box(mesh, FRAME_BLACK, {ac, 0.4165f, (z0 + z1) / 2}, {hw, hv, 0.0028f}, 0.0012f, {0.70710677f, 0, 0, -0.70710677f});
    fighter_pit::screw(mesh, screw_frame, screw_a[0], bc - dv, seed);
    fighter_pit::screw(mesh, screw_frame, screw_a[1], bc - dv, seed + 1);
    fighter_pit::screw(mesh, screw_frame, screw_a[2], bc + dv, seed + 2);
    fighter_pit::screw(mesh, screw_frame, screw_a[3], bc + dv, seed + 3);
}

void plate(PartMesh& mesh, float ac, float hw, float z0, float z1, float seed) {
    const float d = hw - 0.0055f;
    plate(mesh, ac, hw, z0, z1, {ac - d, ac + d, ac + d, ac - d}, seed);
}

float panels(PartMesh& mesh, std::span<const ConsolePanel> list, float s, float seed) {
    for (const ConsolePanel& e : list) {
        seed += 7;
        const float z0 = e.z_front, z1 = e.z_aft;
        // The plates stop 2 mm inside the narrower end of the tub wall.
        const float w = min_or(tub_half_width(z0), tub_half_width(z1)) - 0.002f;
        const float ac = s * (0.238f + w) / 2, hu = (w - 0.238f) / 2 - 0.0007f;
        if (e.label[0] != 0) {
            plate(mesh, ac, hu, z0, z1, seed);
            const float a0 = s > 0 ? 0.242f : -w + 0.004f, a1 = s > 0 ? w - 0.004f : -0.242f;
            fighter_pit::switch_panel(mesh, console_frame, a0, -z1 + 0.004f, a1, -z0 - 0.004f, seed, e.label);
        } else if (s < 0) {
            // The throttle gate, with a plate outboard of it and a strip inboard.
            plate(mesh, -(0.387f + w) / 2, (w - 0.387f) / 2 - 0.0007f, z0, z1, seed);
            plate(mesh, -0.2605f, 0.0218f, z0, z1, {-0.2768f, -0.2442f, -0.2442f, -0.2768f}, seed + 1);
            fighter_pit::throttle_gate(mesh, console_frame, -0.387f, -0.283f, -z1, -z0);
        } else {
            plate(mesh, ac, hu, z0, z1, seed);
        }
    }
    return seed;
}

}  // namespace

void build_consoles(PartMesh& mesh) {
    shell(mesh, -1);
    shell(mesh, 1);
    panels(mesh, right_panels, 1, panels(mesh, left_panels, -1, 150));
    fighter_pit::lathe(mesh, TUB_DARK, {0.345f, 0.419f, -5.74f}, {0, 1, 0}, {{0.058f, 0}, {0.058f, 0.01f}, {0.046f, 0.016f}, {0, 0.016f}},
                       24, false);
    rounded_box(mesh, TUB_DARK, {0.355f, 0.435f, -5.5f}, {0.06f, 0.018f, 0.125f}, 0.008f, {});
    rounded_box(mesh, armrest, {0.355f, 0.461f, -5.5f}, {0.055f, 0.012f, 0.118f}, 0.01f, {});
    // The canopy switch on the right wall, facing into the cockpit.
    const PanelFrame W{{0.445f, 0.5f, -5.62f}, {0, 0, 1}, {0, 1, 0}};
    fighter_pit::legend(mesh, W, 0, 0, 0.004f, "CANOPY");
    rounded_box(mesh, FRAME_BLACK, {0.441f, 0.476f, -5.62f}, {0.02f, 0.014f, 0.004f}, 0.003f, W.rotation());
    fighter_pit::toggle_switch(mesh, {{0.437f, 0.476f, -5.62f}, W.u, W.v}, 0, 0, true);
}

}  // namespace vz::aircraft::f22::pit
