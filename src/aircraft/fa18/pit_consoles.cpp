// The carrier fighter's side consoles: two boxes between the tub wall and the seat, their
// tops in screwed switch panels, the throttle quadrant on the left, the canopy handle and
// switch on the right wall and a grab handle on the left wall.
#include <cmath>

#include "aircraft/fa18/pit.h"

namespace vz::aircraft::fa18::pit {

using namespace airframe;
using fighter_pit::tube;

namespace {

constexpr Quat face_up{0.70710677f, 0, 0, -0.70710677f};
constexpr float top_y = 0.415f;

// A panel without a title carries a printed card, or the throttle quadrant on the left ahead
// of z = -4.6.
struct ConsolePanel {
    float z0, z1;
    std::string_view title;
};
constexpr ConsolePanel left_panels[8] = {{-5.38f, -5.25f, "ELEC"}, {-5.25f, -5.06f, "FUEL"}, {-5.06f, -4.92f, "EXT LT"},
                                         {-4.92f, -4.48f, {}},     {-4.48f, -4.3f, "APU"},   {-4.3f, -4.12f, "FCS"},
                                         {-4.12f, -3.95f, "COMM"}, {-3.95f, -3.81f, {}}};
constexpr ConsolePanel right_panels[7] = {{-5.38f, -5.2f, "ELEC"},   {-5.2f, -4.98f, "ECS"},   {-4.98f, -4.76f, "INTR LT"},
                                          {-4.76f, -4.5f, "SNSR"},   {-4.5f, -4.28f, "KY-58"}, {-4.28f, -4.06f, "DEFOG"},
                                          {-4.06f, -3.81f, {}}};

const PanelFrame top_frame{{0, top_y, 0}, {1, 0, 0}, {0, 0, -1}};
const PanelFrame screw_frame{{0, 0.4193f, 0}, {1, 0, 0}, {0, 0, -1}};

void body(PartMesh& m, float s) {
    const float xi = 0.235f * s, lo = 0.14999999f;
    fighter_pit::facing_quad(m, TUB_GREY, {Vec3{xi, lo, -3.8f}, {xi, lo, -5.38f}, {xi, top_y, -5.38f}, {xi, top_y, -3.8f}}, {0, 0.3f, -4.6f});
    const float xf = s * (tub_half_width(-5.38f, top_y) + 0.004f), xa = s * (tub_half_width(-3.8f, top_y) + 0.004f);
    fighter_pit::facing_quad(m, TUB_GREY, {Vec3{xi, lo, -5.38f}, {xf, lo, -5.38f}, {xf, top_y, -5.38f}, {xi, top_y, -5.38f}}, {0, 0.3f, -6});
    fighter_pit::facing_quad(m, TUB_GREY, {Vec3{xi, lo, -3.8f}, {xa, lo, -3.8f}, {xa, top_y, -3.8f}, {xi, top_y, -3.8f}}, {0, 0.3f, -3});
    std::vector<std::vector<LoftPoint>> rows;
    for (int r = 0; r <= 2; ++r) {
        const float t = static_cast<float>(r) / 2;
        std::vector<LoftPoint> row;
        for (int j = 0; j <= 16; ++j) {
            const float z = -5.38f + 1.5800002f * static_cast<float>(j) / 16;
            const float x = xi + t * (s * (tub_half_width(z, top_y) + 0.004f) - xi);
            row.push_back({{x, z}, {x, top_y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    loft(m, TUB_GREY, rows, false, s > 0);
    tube(m, TUB_GREY, {{xi, 0.41099998f, -5.38f}, {xi, 0.41099998f, -3.8f}}, 0.006f, 10, true);
}

// A screwed plate over a0..a1 across and b0..b1 along, with screws seeded from `seed`.
void console_plate(PartMesh& m, float a0, float a1, float b0, float b1, float seed) {
    const float am = (a0 + a1) / 2, bm = (b0 + b1) / 2, ha = (a1 - a0) / 2, hb = (b1 - b0) / 2;
    rounded_box(m, FRAME_BLACK, top_frame.point(am, bm) + Vec3{0, 0.0015f, 0}, {ha - 0.0007f, hb - 0.0007f, 0.0028f}, 0.0012f, face_up);
    const float ea = ha - 0.0062f, eb = hb - 0.0062f;
    fighter_pit::screw(m, screw_frame, am - ea, bm - eb, seed);
    fighter_pit::screw(m, screw_frame, am + ea, bm - eb, seed + 1);
    fighter_pit::screw(m, screw_frame, am + ea, bm + eb, seed + 2);
    fighter_pit::screw(m, screw_frame, am - ea, bm + eb, seed + 3);
}

void panel(PartMesh& m, float s, const ConsolePanel& p, float seed) {
    const float w = tub_half_width((p.z0 + p.z1) / 2, top_y) - 0.004f;
    const float a0 = s < 0 ? -w : 0.238f, a1 = s < 0 ? -0.238f : w, b0 = -p.z1, b1 = -p.z0;
    if (s < 0 && p.title.empty() && p.z0 < -4.6f) {
        // The throttle quadrant: an outboard switch strip, the slot cover and the gate.
        console_plate(m, -w, 0.09f - w, b0, b1, seed);
        fighter_pit::switch_panel(m, top_frame, 0.004f - w, 0.004f - p.z1, 0.086f - w, -0.004f - p.z0, seed, "EXT LT");
        const float bm = (b0 + b1) / 2, hb = (b1 - b0) / 2, eb = hb - 0.0062f;
        rounded_box(m, FRAME_BLACK, top_frame.point(-0.25300002f, bm) + Vec3{0, 0.0015f, 0}, {0.014300001f, hb - 0.0007f, 0.0028f}, 0.0012f,
                    face_up);
        fighter_pit::screw(m, screw_frame, -0.26180002f, bm - eb, seed + 1);
        fighter_pit::screw(m, screw_frame, -0.24420002f, bm - eb, seed + 2);
        fighter_pit::screw(m, screw_frame, -0.24420002f, bm + eb, seed + 3);
        fighter_pit::screw(m, screw_frame, -0.26180002f, bm + eb, seed + 4);
        fighter_pit::throttle_gate(m, top_frame, 0.09f - w, -0.268f, b0, b1);
        return;
    }
    console_plate(m, a0, a1, b0, b1, seed);
    if (!p.title.empty()) fighter_pit::switch_panel(m, top_frame, a0 + 0.004f, b0 + 0.004f, a1 - 0.004f, b1 - 0.004f, seed, p.title);
    else fighter_pit::printed_card(m, top_frame, a0, b0, a1, b1);
}

void canopy_controls(PartMesh& m) {
    const float X = tub_half_width(-4.62f, 0.52f) - 0.012f;
    rounded_box(m, FRAME_BLACK, {X + 0.006f, 0.52f, -4.62f}, {0.008f, 0.035f, 0.05f}, 0.004f, {});
    const Vec3 handle[5] = {{X - 0.004f, 0.505f, -4.6549997f}, {X - 0.03f, 0.50799996f, -4.65f}, {X - 0.034f, 0.51199996f, -4.62f},
                            {X - 0.03f, 0.50799996f, -4.5899997f}, {X - 0.004f, 0.505f, -4.585f}};
    tube(m, fighter_pit::stripe(-0.012f), fighter_pit::catmull_rom(handle, 6), 0.0065f, 10, true);
    const PanelFrame wall{{X - 0.001f, 0.56f, -4.5f}, {0, 0, 1}, {0, 1, 0}};
    fighter_pit::legend(m, wall, 0, 0, 0.004f, "CANOPY");
    rounded_box(m, FRAME_BLACK, {X - 0.005f, 0.535f, -4.5f}, {0.02f, 0.015f, 0.004f}, 0.003f, wall.rotation());
    fighter_pit::toggle_switch(m, {{X - 0.009f, 0.535f, -4.5f}, {0, 0, 1}, {0, 1, 0}}, 0, 0, true);

    const float xl = -(tub_half_width(-5.13f, 0.6f) - 0.012f);
    std::vector<Vec3> grab;
    for (int k = 0; k <= 10; ++k) grab.push_back({xl, 0.5f + 0.013f * static_cast<float>(k), -5.13f + 0.001f * static_cast<float>(k)});
    tube(m, fighter_pit::stripe(-0.012f), grab, 0.0055f, 10, true);
    rounded_box(m, FRAME_BLACK, {xl - 0.004f, 0.495f, -5.13f}, {0.009f, 0.009f, 0.012f}, 0.003f, {});
    rounded_box(m, FRAME_BLACK, {xl - 0.004f, 0.635f, -5.12f}, {0.009f, 0.009f, 0.012f}, 0.003f, {});
}

}  // namespace

void build_consoles(PartMesh& mesh) {
    body(mesh, -1);
    body(mesh, 1);
    // The panel seeds run on from the left console's front panel across to the right's.
    float seed = 57;
    for (const ConsolePanel& p : left_panels) panel(mesh, -1, p, seed), seed += 7;
    for (const ConsolePanel& p : right_panels) panel(mesh, 1, p, seed), seed += 7;
    canopy_controls(mesh);
}

}  // namespace vz::aircraft::fa18::pit
