// The flight deck's panel fittings: screwed plates, rows of toggle switches and knobs under
// their small labels, titled switch and knob panels, the round gauge and one pilot's
// instrument group. Every variation comes from the kit hash of the seed, so the same call
// makes the same geometry.
#include <algorithm>
#include <cmath>

#include "aircraft/concorde/pit.h"

namespace vz::aircraft::concorde::pit {

using namespace airframe;
using fighter_pit::hash;
using fighter_pit::lathe;

namespace {

constexpr const Finish& plate_finish = fighter_pit::PLATE;
constexpr const Finish& screw_finish = fighter_pit::BLACK_SCREW;
constexpr const Finish& bright_steel = fighter_pit::BRIGHT_STEEL;
constexpr const Finish& knob_black = fighter_pit::BLACK_PLASTIC;
constexpr const Finish& white_plastic = fighter_pit::WHITE_PLASTIC;
constexpr Finish guard_red{M_PAINT, 0, {0.26f, 0.025f, 0.018f}, 0};

// The plates' top, where everything mounted on them starts.
constexpr float plate_top = 0.0043f;

}  // namespace

std::vector<Vec2> clockwise_rounded_rect(float half_w, float half_h, float r) {
    std::vector<Vec2> outline = fighter_pit::rounded_rect(half_w, half_h, r);
    float area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Vec2 &p = outline[i], &q = outline[(i + 1) % outline.size()];
        area += p.x * q.y - q.x * p.y;
    }
    if (area > 0) std::reverse(outline.begin(), outline.end());
    return outline;
}

void screwed_plate(PartMesh& m, const PanelFrame& f, float a0, float b0, float a1, float b1, float seed) {
    const float cu = (a0 + a1) / 2, cv = (b0 + b1) / 2;
    const float hu = (a1 - a0) / 2 - 0.0007f, hv = (b1 - b0) / 2 - 0.0007f;
    const Vec3 n = f.normal();
    rounded_box(m, plate_finish, f.point(cu, cv) + 0.0015f * n, {hu, hv, 0.0028f}, 0, f.rotation());
    const float iu = hu - 0.0055f, iv = hv - 0.0055f;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i)
        dome(m, screw_finish, f.point(cu + corners[i][0] * iu, cv + corners[i][1] * iv) + 0.0044f * n, n, 0.003f, 0.00096f, 8,
             6.2831855f * hash(seed + static_cast<float>(i)));
}

void switch_row(PartMesh& m, const PanelFrame& f, float a0, float a1, float b, std::size_t count, float seed) {
    const Vec3 n = f.normal();
    const Quat guard_turn = quat_mul(f.rotation(), Quat{-0.059964005f, 0, 0, 0.99820054f});
    for (std::size_t i = 0; i < count; ++i) {
        const float a = a0 + (static_cast<float>(i) + 0.5f) * (a1 - a0) / static_cast<float>(count);
        const Vec3 p = f.origin + plate_top * n + a * f.u + b * f.v;
        const float g = hash(static_cast<float>(i) * 1.7f + seed);
        lathe(m, bright_steel, p, n, {{0.0046f, 0}, {0.0038f, 0.0034f}, {0, 0.0038f}}, 6, true);
        const Vec3 lever[2] = {p + 0.003f * n, p + 0.014f * n + (g > 0.4f ? 0.0052f : -0.0052f) * f.v};
        sweep_tube(m, bright_steel, lever, [](float t) { return 0.0016f + 0.0008f * t; }, 5, true);
        if (g > 0.965f)
            rounded_box(m, guard_red, f.origin + a * f.u + (b - 0.002f) * f.v + 0.0143f * n, {0.0065f, 0.012f, 0.007f}, 0,
                        guard_turn);
        fighter_pit::legend_quad(m, fighter_pit::LABEL, f.origin + a * f.u + (b + 0.0125f) * f.v + 0.0047f * n, f.u, f.v, 0.009f,
                                 0.0026f);
    }
}

void switch_panel(PartMesh& m, const PanelFrame& f, float a0, float b0, float a1, float b1, std::size_t rows,
                  std::size_t per_row, float seed, std::string_view title) {
    pit::screwed_plate(m, f, a0, b0, a1, b1, seed);
    fighter_pit::legend(m, f.raised(plate_top), (a0 + a1) / 2, b1 - 0.008f, 0.0034f, title);
    const float pitch = (b1 - 0.016f - b0) / static_cast<float>(rows);
    for (std::size_t r = 0; r < rows; ++r)
        switch_row(m, f, a0 + 0.008f, a1 - 0.008f, b0 + (static_cast<float>(r) + 0.42f) * pitch, per_row,
                   seed + 11 * static_cast<float>(r));
}

