// The side consoles of one seat of the tandem cockpit: a shell along each wall whose top
// deck follows the fuselage's inner contour, and on it a row of panels: titled switch
// panels, printed cards, and the throttle group on the left.
#include <cmath>

#include "aircraft/f4/pit.h"
#include "aircraft/fa18/pit.h"

namespace vz::aircraft::f4::pit {

using namespace airframe;

namespace {

// The shell is the tub's grey.
constexpr const Finish& shell = fa18::pit::TUB_GREY;

void console_shell(PartMesh& m, float s, float top, float floor, float z_front, float z_aft) {
    const float x_in = 0.235f * s, f = floor - 0.01f;
    auto w = [top](float z) { return inner_half_width(z, top); };
    fighter_pit::facing_quad(m, shell, {Vec3{x_in, f, z_aft}, {x_in, f, z_front}, {x_in, top, z_front}, {x_in, top, z_aft}},
                             {0, 0.3f, (z_front + z_aft) / 2});
    const float x_end = s * (w(z_front) + 0.004f);
    // The aft end stays open.
    fighter_pit::facing_quad(m, shell, {Vec3{x_in, f, z_front}, {x_end, f, z_front}, {x_end, top, z_front}, {x_in, top, z_front}},
                             {0, 0.3f, z_front - 1});
    std::vector<std::vector<LoftPoint>> deck;
    for (int j = 0; j <= 2; ++j) {
        std::vector<LoftPoint> row;
        for (int i = 0; i <= 16; ++i) {
            const float z = z_front + static_cast<float>(i) / 16 * (z_aft - z_front);
            const float x_out = s * (w(z) + 0.004f);
            const float x = x_in + static_cast<float>(j) / 2 * (x_out - x_in);
            row.push_back({{x, z}, {x, top, z}, 0});
        }
        deck.push_back(std::move(row));
    }
    loft(m, shell, deck, false, s > 0);
    fighter_pit::tube(m, shell, {{x_in, top - 0.004f, z_front}, {x_in, top - 0.004f, z_aft}}, 0.006f, 10, true);
}

}  // namespace

void consoles(PartMesh& mesh, float top, float floor, float z_front, float z_aft, float seed, std::span<const ConsolePanel> left,
              std::span<const ConsolePanel> right) {
    for (float s : {-1.0f, 1.0f}) console_shell(mesh, s, top, floor, z_front, z_aft);
    // The console top seen from above: u to the right, v forward, the normal up.
    const PanelFrame frame{{0, top, 0}, {1, 0, 0}, {0, 0, -1}};
    auto w = [top](float z) { return inner_half_width(z, top); };
    float c = seed;
    for (float s : {-1.0f, 1.0f})
        for (const ConsolePanel& p : s < 0 ? left : right) {
            c += 7;
            // Inside the narrowest of the panel's three stations, so it never pokes through
            // the wall where the fuselage narrows.
            const float x_outer = std::min({w((p.z_front + p.z_aft) / 2), w(p.z_front), w(p.z_aft)}) - 0.004f;
            const float a0 = s < 0 ? -x_outer : 0.238f, a1 = s < 0 ? -0.238f : x_outer;
            const float b0 = -p.z_aft, b1 = -p.z_front;
            if (p.label.empty()) {
                // The throttle group: a switch strip outboard, the gate, a narrow plate inboard.
                fighter_pit::screwed_plate(mesh, frame, a0, b0, a0 + 0.09f, b1, c);
                fighter_pit::switch_panel(mesh, frame, a0 + 0.004f, b0 + 0.004f, a0 + 0.086f, b1 - 0.004f, c, "EXT LT");
                fighter_pit::screwed_plate(mesh, frame, a1 - 0.03f, b0, a1, b1, c + 1);
                fighter_pit::throttle_gate(mesh, frame, a0 + 0.09f, a1 - 0.03f, b0, b1);
            } else if (p.label == "-") {
                fighter_pit::screwed_plate(mesh, frame, a0, b0, a1, b1, c);
                fighter_pit::printed_card(mesh, frame, a0, b0, a1, b1);
            } else {
                fighter_pit::screwed_plate(mesh, frame, a0, b0, a1, b1, c);
                fighter_pit::switch_panel(mesh, frame, a0 + 0.004f, b0 + 0.004f, a1 - 0.004f, b1 - 0.004f, c, p.label);
            }
        }
}

}  // namespace vz::aircraft::f4::pit
