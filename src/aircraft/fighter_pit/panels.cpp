// Whole panels of the fighter kit: a console panel filled with hashed rows of switches,
// knobs and buttons under their labels and a title, and the throttle quadrant's gate plate
// with its detent legends.
#include <cmath>

#include "aircraft/fighter_pit/kit.h"

namespace vz::aircraft::fighter_pit {

using namespace airframe;

void switch_panel(PartMesh& mesh, const PanelFrame& frame, float a0, float b0, float a1, float b1, float seed,
                  std::string_view title) {
    const PanelFrame f = frame.raised(0.0043f);
    const Vec3 n = f.normal();
    const float cu = (a0 + a1) / 2;
    float top = b1;
    if (!title.empty()) {
        legend(mesh, f, cu, b1 - 0.007f, 0.0042f, title);
        top = b1 - 0.012f;
    }
    auto label = [&](float u, float v, float hu, float hv) { legend_quad(mesh, LABEL, f.point(u, v) + 0.0004f * n, f.u, f.v, hu, hv); };
    const float width = a1 - a0 - 0.016f, height = top - b0;
    const float fit = std::floor(height / 0.044f);
    const unsigned rows = std::max(1u, fit > 0 ? static_cast<unsigned>(fit) : 0u);
    const float row_pitch = height / static_cast<float>(rows);
    constexpr float pitches[5] = {0.042f, 0.03f, 0.032f, 0.036f, 0.036f};
    constexpr Finish red_guard{M_PAINT, 0, {0.34f, 0.03f, 0.02f}, 0};
    for (unsigned r = 0; r < rows; ++r) {
        const float rf = static_cast<float>(r);
        const int kind = std::min(4, static_cast<int>(hash(3.1f * rf + seed) * 5));
        const float p = pitches[kind];
        const int n_items = std::max(1, static_cast<int>(std::floor(width / p)));
        const float first = cu - static_cast<float>(n_items - 1) * p / 2;
        const float vr = top - (rf + 0.55f) * row_pitch, q = 13 * rf + seed;
        for (int i = 0; i < n_items; ++i) {
            const float u = first + static_cast<float>(i) * p, item_seed = 1.37f * static_cast<float>(i) + q;
            const float g = hash(item_seed);
            if (g < 0.14f) continue;  // about one slot in seven stays empty
            switch (kind) {
                case 0:
                    knob(mesh, f, u, vr - 0.004f, 0.0058f, item_seed, true);
                    label(u, vr + 0.0155f, 0.013f, 0.003f);
                    break;
                case 1:
                    toggle_switch(mesh, f, u, vr - 0.002f, g > 0.55f);
                    label(u, vr + 0.0125f, 0.011f, 0.0028f);
                    label(u, vr - 0.0145f, 0.008f, 0.0026f);
                    break;
                case 2:
                    if (g > 0.8f) {
                        toggle_switch(mesh, f, u, vr - 0.002f, false);
                        switch_guard(mesh, f, u, vr - 0.004f, g > 0.93f ? stripe(0.005f) : red_guard);
                    } else {
                        toggle_switch(mesh, f, u, vr - 0.002f, g > 0.4f);
                    }
                    label(u, vr + 0.0145f, 0.012f, 0.0028f);
                    break;
                case 3:
                    lit_button(mesh, f, u, vr - 0.002f, 0.0095f, 0.0085f, 2);
                    label(u, vr + 0.014f, 0.012f, 0.0028f);
                    break;
                default:
                    if (g > 0.5f) knob(mesh, f, u, vr - 0.003f, 0.0048f, item_seed);
                    else toggle_switch(mesh, f, u, vr - 0.002f, g > 0.3f);
                    label(u, vr + 0.0135f, 0.012f, 0.0028f);
            }
        }
    }
}

void throttle_gate(PartMesh& mesh, const PanelFrame& frame, float a0, float a1, float b0, float b1) {
    const float cu = (a0 + a1) / 2, cv = (b0 + b1) / 2;
    const Vec3 n = frame.normal();
    const Quat q = frame.rotation();
    rounded_box(mesh, PLATE, frame.point(cu, cv) + 0.012f * n, {(a1 - a0) / 2, (b1 - b0) / 2, 0.012f}, 0.008f, q);
    const PanelFrame top = frame.raised(0.024f);
    // The slots lie under the levers whichever way the plate's u runs.
    const float side = frame.u.x > 0 ? 1.0f : -1.0f;
    for (float a : {-0.352f * side, -0.318f * side})
        rounded_box(mesh, {M_BLACK, 0, {0.004f, 0.004f, 0.004f}, 0}, top.point(a, cv + 0.02f) + 0.0003f * n, {0.004f, 0.12f, 0.0004f},
                    0.0003f, q);
    // The detents beside the slots, 7 cm apart from off at the aft end to full power forward.
    const float low = cv - 0.1f;
    const std::pair<float, std::string_view> detents[4] = {{0, "OFF"}, {0.07f, "IDLE"}, {0.14f, "MIL"}, {0.21000001f, "MAX"}};
    for (const auto& [step, text] : detents) legend(mesh, top, a1 - 0.012f, low + step, 0.0034f, text);
    rounded_box(mesh, PLATE, top.point(a0 + 0.012f, cv - 0.11f) + 0.01f * n, {0.004f, 0.02f, 0.01f}, 0.003f, q);
}

}  // namespace vz::aircraft::fighter_pit