void knob_panel(PartMesh& m, const PanelFrame& f, float a0, float a1, std::size_t count, float seed, std::string_view title) {
    pit::screwed_plate(m, f, a0, -0.13f, a1, 0.075f, seed);
    fighter_pit::legend(m, f.raised(plate_top), (a0 + a1) / 2, 0.067f, 0.0034f, title);
    const float l = a0 + 0.008f, r = a1 - 0.008f;
    const Vec3 n = f.normal();
    const std::size_t k = (2 * count + 2) / 3;
    for (int row = 0; row < 4; ++row) {
        const float b = -0.13f + (static_cast<float>(row) + 0.42f) * 0.04725f;
        const float s = seed + 11 * static_cast<float>(row);
        if (row % 2 == 1) {
            switch_row(m, f, l, r, b, count, s);
            continue;
        }
        for (std::size_t j = 0; j < k; ++j) {
            const float a = l + (static_cast<float>(j) + 0.5f) * (r - l) / static_cast<float>(k);
            const Vec3 base = f.origin + plate_top * n + a * f.u + b * f.v;
            lathe(m, knob_black, base, n,
                  {{0.009749999f, 0}, {0.009749999f, 0.0022500001f}, {0.0075f, 0.0033749999f}, {0.0069f, 0.0112499995f},
                   {0, 0.012f}},
                  12, true);
            const float th = (hash(static_cast<float>(j) * 2.3f + s) - 0.5f) * 2.6f;
            const Quat q = quat_mul(f.rotation(), fighter_pit::turn_z(th));
            rounded_box(m, white_plastic, base + 0.012f * n + rotate(q, {0, 0.0033749999f, 0}),
                        {0.0009f, 0.0033749999f, 0.0003f}, 0, q);
            fighter_pit::legend_quad(m, fighter_pit::LABEL, f.origin + a * f.u + (b + 0.0165f) * f.v + 0.0047f * n, f.u, f.v,
                                     0.011f, 0.0026f);
        }
    }
}

void round_gauge(PartMesh& m, const PanelFrame& f, float a, float b, float r, float dial, float seed) {
    // Above 3 cm the full gauge; the many small engine and system gauges have a square plate,
    // a smooth coarser ring and no screws.
    static const fighter_pit::GaugeStyle large{.plate = plate_finish,
                                               .bezel = plate_finish,
                                               .margin = 0.007f,
                                               .segments = 32,
                                               .bezel_profile = fighter_pit::rolled_bezel,
                                               .bezel_points = 5,
                                               .screw_inset = 0.004f};
    static const fighter_pit::GaugeStyle small{.plate = plate_finish,
                                               .bezel = plate_finish,
                                               .margin = 0.007f,
                                               .corner = 0,
                                               .segments = 18,
                                               .bezel_profile = fighter_pit::rolled_bezel,
                                               .bezel_points = 5,
                                               .smooth_bezel = true,
                                               .screws = false};
    fighter_pit::round_gauge(m, f, a, b, r, dial, seed, r > 0.03f ? large : small);
}

void pilot_panel(PartMesh& m, const PanelFrame& f, float a, float s) {
    const float side = a < 0 ? -1.0f : 1.0f, out = a + 0.235f * side;
    struct Gauge {
        float a, b, r, dial;
    };
    const Gauge gauges[11] = {
        {a - 0.125f, 0.165f, 0.04f, 0},  {a, 0.165f, 0.05f, 1},   {a + 0.125f, 0.165f, 0.04f, 2},
        {a - 0.125f, 0.048f, 0.038f, 27}, {a, 0.045f, 0.05f, 4},   {a + 0.125f, 0.048f, 0.038f, 5},
        {a - 0.125f, -0.07f, 0.03f, 14},  {a, -0.072f, 0.036f, 3}, {a + 0.125f, -0.07f, 0.034f, 15},
        {out, 0.052f, 0.03f, 2},          {out, -0.04f, 0.028f, 20},
    };
    for (int i = 0; i < 11; ++i)
        round_gauge(m, f, gauges[i].a, gauges[i].b, gauges[i].r, gauges[i].dial, s + static_cast<float>(i));
    const PanelFrame printed = f.raised(0.0004f);
    fighter_pit::legend(m, printed, out, 0.096f, 0.0026f, "RA");
    fighter_pit::legend(m, printed, out, 0, 0.0026f, "TAT");
    fighter_pit::caption_light(m, f, a - 0.03f, 0.234f, 0.022f, 0.008f, "WARNING", LAMP_RED);
    fighter_pit::caption_light(m, f, a + 0.03f, 0.234f, 0.022f, 0.008f, "CAUTION", LAMP_AMBER);
    switch_panel(m, f, a - 0.17f, -0.268f, a + 0.17f, -0.15f, 2, 7, s + 20, a < 0 ? "CAPT" : "F/O");
}

}  // namespace vz::aircraft::concorde::pit
