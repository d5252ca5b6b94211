// The deck's own panel pieces: the screwed plate, the knob and the generic panel module.
#include <cmath>

#include "aircraft/b747/deck/deck_parts.h"

namespace vz::aircraft::b747::deck {

using fighter_pit::hash;

namespace {

constexpr Finish PLATE_SCREW{airframe::M_PLASTIC, 0, {0.12f, 0.1f, 0.085f}, 0};
constexpr Finish KNOB_SCALE{airframe::M_PLASTIC, airframe::P_LEGEND, {0.15f, 0.124f, 0.098f}, 5};

// A thin bar on the frame's face, its length along up turned by angle toward -right.
void bar(PartMesh& m, const PanelFrame& frame, Vec3 centre, Vec3 half, float angle) {
    airframe::rounded_box(m, BLACK_PLASTIC, centre, half, 0.0002f, airframe::quat_mul(frame.rotation(), fighter_pit::turn_z(angle)));
}

}  // namespace

void screwed_plate(PartMesh& m, const PanelFrame& f, float a, float b, float a1, float b1, float seed) {
    const float ca = (a + a1) / 2.0f, cb = (b + b1) / 2.0f, ha = (a1 - a) / 2.0f - 0.0008f, hb = (b1 - b) / 2.0f - 0.0008f;
    const Vec3 n = f.normal();
    airframe::rounded_box(m, PANEL_PAINT, f.point(ca, cb) + n * 0.0015f, {ha, hb, 0.0028f}, 0.0012f, f.rotation());
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int k = 0; k < 4; ++k) {
        const Vec3 s = f.point(ca + corners[k][0] * (ha - 0.007f), cb + corners[k][1] * (hb - 0.0065f)) + n * 0.0043f;
        fighter_pit::lathe(m, PLATE_SCREW, s, n, {{0.0042f, 0}, {0.0042f, 0.0008f}, {0.0034f, 0.0016f}, {0, 0.0018f}}, 10, true);
        bar(m, f, s + n * 0.0017f, {0.0032f, 0.0005f, 0.0003f}, 3.1415927f * hash(static_cast<float>(k) + seed));
    }
}

void push_button(PartMesh& m, const PanelFrame& f, float a, float b, float half_w, float half_h, std::uint32_t style,
                 std::string_view text) {
    const Vec3 p = f.point(a, b), n = f.normal();
    airframe::rounded_box(m, BLACK_PLASTIC, p + n * 0.004f, {half_w + 0.0015f, half_h + 0.0015f, 0.004f}, 0.0012f, f.rotation());
    legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.022f, 0.022f, 0.024f}, legend_code(style, text)}, p + n * 0.0082f,
                f.u, f.v, half_w, half_h);
}

void legend_text(PartMesh& m, const PanelFrame& f, float a, float b, float size, std::string_view text) {
    const float n = static_cast<float>(std::max<std::size_t>(text.size(), 1));
    label(m, f, a, b, 0.3f * size + 0.25f * size * (1.45f * n - 0.45f), 0.72f * size, text);
}

void knob(PartMesh& m, const PanelFrame& f, float a, float b, float r, float seed, bool scale) {
    const Vec3 p = f.point(a, b), n = f.normal();
    fighter_pit::lathe(m, KNOB_PLASTIC, p, n,
                       {{1.25f * r, 0}, {1.25f * r, 0.25f * r}, {1.05f * r, 0.4f * r}, {0.95f * r, 0.45f * r}, {0.95f * r, 1.3f * r},
                        {0.85f * r, 1.4f * r}, {0, 1.42f * r}},
                       14, false);
    bar(m, f, p + n * (1.42f * r), {0.12f * r, 0.8f * r, 0.0004f}, (hash(seed) - 0.5f) * 2.4f);
    if (scale) {
        const float k = std::trunc(9.0f * hash(seed + 3.0f));
        Finish s = KNOB_SCALE;
        s.detail = 5.0f + 16.0f * k;
        fighter_pit::legend_quad(m, s, p + n * 0.0004f, f.u, f.v, 2.6f * r, 2.6f * r);
    }
}

