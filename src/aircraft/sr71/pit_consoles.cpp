// The side consoles of both seats: a box along each wall between the floor and the console
// top, its deck fitted to the tub, and on the deck a row of screwed switch panels, printed
// cards and, on the pilot's left, the throttle quadrant.
#include <cmath>
#include <string_view>

#include "aircraft/sr71/pit.h"

namespace vz::aircraft::sr71::pit {

using namespace airframe;

const std::array<ConsolePanel, 5> front_left_panels{{
    {-15.13f, -14.95f, "TEB"}, {-14.95f, -14.67f, "FUEL"}, {-14.67f, -14.23f, ""}, {-14.23f, -14.07f, "OXY"}, {-14.07f, -13.93f, "UHF"},
}};
const std::array<ConsolePanel, 5> front_right_panels{{
    {-15.13f, -14.93f, "LIGHTS"}, {-14.93f, -14.7f, "INS"}, {-14.7f, -14.47f, "TACAN"}, {-14.47f, -14.22f, "DEF"}, {-14.22f, -13.93f, "IFF"},
}};
const std::array<ConsolePanel, 4> rear_left_panels{{
    {-13.85f, -13.55f, "SENSOR"}, {-13.55f, -13.25f, "ECM"}, {-13.25f, -12.95f, "MAP PROJ"}, {-12.95f, -12.5f, "-"},
}};
const std::array<ConsolePanel, 4> rear_right_panels{{
    {-13.85f, -13.52f, "NAV"}, {-13.52f, -13.2f, "INS"}, {-13.2f, -12.9f, "RADAR"}, {-12.9f, -12.5f, "-"},
}};

namespace {

constexpr Finish shell{M_SATIN, P_PIT, {0.046f, 0.047f, 0.051f}, 0};
constexpr float top_y = 0.285f;
// The console top: panel point (a, b) is (a, 0.285, -b), its face up.
const PanelFrame top{{0, top_y, 0}, {1, 0, 0}, {0, 0, -1}};

float deck_width(float z) { return tub_half_width(z, top_y); }

void shell_side(PartMesh& m, float z_front, float z_aft, float s) {
    const float x_in = 0.235f * s, f = 0.03f - 0.01f;
    fighter_pit::facing_quad(m, shell, {Vec3{x_in, f, z_aft}, {x_in, f, z_front}, {x_in, top_y, z_front}, {x_in, top_y, z_aft}},
                             {0, 0.3f, (z_front + z_aft) / 2});
    // The aft end stays open toward the seat.
    const float x_end = s * (deck_width(z_front) + 0.004f);
    fighter_pit::facing_quad(m, shell, {Vec3{x_in, f, z_front}, {x_end, f, z_front}, {x_end, top_y, z_front}, {x_in, top_y, z_front}},
                             {0, 0.3f, z_front - 1});
    std::vector<std::vector<LoftPoint>> rows;
    for (int j = 0; j <= 2; ++j) {
        std::vector<LoftPoint> row;
        for (int i = 0; i <= 16; ++i) {
            const float z = z_front + static_cast<float>(i) / 16 * (z_aft - z_front);
            const float x_out = s * (deck_width(z) + 0.004f);
            const float x = x_in + static_cast<float>(j) / 2 * (x_out - x_in);
            row.push_back({{x, z}, {x, top_y, z}, 0});
        }
        rows.push_back(std::move(row));
    }
    loft(m, shell, rows, false, s > 0);
    fighter_pit::tube(m, shell, {{x_in, 0.281f, z_front}, {x_in, 0.281f, z_aft}}, 0.006f, 10, true);
}

}  // namespace

void consoles(PartMesh& m, float z_front, float z_aft, float seed, std::span<const ConsolePanel> left,
              std::span<const ConsolePanel> right) {
    for (float s : {-1.0f, 1.0f}) shell_side(m, z_front, z_aft, s);
    // One running seed over both sides' panels, the throttle's included.
    float c = seed;
    for (float s : {-1.0f, 1.0f})
        for (const ConsolePanel& p : s < 0 ? left : right) {
            c += 7;
            // 4 mm inside the narrowest deck at the panel's ends and middle.
            const float x_outer = std::min({deck_width((p.z_front + p.z_aft) / 2), deck_width(p.z_front), deck_width(p.z_aft)}) - 0.004f;
            const float a0 = s < 0 ? -x_outer : 0.238f, a1 = s < 0 ? -0.238f : x_outer;
            const float b0 = -p.z_aft, b1 = -p.z_front;
            const std::string_view label = p.label;
            if (label.empty()) {
                fighter_pit::throttle_gate(m, top, a0, a1, b0, b1);
                continue;
            }
            fighter_pit::screwed_plate(m, top, a0, b0, a1, b1, c);
            if (label == "-") fighter_pit::printed_card(m, top, a0, b0, a1, b1);
            else fighter_pit::switch_panel(m, top, a0 + 0.004f, b0 + 0.004f, a1 - 0.004f, b1 - 0.004f, c, label);
        }
}

}  // namespace vz::aircraft::sr71::pit