void panel_module(PartMesh& m, const PanelFrame& f, float a0, float b0, float a1, float b1, float seed) {
    const PanelFrame T = f.raised(0.0043f);
    const float W = a1 - a0, H = b1 - b0, mid = (a0 + a1) / 2.0f;
    const int rows = std::max(static_cast<int>(std::floor(std::max(H / 0.052f, 0.0f))), 1);
    const float P = H / static_cast<float>(rows);
    if (H > 0.06f && hash(1.7f * seed) > 0.4f) label(m, T, mid, b1 - 0.0075f, std::min(0.22f * W, 0.04f), 0.0038f);
    const float pitch[6] = {0.04f, 0.04f, 0.03f, 0.034f, 0.038f, 0.038f};
    for (int k = 0; k < rows; ++k) {
        const float bk = b1 - (static_cast<float>(k) + 0.6f) * P - 0.003f;
        const int kind = std::min(static_cast<int>(6.0f * hash(3.1f * static_cast<float>(k) + seed)), 5);
        const float O = pitch[kind];
        const int n = std::max(static_cast<int>(std::floor((W - 0.02f) / O)), 1);
        for (int i = 0; i < n; ++i) {
            const float ai = mid - static_cast<float>(n - 1) * O / 2.0f + static_cast<float>(i) * O;
            const float xi = 1.37f * static_cast<float>(i) + 13.0f * static_cast<float>(k) + seed, R = hash(xi);
            if (R < 0.12f) continue;
            switch (kind) {
                case 0:
                case 1:
                    deck::knob(m, T, ai, bk - 0.004f, 0.0062f, xi, true);
                    label(m, T, ai, bk + 0.016f, 0.014f, 0.0032f);
                    break;
                case 2:
                    deck::toggle_switch(m, T, ai, bk - 0.003f, R > 0.55f);
                    label(m, T, ai, bk + 0.013f, 0.012f, 0.003f);
                    label(m, T, ai, bk - 0.016f, 0.009f, 0.0028f);
                    break;
                case 3:
                    deck::push_button(m, T, ai, bk - 0.003f, 0.0115f, 0.0105f, R > 0.93f ? 3 : R > 0.88f ? 4 : 2);
                    label(m, T, ai, bk + 0.0155f, 0.013f, 0.003f);
                    break;
                case 4:
                    deck::toggle_switch(m, T, ai, bk - 0.003f, R <= 0.6f && R > 0.35f);
                    if (R > 0.6f) {
                        const Finish guard = R > 0.85f ? Finish{airframe::M_PAINT, 0, {0.36f, 0.025f, 0.02f}, 0}
                                                       : Finish{airframe::M_PLASTIC, 0, {0.03f, 0.03f, 0.032f}, 0};
                        airframe::rounded_box(m, guard, T.point(ai, bk - 0.005f) + T.normal() * 0.012f, {0.009f, 0.016f, 0.009f}, 0.0025f,
                                              airframe::quat_mul(T.rotation(), {-0.0749297f, 0, 0, 0.997189f}));
                    }
                    label(m, T, ai, bk + 0.016f, 0.013f, 0.003f);
                    break;
                default:
                    airframe::rounded_box(m, BLACK_PLASTIC, T.point(ai, bk) + T.normal() * 0.002f, {0.014f, 0.0085f, 0.002f}, 0.001f,
                                          T.rotation());
                    fighter_pit::legend_quad(m, {airframe::M_PLASTIC, airframe::P_LEGEND, {0.03f, 0.028f, 0.026f}, R > 0.95f ? 10.0f : 2.0f},
                                            T.point(ai, bk) + T.normal() * 0.0042f, T.u, T.v, 0.012f, 0.0065f);
                    label(m, T, ai, bk - 0.013f, 0.012f, 0.0028f);
                    break;
            }
        }
    }
}

}  // namespace vz::aircraft::b747::deck
